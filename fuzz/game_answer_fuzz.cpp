// Answers come from the network: whatever bytes arrive, checking them,
// counting failures and handing the sections to their owners must never
// crash. The owners here only look at what they are given.
#include "core/game_request.h"
#include "core/globals.h"
#include "core/json_codec.h"
#include "core/json_value.h"
#include "core/message_log.h"
#include "core/server_data.h"
#include "core/services/character.h"
#include "core/services/items.h"
#include "core/services/social.h"
#include "fuzz/long_inputs.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Reads a section the way a panel would: every member and element, by name.
void walk(const core::JsonValue& value, int depth) {
    if (depth > 8) {
        return;
    }
    std::vector<std::string> names;
    value.member_names(names);
    for (const auto& name : names) {
        walk(value.member(name), depth + 1);
    }
    for (std::int32_t i = 1; i <= value.count() && i <= 64; ++i) {
        walk(value.element(i), depth + 1);
    }
    (void)value.as_int64();
    (void)value.as_text();
}

void set_up() {
    core::set_game_request_hooks({
        [] { return true; },
        [](const std::string&, const std::string&) {},
        [](const std::string&, const std::string&) { return std::string(); },
    });
    const auto walk_section = [](const core::JsonValue& v) { walk(v, 0); };
    core::character_services().apply_user_section.set(walk_section);
    core::item_services().apply_item_section.set(walk_section);
    core::character_services().apply_skill_section.set(walk_section);
    auto& social = core::social_services();
    for (auto* service :
         {&social.apply_guild_section, &social.apply_guild_items, &social.guild_panel.set_skills,
          &social.guild_panel.set_members, &social.guild_panel.set_applicants, &social.guild_panel.show_log,
          &social.apply_siege_section, &social.guild_siege_panel.show_signups,
          &social.guild_siege_panel.show_battle_log, &social.guild_siege_panel.show_battle_detail}) {
        service->set(walk_section);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    ask_for_long_inputs(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    core::globals().dpi_percent = 100;
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const core::JsonValue value = core::process_game_answer(answer);
    if (!value.is_null()) {
        if (value.member("b").as_text() != "1") {
            std::abort(); // only a success may reach the sections
        }
        core::apply_answer_sections(value);
    }
    if (core::request_failures() < 0 || core::request_failures() > 2) {
        std::abort();
    }
    return 0;
}
