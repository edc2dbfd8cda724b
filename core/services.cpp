// The one instance of each subsystem's services, and the interim behaviour
// of the few that core answers itself until their owner lands.

#include "core/check_value.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/item_tooltip_text.h"
#include "core/message_log.h"
#include "core/services/character.h"
#include "core/services/combat.h"
#include "core/services/economy.h"
#include "core/services/items.h"
#include "core/services/shell.h"
#include "core/services/social.h"

#include <string>
#include <vector>

namespace core {
namespace {

JsonValue& kept_record() {
    static JsonValue record;
    return record;
}

// Keeps the members of a user section, takes its "key" as the session token
// and shows the loot filter the server keeps: enough for every request, the
// caption and the settings page until the character panel registers its own
// section owner.
void keep_user_section(const JsonValue& section) {
    if (section.type() != json_object) {
        return;
    }
    JsonValue& record = kept_record();
    if (record.type() != json_object) {
        record.type(json_object);
    }
    std::vector<std::string> names;
    section.member_names(names);
    for (const auto& name : names) {
        if (name != "key" && name != "jf" && name != "item102") {
            record.set_member(name, section.member(name).copy());
        }
    }
    if (section.has_member("key")) {
        const std::string key = section.member("key").as_text();
        globals().session_token = make_check_value(key, key);
    }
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

bool request_guild(int what) {
    if (what != 1) {
        return false;
    }
    const JsonValue answer = send_game_request(GameRequest("hh", "loadone").text());
    if (answer.is_null()) {
        return false;
    }
    apply_answer_and_log(answer, kHintChannel);
    return true;
}

} // namespace

CharacterServices::CharacterServices()
    : apply_user_section(keep_user_section), user_data([] { return kept_record(); }) {}

ItemServices::ItemServices()
    : load_item_list(request_item_list), build_item_tooltip(core::build_item_tooltip) {
    // No doll yet: nothing is worn, so no comparison bubble opens.
    equipment_doll.slot_is_empty = Service<bool(int)>([](int) { return true; });
}

SocialServices::SocialServices() {
    guild_panel.load = Service<bool(int)>(request_guild);
}

ItemServices& item_services() {
    static ItemServices s;
    return s;
}

CharacterServices& character_services() {
    static CharacterServices s;
    return s;
}

CombatServices& combat_services() {
    static CombatServices s;
    return s;
}

EconomyServices& economy_services() {
    static EconomyServices s;
    return s;
}

SocialServices& social_services() {
    static SocialServices s;
    return s;
}

ShellServices& shell_services() {
    static ShellServices s;
    return s;
}

JsonValue kept_user_record() {
    return kept_record();
}

void reset_services() {
    item_services() = ItemServices{};
    character_services() = CharacterServices{};
    combat_services() = CombatServices{};
    economy_services() = EconomyServices{};
    social_services() = SocialServices{};
    shell_services() = ShellServices{};
    kept_record() = JsonValue();
}

} // namespace core
