#include "platform/application.h"

#include "platform/window.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <cstdlib>

namespace platform {
namespace {

// The game's windows name the face "宋体"; draw it with the CJK face the
// system has.
void substitute_song_face() {
    const QString song = QStringLiteral(u"宋体");
    const QStringList candidates = {QStringLiteral("WenQuanYi Micro Hei"),
                                    QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
                                    QStringLiteral("AR PL UMing CN")};
    const QStringList families = QFontDatabase::families();
    for (const QString& candidate : candidates) {
        if (families.contains(candidate)) {
            QFont::insertSubstitution(song, candidate);
            QFont::insertSubstitution(QStringLiteral("SimSun"), candidate);
            return;
        }
    }
}

} // namespace

QApplication& create_application(int& argc, char** argv) {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    ::unsetenv("QT_SCALE_FACTOR");
    ::unsetenv("QT_SCREEN_SCALE_FACTORS");
    auto* app = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    substitute_song_face();
    return *app;
}

int run_message_loop() {
    // From here on the program ends with its last window.
    set_exit_when_last_window_destroyed(true);
    return QApplication::exec();
}

} // namespace platform
