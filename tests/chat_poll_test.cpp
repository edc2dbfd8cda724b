// The chat and broadcast poll: what one answer shows in the log and the chat
// box, the adaptive period and its bounds, the busy guard, and the text
// helpers behind the chat lines.
#include "core/chat_poll.h"
#include "core/json_value.h"
#include "core/message_log.h"
#include "core/server_data.h"
#include "core/services/character.h"
#include "core/services/economy.h"
#include "platform/codepage.h"
#include "shell/chat_view.h"
#include "tests/support/allocation_meter.h"
#include "tests/support/main_window_fixture.h"

#include <QTextDocument>
#include <QTextEdit>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using test_support::Reply;

// The main window's side of the data section: only the poll matters here.
class PollingView : public core::ServerDataView {
public:
    int polls = 0;
    void set_group_caption(const std::string&) override {}
    void set_exp_rate_caption(const std::string&) override {}
    void set_world_level_caption(const std::string&) override {}
    void set_pay_url_text(const std::string&) override {}
    bool broadcast_allowed() const override { return true; }
    void poll_chat() override {
        ++polls;
        core::poll_chat();
    }
    void show_update_notes() override {}
    void place_update_notes_box(int, int, int, int) override {}
    void select_welfare_tab(int) override {}
    void show_main_tab(int) override {}
    void show_illusion_multiplier(const std::string&) override {}
    void hide_illusion_multiplier() override {}
};

class ChatPoll : public test_support::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        core::reset_chat_poll_state();
        core::reset_server_data();
        open_main_window();
        shell::bind_chat_view_handlers();
        m_window.check_box("选择框_设置聊天界面").set_checked(false);
        m_window.check_box("选择框_允许广播").set_checked(true);
    }
    void TearDown() override {
        core::set_server_data_view(nullptr);
        core::reset_chat_poll_state();
        core::reset_server_data();
        MainWindowFixture::TearDown();
    }

    std::vector<std::string> talk_requests() const {
        std::vector<std::string> bodies;
        for (const auto& request : m_server.requests()) {
            if (request.gbk_body().starts_with("m=user&a=talk")) {
                bodies.push_back(request.gbk_body());
            }
        }
        return bodies;
    }
    int timer_period() const { return m_window.timer("时钟_推送").period(); }
    std::string chat_shown() const { return m_window.rich_text_box("超级编辑框_聊天").plain_text(); }
    static const std::string& chat_text() { return core::chat_poll_state().chat_text; }
};

constexpr const char* kTwoTalksAndAnEnvelope = R"({"b":1,"date":"20240101","talk":[
    {"t":"%E4%BD%A0%E5%A5%BD","n":5,"gettime":1700000000},
    {"t":"<黄>全服公告","n":8},
    {"t":"[%E7%94%B2]%E8%AF%B4a+b%2B","n":5,"gettime":0}],
    "hb":{"id":31,"username":"乙","allgold":500,"gg":"恭喜发财"}})";

TEST_F(ChatPoll, AnswerShowsChatLinesLogsBroadcastsAndHandsOnTheEnvelope) {
    std::vector<std::int64_t> envelopes;
    core::economy_services().red_envelope_panel.show.set(
        [&](const core::JsonValue& envelope) { envelopes.push_back(envelope.member("id").as_int64()); });
    core::server_data().talk_interval_default = 30;
    m_server.on_action_once("user", "talk", kTwoTalksAndAnEnvelope);
    m_server.on_action_once("user", "talk", R"({"b":1})");

    core::poll_chat();

    // Entries arrive newest first and are shown oldest first.
    EXPECT_EQ(chat_text(), "<紫>「聊天」<白>[甲]说a+b+<br><紫>「6:13」<白>你好<br>");
    EXPECT_NE(chat_shown().find("「6:13」你好"), std::string::npos) << chat_shown();
    EXPECT_EQ(log_text(), core::channel_prefix(5) + "[甲]说a+b+<br>" + core::channel_prefix(8) +
                              "<黄>全服公告<br>" + core::channel_prefix(5) + "你好<br>");
    EXPECT_EQ(envelopes, std::vector<std::int64_t>{31});
    EXPECT_EQ(core::chat_poll_state().talk_interval, 20);
    EXPECT_EQ(timer_period(), 20000);
    EXPECT_FALSE(core::chat_poll_state().talk_busy);

    // The cursor goes back as it came; an answer without news lengthens the period.
    core::poll_chat();
    EXPECT_EQ(talk_requests(),
              (std::vector<std::string>{"m=user&a=talk&date=", "m=user&a=talk&date=20240101"}));
    EXPECT_EQ(core::chat_poll_state().talk_interval, 21);
    EXPECT_EQ(timer_period(), 21000);
    EXPECT_EQ(envelopes.size(), 1U);
}

