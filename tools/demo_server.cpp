// The demo server: answers the client from the demo world's answer files on
// 127.0.0.1, so the client can be tried without the game server.
//
//   demo_server [--port N] [--world FOLDER]
//
// Defaults: port 18080 (the client's default game address) and the source
// tree's tools/demo_world. Runs until interrupted (Ctrl+C or SIGTERM).

#include "tests/support/demo_world.h"
#include "tests/support/stand_in_server.h"

#include "platform/codepage.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#ifndef QUARVEL_DEMO_WORLD_DIR
#define QUARVEL_DEMO_WORLD_DIR "tools/demo_world"
#endif

namespace {

constexpr int kDefaultPort = 18080;

// What a request asked, for the terminal: control bytes of a stray client
// must not reach it.
std::string printable(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

int usage() {
    std::fprintf(stderr, "usage: demo_server [--port N] [--world FOLDER]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int port = kDefaultPort;
    std::filesystem::path world_folder = QUARVEL_DEMO_WORLD_DIR;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 1 || value > 65535) {
                return usage();
            }
            port = static_cast<int>(value);
        } else if (arg == "--world" && i + 1 < argc) {
            world_folder = argv[++i];
        } else {
            return usage();
        }
    }

    test_support::DemoWorld world;
    std::string error;
    if (!world.load(world_folder, error)) {
        std::fprintf(stderr, "demo_server: %s\n", error.c_str());
        return 1;
    }

    // The signals are waited for below, not handled.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        test_support::StandInServer server(port);
        server.on("/", [&server, &world](const test_support::RecordedRequest& request) {
            // A demo runs for hours: keep no record of what was asked.
            server.clear_requests();
            const std::string module = request.field("m").value_or(std::string());
            const std::string action = request.field("a").value_or(std::string());
            auto answer = world.answer(request);
            const std::string asked =
                printable(request.path() == "/game/do.php"
                              ? "m=" + platform::gbk_to_utf8(module) + "&a=" + platform::gbk_to_utf8(action)
                              : request.method + " " + request.target);
            std::printf("%s\n", asked.c_str());
            std::fflush(stdout);
            if (answer) {
                return test_support::Reply(std::move(*answer));
            }
            // The player gets what a server says to a request it does not
            // know; the developer learns here which answer the world lacks.
            std::fprintf(stderr, "demo_server: no answer in the demo world for %s\n", asked.c_str());
            if (request.path() == "/game/do.php") {
                return test_support::Reply(test_support::DemoWorld::unknown_action_answer());
            }
            return test_support::Reply::error(404);
        });
        std::printf("demo server: %s, %zu answers from %s\n", server.base_url().c_str(), world.rule_count(),
                    world_folder.string().c_str());
        std::fflush(stdout);
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        std::printf("demo server: stopped\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demo_server: %s (is port %d in use?)\n", e.what(), port);
        return 1;
    }
    return 0;
}
