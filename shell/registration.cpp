#include "shell/registration.h"

#include "core/server_discovery.h"
#include "core/startup.h"
#include "core/update_check.h"
#include "shell/login_window.h"

namespace shell {

void register_with_core() {
    core::set_login_window_opener([] { open_login_window(); });
    set_update_check_hook([] { core::check_for_updates(); });
    core::register_server_discovery();
}

} // namespace shell