TEST_F(ChatPoll, PeriodMovesByTheNewsAndStaysWithinTenToSixHundredSeconds) {
    struct Case {
        int start;
        int announced;
        const char* answer;
        int expected;
    };
    const Case cases[] = {
        {600, 0, R"({"b":1})", 600},
        {595, 0, R"({"b":1,"talk":null})", 596},
        {15, 0, R"({"b":1,"talk":[]})", 10},
        {10, 0, R"({"b":1,"talk":[]})", 10},
        {0, 30, R"({"b":1,"talk":[]})", 20},
        // Before the server named a period the first poll starts from 0.
        {0, 0, R"({"b":1})", 10},
        {0, 0, R"({"b":1,"talk":[]})", 10},
        // A period announced beyond the bounds is brought back into them.
        {0, 5000, R"({"b":1})", 600},
        {0, 3, R"({"b":1,"talk":[]})", 10},
        // A failed poll counts as one without news.
        {100, 0, R"({"b":0,"t":"维护中"})", 101},
    };
    for (const auto& c : cases) {
        core::reset_chat_poll_state();
        core::chat_poll_state().talk_interval = c.start;
        core::server_data().talk_interval_default = c.announced;
        m_server.on_action_once("user", "talk", c.answer);
        core::poll_chat();
        EXPECT_EQ(core::chat_poll_state().talk_interval, c.expected) << c.start << " " << c.answer;
        EXPECT_EQ(timer_period(), c.expected * 1000) << c.start << " " << c.answer;
    }
    for (int i = 0; i < 6; ++i) {
        m_server.on_action_once("user", "talk", R"({"b":1})");
    }
    core::reset_chat_poll_state();
    core::chat_poll_state().talk_interval = 595;
    for (int expected : {596, 597, 598, 599, 600, 600}) {
        core::poll_chat();
        EXPECT_EQ(core::chat_poll_state().talk_interval, expected);
    }
}

TEST_F(ChatPoll, PollWhileOneWaitsSendsNothingAndKeepsThePeriod) {
    core::chat_poll_state().talk_interval = 50;
    core::chat_poll_state().talk_busy = true;
    m_window.timer("时钟_推送").set_period(50000);
    core::poll_chat();
    EXPECT_EQ(m_server.request_count(), 0U);
    EXPECT_EQ(core::chat_poll_state().talk_interval, 50);
    EXPECT_EQ(timer_period(), 50000);
}

TEST_F(ChatPoll, DataSectionInsideAPollStartsNoSecondPoll) {
    PollingView view;
    core::set_server_data_view(&view);
    core::server_data().talk_interval_default = 0;
    m_server.on_action("user", "talk", R"({"b":1,"data":{"talk":40},"talk":[]})");

    core::poll_chat();

    EXPECT_EQ(view.polls, 1);              // the section asked ...
    EXPECT_EQ(talk_requests().size(), 1U); // ... and the running poll turned it down
    // The announced 40 seconds seeded the period, and the news took 10 off.
    EXPECT_EQ(core::chat_poll_state().talk_interval, 30);
}

TEST_F(ChatPoll, WithBroadcastsOffAPollDoesNotStartTheTimer) {
    m_window.check_box("选择框_允许广播").set_checked(false);
    core::chat_poll_state().talk_interval = 30;
    m_server.on_action("user", "talk", R"({"b":1,"talk":[]})");
    core::poll_chat();
    EXPECT_EQ(talk_requests().size(), 1U);
    EXPECT_EQ(timer_period(), 0);
}

