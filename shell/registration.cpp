#include "shell/registration.h"

#include "core/startup.h"
#include "shell/login_window.h"

namespace shell {

void register_with_core() {
    core::set_login_window_opener([] { open_login_window(); });
}

} // namespace shell
