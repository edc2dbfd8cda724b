#pragma once
// The achievement page, page 21 of the main window: eleven categories, each
// a list of the server's achievements drawn 8 rows a page on "动画框_成就"
// with the name, the requirement in words, up to four reward stacks in item
// cells and a claim button. A category's definitions are fetched once per
// run; its last claimed number is fetched at every category change and
// after every claim.

#include "core/item_cell.h"
#include "core/json_value.h"
#include "core/outlined_label.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <cstdint>
#include <optional>

namespace character {

class AchievementRow {
public:
    static constexpr int kRewards = 4;

    // Frames, reward cells, labels and the claim button (a copy of
    // "按钮_购买1" whose tag is the row number) at (x, y), already scaled.
    void achievement_row_create(const platform::SpriteCanvas& canvas, int row, int x, int y);
    // done 1: claimed.
    void achievement_row_show(const core::JsonValue& entry, int done);
    void achievement_row_clear();
    void achievement_row_clear_rewards();
    void achievement_row_claim();
    void achievement_row_hover(int x, int y);

    int row() const { return m_row; }
    std::int64_t cid() const { return m_cid; }
    const core::JsonValue& entry() const { return m_entry; }
    int frame(int k) const { return m_frames.at(static_cast<std::size_t>(k - 1)); }
    const core::ItemCell& reward(int k) const { return m_rewards.at(static_cast<std::size_t>(k - 1)); }
    const core::OutlinedLabel& title_label() const { return m_title; }
    const core::OutlinedLabel& requirement_label() const { return m_requirement; }
    const platform::Button& claim_button() const { return m_claim_button; }

private:
    int m_row = 0;
    int m_x = 0;
    int m_y = 0;
    platform::SpriteCanvas m_canvas;
    std::array<int, kRewards> m_frames{};
    std::array<core::ItemCell, kRewards> m_rewards;
    core::OutlinedLabel m_title;
    core::OutlinedLabel m_requirement;
    platform::Button m_claim_button;
    core::JsonValue m_entry;
    std::int64_t m_cid = 0;
};

class AchievementPanel {
public:
    static constexpr int kRows = 8;
    // Categories are numbered 1 to 12; the page's buttons give 1 to 11.
    static constexpr int kCategories = 12;

    // Once while entering the game: the rows, the grounds, and category 1.
    void achievements_create();
    // Loads a category (none: the one shown) and draws page 1 when `first`
    // is 1, else the page shown.
    void achievements_load_category(std::optional<std::int64_t> category, int first = 0);
    void achievements_turn_page(int delta);
    void achievements_show_page(std::int64_t n);
    // Rows 1 to 8; others are ignored.
    void achievements_claim(int row);
    int achievements_hover(int x, int y);

    std::int64_t page() const { return m_page; }
    std::int64_t category() const { return m_category; }
    // Category 1..12; 0 outside.
    std::int64_t claimed(std::int64_t category) const;
    core::JsonValue definitions(std::int64_t category) const;
    const AchievementRow& row(int n) const { return m_rows.at(static_cast<std::size_t>(n - 1)); }

private:
    std::array<AchievementRow, kRows> m_rows;
    std::int64_t m_page = 0;
    std::int64_t m_category = 1;
    // Indexed by category; element 0 unused.
    std::array<std::int64_t, kCategories + 1> m_claimed{};
    std::array<core::JsonValue, kCategories + 1> m_definitions;
};

AchievementPanel& achievement_panel();
void reset_achievements();

void bind_achievement_handlers();

} // namespace character
