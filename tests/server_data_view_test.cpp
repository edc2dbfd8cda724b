// The server data section and the update notes as the open main window shows
// them, and what happens to them once the window is gone.

#include "core/chat_poll.h"
#include "core/game_request.h"
#include "core/json_codec.h"
#include "core/json_value.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/server_data.h"
#include "core/update_check.h"
#include "tests/support/main_window_fixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <string>
#include <vector>

namespace {

using test_support::Reply;

class ServerDataView : public test_support::MainWindowFixture {
protected:
    // The base fixture is set up first and torn down last, so the resets in between run while its
    // environment exists. The window opens only once the old server data is cleared.
    void SetUp() override {
        MainWindowFixture::SetUp();
        core::reset_server_data();
        core::reset_chat_poll_state();
        open_main_window();
    }
    void TearDown() override {
        core::reset_chat_poll_state();
        core::reset_server_data();
        MainWindowFixture::TearDown();
    }

    // As every answer's sections arrive.
    static void apply_data(const std::string& section) {
        bool ok = false;
        std::string error;
        // The section is wrapped as the "data" part of a whole answer, so these tests also cover
        // the way from apply_answer_sections to the window.
        const core::JsonValue answer =
            core::JsonCodec().parse(R"({"b":1,"data":)" + section + "}", ok, error);
        ASSERT_TRUE(ok) << section;
        core::apply_answer_sections(answer);
    }

    std::string caption(const char* label) const { return m_window.label(label).caption(); }

    // Counts over everything the test server has received, so the numbers in a test add up from
    // one section to the next.
    std::size_t talk_requests() const {
        std::size_t count = 0;
        for (const auto& request : m_server.requests()) {
            count += request.gbk_body().starts_with("m=user&a=talk") ? 1 : 0;
        }
        return count;
    }

