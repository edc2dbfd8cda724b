#pragma once
// The gem page of the character page: 40 gem seats in two grids of 4 rows
// by 5 on "动画框_宝石2". Each of the 8 rows belongs to one equipment part;
// how many seats of a row are open follows the hero's rebirth count. Gems
// arrive only through the item section (seats 301-400); the row buttons ask
// the server to inlay the gem selected in the bag.

#include "core/item_cell.h"
#include "core/json_value.h"

#include <array>
#include <cstdint>

namespace items {

class GemSeatPanel {
public:
    static constexpr int kSeats = 40;

    // Creates the seats, all closed, and sets the page's ground. Once,
    // while entering the game.
    void setup();
    // Empties seats 1..count (every seat for 0 or less); lock marks stay.
    void clear(int count);
    void hover(int x, int y);
    // Places one gem record by its folded seat code.
    void put_gem(const core::JsonValue& record);
    // Opens the columns the rebirth count allows; never closes one.
    void set_open_seats(std::int64_t met);

    // Seat 1..40.
    const core::ItemCell& seat(int k) const { return m_seats.at(static_cast<std::size_t>(k - 1)); }

private:
    std::array<core::ItemCell, kSeats> m_seats;
};

GemSeatPanel& gem_seat_panel();

// The seat (1..40) a gem's seat code folds onto; 0 for none.
int gem_seat_of_code(std::int64_t code);
// Open columns per row for a rebirth count (1..5).
int open_gem_columns(std::int64_t met);

// The gem page's own state.
struct GemPageState {
    // Set once the gem list has been loaded.
    bool gems_loaded = false;
};
GemPageState& gem_page_state();

// A row button: inlays the gem selected in the bag into row 1..8.
void inlay_gem_from_bag(int gem_row);
// "宝 石": loads the gem list the first time, then shows the gem page.
void open_gem_page();

void bind_gem_seat_handlers();

} // namespace items
