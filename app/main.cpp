/*
 * Registers the subsystems first; run_program's result becomes the exit status.
 */
#include "app/subsystems.h"
#include "core/program.h"

int main(int argc, char** argv) {
    app::register_subsystems();
    return core::run_program(argc, argv);
}
