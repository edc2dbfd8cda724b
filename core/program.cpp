/*
 * Runs the program from platform set-up to exit code. Both sets of globals exist before startup
 * runs, and the one clean-up registered here frees them on either way out.
 */
#include "core/program.h"

#include "core/global_objects.h"
#include "core/startup.h"
#include "platform/application.h"
#include "platform/files.h"
#include "platform/lifetime.h"
#include "platform/sound.h"
#include "platform/window.h"

#include <filesystem>
#include <string>
#include <vector>

namespace core {

int run_program(int argc, char** argv) {
    platform::create_application(argc, argv);
    std::error_code ec;
    std::filesystem::current_path(platform::program_dir(), ec);

    init_globals();
    init_extra_globals();
    platform::register_cleanup([] {
        free_globals();
        free_extra_globals();
        platform::close_sound();
    });

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    startup(args);
    // Without a window the message loop is never entered; the clean-up still runs and the exit
    // code is 0.
    if (!platform::any_window_exists()) {
        platform::run_cleanup_once();
        return 0;
    }
    const int code = platform::run_message_loop();
    platform::run_cleanup_once();
    return code;
}

} // namespace core