TEST_F(ChatPoll, ChatShownAtTheRightStaysOutOfTheLog) {
    m_window.check_box("选择框_设置聊天界面").set_checked(true);
    m_server.on_action(
        "user", "talk",
        R"({"b":1,"talk":[{"t":"abc","n":5},{"t":"<黄>公告","n":8},{"t":"新手提示","n":12},{"t":"%E4%BD","n":5}]})");
    core::poll_chat();
    // The cut escape is no UTF-8: not logged, but an empty line in the chat.
    EXPECT_EQ(chat_text(), "<紫>「聊天」<白><br><紫>「聊天」<白>abc<br>");
    EXPECT_EQ(log_text(), "<蓝>「提示」<白>新手提示<br>" + core::channel_prefix(8) + "<黄>公告<br>");
}

TEST_F(ChatPoll, ChatBoxDropsItsOldestLineBeyondFiveThousandBytes) {
    const std::string line(100, 'x');
    for (int i = 0; i < 60; ++i) {
        core::append_chat_line(std::to_string(i) + line, 0);
    }
    EXPECT_LE(chat_text().size(), 5000U + 120U);
    EXPECT_EQ(chat_text().find("<紫>「聊天」<白>0x"), std::string::npos);
    EXPECT_NE(chat_text().find("59" + line + "<br>"), std::string::npos);
    // One line longer than the whole box is kept whole.
    core::reset_chat_poll_state();
    core::append_chat_line(std::string(6000, 'y'), 0);
    EXPECT_TRUE(chat_text().ends_with("<白>" + std::string(6000, 'y') + "<br>"));
    EXPECT_EQ(chat_text().find("<br>"), chat_text().size() - 4);
}

// Counts the characters that reach a box's document, that is, what its
// layout is given to lay out.
class LaidOut {
public:
    explicit LaidOut(const platform::RichTextBox& box) {
        auto* edit = qobject_cast<QTextEdit*>(box.widget());
        EXPECT_NE(edit, nullptr);
        if (edit != nullptr) {
            m_connection = QObject::connect(edit->document(), &QTextDocument::contentsChange,
                                            [this](int, int, int added) { m_chars += added; });
        }
    }
    ~LaidOut() { QObject::disconnect(m_connection); }
    LaidOut(const LaidOut&) = delete;
    LaidOut& operator=(const LaidOut&) = delete;
    long long chars() const { return m_chars; }

private:
    QMetaObject::Connection m_connection;
    long long m_chars = 0;
};

// A talk answer with these entries, newest first as the server sends them.
std::string talk_answer(const std::vector<std::string>& entries) {
    std::string answer = R"({"b":1,"talk":[)";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        answer += (i == 0 ? "" : ",") + entries[i];
    }
    return answer + "]}";
}

std::string chat_entry(const std::string& encoded_text) {
    return R"({"t":")" + encoded_text + R"(","n":5})";
}

// Every byte of the UTF-8 form of a GBK text as "%XX", as the server sends
// chat lines.
std::string percent_encoded_utf8(const std::string& gbk) {
    std::string out;
    for (const char c : platform::gbk_to_utf8(gbk)) {
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
        out += escape;
    }
    return out;
}

