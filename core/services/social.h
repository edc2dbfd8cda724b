#pragma once
// What the social subsystem (social/) offers the rest of the client: the
// guild ("hh") and siege ("vhd") sections with their nested lists, the own
// guild loader, the guild record and the mentor board maximum. social/ sets
// these at start.

#include "core/json_value.h"
#include "core/services/service.h"

#include <cstdint>

namespace core {

struct SocialServices {
    SocialServices();

    Service<void(const JsonValue& section)> apply_guild_section;
    Service<void(const JsonValue& items)> apply_guild_items;
    Service<void(const JsonValue& section)> apply_siege_section;

    struct GuildPanel {
        Service<void(const JsonValue& list)> set_skills;
        Service<void(const JsonValue& list)> set_members;
        Service<void(const JsonValue& list)> set_applicants;
        Service<void(const JsonValue& list)> show_log;
        // what 1: the player's own guild. True when an answer was applied.
        // Until the guild panel registers, the own guild is requested, its
        // sections applied and its message logged.
        Service<bool(int what)> load;
        Service<std::int64_t(std::int64_t value, bool set)> supplies;
    } guild_panel;

    struct GuildSiegePanel {
        Service<void(const JsonValue& list)> show_signups;
        Service<void(const JsonValue& list)> show_battle_log;
        Service<void(const JsonValue& record)> show_battle_detail;
    } guild_siege_panel;

    struct MentorPanel {
        Service<std::int64_t(std::int64_t value, bool set)> board_maximum;
    } mentor_panel;

    // A copy of the player's guild record (`guild_info`); null without one.
    Service<JsonValue()> guild_info;
};

SocialServices& social_services();

} // namespace core
