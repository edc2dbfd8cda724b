/*
 * Fills the achievement page: a fixed set of rows that show one page of one category, with rewards
 * and a claim button each. A category button leads to achievements_load_category, which asks the
 * server for the definitions and the claimed number, then to achievements_show_page, which hands
 * each row its entry. A claim goes from the button's tag to its row, to the server, and back
 * through a reload that redraws the page. All of this shares the one panel from
 * achievement_panel(), and achievements_create must have built the rows before anything is shown
 * in them.
 */
#include "character/achievement_panel.h"

#include "character/drawn_list.h"
#include "core/control_copy.h"
#include "core/display_scale.h"
#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/item_record.h"
#include "core/item_tooltip.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_log.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "core/text_format.h"
#include "core/ui_picture.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <string_view>
#include <utility>

namespace character {
namespace {

using core::dpi_scale;

constexpr int kAchievementPage = 21;
constexpr int kFramePicture = 211;
// The row number is added to this: row 1 passes 1011 and row 2 passes 1012, the same number for
// all reward cells of a row.
constexpr int kFirstRewardCell = 1010;

// The category buttons, in category order from 1.
constexpr std::array<std::string_view, 11> kCategoryButtons = {
    "按钮129", "按钮128", "按钮127", "按钮126", "按钮125", "按钮124",
    "按钮123", "按钮122", "按钮116", "按钮115", "按钮119",
};

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

// Guards the per-category tables, which are indexed by the category itself and not by category
// minus one, so slot 0 stays unused.
bool known_category(std::int64_t category) {
    return category >= 1 && category <= AchievementPanel::kCategories;
}

} // namespace

// x and y arrive already scaled; only the offsets inside the row go through dpi_scale here.
// Scaling the sums would scale the position twice.
void AchievementRow::achievement_row_create(const platform::SpriteCanvas& canvas, int row, int x, int y) {
    m_canvas = canvas;
    m_row = row;
    m_x = x;
    m_y = y;
    for (int k = 1; k <= kRewards; ++k) {
        const auto index = static_cast<std::size_t>(k - 1);
        // Frames stand 50 units apart, the first at 434 and the second at 484. The item cell
        // begins 4 units right of its frame and 5 below it.
        const int frame =
            canvas.create_object(0, x + dpi_scale(434 + 50 * (k - 1)), y + dpi_scale(4), false, "奖励框");
        canvas.set_picture(frame, core::load_pack_resource(kFramePicture, core::kUiPackage));
        core::zoom_to_display(canvas, frame);
        canvas.set_layer(frame, -4);
        m_frames[index] = frame;
        m_rewards[index].create(canvas, kFirstRewardCell + row, x + dpi_scale(438 + 50 * (k - 1)),
                                y + dpi_scale(9), dpi_scale(36), dpi_scale(33));
    }
    m_title.create(canvas, x + 5, y + dpi_scale(10), {}, core::kYellow);
    m_requirement.create(canvas, x + 5, y + dpi_scale(27), {}, core::kDimGrey);
    const platform::Window window = main_window();
    if (window.has_control("按钮_购买1")) {
        m_claim_button = platform::Button(
            core::place_template_copy(window.control("按钮_购买1"), x + dpi_scale(470), y + dpi_scale(41)));
        // The tag carries the row number as text; claim_from_source reads it back to learn which
        // row was clicked.
        m_claim_button.set_tag(platform::int64_to_text(row));
    }
}

void AchievementRow::achievement_row_show(const core::JsonValue& entry, int done) {
    // Kept because a later claim needs the entry's class.
    m_entry = entry.copy();
    m_claim_button.set_visible(true);
    m_claim_button.set_disabled(done == 1);
    m_claim_button.set_caption(done == 1 ? "已领取" : "领  取");
    // Has to come before the loop below, which fills only cells without an item: rewards left from
    // the previous page would otherwise stay in place.
    achievement_row_clear_rewards();
    m_cid = entry.member("cid").as_int64();
    for (const int frame : m_frames) {
        m_canvas.set_object_visible(frame, true);
    }
    const std::vector<core::JsonValue> rewards = core::item_list_records(entry.member("item").as_text());
    // Rewards beyond the number of cells are left out. With fewer rewards the remaining frames
    // stay visible but empty.
    for (std::size_t k = 0; k < rewards.size() && k < m_rewards.size(); ++k) {
        // A stack is an item number and a count; anything else is not shown.
        if (!rewards[k].is_null() && !m_rewards[k].has_item()) {
            m_rewards[k].set_item(rewards[k]);
        }
    }
    m_title.set_text("成就：" + entry.member("name").as_text());
    m_requirement.set_text("要求：" +
                           core::format_reward_text(static_cast<int>(entry.member("type").as_int64()),
                                                    entry.member("num").as_int64()));
}

// Empties a row that has no entry on this page. m_entry and m_cid keep their last values; hiding
// the button is what keeps the player from claiming them.
void AchievementRow::achievement_row_clear() {
    m_claim_button.set_visible(false);
    m_title.set_text({});
    m_requirement.set_text({});
    for (std::size_t k = 0; k < m_rewards.size(); ++k) {
        m_rewards[k].clear();
        m_canvas.set_object_visible(m_frames[k], false);
    }
}

void AchievementRow::achievement_row_clear_rewards() {
    for (auto& cell : m_rewards) {
        cell.clear();
    }
}

void AchievementRow::achievement_row_claim() {
    if (m_cid == 0) {
        core::log_message("交易编号发生错误，请刷新列表。", core::kInfoChannel);
        // claim_from_source disabled the button before calling, so each early return has to enable
        // it again or the player could not retry.
        m_claim_button.set_disabled(false);
        return;
    }
    // The request's type is the entry's class. The entry's own type member is something else: it
    // selects the wording of the requirement line.
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("achieve", "achieve")
                                    .field("type", m_entry.member("class").as_int64())
                                    .field("id", m_cid)
                                    .text());
    if (answer.is_null()) {
        m_claim_button.set_disabled(false);
        return;
    }
    core::apply_answer_and_log(answer, core::kInfoChannel);
    // The redraw gives the button the state of its achievement again.
    achievement_panel().achievements_load_category(std::nullopt);
}