// A chat line is kept whole up to its bound of 64 KB and cut beyond it, in
// the chat box and the log alike, with the whole line's size.
TEST_F(ChatPoll, LongLinesReachTheBoxesCutBetweenCharactersBeyondTheirBound) {
    const std::string chat_prefix = "<紫>「聊天」<白>";
    constexpr std::size_t room = 64 * 1024;
    const auto marked = [](std::size_t size) { return "……（共" + std::to_string(size) + "字节）"; };
    struct Case {
        const char* name;
        std::string sent; // percent-encoded UTF-8, as the server sends chat lines
        std::string kept; // GBK
    };
    const Case cases[] = {
        {"6000 bytes", std::string(6000, 'x'), std::string(6000, 'x')},
        {"a megabyte", std::string(1 << 20, 'x'), std::string(room, 'x') + marked(1 << 20)},
        {"a pair across the cut",
         std::string(room - 1, 'x') + percent_encoded_utf8("字") + std::string(1 << 16, 'y'),
         std::string(room - 1, 'x') + marked(room + 1 + (1 << 16))},
        {"a pair ending at the cut",
         std::string(room - 2, 'x') + percent_encoded_utf8("字") + std::string(1 << 16, 'y'),
         std::string(room - 2, 'x') + "字" + marked(room + (1 << 16))},
    };
    for (const auto& c : cases) {
        core::reset_chat_poll_state();
        const LaidOut log_box(m_window.rich_text_box("超级编辑框_全部"));
        const LaidOut chat_box(m_window.rich_text_box("超级编辑框_聊天"));
        m_server.on_action_once("user", "talk", talk_answer({chat_entry(c.sent)}));
        core::poll_chat();
        EXPECT_EQ(chat_text(), chat_prefix + c.kept + "<br>") << c.name;
        EXPECT_TRUE(log_text().ends_with(core::channel_prefix(5) + c.kept + "<br>")) << c.name;
        EXPECT_LE(log_text().size(), 5000 + room + 100) << c.name;
        EXPECT_LE(chat_box.chars(), static_cast<long long>(room + 100)) << c.name;
        EXPECT_LE(log_box.chars(), static_cast<long long>(5000 + room + 100)) << c.name;
        EXPECT_NE(chat_shown().find(c.kept), std::string::npos) << c.name;
    }
}

TEST_F(ChatPoll, OfManyLinesInOneAnswerOnlyWhatTheCapsKeepIsLaidOut) {
    constexpr int kLines = 200000;
    std::vector<std::string> entries;
    entries.reserve(kLines);
    for (int i = kLines - 1; i >= 0; --i) {
        entries.push_back(i % 3 == 0 ? R"({"t":"公告)" + std::to_string(i) + R"(","n":8})"
                                     : chat_entry("l" + std::to_string(i)));
    }
    m_server.on_action_once("user", "talk", talk_answer(entries));
    const LaidOut log_box(m_window.rich_text_box("超级编辑框_全部"));
    const LaidOut chat_box(m_window.rich_text_box("超级编辑框_聊天"));
    core::poll_chat();
    EXPECT_LE(log_box.chars(), 5000);
    EXPECT_LE(chat_box.chars(), 5000);
    const std::string newest = "l" + std::to_string(kLines - 1) + "<br>";
    EXPECT_TRUE(chat_text().ends_with(newest)) << chat_text().substr(chat_text().size() - 100);
    EXPECT_TRUE(log_text().ends_with(newest));
    EXPECT_NE(chat_shown().find("l" + std::to_string(kLines - 1)), std::string::npos);
}

// The boxes are handed their text once per answer; the lines that stay are
// those the answer left when each line was shown on its own.
TEST_F(ChatPoll, AnAnswerOfManyLinesShowsWhatLineByLineShowed) {
    std::string expected_log = log_text();
    std::string expected_chat = chat_text();
    std::vector<std::string> entries;
    for (int i = 0; i < 700; ++i) {
        const int category = i % 4 == 0 ? 8 : 5;
        const std::string text = (i % 50 == 7 ? std::string(300, 'w') : "") + "第" + std::to_string(i) + "句";
        core::append_capped_line(expected_log, core::channel_prefix(category) + text + "<br>");
        if (category == 5) {
            core::append_capped_line(expected_chat, "<紫>「聊天」<白>" + text + "<br>");
        }
        const std::string sent = category == 5 ? percent_encoded_utf8(text) : text;
        entries.insert(entries.begin(), R"({"t":")" + sent + R"(","n":)" + std::to_string(category) + "}");
    }
    m_server.on_action_once("user", "talk", talk_answer(entries));
    core::poll_chat();
    EXPECT_EQ(log_text(), expected_log);
    EXPECT_EQ(chat_text(), expected_chat);
    EXPECT_EQ(m_window.rich_text_box("超级编辑框_全部").content(),
              core::tags_to_rtf(expected_log, core::rtf_prologue()));
    EXPECT_EQ(m_window.rich_text_box("超级编辑框_聊天").content(),
              core::tags_to_rtf(expected_chat, core::rtf_prologue()));
}

