#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Starts a program detached, with an argument vector (never through a
// shell), without waiting for it. False when it could not be started.
bool start_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

} // namespace platform