void AchievementRow::achievement_row_hover(int x, int y) {
    for (auto& cell : m_rewards) {
        cell.hover(x, y);
    }
}

AchievementPanel& achievement_panel() {
    static AchievementPanel panel;
    return panel;
}

// Assigns a fresh panel into the same object, so references to it stay valid. Cached definitions,
// claimed numbers and the rows' controls are all dropped, and achievements_create has to run again
// before the page is used.
void reset_achievements() {
    achievement_panel() = AchievementPanel{};
}

void AchievementPanel::achievements_create() {
    const platform::Window window = main_window();
    if (!window.has_control("动画框_成就")) {
        return;
    }
    const platform::SpriteCanvas canvas(window.control("动画框_成就"));
    for (int i = 1; i <= kRows; ++i) {
        // Rows are 50 units high: row 1 starts at 0, row 2 at 50, row 3 at 100.
        m_rows.at(static_cast<std::size_t>(i - 1))
            .achievement_row_create(canvas, i, dpi_scale(1), dpi_scale(50 * (i - 1)));
    }
    if (window.has_control("图片框17")) {
        core::show_ui_picture(window.picture_box("图片框17"), 238);
    }
    core::show_ui_background(canvas, 212);
    core::register_item_grid(canvas);
    // Comes last because loading ends by drawing the page into the rows created above.
    achievements_load_category(1);
}

// Without a category the current one is loaded again, as after a claim. A first of 1 goes to the
// first page; other values stay on the current one.
void AchievementPanel::achievements_load_category(std::optional<std::int64_t> category, int first) {
    if (category) {
        m_category = *category;
    }
    if (!known_category(m_category)) {
        return;
    }
    const auto index = static_cast<std::size_t>(m_category);
    // Definitions are asked for once per category and then kept until the panel is reset. A
    // category whose list came back empty is asked for again on the next load.
    if (m_definitions[index].count() == 0) {
        const core::JsonValue answer =
            core::send_game_request(core::GameRequest("achieve", "loadsys").field("type", m_category).text());
        if (answer.is_null()) {
            return;
        }
        m_definitions[index] = answer.member("sysachieve").copy();
    }
    // Asked on every load, unlike the definitions, because a claim changes the claimed number.
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("achieve", "load").field("type", m_category).text());
    if (answer.is_null()) {
        return;
    }
    // The claimed number belongs to the category the answer names; a
    // category outside the table has nowhere to go.
    if (const core::JsonValue type = answer.member("achieve_type"); !type.is_null()) {
        if (const std::int64_t named = type.as_int64(); known_category(named)) {
            m_claimed[static_cast<std::size_t>(named)] = answer.member("achieve_cid").as_int64();
        }
    }
    if (const std::string t = answer.member("t").as_text(); !t.empty()) {
        core::log_message(t, core::kHintChannel);
    }
    achievements_show_page(first == 1 ? 1 : m_page);
}

