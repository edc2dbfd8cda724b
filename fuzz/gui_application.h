#pragma once
// The toolkit's application, made once, offscreen: the fuzz targets that lay
// out text or read pictures through the toolkit need one.

#include <QGuiApplication>
#include <cstdlib>

inline void ensure_gui_application() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
}
