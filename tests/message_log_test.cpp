#include "core/globals.h"
#include "core/message_log.h"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Written out in full so a changed byte of the head shows up here.
const std::string k_expected_prologue =
    R"({\rtf1\ansi\ansicpg936\deff0\deflang1033\deflangfe2052{\fonttbl{\f0\fmodern\fcharset134 \'cb\'ce\'cc\'e5;}})"
    R"({\colortbl \red255\green255\blue255;\red255\green255\blue0;\red0\green255\blue0;\red255\green0\blue255;)"
    R"(\red255\green0\blue0;\red255\green128\blue10;\red0\green255\blue255;\red172\green219\blue238;)"
    R"(\red150\green150\blue150;\red192\green192\blue192;\red0\green136\blue255;\red0\green255\blue255;)"
    R"(\red255\green80\blue128;\red255\green128\blue0;}{\*\generator Msftedit 5.41.15.1515;}\viewkind4\pard\cf0\b0)";

class MessageLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::reset_globals();
        core::globals().dpi_percent = 100;
        core::reset_message_log();
    }
    void TearDown() override {
        core::reset_message_log();
        core::reset_globals();
    }

    // The body `tags_to_rtf` writes after the head and its "\fs18 ".
    static std::string body_of(std::string_view text) {
        const std::string rtf = core::tags_to_rtf(text, "HEAD");
        const std::string lead = "HEAD\\fs18 ";
        EXPECT_EQ(rtf.substr(0, lead.size()), lead);
        return rtf.substr(lead.size());
    }
};

TEST_F(MessageLogTest, ProloguesAreTheFixedHeads) {
    EXPECT_EQ(core::rtf_prologue(), k_expected_prologue);
    EXPECT_EQ(core::rtf_prologue_spaced(), k_expected_prologue + "\\sa80");
}

TEST_F(MessageLogTest, WholeResultIsPrologueBodySizeAndText) {
    EXPECT_EQ(core::tags_to_rtf("<黄>abc<br>", core::rtf_prologue()),
              k_expected_prologue + "\\fs18 \\cf1 abc\\par ");
    EXPECT_EQ(core::tags_to_rtf("", core::rtf_prologue_spaced()), k_expected_prologue + "\\sa80\\fs18 ");
}

struct TagCase {
    const char* text;
    const char* body;
};

