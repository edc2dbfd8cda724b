#pragma once
// A JSON text (GBK) as a value, for test tables; a text that does not parse
// fails the running test.

#include "core/json_value.h"

#include <span>
#include <string>
#include <string_view>

namespace test_support {

core::JsonValue json(std::string_view text);

// An answer of `members` (a member list without its braces) beside a text
// of 4 MB that nothing reads: what a value kept from the answer must not
// hold alive once the answer is gone.
std::string bulky_answer(std::string_view members);

// A member a section's record keeps, as the server sends it: a list or an
// object.
struct KeptMember {
    const char* name;
    const char* value;
};

// Applies, through the answer's sections as the game does, a bulky answer
// whose section `section` holds `first` (a member, "name":value) and the
// kept members.
void apply_bulky_section(std::string_view section, std::string_view first,
                         std::span<const KeptMember> members);

// Each kept member of `record` is still the list or object it was sent as
// and holds its own bytes only, not the answer it came in.
void expect_members_hold_only_themselves(const core::JsonValue& record, std::span<const KeptMember> members);

} // namespace test_support
