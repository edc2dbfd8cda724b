/*
 * Parses JSON sections, hands them to core::apply_server_data and checks where the values end up:
 * in the globals, the server data record, the message log and calls on the main window's view. A
 * recording view takes the window's place and turns each setter or command into a tagged string,
 * so comparing one list checks both content and order. The fixture resets all shared state around
 * each test and detaches the view before it is destroyed. Within a test the state carries over
 * from one section to the next, which is how the tests tell a value left alone from one that was
 * replaced.
 */
#include "core/globals.h"
#include "core/json_codec.h"
#include "core/json_value.h"
#include "core/message_log.h"
#include "core/server_data.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Records what the section asked of the main window, in order.
class RecordingView : public core::ServerDataView {
public:
    std::vector<std::string> calls;
    // The answer given to broadcast_allowed. That query is not recorded, so it never shows up in
    // calls.
    bool broadcast = false;

    void set_group_caption(const std::string& c) override { calls.push_back("qqqun:" + c); }
    void set_exp_rate_caption(const std::string& c) override { calls.push_back("exp:" + c); }
    void set_world_level_caption(const std::string& c) override { calls.push_back("lvl:" + c); }
    void set_pay_url_text(const std::string& t) override { calls.push_back("pay:" + t); }
    bool broadcast_allowed() const override { return broadcast; }
    void poll_chat() override { calls.push_back("poll"); }
    void show_update_notes() override { calls.push_back("notes"); }
    void place_update_notes_box(int l, int t, int w, int h) override {
        calls.push_back("place:" + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(w) +
                        "," + std::to_string(h));
    }
    void select_welfare_tab(int i) override { calls.push_back("welfare:" + std::to_string(i)); }
    void show_main_tab(int p) override { calls.push_back("tab:" + std::to_string(p)); }
    void show_illusion_multiplier(const std::string& c) override { calls.push_back("hj:" + c); }
    void hide_illusion_multiplier() override { calls.push_back("hj:hide"); }
};

class ServerDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::reset_globals();
        core::reset_server_data();
        core::reset_message_log();
        core::globals().dpi_percent = 100;
        // Values no section below sends, so a test can tell an untouched address or token from an
        // emptied one.
        core::globals().base_url = "http://old/";
        core::globals().session_token = "old";
        core::set_server_data_view(&m_view);
    }
    void TearDown() override {
        // The view is a member of the fixture, so the pointer has to be withdrawn before the
        // fixture goes.
        core::set_server_data_view(nullptr);
        core::reset_message_log();
        core::reset_globals();
        core::reset_server_data();
    }
    void apply(const char* json) {
        bool ok = false;
        std::string error;
        const auto section = core::JsonCodec().parse(json, ok, error);
        ASSERT_TRUE(ok) << json;
        core::apply_server_data(section);
    }
    // A server data message as the log stores it: the prefix of channel 8, the text with its
    // colour tags, and a line break.
    static std::string line(const std::string& text) { return core::channel_prefix(8) + text + "<br>"; }

    RecordingView m_view;
};

