/*
 * Connects the guild, guild siege, ranking and mentor panels to core. Each one is reset,
 * registered as an owner of global state, given a setup step for entering the game and bound to
 * its window handlers. Where core needs to call into a panel, functions are then set on the shared
 * social services, so core reaches the panels without including their headers.
 */
#include "social/registration.h"

#include "core/game_entry.h"
#include "core/global_objects.h"
#include "core/services/social.h"
#include "social/guild_panel.h"
#include "social/guild_record.h"
#include "social/guild_siege_panel.h"
#include "social/mentor_panel.h"
#include "social/ranking_panel.h"

namespace social {

void register_with_core() {
    // Each panel adds its services and entry steps here as it lands; until
    // then core's interim behaviour answers for it.

    // A fresh guild page and record for a fresh start, and again whenever
    // the globals are built.
    reset_guild_panel();
    core::register_global_owner({"guild_panel", reset_guild_panel, reset_guild_panel});
    // The panel is looked up when the step runs, not here. At this point it is only reset, and its
    // controls are set up on entry.
    core::register_entry_step(core::PanelSetup::guild, [] { guild_panel().setup(); });
    bind_guild_handlers();
    auto& social = core::social_services();
    social.apply_guild_section.set(apply_guild_section);
    social.guild_info.set([] { return guild_info(); });
    auto& guild = social.guild_panel;
    // These functions hold no reference to the panel and fetch it anew on each call.
    guild.load.set([](int what) { return guild_panel().load(what); });
    guild.supplies.set([](std::int64_t value, bool set) { return guild_panel().supplies(value, set); });
    guild.set_members.set([](const core::JsonValue& list) { guild_panel().set_members(list); });
    guild.set_applicants.set([](const core::JsonValue& list) { guild_panel().set_applicants(list); });
    social.apply_guild_items.set(apply_guild_items);
    guild.set_skills.set([](const core::JsonValue& list) { guild_panel().set_skills(list); });
    guild.show_log.set([](const core::JsonValue& list) { guild_panel().show_log(list); });

    reset_guild_siege_panel();
    core::register_global_owner({"guild_siege_panel", reset_guild_siege_panel, reset_guild_siege_panel});
    core::register_entry_step(core::PanelSetup::guild_siege, [] { guild_siege_panel().setup(); });
    bind_guild_siege_handlers();
    // Section handling is a free function set on the social services themselves, while the lists
    // below go to the panel's own group.
    social.apply_siege_section.set(apply_siege_section);
    auto& siege = social.guild_siege_panel;
    siege.show_signups.set([](const core::JsonValue& list) { guild_siege_panel().show_signups(list); });
    siege.show_battle_log.set([](const core::JsonValue& list) { guild_siege_panel().show_battle_log(list); });
    siege.show_battle_detail.set(
        [](const core::JsonValue& record) { guild_siege_panel().show_battle_detail(record); });

    reset_ranking_panel();
    core::register_global_owner({"ranking_panel", reset_ranking_panel, reset_ranking_panel});
    core::register_entry_step(core::PanelSetup::ranking, [] { ranking_panel().setup(); });
    bind_ranking_handlers();

    reset_mentor_panel();
    core::register_global_owner({"mentor_panel", reset_mentor_panel, reset_mentor_panel});
    core::register_entry_step(core::PanelSetup::mentor, [] { mentor_panel().setup(); });
    bind_mentor_handlers();
    // Core reads or sets the board maximum through this one function, with the flag passed on
    // unchanged.
    social.mentor_panel.board_maximum.set(
        [](std::int64_t value, bool set) { return mentor_panel().board_maximum(value, set); });
}

} // namespace social
