#pragma once
// `user_data`: the client's copy of the character record. The user section
// is its one writer; everything else reads it by key (through
// `core::user_data()` outside this folder).

#include "core/json_value.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace character {

core::JsonValue& user_record();
// Empty again (a new run, a test).
void reset_user_record();

// A stored member as an integer or a text; a missing one reads 0 or "".
std::int64_t stored_int(std::string_view key);
std::string stored_text(std::string_view key);

} // namespace character
