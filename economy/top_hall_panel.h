#pragma once
// The hall of top equipment, page 31 of the main window: 40 seats, eight a
// page on five pages that wrap around. A player registers equipment into a
// seat, takes it out and sets the fee others pay to copy it; seats 1 to 4
// (weapons and armour) cannot be copied. The server keeps the seats; every
// action reloads the page shown.

#include "core/item_cell.h"
#include "core/json_value.h"
#include "core/outlined_label.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <cstdint>

namespace economy {

class TopHallCell {
public:
    // The seat's sprites, labels and button copies at the scaled origin
    // (x, y) of the canvas.
    void create(const platform::SpriteCanvas& canvas, int cell_number, int x, int y);
    void hover(int x, int y);
    void set_seat(int seat_index);
    void fill(const core::JsonValue& record);
    void open_price_dialog() const;
    // Empties the seat; its picture stays.
    void clear();
    // 1 when the point lies on the avatar's square (the owner's profile
    // was asked for), else 0.
    int click(int x, int y) const;

    int cell_number() const { return m_cell_number; }
    int seat_index() const { return m_seat_index; }
    std::int64_t copy_fee() const { return m_copy_fee; }
    const core::JsonValue& record() const { return m_record; }
    const core::ItemCell& item_cell() const { return m_item_cell; }
    const platform::Button& register_button() const { return m_register_button; }
    const platform::Button& copy_button() const { return m_copy_button; }
    const platform::Label& owner_caption() const { return m_owner_caption; }
    const core::OutlinedLabel& name_label() const { return m_name_label; }
    const core::OutlinedLabel& fee_label() const { return m_fee_label; }
    int seat_sprite() const { return m_seat_sprite; }
    int avatar_sprite() const { return m_avatar_sprite; }

private:
    platform::SpriteCanvas m_canvas;
    int m_x = 0;
    int m_y = 0;
    int m_cell_number = 0;
    int m_background_sprite = 0;
    platform::Button m_register_button;
    platform::Button m_copy_button;
    core::OutlinedLabel m_name_label;
    core::OutlinedLabel m_fee_label;
    int m_seat_sprite = 0;
    int m_avatar_sprite = 0;
    core::JsonValue m_record;
    platform::Label m_owner_caption;
    int m_item_background_sprite = 0;
    core::ItemCell m_item_cell;
    int m_seat_index = 0;
    std::int64_t m_copy_fee = 0;
};

class TopHallPanel {
public:
    static constexpr int kCells = 8;
    static constexpr int kPages = 5;

    // Builds the eight seats and loads page 1.
    void setup();
    void turn_page(int delta);
    // Pages below 1 wrap to 5 and above 5 to 1.
    void load_page(std::int64_t page);
    void take_out(std::int64_t seat);
    void register_equipment(std::int64_t seat);
    void on_mouse_move(int x, int y);
    // The fee dialog of the seat a cell shows; a seat no cell shows opens
    // nothing.
    void open_price_dialog(std::int64_t seat);
    void copy_equipment(std::int64_t seat);
    void change_price(std::int64_t fee);
    void take_back_delisted();
    void click(int x, int y) const;

    const TopHallCell& cell(int number) const { return m_cells.at(static_cast<std::size_t>(number - 1)); }
    std::int64_t page() const { return m_page; }
    std::int64_t price_seat() const { return m_price_seat; }

private:
    // Sends a seat action and reloads the page on success; false when the
    // action failed.
    bool act(const std::string& request);

    std::array<TopHallCell, kCells> m_cells;
    std::int64_t m_page = 1;
    std::int64_t m_price_seat = 0;
};

TopHallPanel& top_hall_panel();
void reset_top_hall();
void bind_top_hall_handlers();

} // namespace economy
