#include "core/game_entry.h"

#include "core/game_request.h"
#include "core/message_log.h"

#include <utility>
#include <vector>

namespace core {
namespace {

template <class Slot> using Steps = std::array<EntryStep, static_cast<std::size_t>(Slot::count)>;

struct EntryState {
    Steps<WindowSetup> window_setups;
    Steps<PanelSetup> panel_setups;
    Steps<LateSetup> late_setups;
    Steps<ShownRefresh> shown_refreshes;
    Steps<ClosingSetup> closing_setups;
    Steps<ReloadClear> reload_clears;
    ItemListLoader item_list_loader;
    GuildLoader guild_loader;
    std::function<void(int)> battle_state_setter;
    std::function<JsonValue()> user_record_reader;
    JsonValue kept_user_record;
    std::array<std::string, 3> job_names;
};

EntryState& state() {
    static EntryState s;
    return s;
}

template <class Slot> void put(Steps<Slot>& steps, Slot slot, EntryStep step) {
    const auto i = static_cast<std::size_t>(slot);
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

bool request_item_list(int type, int page) {
    const JsonValue answer =
        send_game_request(GameRequest("item", "loaditem").field("type", type).field("ku", page).text());
    if (answer.is_null()) {
        return false;
    }
    apply_answer_sections(answer);
    return true;
}

bool request_own_guild() {
    const JsonValue answer = send_game_request(GameRequest("hh", "loadone").text());
    if (answer.is_null()) {
        return false;
    }
    apply_answer_and_log(answer, 7);
    return true;
}

} // namespace

void register_entry_step(WindowSetup slot, EntryStep step) {
    put(state().window_setups, slot, std::move(step));
}
void register_entry_step(PanelSetup slot, EntryStep step) {
    put(state().panel_setups, slot, std::move(step));
}
void register_entry_step(LateSetup slot, EntryStep step) {
    put(state().late_setups, slot, std::move(step));
}
void register_entry_step(ShownRefresh slot, EntryStep step) {
    put(state().shown_refreshes, slot, std::move(step));
}
void register_entry_step(ClosingSetup slot, EntryStep step) {
    put(state().closing_setups, slot, std::move(step));
}
void register_entry_step(ReloadClear slot, EntryStep step) {
    put(state().reload_clears, slot, std::move(step));
}

bool run_entry_step(WindowSetup slot) {
    return run(state().window_setups, slot);
}
bool run_entry_step(PanelSetup slot) {
    return run(state().panel_setups, slot);
}
bool run_entry_step(LateSetup slot) {
    return run(state().late_setups, slot);
}
bool run_entry_step(ShownRefresh slot) {
    return run(state().shown_refreshes, slot);
}
bool run_entry_step(ClosingSetup slot) {
    return run(state().closing_setups, slot);
}
bool run_entry_step(ReloadClear slot) {
    return run(state().reload_clears, slot);
}

int registered_entry_steps() {
    const auto& s = state();
    return filled(s.window_setups) + filled(s.panel_setups) + filled(s.late_setups) +
           filled(s.shown_refreshes) + filled(s.closing_setups) + filled(s.reload_clears);
}

void set_item_list_loader(ItemListLoader loader) {
    state().item_list_loader = std::move(loader);
}

bool load_item_list(int type, int page) {
    const ItemListLoader loader = state().item_list_loader;
    return loader ? loader(type, page) : request_item_list(type, page);
}

void set_own_guild_loader(GuildLoader loader) {
    state().guild_loader = std::move(loader);
}

bool load_own_guild() {
    const GuildLoader loader = state().guild_loader;
    return loader ? loader() : request_own_guild();
}

void set_battle_state_setter(std::function<void(int state)> setter) {
    state().battle_state_setter = std::move(setter);
}

void set_battle_state(int battle_state) {
    const auto setter = state().battle_state_setter;
    if (setter) {
        setter(battle_state);
    }
}

void set_user_record_reader(std::function<JsonValue()> reader) {
    state().user_record_reader = std::move(reader);
}

JsonValue user_record() {
    const auto reader = state().user_record_reader;
    return reader ? reader() : state().kept_user_record;
}

void keep_user_section(const JsonValue& section) {
    if (section.type() != json_object) {
        return;
    }
    auto& record = state().kept_user_record;
    if (record.type() != json_object) {
        record.type(json_object);
    }
    std::vector<std::string> names;
    section.member_names(names);
    for (const auto& name : names) {
        record.set_member(name, section.member(name));
    }
}

std::array<std::string, 3>& job_names() {
    return state().job_names;
}

void reset_game_entry() {
    state() = EntryState{};
}

} // namespace core
