#include "platform/application.h"

#include <QApplication>
#include <cstdlib>

namespace platform {

QApplication& create_application(int& argc, char** argv) {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    ::unsetenv("QT_SCALE_FACTOR");
    auto* app = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return *app;
}

int run_message_loop() {
    return QApplication::exec();
}

} // namespace platform
