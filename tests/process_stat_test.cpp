// The one reader of /proc/<id>/stat: the fields after the command's name,
// whatever the name holds, and nothing from a line that does not read whole.

#include "platform/process_stat.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

TEST(ProcessStat, TheFieldsAfterTheNameAreReadWhateverTheNameHolds) {
    // The name runs from the first "(" to the last ")", so "a b) S 9 9 (c" stays whole and the
    // state after it is R, not the S inside the name. The ticks are user time plus system time,
    // the 12th and 13th fields counted from the state: 250 + 50 = 300. The last row uses 2^33 + 1,
    // which a 32-bit sum would cut down to 1.
    const struct {
        const char* what;
        std::string line;
        std::string name;
        char state;
        std::int64_t parent, group, session, terminal;
        std::uint64_t ticks;
    } cases[] = {
        {"a plain name",
         "4321 (quarvel_page) S 1200 4321 4321 0 -1 4194560 900 0 3 0 250 50 0 0 20 0 2 0 77 1000 10\n",
         "quarvel_page", 'S', 1200, 4321, 4321, 0, 300},
        {"blanks and parentheses in the name",
         "77 (a b) S 9 9 (c) R 5 6 7 34817 -1 0 0 0 0 0 12 1 0 0 20 0 1 0 1 1 1", "a b) S 9 9 (c", 'R', 5, 6,
         7, 34817, 13},
        {"an empty name", "8 () Z 2 8 8 0 -1 0 0 0 0 0 0 0 0 0", "", 'Z', 2, 8, 8, 0, 0},
        {"times past 32 bits", "3 (t) R 1 3 3 0 -1 0 0 0 0 0 8589934592 1 0 0", "t", 'R', 1, 3, 3, 0,
         8589934593},
    };
    for (const auto& c : cases) {
        const std::optional<platform::ProcessStat> stat = platform::parse_process_stat(c.line);
        ASSERT_TRUE(stat) << c.what;
        EXPECT_EQ(stat->name, c.name) << c.what;
        EXPECT_EQ(stat->state, c.state) << c.what;
        EXPECT_EQ(stat->parent, c.parent) << c.what;
        EXPECT_EQ(stat->group, c.group) << c.what;
        EXPECT_EQ(stat->session, c.session) << c.what;
        EXPECT_EQ(stat->terminal, c.terminal) << c.what;
        EXPECT_EQ(stat->processor_ticks, c.ticks) << c.what;
    }
}

TEST(ProcessStat, ALineThatDoesNotReadWholeGivesNothing) {
    // Each row spoils one thing in an otherwise readable line. System time is the last field
    // needed, so a line that stops at user time is refused as a whole instead of being given a
    // zero. The last number is 2^64, one more than the ticks can hold.
    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"nothing", ""},
        {"no name", "12 S 1 12 12 0 -1 0 0 0 0 0 5 5"},
        {"a name never closed", "12 (page S 1 12 12 0 -1 0 0 0 0 0 5 5"},
        {"cut before the system time", "12 (page) S 1 12 12 0 -1 0 0 0 0 0 5"},
        {"a state of two letters", "12 (page) SR 1 12 12 0 -1 0 0 0 0 0 5 5"},
        {"a parent that is no number", "12 (page) S x1 12 12 0 -1 0 0 0 0 0 5 5"},
        {"a time that is negative", "12 (page) S 1 12 12 0 -1 0 0 0 0 0 -5 5"},
        {"a time past 64 bits", "12 (page) S 1 12 12 0 -1 0 0 0 0 0 18446744073709551616 5"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(platform::parse_process_stat(c.line)) << c.what;
    }
}

TEST(ProcessStat, AProcessIsReadFromProcAndOneGoneIsNot) {
    const std::optional<platform::ProcessStat> own = platform::read_process_stat(::getpid());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->parent, ::getppid());
    EXPECT_EQ(own->group, ::getpgrp());
    // The process is running at the moment it reads its own line, so its state can be expected
    // exactly.
    EXPECT_EQ(own->state, 'R');
    // 2^40 is far above the largest process id Linux hands out, so no live process can match it by
    // chance.
    for (const std::int64_t none : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 40}) {
        EXPECT_FALSE(platform::read_process_stat(none)) << none;
    }
}

TEST(ProcessStat, TicksAreTimeAndTheLargestDoNotOverflow) {
    // The tick rate is asked from the system, so the expected times hold for any even rate. At 100
    // ticks a second, 50 + 1000 ticks are 10500 ms.
    const auto per_second = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    ASSERT_GT(per_second, 0u);
    EXPECT_EQ(platform::ticks_to_time(0), std::chrono::milliseconds(0));
    EXPECT_EQ(platform::ticks_to_time(3 * per_second), std::chrono::milliseconds(3000));
    EXPECT_EQ(platform::ticks_to_time(per_second / 2 + 10 * per_second), std::chrono::milliseconds(10500));
    // The largest count does not fit into milliseconds, so the result stops at the maximum instead
    // of wrapping round.
    EXPECT_EQ(platform::ticks_to_time(UINT64_MAX), std::chrono::milliseconds::max());
}

} // namespace
