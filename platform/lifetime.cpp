/*
 * Holds one process-wide record of the clean-up, whether it ran, and the exit hook; exit_program
 * goes through them in that order.
 */
#include "platform/lifetime.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace platform {
namespace {

struct Lifetime {
    std::function<void()> cleanup;
    bool cleaned = false;
    std::function<void(int)> exit_hook;
};

Lifetime& lifetime() {
    static Lifetime state;
    return state;
}

} // namespace

void register_cleanup(std::function<void()> cleanup) {
    lifetime().cleanup = std::move(cleanup);
    // Registering again arms the new clean-up even after an earlier one ran.
    lifetime().cleaned = false;
}

void run_cleanup_once() {
    auto& state = lifetime();
    if (state.cleaned) {
        return;
    }
    // Set before the call, so a clean-up that itself calls exit_program does not start over.
    state.cleaned = true;
    if (state.cleanup) {
        state.cleanup();
    }
}

void exit_program(int code) {
    run_cleanup_once();
    if (lifetime().exit_hook) {
        lifetime().exit_hook(code);
    }
    // Skip static destructors of the toolkit: the clean-up already ran.
    std::fflush(nullptr);
    std::_Exit(code);
}

void set_exit_hook(std::function<void(int)> hook) {
    lifetime().exit_hook = std::move(hook);
}

void reset_lifetime_for_tests() {
    lifetime() = Lifetime{};
}

} // namespace platform
