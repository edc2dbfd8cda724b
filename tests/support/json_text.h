#pragma once
// A JSON text (GBK) as a value, for test tables; a text that does not parse
// fails the running test.

#include "core/json_value.h"

#include <string>
#include <string_view>

namespace test_support {

core::JsonValue json(std::string_view text);

// An answer of `members` (a member list without its braces) beside a text
// of 4 MB that nothing reads: what a value kept from the answer must not
// hold alive once the answer is gone.
std::string bulky_answer(std::string_view members);

} // namespace test_support
