#pragma once

namespace core {

// The whole program after the feature folders have registered with core:
// prepares the platform (application object, working directory), builds the
// globals, registers the one clean-up, runs `startup` and then the message
// loop for as long as a window exists. Returns the exit code.
int run_program(int argc, char** argv);

} // namespace core
