#include "shell/login_window.h"

#include "core/globals.h"
#include "core/window_forms.h"
#include "core/window_scaling.h"
#include "platform/handler_registry.h"
#include "platform/window.h"

namespace shell {

void on_login_window_created(const platform::Window& window) {
    const auto& g = core::globals();
    core::scale_window_for_dpi(window);
    window.set_caption(g.game_caption);
    if (g.dpi_hint_visible) {
        window.label("标签_dpi提示").set_visible(true);
    }
}

void open_login_window() {
    core::register_window_forms();
    platform::bind_handler(kLoginWindow, "on_login_window_created",
                           [](const platform::Event& event) { on_login_window_created(event.window); });
    platform::load_window(kLoginWindow);
}

} // namespace shell
