#pragma once
// What the character subsystem (character/) offers the rest of the client:
// the "user" and "skill" sections, the character record every panel reads,
// and the refreshes entering the game runs. character/ sets these at start.

#include "core/json_value.h"
#include "core/services/service.h"

#include <cstdint>
#include <optional>

namespace core {

struct CharacterServices {
    CharacterServices();

    // The answer's "user" section. Until the character panel registers, the
    // section's members are kept as the record and a "key" becomes the
    // session token.
    Service<void(const JsonValue& section)> apply_user_section;
    Service<void(const JsonValue& section)> apply_skill_section;
    // A copy of the current role's record (`user_data`); until the character
    // panel registers, the record the interim section owner keeps.
    Service<JsonValue()> user_data;

    // The member rank label for a member level (0: a plain player).
    Service<void(std::int64_t vip)> show_member_rank;

    struct WeaponCollectionBook {
        // A record of seat 103: that weapon is collected.
        Service<void(const JsonValue& record)> mark_collected;
        // Redraws the sets of the page on show.
        Service<void()> refresh_sets;
    } weapon_collection_book;

    struct HeavenlyBookPanel {
        // A record of seat 401.
        Service<void(const JsonValue& record)> put_book;
    } heavenly_book_panel;

    struct HeroSlotsPanel {
        Service<void()> refresh_hero_avatar;
        Service<void()> refresh_hero_slot_buttons;
        // Preselects job 1 and sex 1 in the hero-creation box.
        Service<void()> reset_new_hero_choice;
        // The current hero's job code (0 when none is known).
        Service<int()> get_hero_job;
        // The active hero's job and sex, the active slot (1..3), and one
        // slot's job or sex (the other left as it is).
        Service<void(std::int64_t job)> set_hero_job;
        Service<void(std::int64_t sex)> set_hero_sex;
        Service<void(std::int64_t slot)> set_active_hero_slot;
        Service<void(int slot, std::optional<std::int64_t> job, std::optional<std::int64_t> sex)>
            set_hero_slot;
    } hero_slots_panel;

    // The guild page's skill cards (indices 11 to 30): built from the guild
    // templates at (x, y) (scaled), then shown from an entry of the guild's
    // skill list.
    Service<void(int index, int x, int y)> skill_card_create;
    Service<void(int index, const JsonValue& entry)> skill_card_show;

    // Starts the five-element cultivation clock from the stored "xldate".
    Service<void()> five_elements_start_clock;
};

CharacterServices& character_services();

// Shorthand for the record every panel reads.
inline JsonValue user_data() {
    return character_services().user_data();
}

// The interim record: the members of every user section applied so far.
// Kept here so the record survives until the character panel takes over.
JsonValue kept_user_record();

} // namespace core
