#pragma once
// What entering the game asks of the feature panels. Entering runs in
// phases (setups while the progress bar fills, the role's loads, setups
// after them, refreshes once the main window shows, the last setups), and
// each phase has its own fixed slots: a panel registers its call under its
// slot at start, whatever the order of registration, and an empty slot is
// passed over. The re-login's clears and the loaders the login road shares
// register here too.

#include "core/json_value.h"

#include <array>
#include <functional>
#include <string>

namespace core {

// Run once the main window is loaded, before the account settings.
enum class WindowSetup { member_rank, count };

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

// Run once the main window shows.
enum class ShownRefresh { hero_avatar, hero_slot_buttons, count };

// The last setups, before the entering answer is applied.
enum class ClosingSetup { shop, welfare, count };

// What the re-login empties before it reloads.
enum class ReloadClear { equipment_doll, bag, warehouse, gem_seats, count };

using EntryStep = std::function<void()>;

// A later registration replaces an earlier one; an empty step empties the slot.
void register_entry_step(WindowSetup slot, EntryStep step);
void register_entry_step(PanelSetup slot, EntryStep step);
void register_entry_step(LateSetup slot, EntryStep step);
void register_entry_step(ShownRefresh slot, EntryStep step);
void register_entry_step(ClosingSetup slot, EntryStep step);
void register_entry_step(ReloadClear slot, EntryStep step);

// Runs the slot's step when one is registered; true when it ran.
bool run_entry_step(WindowSetup slot);
bool run_entry_step(PanelSetup slot);
bool run_entry_step(LateSetup slot);
bool run_entry_step(ShownRefresh slot);
bool run_entry_step(ClosingSetup slot);
bool run_entry_step(ReloadClear slot);

// How many slots hold a step (the smoke test's count).
int registered_entry_steps();

// One list of items from the server: the list type (3 worn, 1 bag, 2 a
// warehouse page, 4 gems) and the warehouse page, 0 when none. The item
// panels register their loader; until they do, the list is requested and
// its sections applied. True when an answer was applied.
using ItemListLoader = std::function<bool(int type, int page)>;
void set_item_list_loader(ItemListLoader loader);
bool load_item_list(int type, int page = 0);

// The player's own guild. The guild panel registers its loader; until it
// does, the guild is requested, its sections applied and its message
// logged. True when an answer was applied.
using GuildLoader = std::function<bool()>;
void set_own_guild_loader(GuildLoader loader);
bool load_own_guild();

// Resumes the idle-hunting state the server reports (0 idle, 1 hunting,
// 2 a map-boss fight); the map battle panel registers it.
void set_battle_state_setter(std::function<void(int state)> setter);
void set_battle_state(int state);

// The current role's record (the "user" section). The character panels
// register how to read it; until they do, the record is made of the members
// of the user sections kept with `keep_user_section`.
void set_user_record_reader(std::function<JsonValue()> reader);
JsonValue user_record();
// Copies every member of a user section into the kept record; anything
// else than an object is ignored.
void keep_user_section(const JsonValue& section);

// The three job texts of job codes 1 to 3, empty until the game is entered.
std::array<std::string, 3>& job_names();

// Every slot, loader and record back to the start of a run (tests).
void reset_game_entry();

} // namespace core