TEST_F(MessageLogTest, EveryTagBecomesItsControlWords) {
    const TagCase cases[] = {
        {"<br>", "\\par "},
        {"<头>", "\\cf1\\b\\fs21 "},
        {"<尾>", "\\cf0\\b0\\fs18 "},
        {"<字18>", "\\fs18 "},
        {"<字19>", "\\fs19 "},
        {"<字20>", "\\fs20 "},
        {"<字21>", "\\fs21 "},
        {"<字22>", "\\fs22 "},
        {"<字23>", "\\fs23 "},
        {"<字24>", "\\fs24 "},
        {"<粗>", "\\b "},
        {"<细>", "\\b0 "},
        {"<白>", "\\cf0 "},
        {"<黄>", "\\cf1 "},
        {"<绿>", "\\cf2 "},
        {"<紫>", "\\cf3 "},
        {"<红>", "\\cf4 "},
        {"<橙>", "\\cf5 "},
        {"<蓝>", "\\cf6 "},
        {"<浅>", "\\cf7 "},
        {"<灰>", "\\cf8 "},
        {"<品1>", "\\cf9 "},
        {"<品2>", "\\cf10 "},
        {"<品3>", "\\cf11 "},
        {"<品4>", "\\cf12 "},
        {"<品5>", "\\cf13 "},
        {"<画>", "\\ul "},
        {"</画>", "\\ulnone "},
        // Every occurrence, not just the first.
        {"<红>a<红>b<br><br>", "\\cf4 a\\cf4 b\\par \\par "},
        {"<画>x</画>y", "\\ul x\\ulnone y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(body_of(c.text), c.body) << c.text;
    }
}

TEST_F(MessageLogTest, TextAfterATagKeepsItsLettersAndDigits) {
    // Without the delimiting blank "\babc" would be an unknown control word
    // (text lost) and "\b012" would turn bold on.
    const TagCase cases[] = {
        {"<粗>abc", "\\b abc"},
        {"<细>12", "\\b0 12"},
        {"<尾>5级", "\\cf0\\b0\\fs18 5级"},
        {"<头>标题<尾>正文", "\\cf1\\b\\fs21 标题\\cf0\\b0\\fs18 正文"},
        {"<字20>3", "\\fs20 3"},
        {"<品1>1", "\\cf9 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(body_of(c.text), c.body) << c.text;
    }
}

TEST_F(MessageLogTest, NonTagsStayText) {
    const TagCase cases[] = {
        {"<abc>", "<abc>"},
        {"<红", "<红"},
        {"<BR>", "<BR>"},
        {"<字17>", "<字17>"},
        {"<品6>", "<品6>"},
        {"< 红>", "< 红>"},
        // A replacement never forms a new tag out of the text around it.
        {"<<br>红>", "<\\par 红>"},
        {"<<红>br>", "<\\cf4 br>"},
        {"<<画>/画>", "<\\ul /画>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(body_of(c.text), c.body) << c.text;
    }
}

TEST_F(MessageLogTest, RtfSyntaxInTextIsEscaped) {
    const TagCase cases[] = {
        {"}", "\\}"},
        {"{\\rtf1 evil}", "\\{\\\\rtf1 evil\\}"},
        {"a\\par b", "a\\\\par b"},
        {"}<红>{", "\\}\\cf4 \\{"},
        // GBK pairs whose trail byte is "\", "{" or "}" pass unchanged.
        {"\xB5\x5C", "\xB5\x5C"},
        {"\x81\x7B", "\x81\x7B"},
        {"\xB5\x7D<br>", "\xB5\x7D\\par "},
        {"\xB5\x5C\\", "\xB5\x5C\\\\"},
        // A lone lead byte cannot swallow the backslash of the next word.
        {"\xB5<br>", "\\'b5\\par "},
        {"ab\xB5", "ab\\'b5"},
        {"\xB5\x7F", "\\'b5\x7F"},
        {"\x80\xFF", "\x80\xFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(body_of(c.text), c.body) << c.text;
    }
}

TEST_F(MessageLogTest, SizesFollowTheDisplayScale) {
    struct ScaleCase {
        int percent;
        const char* text;
        const char* rtf_after_head;
    };
    const ScaleCase cases[] = {
        {150, "<头>", "\\fs27 \\cf1\\b\\fs31 "},
        {150, "<尾>", "\\fs27 \\cf0\\b0\\fs27 "},
        {150, "<字24>", "\\fs27 \\fs36 "},
        {150, "<字19>", "\\fs27 \\fs28 "},
        {80, "", "\\fs14 "},
        {80, "<头>", "\\fs14 \\cf1\\b\\fs16 "},
    };
    for (const auto& c : cases) {
        core::globals().dpi_percent = c.percent;
        EXPECT_EQ(core::tags_to_rtf(c.text, "H"), std::string("H") + c.rtf_after_head)
            << c.percent << " " << c.text;
    }
}

TEST_F(MessageLogTest, ChannelPrefixes) {
    struct PrefixCase {
        int category;
        const char* prefix;
    };
    const PrefixCase cases[] = {
        {0, "<蓝>「信息」<白>"},       {1, "<绿>「挂机」<白>"},   {2, "<红>「战斗」<白>"},
        {3, "<黄>「奖励」<白>"},       {4, "<紫>「任务」<白>"},   {5, "<紫>「聊天」<白>"},
        {6, "<品4>「战报」<白>"},      {7, "<紫>「提示」<白>"},   {8, "<红>「系统」<白>"},
        {9, "<品5>「BOSS」<白>"},      {10, "<品5>「战斗」<白>"}, {11, "<紫>属性改变：<白>"},
        {12, "<蓝>「提示」<白>"},      {-1, "<蓝>「提示」<白>"},  {INT_MIN, "<蓝>「提示」<白>"},
        {INT_MAX, "<蓝>「提示」<白>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::channel_prefix(c.category), c.prefix) << c.category;
    }
}

TEST_F(MessageLogTest, LineIsPrefixTextAndBreak) {
    core::log_message("你好", 3);
    core::log_message("", 99);
    EXPECT_EQ(core::message_log_text(), "<黄>「奖励」<白>你好<br><蓝>「提示」<白><br>");
}

// Logs one line of exactly `size` bytes (prefix and "<br>" included),
// filled with `fill`.
void log_line_of_size(std::size_t size, char fill) {
    const std::size_t overhead = core::channel_prefix(0).size() + 4;
    ASSERT_GE(size, overhead);
    core::log_message(std::string(size - overhead, fill), 0);
}

// The line the log keeps of one logged with `log_line_of_size`.
std::string line_of_size(std::size_t size, char fill) {
    const std::size_t overhead = core::channel_prefix(0).size() + 4;
    return core::channel_prefix(0) + std::string(size - overhead, fill) + "<br>";
}

TEST_F(MessageLogTest, CapDropsTheOldestLineOncePerCall) {
    struct CapCase {
        const char* name;
        std::vector<std::size_t> lines;
        std::vector<std::size_t> kept; // indexes into `lines`
    };
    const std::vector<CapCase> cases = {
        {"4990 plus 20 loses its first line", {2000, 2990, 20}, {1, 2}},
        {"exactly 5000 loses nothing", {2000, 2980, 20}, {0, 1, 2}},
        {"one line longer than 5000 is kept whole", {6000}, {0}},
        {"a later line pushes the long one out", {6000, 30}, {1}},
        {"a long new line drops only the oldest", {100, 100, 6000}, {1, 2}},
        {"the excess goes one line per call", {100, 100, 6000, 30}, {2, 3}},
        {"until the long line is the oldest", {100, 100, 6000, 30, 30}, {3, 4}},
    };
    for (const auto& c : cases) {
        core::reset_message_log();
        std::string expected;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            log_line_of_size(c.lines[i], static_cast<char>('a' + i));
        }
        for (const std::size_t i : c.kept) {
            expected += line_of_size(c.lines[i], static_cast<char>('a' + i));
        }
        EXPECT_EQ(core::message_log_text(), expected) << c.name;
    }
}

// A raw log line of `size` bytes, "<br>" included.
std::string raw_line(std::size_t size, char fill) {
    return std::string(size - 4, fill) + "<br>";
}

// Logs of ordinary lines keep exactly the lines they kept before the whole
// text was bounded: one oldest line per line past 5000 bytes, so a log whose
// lines grow stays above the cap for as long as they do.
TEST_F(MessageLogTest, OrdinaryLinesDropTheOldestLineOncePerLineAsBefore) {
    struct Step {
        std::size_t size;
        std::vector<int> kept; // the steps whose lines remain, oldest first
    };
    const Step steps[] = {
        {2000, {0}},          {2000, {0, 1}},        {1000, {0, 1, 2}}, // exactly 5000
        {10, {1, 2, 3}},      {1990, {1, 2, 3, 4}},  {3000, {2, 3, 4, 5}},
        {3000, {3, 4, 5, 6}}, {3000, {4, 5, 6, 7}}, // 10990 bytes kept
        {10, {5, 6, 7, 8}},   {6000, {6, 7, 8, 9}},  {20, {7, 8, 9, 10}},
        {20, {8, 9, 10, 11}}, {20, {9, 10, 11, 12}}, {20, {10, 11, 12, 13}}, // the 6000 bytes pushed out
    };
    std::string log;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        core::append_capped_line(log, raw_line(steps[i].size, static_cast<char>('a' + i)));
        std::string expected;
        for (const int k : steps[i].kept) {
            expected += raw_line(steps[k].size, static_cast<char>('a' + k));
        }
        EXPECT_EQ(log, expected) << "step " << i;
    }

    // 300 lines of 20 bytes, then 300 of 250: each long line drops one
    // short one, so the log climbs to 62,500 bytes and stays there.
    log.clear();
    for (int i = 0; i < 300; ++i) {
        core::append_capped_line(log, raw_line(20, 's'));
    }
    std::string short_lines;
    for (int i = 0; i < 250; ++i) {
        short_lines += raw_line(20, 's');
    }
    EXPECT_EQ(log, short_lines);
    for (int j = 0; j < 300; ++j) {
        core::append_capped_line(log, raw_line(250, static_cast<char>('A' + j % 26)));
        std::string expected;
        for (int i = 51 + j; i < 300; ++i) {
            expected += raw_line(20, 's');
        }
        for (int k = std::max(0, j - 249); k <= j; ++k) {
            expected += raw_line(250, static_cast<char>('A' + k % 26));
        }
        ASSERT_EQ(log, expected) << "long line " << j;
    }
    EXPECT_EQ(log.size(), 62500U);
}

// A line is kept whole up to 64 KB of text, far above any real message (a
// long reward text); beyond that its start is kept, cut between characters
// and never inside a tag, followed by the whole text's size.
TEST_F(MessageLogTest, ALongLineIsKeptWholeUpToItsBoundAndCutBeyondWithItsSize) {
    const std::string prefix = core::channel_prefix(0);
    constexpr std::size_t bound = 64 * 1024;
    const auto marked = [](std::size_t size) { return "……（共" + std::to_string(size) + "字节）"; };
    struct Case {
        std::string name;
        std::string text;
        std::string kept;
    };
    std::vector<Case> cases = {
        {"6000 bytes", std::string(6000, 'a'), std::string(6000, 'a')},
        {"exactly the bound", std::string(bound, 'a'), std::string(bound, 'a')},
        {"one byte over", std::string(bound + 1, 'a'), std::string(bound, 'a') + marked(bound + 1)},
        {"a megabyte", std::string(1 << 20, 'a'), std::string(bound, 'a') + marked(1 << 20)},
        {"a pair across the cut", std::string(bound - 1, 'a') + "字" + "b",
         std::string(bound - 1, 'a') + marked(bound + 2)},
        {"a pair ending at the cut", std::string(bound - 2, 'a') + "字" + "b",
         std::string(bound - 2, 'a') + "字" + marked(bound + 1)},
        {"a \"<\" of no tag is text", std::string(bound - 1, 'a') + "<x>b",
         std::string(bound - 1, 'a') + "<" + marked(bound + 3)},
    };
    // A tag that the bound would split, at every byte inside it (some fall
    // inside its GBK pair), goes whole after the cut; one ending at it stays.
    for (const std::string tag : {"<br>", "<红>", "<品5>", "<字24>", "</画>", "<头>"}) {
        for (std::size_t in = 1; in < tag.size(); ++in) {
            const std::string before(bound - in, 'a');
            cases.push_back({tag + " cut " + std::to_string(in) + " bytes in", before + tag + "b",
                             before + marked(before.size() + tag.size() + 1)});
        }
        const std::string before(bound - tag.size(), 'a');
        cases.push_back({tag + " ending at the bound", before + tag + "b", before + tag + marked(bound + 1)});
    }
    for (const auto& c : cases) {
        core::reset_message_log();
        std::string shown;
        core::set_message_log_view([&](const std::string& rtf) { shown = rtf; });
        core::log_message(c.text, 0);
        EXPECT_EQ(core::message_log_text(), prefix + c.kept + "<br>") << c.name;
        // What the box is handed is the kept line, not the text sent.
        EXPECT_EQ(shown, core::tags_to_rtf(prefix + c.kept + "<br>", core::rtf_prologue())) << c.name;
    }
}

TEST_F(MessageLogTest, WhileHeldTheViewGetsTheLogOnceAtTheEnd) {
    std::vector<std::string> shown;
    core::set_message_log_view([&](const std::string& rtf) { shown.push_back(rtf); });
    {
        const core::MessageLogHold outer;
        {
            const core::MessageLogHold inner;
            for (int i = 0; i < 2000; ++i) {
                core::log_message("第" + std::to_string(i) + "行", 0);
            }
        }
        EXPECT_TRUE(shown.empty()) << "the outer hold still holds";
    }
    ASSERT_EQ(shown.size(), 1U);
    // The same log as without the hold, line for line.
    const std::string held = core::message_log_text();
    core::reset_message_log();
    for (int i = 0; i < 2000; ++i) {
        core::log_message("第" + std::to_string(i) + "行", 0);
    }
    EXPECT_EQ(held, core::message_log_text());
    EXPECT_EQ(shown[0], core::tags_to_rtf(held, core::rtf_prologue()));

    // A hold without lines shows nothing.
    { const core::MessageLogHold idle; }
    EXPECT_EQ(shown.size(), 1U);
}

TEST_F(MessageLogTest, BreaksInsideALineCountAsLinesForLaterDrops) {
    log_line_of_size(4000, 'a');
    core::log_message("x<br>y", 0);
    log_line_of_size(1000, 'b'); // drops the 4000-byte line
    log_line_of_size(4000, 'c'); // drops the "x<br>" piece only
    EXPECT_EQ(core::message_log_text(), "y<br>" + line_of_size(1000, 'b') + line_of_size(4000, 'c'));
}

// However the lines come, the log holds at most the cap and one line of
// 64 KB with its prefix, and several old lines may go at once; its box is
// handed a conversion of the whole log each time, bounded alike.
TEST_F(MessageLogTest, LongLinesAfterShortOnesKeepTheLogWithinTheCapAndOneLine) {
    constexpr std::size_t kBound = 5000 + 65536 + 100;
    const std::string prefix = core::channel_prefix(0); // 16 bytes
    const auto line = [&](const std::string& text) { return prefix + text + "<br>"; };
    std::string shown;
    core::set_message_log_view([&](const std::string& rtf) { shown = rtf; });
    const auto check = [&](const std::string& where) {
        EXPECT_LE(core::message_log_text().size(), kBound) << where;
        EXPECT_LE(shown.size(), kBound + 2000) << where;
        EXPECT_TRUE(shown == core::tags_to_rtf(core::message_log_text(), core::rtf_prologue())) << where;
    };

    for (int i = 0; i < 300; ++i) {
        core::log_message("a", 0);
    }
    // 238 lines of 21 bytes: the first long line drops one and stays whole
    // after the other 237.
    const std::string first(65536, 'L');
    core::log_message(first, 0);
    std::string expected;
    for (int i = 0; i < 237; ++i) {
        expected += line("a");
    }
    EXPECT_TRUE(core::message_log_text() == expected + line(first));
    check("first long line");

    // The next one leaves no room for anything older.
    for (int i = 0; i < 12; ++i) {
        const std::string text(65536 - i * 100, static_cast<char>('M' + i));
        core::log_message(text, 0);
        EXPECT_TRUE(core::message_log_text() == line(text)) << i;
        check("long line " + std::to_string(i));
    }
    // Short lines push it out as before, one line each.
    core::log_message("b", 0);
    EXPECT_EQ(core::message_log_text(), line("b"));
    check("short line");
    for (int i = 0; i < 40; ++i) {
        core::log_message(std::string(i % 7 == 3 ? 65536 : 1 + i, 'c'), i % 12);
        check("mixed line " + std::to_string(i));
    }
}

TEST_F(MessageLogTest, ViewGetsTheWholeLogAsRichTextAfterEveryLine) {
    core::log_message("早", 0); // before any view exists: kept, nothing shown
    std::vector<std::string> shown;
    core::set_message_log_view([&](const std::string& rtf) { shown.push_back(rtf); });
    ASSERT_EQ(shown.size(), 1U); // the early line shows once the view is bound
    EXPECT_EQ(shown[0], core::tags_to_rtf("<蓝>「信息」<白>早<br>", core::rtf_prologue()));

    core::log_message("}", 8);
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[1],
              k_expected_prologue + "\\fs18 \\cf6 「信息」\\cf0 早\\par \\cf4 「系统」\\cf0 \\}\\par ");

    core::reset_message_log();
    core::log_message("x", 0);
    EXPECT_EQ(shown.size(), 2U);
}

TEST_F(MessageLogTest, ViewMayUnbindItselfWhileItRuns) {
    int calls = 0;
    core::set_message_log_view([&](const std::string&) {
        ++calls;
        core::set_message_log_view({});
    });
    core::log_message("a", 0);
    core::log_message("b", 0);
    EXPECT_EQ(calls, 1);
}

// The view's rich text is kept up to date line by line; it must stay the
// bytes a conversion of the whole log gives.
TEST_F(MessageLogTest, ViewGetsWhatConvertingTheWholeLogGivesAtEveryLine) {
    const char* const pieces[] = {"<黄>金币", "<br>",       "<头>标题<尾>", "<字24>",   "<粗>",
                                  "<细>",     "<画>x</画>", "{\\par}",      "\xB5\x5C", "\xB5",
                                  "<品3>",    "<",          "br>",          "abc"};
    std::string shown;
    core::set_message_log_view([&](const std::string& rtf) { shown = rtf; });
    for (int i = 0; i < 400; ++i) {
        if (i == 250) {
            core::globals().dpi_percent = 150; // sizes are written anew
        }
        std::string line;
        for (int n = 0; n < 1 + i % 5; ++n) {
            line += pieces[(i * 7 + n * 3) % std::size(pieces)];
        }
        if (i % 97 == 3) {
            line += std::string(5100, 'L');
        }
        core::log_message(line, i % 14);
        ASSERT_EQ(shown, core::tags_to_rtf(core::message_log_text(), core::rtf_prologue())) << "line " << i;
    }
}

TEST_F(MessageLogTest, LogRichTextFollowsAnyChangeOfItsText) {
    struct Step {
        const char* name;
        std::string text;
    };
    const Step steps[] = {
        {"empty", ""},
        {"one line", "<黄>a<br>"},
        {"a line more", "<黄>a<br><绿>b<br>"},
        {"the first line gone, one more", "<绿>b<br><红>c<br>"},
        {"a line cut short", "<绿>b<br><红>c"},
        {"completed", "<绿>b<br><红>c<br>"},
        {"something else", "<蓝>z<br>"},
        {"the first line gone only", ""},
        {"again", "<br><br>"},
    };
    core::LogRichText rich_text;
    for (const auto& step : steps) {
        EXPECT_EQ(rich_text.render(step.text), core::tags_to_rtf(step.text, core::rtf_prologue()))
            << step.name;
    }
}

// Several lines gone at once and others added: the rendering catches up
// with the same bytes a fresh conversion gives.
TEST_F(MessageLogTest, LogRichTextFollowsWhenSeveralLinesGoAtOnce) {
    const std::string steps[] = {
        "<黄>a<br><绿>b<br><红>c<br><蓝>d<br>",
        "<红>c<br><蓝>d<br><头>e<尾><br>",
        "<头>e<尾><br>",
        "<头>e<尾><br><画>f</画><br><粗>g<br>",
        "<粗>g<br>x<br>x<br>x<br>",
        "x<br>",
        "x<br>x<br>",
    };
    core::LogRichText rich_text;
    for (const auto& text : steps) {
        EXPECT_EQ(rich_text.render(text), core::tags_to_rtf(text, core::rtf_prologue())) << text;
    }
}

} // namespace
