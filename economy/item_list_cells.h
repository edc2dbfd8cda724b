#pragma once
// Item lists as the server writes them in mails and gift packs ("item|count"
// pieces joined by "/") and the small grids of cells that show them.

#include "core/item_cell.h"
#include "core/json_value.h"

#include <span>
#include <string_view>
#include <vector>

namespace economy {

// One record a piece: "id" and "itemid" the item number, "num" the count
// (texts). A piece without a count names no stack and is skipped.
std::vector<core::JsonValue> item_list_records(std::string_view text);

// Puts a record into the cells that hold its item, the counts added (the
// list gives both stacks), or else into the first empty cell; with every
// cell taken the record is not shown.
void put_stack(std::span<core::ItemCell> cells, const core::JsonValue& record);

} // namespace economy
