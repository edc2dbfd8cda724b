#pragma once
// The toolkit's application object.

class QApplication;

namespace platform {

// Creates the application object once: Qt's own high-DPI scaling is off (the
// game scales by its configured percent), and the program does not quit when
// the last visible window closes (the login window is destroyed before the
// main window shows); it ends when no window exists or through exit_program.
QApplication& create_application(int& argc, char** argv);

// Runs the message loop; returns the exit code. From here on destroying the
// last window ends the program (see set_exit_when_last_window_destroyed).
int run_message_loop();

} // namespace platform
