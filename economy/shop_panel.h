#pragma once
// The shop, page 4 of the main window: the server's catalogue in four
// currency tabs, 18 offers a page on the canvas "动画框_商店", each slot
// with its icon and tooltip, name, price frame, quantity box and buy
// button. The client keeps the catalogue it last received with the
// server's stamp and asks again with that stamp at every opening; what a
// purchase changes comes back in the answer's sections.

#include "core/json_value.h"
#include "core/outlined_label.h"
#include "core/resource_pack.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"

#include <array>
#include <cstdint>
#include <string>

namespace economy {

class ShopSlot {
public:
    // Copies the slot's controls from the page's hidden templates and builds
    // its sprites at the scaled origin (x, y) of the canvas.
    void create(int slot_index, int x, int y);
    // Shows one offer; an offer whose item is not in the item table clears
    // the slot, so the slot never buys an offer it does not show.
    void fill(const core::JsonValue& entry);
    void clear();
    void increase_quantity();
    void decrease_quantity();
    void buy();
    void on_mouse_move(int x, int y);
    void show_tooltip() const;
    // The bubble's screen corner for this slot.
    std::pair<int, int> tooltip_position() const;

    std::int64_t quantity() const { return m_quantity; }
    int price_type() const { return m_price_type; }
    std::int64_t piece_price() const { return m_piece_price; }
    const core::JsonValue& entry() const { return m_entry; }
    const core::JsonValue& item_template() const { return m_template; }
    bool tooltip_shown() const { return m_tooltip_shown; }
    const platform::Button& buy_button() const { return m_buy_button; }
    const platform::Button& plus_button() const { return m_plus_button; }
    const platform::Button& minus_button() const { return m_minus_button; }
    const platform::EditBox& quantity_box() const { return m_quantity_box; }
    const platform::Label& price_label() const { return m_price_label; }
    const core::OutlinedLabel& name() const { return m_name; }
    int background_object() const { return m_background_object; }
    int icon_object() const { return m_icon_object; }
    int origin_x() const { return m_origin_x; }
    int origin_y() const { return m_origin_y; }

private:
    void set_copies_visible(bool visible) const;

    int m_slot_index = 0;
    int m_origin_x = 0;
    int m_origin_y = 0;
    platform::Window m_window;
    platform::SpriteCanvas m_canvas;
    int m_background_object = 0;
    platform::Button m_plus_button;
    platform::Button m_minus_button;
    platform::Button m_buy_button;
    platform::EditBox m_quantity_box;
    platform::Label m_price_label;
    int m_price_type = 1;
    core::OutlinedLabel m_name;
    int m_icon_object = 0;
    core::JsonValue m_entry;
    core::JsonValue m_template;
    core::PackImage m_icon_picture;
    std::int64_t m_piece_price = 0;
    std::int64_t m_quantity = 0;
    bool m_tooltip_shown = false;
};

class ShopPanel {
public:
    static constexpr int kSlots = 18;
    static constexpr int kTabs = 4;

    // Builds the 18 slots, 6 rows of 3. Once, as the last setup of entering.
    void setup();
    void load();
    // category 0: the current tab (the first before any); keep_page 0 shows
    // from page 1, else from `start` (1-based) on the current page.
    void show(int category, int start, int keep_page);
    void update_balance_label() const;
    void prev_page();
    void next_page();
    // Slot numbers 1 to 18; others are ignored.
    void increase_quantity(int slot);
    void decrease_quantity(int slot);
    void buy(int slot);
    void on_mouse_move(int x, int y);

    int category() const { return m_category; }
    int page() const { return m_page; }
    int page_count() const { return m_page_count; }
    const std::string& list_stamp() const { return m_list_stamp; }
    // Offers of "state" 1 to 5 (0 is unused).
    const core::JsonValue& state_list(int state) const {
        return m_state_lists.at(static_cast<std::size_t>(state));
    }
    const ShopSlot& slot(int number) const { return m_slots.at(static_cast<std::size_t>(number - 1)); }

private:
    ShopSlot* slot_at(int number);

    std::array<ShopSlot, kSlots> m_slots;
    int m_category = 0;
    int m_page = 0;
    int m_page_count = 0;
    std::array<core::JsonValue, 6> m_state_lists;
    std::string m_list_stamp;
};

// The one shop of the program.
ShopPanel& shop_panel();

// Back to its start state (the global build).
void reset_shop();

// The page's controls: the top bar's "商店", the tabs, page buttons, the
// slot copies and the canvas.
void bind_shop_handlers();

} // namespace economy
