/*
 * Spreads a list of skill entries over eight cards and routes button presses back to the right
 * one. A click finds its card through the tag that the card's create wrote on the button, and the
 * card then sends the request itself. Incoming lists enter through apply_skill_section, which also
 * feeds the five-element rows and the passive bonuses. The single panel is static, and its cards
 * must be created before a list is filled in.
 */
#include "character/skill_panel.h"

#include "character/five_elements_panel.h"
#include "character/internal_skills.h"
#include "core/display_scale.h"
#include "core/main_tabs.h"
#include "platform/controls.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <string_view>

namespace character {
namespace {

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

// A control the window lacks is skipped, so one absent sub-page does not stop the others from
// switching.
void set_visible(const platform::Window& window, std::string_view name, bool visible) {
    if (window.has_control(name)) {
        window.control(name).set_visible(visible);
    }
}

// The copy that fired stays disabled while its request runs; another
// card's button stays usable.
void on_card_button(int num) {
    // Held in a local so that the control disabled before the request is the same one enabled
    // after it.
    const platform::Control source = platform::event_source();
    const auto n = platform::text_to_int64(source.tag());
    source.set_disabled(true);
    skill_panel().card_action(static_cast<int>(n), num);
    source.set_disabled(false);
}

// Shows the skill sub-page and hides its three siblings, which share the space.
void show_skill_subpage() {
    const platform::Window window = main_window();
    set_visible(window, "图片框_技能", true);
    set_visible(window, "图片框_宝石", false);
    set_visible(window, "图片框_内功", false);
    set_visible(window, "图片框_天书", false);
}

} // namespace

SkillPanel& skill_panel() {
    static SkillPanel panel;
    return panel;
}

void SkillPanel::create_cards() {
    int n = 0;
    for (int i = 1; i <= 2; ++i) {
        for (int j = 1; j <= 4; ++j) {
            ++n;
            // Card 1 lands at (13, 11), card 4 at (13, 155) and card 5 at (281, 11), before
            // scaling. Numbers 1 to 8 all fall in the personal style.
            card(n).create(n, core::dpi_scale(268 * i - 255), core::dpi_scale(48 * j - 37));
        }
    }
}

void SkillPanel::fill(const core::JsonValue& list) {
    for (std::int32_t k = 1; k <= list.count(); ++k) {
        const core::JsonValue entry = list.element(k);
        const std::int64_t seat =
            skill_definition(entry.member("skillid").as_int64()).member("seat").as_int64();
        // Entries seated elsewhere are skipped. If two entries share a seat, the later one in the
        // list stays visible.
        if (seat >= 1 && seat <= kCards) {
            card(static_cast<int>(seat)).show(entry);
        }
    }
}

void SkillPanel::card_action(int n, int num) {
    // card() indexes the array without a check, so a number taken from a button tag has to be
    // tested here.
    if (n < 1 || n > kCards) {
        return;
    }
    card(n).press(num);
}

void apply_skill_section(const core::JsonValue& list) {
    skill_panel().fill(list);
    five_elements_panel().load(list);
    show_passive_bonuses(list);
}

// Also renews the guild cards, which are kept outside the panel. The new cards have no controls
// until create_cards runs again.
void reset_skill_panel() {
    skill_panel() = SkillPanel();
    reset_guild_skill_cards();
}

void bind_skill_handlers() {
    using platform::bind_handler;
    constexpr const char* kMain = core::kMainWindowName;
    // Both buttons share one handler and differ only in the count passed on: 1 or 10 levels.
    bind_handler(kMain, "on_skill_card_button", [] { on_card_button(1); });
    bind_handler(kMain, "on_skill_card_button_right", [] { on_card_button(10); });
    bind_handler(kMain, "show_skill_subpage", [] { show_skill_subpage(); });
}

} // namespace character
