#include "character/registration.h"
#include "combat/registration.h"
#include "core/program.h"
#include "economy/registration.h"
#include "items/registration.h"
#include "shell/registration.h"
#include "social/registration.h"

int main(int argc, char** argv) {
    shell::register_with_core();
    items::register_with_core();
    character::register_with_core();
    combat::register_with_core();
    economy::register_with_core();
    social::register_with_core();
    return core::run_program(argc, argv);
}
