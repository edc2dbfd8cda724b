#include "core/program.h"
#include "shell/registration.h"

int main(int argc, char** argv) {
    shell::register_with_core();
    return core::run_program(argc, argv);
}
