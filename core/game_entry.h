#pragma once
// What entering the game asks of the feature panels. Entering runs in
// phases (setups while the progress bar fills, the role's loads, setups
// after them, refreshes once the main window shows, the last setups), and
// each phase has its own fixed slots: a panel registers its call under its
// slot at start, whatever the order of registration, and an empty slot is
// passed over. What else entering calls of the panels (loaders, clears,
// refreshes) is in the subsystems' services (core/services/).

#include <array>
#include <functional>
#include <string>

namespace core {

// The panel setups while the progress bar fills, in the order they run.
enum class PanelSetup {
    bag,
    warehouse,
    skill_cards,
    map_battle,
    ranking,
    equipment_doll,
    arena,
    forge,
    illusion_realm,
    guild,
    guild_siege,
    escort,
    mail,
    boss_home,
    weapon_collection,
    market,
    titles,
    city_siege,
    achievements,
    world_boss,
    mentor,
    treasure_hunt,
    five_elements,
    red_envelope,
    secret_realm,
    altar,
    gem_seats,
    recycle,
    atlas,
    count
};

// The setups after the role's loads, with the bar full.
enum class LateSetup { nobility, heavenly_books, legend_tower, top_hall, count };

// The last setups, before the entering answer is applied.
enum class ClosingSetup { shop, welfare, count };

using EntryStep = std::function<void()>;

// A later registration replaces an earlier one; an empty step empties the slot.
void register_entry_step(PanelSetup slot, EntryStep step);
void register_entry_step(LateSetup slot, EntryStep step);
void register_entry_step(ClosingSetup slot, EntryStep step);

// Runs the slot's step when one is registered; true when it ran.
bool run_entry_step(PanelSetup slot);
bool run_entry_step(LateSetup slot);
bool run_entry_step(ClosingSetup slot);

// How many slots hold a step (the smoke test's count).
int registered_entry_steps();

// The three job texts of job codes 1 to 3, empty until the game is entered.
std::array<std::string, 3>& job_names();

// Every slot back to the start of a run (tests).
void reset_game_entry();

} // namespace core
