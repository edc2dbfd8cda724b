/*
 * Keeps the entry steps of the panels in three arrays, one for each phase, and runs a single slot
 * when asked. Registering, running and counting share one static state, so the running order is
 * the caller's and not that of registration.
 */
#include "core/game_entry.h"

#include <utility>

namespace core {
namespace {

// The closing `count` enumerator gives the size: `LateSetup` has 4 slots, 0 to 3.
template <class Slot> using Steps = std::array<EntryStep, static_cast<std::size_t>(Slot::count)>;

struct EntryState {
    Steps<PanelSetup> panel_setups;
    Steps<LateSetup> late_setups;
    Steps<ClosingSetup> closing_setups;
    std::array<std::string, 3> job_names;
};

EntryState& state() {
    // Built on first use, so a step can be registered at any point of start-up.
    static EntryState s;
    return s;
}

template <class Slot> void put(Steps<Slot>& steps, Slot slot, EntryStep step) {
    const auto i = static_cast<std::size_t>(slot);
    // `count` itself is no slot; a step given for it is dropped.
    if (i < steps.size()) {
        steps[i] = std::move(step);
    }
}

template <class Slot> bool run(const Steps<Slot>& steps, Slot slot) {
    const auto i = static_cast<std::size_t>(slot);
    if (i >= steps.size() || !steps[i]) {
        return false;
    }
    // A copy: the step may register again while it runs.
    const EntryStep step = steps[i];
    step();
    return true;
}

template <std::size_t N> int filled(const std::array<EntryStep, N>& steps) {
    int n = 0;
    for (const auto& step : steps) {
        n += step ? 1 : 0;
    }
    return n;
}

} // namespace

void register_entry_step(PanelSetup slot, EntryStep step) {
    put(state().panel_setups, slot, std::move(step));
}
void register_entry_step(LateSetup slot, EntryStep step) {
    put(state().late_setups, slot, std::move(step));
}
void register_entry_step(ClosingSetup slot, EntryStep step) {
    put(state().closing_setups, slot, std::move(step));
}

bool run_entry_step(PanelSetup slot) {
    return run(state().panel_setups, slot);
}
bool run_entry_step(LateSetup slot) {
    return run(state().late_setups, slot);
}
bool run_entry_step(ClosingSetup slot) {
    return run(state().closing_setups, slot);
}

int registered_entry_steps() {
    const auto& s = state();
    return filled(s.panel_setups) + filled(s.late_setups) + filled(s.closing_setups);
}

std::array<std::string, 3>& job_names() {
    return state().job_names;
}

void reset_game_entry() {
    // Assigns over the same object, so references from `job_names` stay valid, but their texts
    // become empty.
    state() = EntryState{};
}

} // namespace core