    // Qt holds a deferred deletion back until control returns to an event loop. Sending those
    // events here makes the window's deletion complete before the test goes on.
    void destroy_window() {
        m_window.destroy();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(ServerDataView, SectionWritesTheLabelsOfTheOpenWindow) {
    apply_data(
        R"({"qqqun":"123456","exp":"1.5","gamelvl":"7","payurl":"http://pay.example/charge","hj_exp":3})");
    EXPECT_EQ(caption("标签_属性_qqqun"), "群激活码在群公告里面群号码：123456");
    EXPECT_EQ(caption("标签_属性_攻击22"), "1.5倍");
    EXPECT_EQ(caption("标签_属性_攻击32"), "7转");
    EXPECT_EQ(m_window.edit_box("编辑框_赞助地址10").text(), "http://pay.example/charge");
    EXPECT_TRUE(m_window.label("标签_幻境次数").visible());
    EXPECT_EQ(caption("标签_幻境次数"), "幻境多倍经验：3倍");

    // Hidden at 1 and shown again at 4, so hiding is not final. The section after that lacks the
    // key and must leave the label visible.
    apply_data(R"({"hj_exp":1})");
    EXPECT_FALSE(m_window.label("标签_幻境次数").visible());
    apply_data(R"({"hj_exp":4})");
    EXPECT_TRUE(m_window.label("标签_幻境次数").visible());
    apply_data(R"({"exp":"2"})");
    EXPECT_TRUE(m_window.label("标签_幻境次数").visible()) << "absent: left as it was";
    EXPECT_EQ(caption("标签_属性_攻击22"), "2倍");
}

TEST_F(ServerDataView, UpdateNotesOpenOnTheWelfarePage) {
    struct Case {
        int dpi;
        int left, top, width, height;
    };
    // SetUp has already opened a window, so each case destroys the present one and opens its own
    // at the wanted scale.
    for (const Case c : {Case{100, 5, 5, 715, 355}, Case{150, 7, 7, 1072, 532}}) {
        if (m_window.exists()) {
            destroy_window();
        }
        open_main_window(c.dpi);
        m_server.on("/notes.txt", Reply("<黄>新版本上线<br><白>修复若干问题"));
        // The server's base address already ends in a slash, so the file name follows without one.
        apply_data(R"({"upurl":")" + m_server.base_url() + R"(notes.txt","updata":1})");

        const platform::RichTextBox notes = m_window.rich_text_box("超级编辑框1");
        EXPECT_EQ(notes.content(),
                  core::tags_to_rtf("<黄>新版本上线<br><白>修复若干问题", core::rtf_prologue()))
            << c.dpi;
        EXPECT_EQ(notes.left(), c.left) << c.dpi;
        EXPECT_EQ(notes.top(), c.top) << c.dpi;
        EXPECT_EQ(notes.width(), c.width) << c.dpi;
        EXPECT_EQ(notes.height(), c.height) << c.dpi;
        EXPECT_EQ(m_window.page_container("选择夹4").current_page(), 2) << c.dpi;
        EXPECT_EQ(core::current_main_tab(), 30) << c.dpi;
    }
}

// The notes box lays out at most 64 KB of the notes: longer notes show their
// start and their whole size, as a message box does; shorter ones are whole.
TEST_F(ServerDataView, LongUpdateNotesShowTheirStartAndTheirSize) {
    // 40000 characters of two bytes each, 80000 bytes in all and well over the limit.
    std::string wide;
    for (int i = 0; i < 40000; ++i) {
        wide += "新";
    }
    struct Case {
        const char* name;
        std::string notes;
        std::string shown;
    };
    // The limit is 65536 bytes, and exactly that many still pass whole. In the last case the
    // single "a" shifts the characters so that the limit falls inside one: 1 + 65534 = 65535 bytes
    // are shown, and the size given is 1 + 80000 = 80001.
    const Case cases[] = {
        {"short", "<黄>新版本上线<br>修复", "<黄>新版本上线<br>修复"},
        {"64 KB", std::string(65536, 'n'), std::string(65536, 'n')},
        {"one byte more", std::string(65537, 'n'), std::string(65536, 'n') + "……（共65537字节）"},
        {"10 MB", std::string(10 * 1024 * 1024, 'n'), std::string(65536, 'n') + "……（共10485760字节）"},
        // Cut between two-byte characters, never inside one.
        {"characters", "a" + wide, "a" + wide.substr(0, 65534) + "……（共80001字节）"},
    };
    const platform::RichTextBox box = m_window.rich_text_box("超级编辑框1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A reply for one request only, so each case is answered with its own notes.
        m_server.on_once("/notes.txt", Reply(c.notes));
        apply_data(R"({"upurl":")" + m_server.base_url() + R"(notes.txt","updata":1})");
        // Compared inside EXPECT_TRUE so that a failure prints the size and not the whole text,
        // which is over 64 KB in most cases.
        EXPECT_TRUE(box.content() == core::tags_to_rtf(c.shown, core::rtf_prologue()))
            << box.content().size() << " bytes";
    }
}

TEST_F(ServerDataView, TalkPollsAtOnceOnlyWhileBroadcastsAreAllowed) {
    m_server.on_action("user", "talk", Reply(R"({"b":1})"));
    // The option is read when the section arrives: the same period of 30 sends nothing now and one
    // request once the box is ticked.
    m_window.check_box("选择框_允许广播").set_checked(false);
    apply_data(R"({"talk":30})");
    EXPECT_EQ(talk_requests(), 0u);

    m_window.check_box("选择框_允许广播").set_checked(true);
    apply_data(R"({"talk":0})");
    EXPECT_EQ(talk_requests(), 0u);
    apply_data(R"({"talk":30})");
    EXPECT_EQ(talk_requests(), 1u);
}

TEST_F(ServerDataView, AClosedWindowIsNoLongerWritten) {
    m_server.on("/notes.txt", Reply("说明"));
    // Kept as a separate handle because m_window stands for a newer window by the time the last
    // check asks for the first one.
    const platform::Window first = m_window;
    destroy_window();
    // Nothing to write to: no crash, no page switch, the values are still kept.
    apply_data(R"({"qqqun":"1","exp":"3","updata":1,"upurl":")" + m_server.base_url() +
               R"(notes.txt","hj_exp":2})");
    EXPECT_EQ(core::server_data().group_number, "1");
    // Called directly as well, since it too has to cope with no window being open.
    core::show_update_notes();

    // A window destroyed after a newer one opened does not take the newer
    // one's registration with it.
    open_main_window();
    const platform::Window second = m_window;
    // Destroyed without delivering the deletion, unlike destroy_window. The third window then
    // opens while the second is still waiting to be deleted, and sendPostedEvents below finishes
    // the second one afterwards.
    second.destroy();
    open_main_window();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    apply_data(R"({"qqqun":"2"})");
    // The caption arrives in the third window, so the late deletion of the second left the third
    // one registered.
    EXPECT_EQ(caption("标签_属性_qqqun"), "群激活码在群公告里面群号码：2");
    EXPECT_FALSE(first.exists());
}

} // namespace
