#pragma once
// The "item" section of an answer: every record goes to the grid that owns
// its seat, through that grid's service; grids not yet registered pass.

#include "core/json_value.h"

namespace items {

inline constexpr const char* kTemporaryBagNotice = "标签_临时背包提示";

void apply_item_section(const core::JsonValue& section);

} // namespace items
