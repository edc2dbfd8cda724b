// Renders a window definition offscreen to a PNG, to look at a layout
// without a display. No handler is bound, so the window shows its design.
//
//   render_window <definition> <out.png> [percent] [page] [control ...]
//
// percent scales the window as the display scale would; page selects that
// page of every page container; the controls named after it are shown
// (frames the design hides until a button opens them, such as the forge's).
#include "core/window_forms.h"
#include "core/window_scaling.h"
#include "platform/application.h"
#include "platform/codepage.h"
#include "platform/window.h"

#include <QPixmap>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <definition> <out.png> [percent] [page] [control ...]\n", argv[0]);
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::create_application(argc, argv);
    if (!core::register_window_forms()) {
        return 1;
    }
    const platform::Window window = platform::load_window(argv[1]);
    if (!window.exists()) {
        std::fprintf(stderr, "no window %s\n", argv[1]);
        return 1;
    }
    if (argc > 3) {
        core::scale_window(window, std::atoi(argv[3]));
    }
    if (argc > 4) {
        for (const auto& control : window.controls(platform::ControlKind::page_container)) {
            platform::PageContainer(control).set_current_page(std::atoi(argv[4]));
        }
    }
    for (int i = 5; i < argc; ++i) {
        const std::string name = platform::utf8_to_gbk(argv[i]); // control names are GBK
        if (!window.has_control(name)) {
            std::fprintf(stderr, "no control %s\n", argv[i]);
            return 1;
        }
        window.control(name).set_visible(true);
    }
    QWidget* widget = window.own_control().widget();
    if (!widget->grab().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
