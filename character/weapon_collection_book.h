#pragma once
// The weapon collection book, page 16 of the main window: the collection
// sets of the core data ("sc"), six a page on "动画框6", each with its title,
// set coefficient, attribute text and nine item cells that hold the
// collected item or a placeholder of the wanted one. Collected items arrive
// as records of seat 103 in the answers' item sections.

#include "core/item_cell.h"
#include "core/json_value.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <cstdint>
#include <string>

namespace character {

class WeaponCollectionSet {
public:
    static constexpr int kCells = 9;

    // Copies the three label templates and builds the nine cells at the
    // scaled canvas point (x, y).
    void create(const platform::SpriteCanvas& canvas, int number, int x, int y);
    void clear();
    void set_definition(const core::JsonValue& entry);
    // The set's values at coefficient c (tenths), truncated toward zero.
    static std::string attribute_text(const core::JsonValue& entry, std::int64_t c);
    void clear_cells();
    void mouse_move(int x, int y);
    // Cell 1..9; others are ignored.
    void set_cell_item(const core::JsonValue& record, int i);

    int number() const { return m_number; }
    const platform::Label& title_label() const { return m_title_label; }
    const platform::Label& coefficient_label() const { return m_coefficient_label; }
    const platform::Label& attribute_label() const { return m_attribute_label; }
    const core::ItemCell& cell(int i) const { return m_cells.at(static_cast<std::size_t>(i - 1)); }
    const core::JsonValue& entry() const { return m_entry; }

private:
    int m_number = 0;
    int m_x = 0;
    int m_y = 0;
    platform::Label m_title_label;
    platform::Label m_coefficient_label;
    platform::Label m_attribute_label;
    std::array<core::ItemCell, kCells> m_cells;
    core::JsonValue m_entry;
};

class WeaponCollectionBook {
public:
    static constexpr int kSets = 6;

    // Once, while entering the game.
    void create_sets();
    void mouse_move(int x, int y);
    // A record of seat 103: its set is on the page on show.
    void mark_collected(const core::JsonValue& record);
    void turn_page(int delta);
    void refresh_sets();
    // The first opening loads page 1 and the help text.
    void open();
    // Page n, clamped to the pages the table fills; the page on show is not
    // asked again.
    void load_page(int n);

    int page() const { return m_page; }
    bool opened() const { return m_opened; }
    const WeaponCollectionSet& set(int i) const { return m_sets.at(static_cast<std::size_t>(i - 1)); }

private:
    std::array<WeaponCollectionSet, kSets> m_sets;
    int m_page = 0;
    bool m_opened = false;
};

WeaponCollectionBook& weapon_collection_book();

// "图鉴": the level gate, the first opening, then page 16.
void open_weapon_collection_book();

void reset_weapon_collection_book();

void bind_weapon_collection_handlers();

} // namespace character
