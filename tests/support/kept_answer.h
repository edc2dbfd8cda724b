#pragma once
// What a panel holds of a large answer it keeps: the answer is asked for by
// `ask` (a button pressed, as a player would) under the program's own time
// limits, since a large answer may outlast the tests' short ones on a busy
// machine; the most held at once stays within 4 times the answer and what
// is held afterwards within 2 times (a parse costs about that much).

#include <cstddef>
#include <functional>

namespace test_support {

void expect_kept_at_parse_cost(const std::function<void()>& ask, std::size_t answer_bytes);

} // namespace test_support