TEST_F(ServerDataTest, EmptyTokenIsTakenButEmptyAddressIsNot) {
    apply(R"({"md5":"","gameurl":""})");
    EXPECT_EQ(core::globals().session_token, "");
    EXPECT_EQ(core::globals().base_url, "http://old/");
    apply(R"({"md5":"t2","gameurl":"http://new"})");
    EXPECT_EQ(core::globals().session_token, "t2");
    EXPECT_EQ(core::globals().base_url, "http://new/") << "every path is appended after a \"/\"";
    // Null is treated like a missing key: the token stays "t2", although an empty text replaced it
    // above.
    apply(R"({"md5":null,"gameurl":null})");
    EXPECT_EQ(core::globals().session_token, "t2");
    EXPECT_EQ(core::globals().base_url, "http://new/");
}

TEST_F(ServerDataTest, KeysAreAppliedInTheirFixedOrder) {
    // The keys are deliberately out of order. hj_exp comes first here but is the last call, and gg
    // comes after exp yet is the first log line, so following the order of the input would fail.
    apply(R"({"hj_exp":3,"payurl":"http://pay/","gamelvl":"7","exp":"1.5","ver":"2.0","gg":"<红>维护公告",)"
          R"("areaname":"一区","area":"12","server":5,"qqqun":"123456","upurl":"http://notes/"})");
    const std::vector<std::string> calls = {
        "qqqun:群激活码在群公告里面群号码：123456",
        "exp:1.5倍",
        "lvl:7转",
        "pay:http://pay/",
        "hj:幻境多倍经验：3倍",
    };
    EXPECT_EQ(m_view.calls, calls);
    EXPECT_EQ(core::message_log_text(), line("<红>维护公告") + line("<白>当前服务器版本：<黄>Ver2.0") +
                                            line("<白>服务器经验倍率：<黄>1.5倍") +
                                            line("<白>服务器世界等级：<黄>7转"));
    const auto& d = core::server_data();
    EXPECT_EQ(d.group_number, "123456");
    // Numbers and numeric texts are both accepted: 5 is sent as a number and "12" as a text, yet
    // the record holds integers and the globals hold texts.
    EXPECT_EQ(d.server_number, 5);
    EXPECT_EQ(d.area_number, 12);
    EXPECT_EQ(d.world_level, 7);
    EXPECT_EQ(d.pay_url, "http://pay/");
    EXPECT_EQ(d.update_notes_url, "http://notes/");
    EXPECT_EQ(core::globals().area_name, "一区");
    EXPECT_EQ(core::globals().area_number, "12");
    EXPECT_EQ(core::globals().server_number, "5");
}

TEST_F(ServerDataTest, ChatPollRunsOnlyWithAPeriodAndTheBroadcastOption) {
    struct Case {
        const char* json;
        bool broadcast;
        int period;
        bool polls;
    };
    // A text that is no number reads as period 0. With broadcasts off, the period of 30 is still
    // stored and only the poll is left out.
    const Case cases[] = {
        {R"({"talk":0})", true, 0, false},
        {R"({"talk":30})", true, 30, true},
        {R"({"talk":30})", false, 30, false},
        {R"({"talk":"x"})", true, 0, false},
    };
    for (const auto& c : cases) {
        m_view.calls.clear();
        m_view.broadcast = c.broadcast;
        apply(c.json);
        EXPECT_EQ(core::server_data().talk_interval_default, c.period) << c.json;
        // Equal only if the section led to exactly one poll and no other call.
        EXPECT_EQ(m_view.calls == std::vector<std::string>{"poll"}, c.polls) << c.json;
    }
}

TEST_F(ServerDataTest, UpdateNotesOpenTheWelfarePageAtScaledPlace) {
    core::globals().dpi_percent = 150;
    apply(R"({"updata":1})");
    // At 150 percent the box of 5, 5, 715 and 355 becomes 7.5, 7.5, 1072.5 and 532.5, and the
    // fractions are dropped. The notes are requested before the box is placed and the page
    // switched.
    const std::vector<std::string> calls = {"notes", "place:7,7,1072,532", "welfare:2", "tab:30"};
    EXPECT_EQ(m_view.calls, calls);
    // Zero, a text that is no number and a missing key all leave the window alone.
    for (const char* none : {R"({"updata":0})", R"({"updata":"abc"})", R"({})"}) {
        m_view.calls.clear();
        apply(none);
        EXPECT_TRUE(m_view.calls.empty()) << none;
    }
}

TEST_F(ServerDataTest, IllusionMultiplierShowsFromTwoAndHidesBelow) {
    struct Case {
        const char* json;
        std::vector<std::string> calls;
    };
    // "x" reads as 0 and therefore hides the label, while a section without the key makes no call
    // at all, so the label stays as it was.
    const Case cases[] = {
        {R"({"hj_exp":1})", {"hj:hide"}},
        {R"({"hj_exp":3})", {"hj:幻境多倍经验：3倍"}},
        {R"({"hj_exp":"x"})", {"hj:hide"}},
        {R"({"hj_exp":"2"})", {"hj:幻境多倍经验：2倍"}},
        {R"({"other":1})", {}},
    };
    for (const auto& c : cases) {
        m_view.calls.clear();
        apply(c.json);
        EXPECT_EQ(m_view.calls, c.calls) << c.json;
    }
}

// Only the window calls fall away without a view. The record, the token and the log line are still
// written, and updata and hj_exp, which act on the window, must do no harm.
TEST_F(ServerDataTest, WithoutMainWindowValuesAreStillKept) {
    core::set_server_data_view(nullptr);
    apply(R"({"qqqun":"9","payurl":"p","talk":10,"updata":1,"hj_exp":5,"exp":"2","md5":"k"})");
    EXPECT_EQ(core::server_data().group_number, "9");
    EXPECT_EQ(core::server_data().pay_url, "p");
    EXPECT_EQ(core::server_data().talk_interval_default, 10);
    EXPECT_EQ(core::globals().session_token, "k");
    EXPECT_EQ(core::message_log_text(), line("<白>服务器经验倍率：<黄>2倍"));
}

} // namespace
