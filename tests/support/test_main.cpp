// Test entry: one application object for the whole run, offscreen unless
// the environment says otherwise.
#include "platform/application.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Tests must never reach the desktop's own password keyring.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        ::mkdir(runtime, 0700);
        ::chmod(runtime, 0700);
    }
    testing::InitGoogleTest(&argc, argv);
    platform::create_application(argc, argv);
    return RUN_ALL_TESTS();
}
