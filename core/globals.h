#pragma once
// The client core's program-wide values: the connection, the start-up
// settings and the display scale. One instance, reached through `globals()`;
// tests start from a fresh one with `reset_globals()`.

#include <string>

namespace core {

struct FontRecord {
    int angle = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike_out = false;
    int size = 9;
    std::string name = "宋体";
};

// The four texts of the bootstrap file, in file order.
struct ServerBootstrap {
    std::string version;
    std::string game_url;
    std::string discovery_key;
    std::string discovery_urls; // each page followed by "ffffvffff"
};

struct CoreGlobals {
    int client_version = 0;
    bool started_without_launcher = false;
    std::string base_url;
    std::string game_caption;
    int configured_server = 0;
    int dpi_percent = 0;
    FontRecord default_font;
    ServerBootstrap server_bootstrap;
    // The login window shows its "dpi" hint when it opens.
    bool dpi_hint_visible = false;

    std::string session_token;
    // Seconds the server's clock is ahead of the local one (a whole number),
    // as of the last "severtime"; every local count that must agree with the
    // server adds it.
    double server_clock_offset = 0;
    std::string area_number;
    std::string area_name;
    std::string server_number;
};

CoreGlobals& globals();
void reset_globals();

// Takes a new game server address, from wherever it comes (the command line,
// the data section, the server search). Every address is built by appending
// a path such as "game/do.php", so a missing trailing "/" is added. The
// server it names is the one the cookie store serves from then on.
void set_base_url(std::string url);

} // namespace core
