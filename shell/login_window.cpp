#include "shell/login_window.h"

namespace shell {

void open_login_window() {}

} // namespace shell
