#pragma once
// The picture book, page 28 of the main window: collectible cards in up to
// 13 server-named categories, 10 cards a page on "动画框_图谱". The server
// owns the cards, what they add and cost; the client pages through a
// category and sends the activation of one card.

#include "core/json_value.h"
#include "core/outlined_label.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace character {

class AtlasCard {
public:
    // Builds the card's sprites, captions and control copies at the scaled
    // canvas point (x, y), all hidden.
    void create(const platform::SpriteCanvas& canvas, int number, int x, int y);
    void fill(const core::JsonValue& entry);
    // The card's attribute lines, in the order the card shows them.
    std::vector<std::string> attribute_text() const;
    // Hides the card; the entry stays.
    void clear();
    // Confirms and sends the activation (or strengthening) of the entry;
    // true when an answer came.
    bool activate();

    int number() const { return m_number; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    int frame_sprite() const { return m_frame_sprite; }
    int cover_sprite() const { return m_cover_sprite; }
    int picture_sprite() const { return m_picture_sprite; }
    const platform::Button& action_button() const { return m_action_button; }
    const platform::Label& points_label() const { return m_points_label; }
    const core::OutlinedLabel& name_caption() const { return m_name_caption; }
    const core::OutlinedLabel& level_caption() const { return m_level_caption; }
    const core::OutlinedLabel& title_caption() const { return m_title_caption; }
    const core::OutlinedLabel& attribute_caption(int i) const {
        return m_attribute_captions.at(static_cast<std::size_t>(i - 1));
    }
    bool activated() const { return m_activated; }
    const core::JsonValue& entry() const { return m_entry; }
    std::int64_t multiplier() const { return m_multiplier; }

private:
    int m_number = 0;
    int m_x = 0;
    int m_y = 0;
    platform::SpriteCanvas m_canvas;
    int m_frame_sprite = 0;
    int m_cover_sprite = 0;
    int m_picture_sprite = 0;
    platform::Button m_action_button;
    platform::Label m_points_label;
    core::OutlinedLabel m_name_caption;
    bool m_activated = false;
    core::JsonValue m_entry;
    core::OutlinedLabel m_level_caption;
    core::OutlinedLabel m_title_caption;
    std::array<core::OutlinedLabel, 3> m_attribute_captions;
    std::int64_t m_multiplier = 1;
};

class AtlasPanel {
public:
    static constexpr int kCards = 10;
    static constexpr int kCategories = 13;

    // Once, while entering the game.
    void create_cards();
    // Renames the category buttons from the server's list; true when an
    // answer came.
    bool load_categories();
    // category 0: the current one (the first before any), -1: nothing;
    // delta 0 turns to page 1; reload shows the current page again.
    void load_page(int category, int delta, int reload);
    // Card 1..10; other numbers do nothing.
    void activate_card(int n);

    int page() const { return m_page; }
    int page_count() const { return m_page_count; }
    int category() const { return m_category; }
    const AtlasCard& card(int n) const { return m_cards.at(static_cast<std::size_t>(n - 1)); }

private:
    int m_page = 0;
    int m_page_count = 0;
    std::array<AtlasCard, kCards> m_cards;
    int m_category = 0;
};

AtlasPanel& atlas_panel();

// Whether the category names have come (asked again at the next opening
// until they do).
bool atlas_categories_loaded();

// "将星图谱": the level gate, the first load, then page 28.
void open_atlas();

// The panel and its flag back to the start of a run.
void reset_atlas();

void bind_atlas_handlers();

} // namespace character
