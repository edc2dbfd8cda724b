// The drop statistics: rewards added up from the answers' texts, the
// elapsed minutes, and the frame's buttons.
#include "shell/drop_statistics.h"
#include "tests/support/main_window_fixture.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Prefix of the stored text. The start time and a closing "]" follow it, so the header keeps its
// value between "/" and "]" just as each entry does.
constexpr const char* kHeader = "<绿>统计时间<白>:<绿>/";

// Expected stored form of one reward. In the display the "/" is gone and the "]" has become a
// <br>, so entry("金币", "150") shows as 金币×150 on its own line.
std::string entry(const std::string& name, const std::string& total) {
    return "<黄>" + name + "<白>×<黄>/" + total + "]";
}

class DropStatisticsTest : public test_support::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        shell::reset_drop_statistics_state();
        // The lambda reads m_now at each call, so a test moves time by adding milliseconds to the
        // member. It holds this fixture's address and must not be called after the fixture is
        // gone.
        shell::set_statistics_clock([this] { return m_now; });
        open_main_window();
        shell::bind_drop_statistics_handlers();
    }
    void TearDown() override {
        shell::reset_drop_statistics_state();
        MainWindowFixture::TearDown();
    }

    static shell::DropStatistics& stats() { return shell::drop_statistics(); }
    // Reads what the window shows, with the colour tags gone, so checks on it search for bare text
    // such as 统计时间:1分钟.
    std::string shown() const { return m_window.rich_text_box("超级编辑框_统计").plain_text(); }
    std::string header(std::int64_t start) const { return kHeader + std::to_string(start) + "]"; }

    // A start far from 0: the monotonic clock counts from boot.
    std::int64_t m_now = 5'000'000'000'000;
};

TEST_F(DropStatisticsTest, RewardsAddUpInTheOrderTheirNamesFirstCame) {
    const std::int64_t start = m_now;
    stats().add_reward_text("金币×100 经验×2000");
    m_now += 60'000;
    stats().add_reward_text("金币×50");

    // 100 + 50 gives 150 in the entry's old place, and the header still holds the first start
    // although the clock has moved 60,000 ms.
    EXPECT_EQ(stats().store(), header(start) + entry("金币", "150") + entry("经验", "2000"));
    EXPECT_EQ(stats().display_text(),
              " <绿>统计时间<白>:<绿>1分钟<br><黄>金币<白>×<黄>150<br><黄>经验<白>×<黄>2000<br><br>");
    const std::string text = shown();
    EXPECT_NE(text.find("统计时间:1分钟"), std::string::npos) << text;
    EXPECT_NE(text.find("金币×150"), std::string::npos) << text;
    EXPECT_LT(text.find("金币×150"), text.find("经验×2000"));
}

TEST_F(DropStatisticsTest, PiecesAreReadByNameAndLeadingNumber) {
    struct Case {
        const char* text;
        const char* expected; // entries after the header
    };
    // White space parts the pieces, and the name is what stands before the first ×. 获得<黄>金币 is a
    // name of its own although its entry contains that of 金币, so 3 and 1 add up to 4 beside its 5.
    // Full-width digits count, and a piece without a number or with zero adds no entry.
    const Case cases[] = {
        {"<br>金币×5", "<黄>金币<白>×<黄>/5]"},
        {"获得<黄>金币×5 金币×3", "<黄>获得<黄>金币<白>×<黄>/5]<黄>金币<白>×<黄>/3]"},
        {"金币×3 获得<黄>金币×5 金币×1", "<黄>金币<白>×<黄>/4]<黄>获得<黄>金币<白>×<黄>/5]"},
        {"金币×0", ""},
        {"金币×abc×5", ""},
        {"金币×12×5", "<黄>金币<白>×<黄>/12]"},
        {"金币×１００<白>", "<黄>金币<白>×<黄>/100]"},
        {"金币×1.5 金币×2.25", "<黄>金币<白>×<黄>/3.75]"},
        {"恭喜 获得  没有乘号", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        shell::reset_drop_statistics_state();
        shell::set_statistics_clock([this] { return m_now; });
        stats().add_reward_text(c.text);
        // The header is expected even where no reward was counted, as with the empty text.
        EXPECT_EQ(stats().store(), header(m_now) + c.expected) << c.text;
    }
    // A zero for a counted name leaves its total.
    stats().add_reward_text("经验×7");
    stats().add_reward_text("经验×0");
    EXPECT_NE(stats().store().find(entry("经验", "7")), std::string::npos);
}

TEST_F(DropStatisticsTest, MinutesShowAsOfTheLastRewardOrClear) {
    const std::int64_t start = m_now;
    stats().add_reward_text("金币×1");
    EXPECT_NE(shown().find("统计时间:0分钟"), std::string::npos);

    // Opening the frame later shows what was written then.
    m_now += 20 * 60'000 + 59'999;
    shell::toggle_statistics_panel();
    EXPECT_TRUE(m_window.control("外形框_统计").visible());
    EXPECT_NE(shown().find("统计时间:0分钟"), std::string::npos);

    stats().add_reward_text("金币×1");
    // The clock moved 1,259,999 ms, one short of 21 minutes, and the unfinished minute is dropped.
    EXPECT_NE(shown().find("统计时间:20分钟"), std::string::npos);
    EXPECT_EQ(stats().store(), header(start) + entry("金币", "2"));

    // "清空" starts again at once, visible or not.
    shell::toggle_statistics_panel();
    EXPECT_FALSE(m_window.control("外形框_统计").visible());
    shell::clear_drop_statistics();
    // Clearing moves the start to the current time as well as removing the entries.
    EXPECT_EQ(stats().store(), header(m_now));
    EXPECT_EQ(shown().find("金币"), std::string::npos);
    shell::toggle_statistics_panel();
    shell::close_statistics_panel();
    EXPECT_FALSE(m_window.control("外形框_统计").visible());
}

TEST_F(DropStatisticsTest, SlashesInNamesDisappearOnlyFromTheDisplay) {
    stats().add_reward_text("A/B×2");
    EXPECT_NE(stats().store().find("<黄>A/B<白>×<黄>/2]"), std::string::npos);
    EXPECT_NE(shown().find("AB×2"), std::string::npos);
}

TEST(MarkerText, BetweenAndReplaceFindTheFirstStretch) {
    struct Case {
        const char* text;
        const char* start;
        const char* end;
        const char* between;
        const char* replaced; // with "#"
    };
    // The end marker counts only after the start marker, so the leading "]" in the last case is
    // passed over. An empty stretch and a missing marker both read as "", but only the empty
    // stretch takes the replacement: x/] becomes x/#], while a/1 stays as it is.
    const Case cases[] = {
        {"a/1]b/2]", "a/", "]", "1", "a/#]b/2]"},
        {"x/]", "x/", "]", "", "x/#]"},
        {"a/1", "a/", "]", "", "a/1"},
        {"b/2]", "a/", "]", "", "b/2]"},
        {"]a/9]", "a/", "]", "9", "]a/#]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::text_between_markers(c.text, c.start, c.end), c.between) << c.text;
        std::string text = c.text;
        shell::replace_between_markers(text, c.start, c.end, "#");
        EXPECT_EQ(text, c.replaced) << c.text;
    }
}

} // namespace
