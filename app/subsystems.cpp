/*
 * Forwards to each folder's own registration function in a fixed sequence, so a new folder needs
 * its header and its call added here.
 */
#include "app/subsystems.h"

#include "character/registration.h"
#include "combat/registration.h"
#include "economy/registration.h"
#include "items/registration.h"
#include "shell/registration.h"
#include "social/registration.h"

namespace app {

void register_subsystems() {
    shell::register_with_core();
    items::register_with_core();
    character::register_with_core();
    combat::register_with_core();
    economy::register_with_core();
    social::register_with_core();
}

} // namespace app
