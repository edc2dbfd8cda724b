/*
 * Chooses between handing over to the launcher and opening the login window, filling the shared
 * globals() on the way. Started without arguments, it tries the launcher first and falls back to
 * the bootstrap file for the server address; started with arguments, it takes the first one as the
 * address. The settings are read only once the address is set, so a launcher hand-over leaves them
 * untouched. An opener has to be registered before startup() runs, or no login window opens.
 */
#include "core/startup.h"

#include "core/globals.h"
#include "platform/codepage.h"
#include "platform/decompress.h"
#include "platform/files.h"
#include "platform/lifetime.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/text_number.h"

#include <cstdio>
#include <utility>

namespace core {
namespace {

constexpr const char* kLauncherName = "更新游戏.exe";
// The bootstrap file is four short fields; far more is no such file.
constexpr std::uint64_t kMaxBootstrapBytes = 1u << 20;

// A local static exists from its first use, so an opener can be registered at any point of program
// start. The reference lets the setter and startup() share one object.
std::function<void()>& login_window_opener() {
    static std::function<void()> opener;
    return opener;
}

std::string read_system(const char* key, const char* default_value) {
    return platform::read_profile_string(settings_file(), kSystemSection, key, default_value);
}

} // namespace

std::filesystem::path settings_file() {
    return platform::program_dir() / "pz.ini";
}

std::array<std::string, 4> read_bootstrap_file(const std::filesystem::path& path) {
    std::array<std::string, 4> fields;
    if (!platform::file_exists(path)) {
        return fields;
    }
    const auto bytes = platform::read_whole_file(path);
    if (!bytes) {
        return fields;
    }
    const std::string text = platform::decompress_data(*bytes, kMaxBootstrapBytes);
    std::array<std::string, 4> parts;
    std::size_t count = 0;
    std::size_t start = 0;
    while (count < 4) {
        const auto bar = text.find('|', start);
        if (bar == std::string::npos) {
            // The last field needs no closing bar: "a|b|c|d" gives d here. With "a|b|c|d|e" the
            // loop has its four fields before it reaches e, which is dropped.
            if (count == 3) {
                parts[count++] = text.substr(start);
            }
            break;
        }
        parts[count++] = text.substr(start, bar - start);
        start = bar + 1;
    }
    // All or nothing: "a|b|c" stops at two parts, and the caller gets four empty texts rather than
    // a partly filled set.
    if (count == 4) {
        fields = std::move(parts);
    }
    return fields;
}

void load_server_bootstrap() {
    auto& g = globals();
    const auto fields = read_bootstrap_file(platform::program_dir() / "abbe.dll");
    g.server_bootstrap = {fields[0], fields[1], fields[2], fields[3]};
    // The game address alone decides whether the file counts. Without it all four fields are
    // replaced, even those the file did fill.
    if (!g.server_bootstrap.game_url.empty()) {
        return;
    }
    g.server_bootstrap.version = platform::int64_to_text(g.client_version);
    g.server_bootstrap.game_url = read_system("url", kDefaultGameUrl);
    g.server_bootstrap.discovery_key = read_system("findkey", kDefaultDiscoveryKey);
    g.server_bootstrap.discovery_urls = read_system("findurl", kDefaultDiscoveryPages);
}

StartupOutcome load_startup_config(const std::vector<std::string>& args) {
    auto& g = globals();
    // Set before load_server_bootstrap(), which writes this number into the default version field.
    g.client_version = kClientVersion;

    std::string argument;
    if (args.empty()) {
        const auto launcher = platform::program_file(kLauncherName);
        if (platform::file_exists(launcher)) {
            if (platform::start_detached(launcher, {})) {
                return StartupOutcome::launcher_started;
            }
            // A launcher that cannot run must not leave the player with
            // nothing: go on as a start without launcher.
            std::fprintf(stderr, "quarvel: could not start %s\n", launcher.c_str());
        }
        g.started_without_launcher = true;
        load_server_bootstrap();
        argument = g.server_bootstrap.game_url;
    } else {
        // Arguments arrive as UTF-8, while the base URL is kept in GBK.
        argument = platform::utf8_to_gbk(args.front());
    }
    set_base_url(std::move(argument));

    g.game_caption = read_system("name", "Quarvel");
    g.configured_server = static_cast<int>(platform::text_to_int64(read_system("server", "1")));
    g.dpi_percent = static_cast<int>(platform::text_to_int64(read_system("dpi", "100")));
    // An out-of-range scale is not clamped: 350 becomes 100, not 300. The hint flag is set after
    // this, so a rejected value shows no hint.
    if (g.dpi_percent < 80 || g.dpi_percent > 300) {
        g.dpi_percent = 100;
    }
    g.dpi_hint_visible = g.dpi_percent != 100;
    g.default_font.name = "宋体";
    // Whole-number division rounds down: 125 percent gives 1125 / 100 = 11.
    g.default_font.size = 9 * g.dpi_percent / 100;
    return StartupOutcome::open_login;
}

void set_login_window_opener(std::function<void()> opener) {
    login_window_opener() = std::move(opener);
}

int startup(const std::vector<std::string>& args) {
    if (load_startup_config(args) == StartupOutcome::launcher_started) {
        platform::exit_program(0);
    }
    // Calling an empty std::function throws, hence the test.
    if (login_window_opener()) {
        login_window_opener()();
    }
    return 0;
}

} // namespace core