// A talk answer of these chat lines, given oldest first.
std::string chat_answer_oldest_first(const std::vector<std::string>& texts) {
    std::vector<std::string> entries;
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        entries.push_back(chat_entry(*it));
    }
    return talk_answer(entries);
}

// Short lines first, then long ones, each within the 64 KB a line may hold:
// each long line drops one short line only, so without a bound on the whole
// text the log and the chat grew by nearly a long line per line.
TEST_F(ChatPoll, ShortLinesThenLongOnesLeaveBothTextsWithinTheCapAndOneLine) {
    constexpr std::size_t kBound = 5000 + 65536 + 100; // the cap and one line of 64 KB with its prefix
    constexpr std::size_t kLong = 65536;
    std::vector<std::string> texts(400, "a");
    for (int i = 0; i < 20; ++i) {
        texts.push_back(std::string(kLong, static_cast<char>('A' + i)));
    }
    m_server.on_action_once("user", "talk", chat_answer_oldest_first(texts));
    const LaidOut log_box(m_window.rich_text_box("超级编辑框_全部"));
    const LaidOut chat_box(m_window.rich_text_box("超级编辑框_聊天"));

    core::poll_chat();

    // Only the newest long line is left, whole.
    const std::string newest = "<紫>「聊天」<白>" + std::string(kLong, 'T') + "<br>";
    EXPECT_EQ(chat_text().size(), newest.size());
    EXPECT_TRUE(chat_text() == newest);
    EXPECT_TRUE(log_text() == newest);
    EXPECT_LE(log_text().size(), kBound);
    EXPECT_LE(log_box.chars(), static_cast<long long>(kBound));
    EXPECT_LE(chat_box.chars(), static_cast<long long>(kBound));
    // The boxes show what converting their whole texts gives.
    EXPECT_TRUE(m_window.rich_text_box("超级编辑框_全部").content() ==
                core::tags_to_rtf(newest, core::rtf_prologue()));
    EXPECT_TRUE(m_window.rich_text_box("超级编辑框_聊天").content() ==
                core::tags_to_rtf(newest, core::rtf_prologue()));
}

// A line longer than the cap but within its own bound stays whole, through
// later polls, until as many lines came after it as stood before it.
TEST_F(ChatPoll, ALineOfSixThousandBytesAfterAFewShortOnesStaysUntilLaterLinesPushItOut) {
    const std::string y = "<紫>「聊天」<白>" + std::string(6000, 'y') + "<br>";
    const auto line = [](const char* text) { return "<紫>「聊天」<白>" + std::string(text) + "<br>"; };
    struct Step {
        std::vector<std::string> texts;
        std::string kept;
    };
    const Step steps[] = {
        {{"a", "b", "c", std::string(6000, 'y')}, line("b") + line("c") + y},
        {{"d"}, line("c") + y + line("d")},
        {{"e"}, y + line("d") + line("e")},
        {{"f", "g"}, line("d") + line("e") + line("f") + line("g")},
    };
    int n = 0;
    for (const auto& step : steps) {
        m_server.on_action_once("user", "talk", chat_answer_oldest_first(step.texts));
        core::poll_chat();
        EXPECT_EQ(chat_text(), step.kept) << "poll " << n;
        EXPECT_EQ(log_text(), step.kept) << "poll " << n;
        EXPECT_TRUE(m_window.rich_text_box("超级编辑框_聊天").content() ==
                    core::tags_to_rtf(step.kept, core::rtf_prologue()))
            << "poll " << n;
        ++n;
    }
}

