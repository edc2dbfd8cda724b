#pragma once

namespace shell {

// Hands core the shell's entry points (the login window opener).
void register_with_core();

} // namespace shell
