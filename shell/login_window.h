#pragma once

namespace shell {

// Loads the login window (not modal, no owner).
void open_login_window();

} // namespace shell
