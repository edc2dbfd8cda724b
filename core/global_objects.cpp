/*
 * Builds and releases program-wide state in two stages, normal and extra. Owners register in one
 * shared list; init_globals resets the core's own state before running the normal owners' build
 * functions, and the free calls walk the list backwards. A flag per stage makes a repeated free do
 * nothing.
 */
#include "core/global_objects.h"

#include "core/core_data.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "core/server_data.h"

#include <vector>

namespace core {
namespace {

struct State {
    std::vector<GlobalOwner> owners;
    bool built = false;
    bool extra_built = false;
};

State& state() {
    static State s;
    return s;
}

void build_owners(bool extra) {
    for (const auto& owner : state().owners) {
        if (owner.extra == extra && owner.build) {
            owner.build();
        }
    }
}

void release_owners(bool extra) {
    const auto& owners = state().owners;
    for (auto it = owners.rbegin(); it != owners.rend(); ++it) {
        if (it->extra == extra && it->release) {
            it->release();
        }
    }
}

} // namespace

void init_globals() {
    reset_globals();
    reset_message_log();
    reset_game_request_state();
    reset_server_data();
    clear_resource_packages();
    reset_core_data_tables();
    build_owners(false);
    state().built = true;
}

void init_extra_globals() {
    build_owners(true);
    state().extra_built = true;
}

void free_globals() {
    if (!state().built) {
        return;
    }
    // Cleared before the owners run, so a release function that leads back here returns at once.
    state().built = false;
    release_owners(false);
    clear_resource_packages();
    reset_core_data_tables();
}

void free_extra_globals() {
    if (!state().extra_built) {
        return;
    }
    state().extra_built = false;
    release_owners(true);
}

void register_global_owner(GlobalOwner owner) {
    state().owners.push_back(std::move(owner));
}

void clear_global_owners() {
    // The fresh State also drops both flags, so a later free call releases nothing until the next
    // build.
    state() = State{};
}

} // namespace core
