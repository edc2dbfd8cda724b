#pragma once
// A JSON text (GBK) as a value, for test tables; a text that does not parse
// fails the running test.

#include "core/json_value.h"

#include <string_view>

namespace test_support {

core::JsonValue json(std::string_view text);

} // namespace test_support
