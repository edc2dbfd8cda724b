#pragma once
// The texts inside the item bubbles, in the colour-tag markup: the whole
// tooltip of one item, the name of a special effect and the lines of an item
// list. Pure: they read the item, the character record, the current hero's
// job and the core tables at the moment of the call and change nothing.

#include "core/json_value.h"

#include <string>
#include <string_view>

namespace core {

// Selects the footer of a tooltip: 0 and 1 (and any other value) the
// price, 2 the shop's price, 3 and 5-8 the finder and date, 4 the guild
// warehouse's contribution, 9 the date and the dropper.
using TooltipStyle = int;

// The whole tooltip: "<头>" title "<br><尾>", then requirements, contents,
// attributes, special effect and footer. Missing members read as 0 or empty.
std::string build_item_tooltip(const JsonValue& item_template, const JsonValue& record, TooltipStyle style);

// "麻痹" .. "防隐身" for 1..8, empty for any other code.
std::string special_effect_name(int code);

// One line per stack of "itemid|count|..|chance/..." with its name from the
// item table; mode 1 shows the count, any other mode the chance as well.
// Pieces with an item number beyond the table, or with fewer fields than
// the mode shows, are skipped.
std::string item_list_text(std::string_view list, int mode);

} // namespace core
