#pragma once
// Start-up: which server to talk to, the launcher hand-over, the machine-wide
// settings of "pz.ini" and the display scale.

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace core {

inline constexpr int kClientVersion = 100;

// "pz.ini" in the program directory.
std::filesystem::path settings_file();

// Section "系统" of "pz.ini".
inline constexpr const char* kSystemSection = "系统";

// Defaults of our own endpoints; each is a "系统" setting.
inline constexpr const char* kDefaultGameUrl = "http://127.0.0.1:18080/";
inline constexpr const char* kDefaultDiscoveryKey = "aazuvaa";
inline constexpr const char* kDefaultDiscoveryPages =
    "http://127.0.0.1:18080/fx1.htmlffffvffffhttp://127.0.0.1:18080/fx2.htmlffffvffff";

enum class StartupOutcome { open_login, launcher_started };

// The steps before the login window opens. `args` are the command-line
// arguments without the program name. Starting the launcher ends nothing
// here: the caller ends the program on `launcher_started`.
StartupOutcome load_startup_config(const std::vector<std::string>& args);

// Fills `server_bootstrap` from "abbe.dll" or from the defaults.
void load_server_bootstrap();

// The first four "|" fields of the decompressed bootstrap file, or four
// empty texts.
std::array<std::string, 4> read_bootstrap_file(const std::filesystem::path& path);

// Who opens the login window (the shell registers itself at start).
void set_login_window_opener(std::function<void()> opener);

// Runs `load_startup_config`, ends the program after a launcher hand-over,
// otherwise opens the login window. Returns 0.
int startup(const std::vector<std::string>& args);

} // namespace core
