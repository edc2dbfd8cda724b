/*
 * Connects the character panels to core in one call. For each area the pattern is the same where
 * it applies: reset the stored state, hand core callbacks for its services, register the step that
 * builds the drawn parts on entering the game, and bind the window handlers. Core thus reaches the
 * panels through the callbacks set here. Nothing is drawn by the entry lambdas at this point; they
 * are only handed over.
 */
#include "character/registration.h"

#include "character/achievement_panel.h"
#include "character/atlas_panel.h"
#include "character/character_panel.h"
#include "character/five_elements_panel.h"
#include "character/heavenly_book_panel.h"
#include "character/hero_slots_panel.h"
#include "character/internal_skills.h"
#include "character/level_up.h"
#include "character/nobility_panel.h"
#include "character/peak_points.h"
#include "character/skill_panel.h"
#include "character/title_panel.h"
#include "character/user_record.h"
#include "character/user_section.h"
#include "character/weapon_collection_book.h"
#include "core/game_entry.h"
#include "core/saturate.h"
#include "core/services/character.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace character {

// Calling this again starts from fresh panels, since the resets run along with the callbacks. Each
// reset comes before its own area's callbacks and entry step are set, so these meet a fresh state.
void register_with_core() {
    // Each panel adds its services and entry steps here as it lands; until
    // then core's interim behaviour answers for it.
    auto& services = core::character_services();
    // A fresh record for a fresh start.
    reset_user_record();
    services.apply_user_section.set(apply_user_section);
    services.user_data.set([] { return user_record(); });
    // The rank arrives as 64 bits and is clamped to int, so an oversized value ends at the limit
    // instead of being cut to its low bits.
    services.show_member_rank.set([](std::int64_t vip) { show_member_rank(core::clamp_to_int(vip)); });

    reset_hero_slots();
    auto& heroes = services.hero_slots_panel;
    // The lambdas capture nothing and ask hero_slots_panel() at each call, so they do not hold on
    // to a panel of their own.
    heroes.set_hero_job.set([](std::int64_t job) { hero_slots_panel().set_hero_job(job); });
    heroes.get_hero_job.set([] { return hero_slots_panel().get_hero_job(); });
    heroes.set_hero_sex.set([](std::int64_t sex) { hero_slots_panel().set_hero_sex(sex); });
    heroes.refresh_hero_avatar.set([] { hero_slots_panel().refresh_hero_avatar(); });
    heroes.set_hero_slot.set([](int n, std::optional<std::int64_t> job, std::optional<std::int64_t> sex) {
        hero_slots_panel().set_hero_slot(n, job, sex);
    });
    heroes.refresh_hero_slot_buttons.set([] { hero_slots_panel().refresh_hero_slot_buttons(); });
    heroes.set_active_hero_slot.set([](std::int64_t n) { hero_slots_panel().set_active_hero_slot(n); });
    // Puts the creation frame's choice back to job 1 and sex 1, the defaults of the struct.
    heroes.reset_new_hero_choice.set([] { new_hero_choice() = NewHeroChoice(); });
    bind_hero_slot_handlers();

    // No reset goes with this one: the level-up code keeps nothing between calls but its random
    // generator.
    bind_level_up_handlers();

    reset_skill_panel();
    services.apply_skill_section.set(apply_skill_section);
    services.skill_card_create.set([](int index, int x, int y) {
        // guild_skill_card can return null, in which case the call is dropped; the same guard
        // stands in skill_card_show, so an index without a card does nothing in both.
        if (SkillCard* card = guild_skill_card(index)) {
            card->create(index, x, y);
        }
    });
    services.skill_card_show.set([](int index, const core::JsonValue& entry) {
        if (SkillCard* card = guild_skill_card(index)) {
            card->show(entry);
        }
    });
    // The cards are built when core runs this step, not now. Most panels register under
    // PanelSetup, while nobility and the heavenly books use LateSetup, so a step moved between the
    // two changes its place in the entry sequence.
    core::register_entry_step(core::PanelSetup::skill_cards, [] { skill_panel().create_cards(); });
    bind_skill_handlers();

    reset_internal_skills();
    bind_internal_skill_handlers();

    reset_five_elements();
    services.five_elements_start_clock.set([] { five_elements_panel().start_clock(); });
    core::register_entry_step(core::PanelSetup::five_elements, [] { five_elements_panel().create(); });
    bind_five_elements_handlers();

    // Peak points have neither a reset nor an entry step, because that code holds no state and
    // builds no drawn parts.
    bind_peak_point_handlers();

    reset_nobility();
    // setup gives the nobility rows their canvas, which page drawing and clicks both use, so this
    // step has to run before the page is opened.
    core::register_entry_step(core::LateSetup::nobility, [] { nobility_panel().setup(); });
    bind_nobility_handlers();

    reset_titles();
    core::register_entry_step(core::PanelSetup::titles, [] { title_panel().title_create_rows(); });
    bind_title_handlers();

    reset_achievements();
    core::register_entry_step(core::PanelSetup::achievements,
                              [] { achievement_panel().achievements_create(); });
    bind_achievement_handlers();
    reset_atlas();
    core::register_entry_step(core::PanelSetup::atlas, [] { atlas_panel().create_cards(); });
    bind_atlas_handlers();

    reset_weapon_collection_book();
    // A reference, not a copy: the two callbacks must land in core's own services object.
    auto& book = services.weapon_collection_book;
    book.mark_collected.set(
        [](const core::JsonValue& record) { weapon_collection_book().mark_collected(record); });
    book.refresh_sets.set([] { weapon_collection_book().refresh_sets(); });
    core::register_entry_step(core::PanelSetup::weapon_collection,
                              [] { weapon_collection_book().create_sets(); });
    bind_weapon_collection_handlers();

    reset_heavenly_books();
    services.heavenly_book_panel.put_book.set(
        [](const core::JsonValue& record) { heavenly_book_panel().put_book(record); });
    // The slots are created in this later step, while put_book is already set above, so core holds
    // that callback before the slots exist.
    core::register_entry_step(core::LateSetup::heavenly_books, [] { heavenly_book_panel().create_slots(); });
    bind_heavenly_book_handlers();
}

} // namespace character