// A long chat line costs no more than a log line of its size once the
// answer is in: the line's text is read (the member's copy and the caller's),
// and a chat line is decoded in place and converted once. The meter starts
// where the answer's sections are handed on, after the answer was parsed.
TEST_F(ChatPoll, ALongLineIsCopiedNoMoreOftenThanItsTextNeeds) {
    constexpr std::size_t kLine = 4 * 1024 * 1024;
    struct Case {
        int category;
        std::string line;
        double times; // the most held at once, in line bytes
    };
    const Case cases[] = {
        {8, std::string(kLine, 'a'), 2.25},
        // Percent escapes are decoded into the text itself.
        {5, std::string(kLine, 'a'), 2.25},
        {5,
         [] {
             std::string line;
             while (line.size() < kLine) {
                 line += "%E4%BD%A0";
             }
             return line;
         }(),
         2.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        std::optional<test_support::AllocationMeter> meter;
        core::character_services().apply_user_section.set([&](const core::JsonValue&) { meter.emplace(); });
        m_server.on_action_once("user", "talk",
                                R"({"b":1,"user":{},"talk":[{"t":")" + c.line + R"(","n":)" +
                                    std::to_string(c.category) + "}]}");
        core::poll_chat();
        ASSERT_TRUE(meter.has_value());
        EXPECT_LE(static_cast<double>(meter->peak_bytes()), c.times * static_cast<double>(c.line.size()))
            << "peak " << meter->peak_bytes() << " for a line of " << c.line.size();
        // The line was shown, cut to what a log line keeps.
        EXPECT_GT(log_text().size(), 60000U);
        core::character_services().apply_user_section.reset();
    }
}

TEST(ChatText, PercentDecodingKeepsBrokenEscapesAndNeverReadsPastTheEnd) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"a+b%2B", "a+b+"}, {"%e4%BD%a0", "\xE4\xBD\xA0"},
        {"%41%42", "AB"},   {"100%", "100%"},
        {"abc%4", "abc%4"}, {"%zz1", "%zz1"},
        {"%4G", "%4G"},     {"%%41", "%A"},
        {"", ""},           {std::string("%0", 2), "%0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::percent_decode(c.in), c.out) << c.in;
    }
}

TEST(ChatText, OnlyValidUtf8BecomesGbk) {
    EXPECT_EQ(core::utf8_to_gbk("\xE4\xBD\xA0\xE5\xA5\xBD"), "你好");
    EXPECT_EQ(core::utf8_to_gbk("abc"), "abc");
    EXPECT_EQ(core::utf8_to_gbk("\xE4\xBD"), "");     // cut
    EXPECT_EQ(core::utf8_to_gbk("\xC0\xAF"), "");     // overlong
    EXPECT_EQ(core::utf8_to_gbk("\xED\xA0\x80"), ""); // surrogate half
    EXPECT_EQ(core::utf8_to_gbk("ok\xFF"), "");       // no UTF-8 byte
}

TEST(ChatText, UnixTimesBecomeDatesAtTheGivenOffset) {
    struct Case {
        std::int64_t seconds;
        std::int64_t offset;
        core::DateTime expected;
    };
    const Case cases[] = {
        {1700000000, 28800, {2023, 11, 15, 6, 13, 20}},
        {1700000000, 0, {2023, 11, 14, 22, 13, 20}},
        {0, 0, {1970, 1, 1, 0, 0, 0}},
        {-1, 0, {1969, 12, 31, 23, 59, 59}},
        {951782400, 0, {2000, 2, 29, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const core::DateTime d = core::unix_time_to_date(c.seconds, c.offset);
        EXPECT_EQ((std::vector<std::int64_t>{d.year, d.month, d.day, d.hour, d.minute, d.second}),
                  (std::vector<std::int64_t>{c.expected.year, c.expected.month, c.expected.day,
                                             c.expected.hour, c.expected.minute, c.expected.second}))
            << c.seconds;
    }
}

TEST(ChatText, TimePrefixHasNoLeadingZeros) {
    core::reset_chat_poll_state();
    core::append_chat_line("早", 1699923900); // 09:05 in UTC+8
    EXPECT_EQ(core::chat_poll_state().chat_text, "<紫>「9:5」<白>早<br>");
    core::reset_chat_poll_state();
}

} // namespace
