#pragma once
// The handlers of the bag tab: the bag grid's pointer events and the tab's
// buttons, which act on the bag or, while its grid is shown, the warehouse.

#include <cstdint>
#include <functional>

namespace items {

// Binds the handlers under the names the main window's definition uses.
void bind_bag_tab_handlers();

// The three quick confirmations of "一键熔炼", then the smelt.
void confirm_smelt_all();
// Switches between the bag and the warehouse grid.
void toggle_bag_warehouse();
void take_out_temporary_bag();

// Milliseconds since start as the smelt confirmation reads them; an empty
// function takes the steady clock again (tests).
void set_bag_tab_clock(std::function<std::int64_t()> clock);

} // namespace items
