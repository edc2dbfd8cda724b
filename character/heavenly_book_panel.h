#pragma once
// The heavenly books, a sub-page of the character page ("图片框_天书"): ten
// slots on "动画框_天书", each an item cell with a take-out button under it,
// and six boxes with the books' summed bonuses and their weight against the
// rebirth count. Books arrive only as records of seat 401.

#include "core/item_cell.h"
#include "core/json_value.h"
#include "platform/controls.h"

#include <array>
#include <cstdint>

namespace character {

class HeavenlyBookPanel {
public:
    static constexpr int kSlots = 10;

    // The cells and take-out buttons; once, while entering the game.
    void create_slots();
    // Empties slots 1..n; the buttons read "放入" with tag "0".
    void clear(int n = kSlots);
    void mouse_move(int x, int y);
    // A record of seat 401: into the slot holding its id, else the first
    // free one.
    void put_book(const core::JsonValue& record);
    void update_bonuses();
    // Asks the server to take out the book with this id.
    void take_out(double id);

    const core::ItemCell& cell(int j) const { return m_cells.at(static_cast<std::size_t>(j - 1)); }
    const platform::Button& button(int j) const { return m_buttons.at(static_cast<std::size_t>(j - 1)); }

private:
    std::array<core::ItemCell, kSlots> m_cells;
    std::array<platform::Button, kSlots> m_buttons;
};

HeavenlyBookPanel& heavenly_book_panel();

// Whether the book list has come (asked again at the next opening until it
// does).
bool heavenly_books_loaded();

// "天 书": the first opening loads the books, then the sub-page shows.
void open_heavenly_books();

void reset_heavenly_books();

void bind_heavenly_book_handlers();

} // namespace character
