#pragma once
// The answer's "user" section: the one writer of the character record. Keys
// go in a fixed order, absent or null ones skipped; each is stored (unless
// it never is), its displays redrawn and its panels told; changes of the
// fighting stats end as one line on the attribute channel.

#include "core/json_value.h"

#include <string>
#include <string_view>

namespace character {

void apply_user_section(const core::JsonValue& section);

// "<br><绿>name:+d" or "<br><红>name:-d" for d = new - old; empty when old
// was never stored or nothing changed.
std::string format_stat_change(std::string_view name, const core::JsonValue& old_value,
                               const core::JsonValue& new_value);

} // namespace character