void AchievementPanel::achievements_turn_page(int delta) {
    achievements_show_page(m_page + delta);
}

// Any page number may be passed, as turning pages simply adds or subtracts one. m_page takes the
// page that clamp_list_page settled on, so the next turn counts from the page really shown.
void AchievementPanel::achievements_show_page(std::int64_t n) {
    const core::JsonValue list = definitions(m_category);
    const ListPage shown = clamp_list_page(n, list.count(), kRows);
    m_page = shown.page;
    const platform::Window window = main_window();
    if (window.has_control("标签_行会页数11")) {
        window.label("标签_行会页数11").set_caption(shown.caption());
    }
    for (int i = 1; i <= kRows; ++i) {
        AchievementRow& row = m_rows.at(static_cast<std::size_t>(i - 1));
        // Positions in the list start at 1. If the page begins at position 11, row 3 shows
        // position 13. Rows past the end are cleared, so a short last page keeps nothing from the
        // page before.
        const std::int64_t position = shown.first_position(kRows) + i - 1;
        if (position < 1 || position > list.count()) {
            row.achievement_row_clear();
            continue;
        }
        const core::JsonValue entry = list.element(static_cast<std::int32_t>(position));
        // The claimed number is a high-water mark, not a list: with 5 claimed, entries with a cid
        // up to 5 count as done and cid 6 can still be claimed. This relies on cids rising in the
        // order of claiming.
        row.achievement_row_show(entry, claimed(m_category) >= entry.member("cid").as_int64() ? 1 : 0);
    }
}

// The row number comes from a button's tag; one outside 1 to kRows is ignored.
void AchievementPanel::achievements_claim(int row) {
    if (row >= 1 && row <= kRows) {
        m_rows.at(static_cast<std::size_t>(row - 1)).achievement_row_claim();
    }
}

int AchievementPanel::achievements_hover(int x, int y) {
    for (auto& row : m_rows) {
        row.achievement_row_hover(x, y);
    }
    return kRows;
}

// Gives 0 for a category outside the table, so callers need no check of their own.
std::int64_t AchievementPanel::claimed(std::int64_t category) const {
    return known_category(category) ? m_claimed.at(static_cast<std::size_t>(category)) : 0;
}

core::JsonValue AchievementPanel::definitions(std::int64_t category) const {
    return known_category(category) ? m_definitions.at(static_cast<std::size_t>(category))
                                    : core::JsonValue();
}

namespace {

// One handler serves all category buttons and tells them apart by control name. The position in
// kCategoryButtons plus one is the category, so 按钮128, second in the list, loads category 2.
// Reordering that list changes what the buttons open.
void load_category_of_source() {
    const std::string name = platform::event_source().name();
    for (std::size_t i = 0; i < kCategoryButtons.size(); ++i) {
        if (name == kCategoryButtons[i]) {
            achievement_panel().achievements_load_category(static_cast<std::int64_t>(i + 1), 1);
            return;
        }
    }
}

// The clicked button stays disabled: the claim and the redraw after it
// decide its state.
void claim_from_source() {
    // Checked before the button is disabled, so a click during a fight leaves it usable
    // afterwards.
    if (core::is_fight_running()) {
        core::log_message("<黄>战斗结束后再点！", core::kSystemChannel);
        return;
    }
    const platform::Control button = platform::event_source();
    // Disabled before the request goes out, so that a second click cannot send the same claim
    // again.
    button.set_disabled(true);
    achievement_panel().achievements_claim(static_cast<int>(platform::text_to_int64(button.tag())));
}

} // namespace

// The handlers call achievement_panel() when the event arrives and hold no row or panel
// themselves, so they stay bound correctly across reset_achievements.
void bind_achievement_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "open_achievement_page", [] { core::show_main_tab(kAchievementPage); });
    bind_handler(window, "load_achievement_category", load_category_of_source);
    bind_handler(window, "achievement_prev_page", [] { achievement_panel().achievements_turn_page(-1); });
    bind_handler(window, "achievement_next_page", [] { achievement_panel().achievements_turn_page(1); });
    bind_handler(window, "on_achievement_list_mouse_move", [](const platform::Event& event) {
        achievement_panel().achievements_hover(event.x, event.y);
    });
    bind_handler(window, "claim_achievement", claim_from_source);
}

} // namespace character
