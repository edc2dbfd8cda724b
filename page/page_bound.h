#pragma once
// The most of a server's page the help box shows; past it the page ends at
// the cut mark. A page within it is shown whole: laid out a request at a
// time as the player reads, each request within its own budget of the
// layout (price::kBudget) and a share of its deadline.

#include <cstdint>

namespace page {

// The page's markup as far as this many characters, its styles and
// scripts aside: what the page program reads and writes of it in one
// request when the rest is asked for (a few megabytes, within a second).
inline constexpr std::int64_t kMostMarkupCharacters = 3'000'000;
// What laying the page out may cost, in budgets of one layout: the toolkit
// reads the whole written page at once, in time that grows with its cost.
inline constexpr double kLayoutsAPage = 2;

} // namespace page
