// Help topics in the main window's pop-up, the help buttons of the pages,
// the help page's address, and the browser box that shows it: only web
// addresses are fetched or handed to the desktop's browser.

#include "core/chat_poll.h"
#include "core/form_encoding.h"
#include "core/globals.h"
#include "core/help.h"
#include "core/json_codec.h"
#include "core/json_value.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/server_data.h"
#include "platform/web_address.h"
#include "platform/web_browser_box.h"
#include "shell/frame_drag.h"
#include "tests/support/browser_clicks.h"
#include "tests/support/cut_rich_text.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QUrl>
#include <ctime>
#include <string>
#include <vector>

namespace {

using test_support::MainWindowFixture;
using test_support::Reply;

// Takes the year and month as a person writes them and stores the offsets std::tm wants: 2026 and
// 3 become tm_year 126 and tm_mon 2. Nothing is normalised, and the weekday, the day of the year
// and the summer time flag stay zero.
std::tm local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Runs the help code against the real main window and a scripted server. Addresses meant for the
// desktop's browser land in m_opened instead of being opened, and the server data starts blank for
// every test.
class Help : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Server data is shared by the whole process. Without the reset, a number such as the 7 or
        // 9 that some tests apply would turn up in the page address of a later one, which expects
        // server=0.
        core::reset_server_data();
        // Stands in for the desktop's browser and reports success, so open_in_default_browser
        // returns true for an address that gets this far.
        platform::set_default_browser_hook([this](const std::string& address) {
            m_opened.push_back(address);
            return true;
        });
        open_main_window();
    }
    void TearDown() override {
        // The hook captured this fixture, so it has to go before the fixture is destroyed; a later
        // call would otherwise write into a dead m_opened.
        platform::set_default_browser_hook({});
        core::reset_server_data();
        MainWindowFixture::TearDown();
    }

    platform::Control popup() const { return m_window.control("外形框_帮助弹窗"); }
    platform::RichTextBox popup_text() const { return m_window.rich_text_box("超级编辑框_帮助弹窗"); }
    // Built anew on each call. The tests navigate through one wrapper and read the address through
    // another, so the state has to live in the control and not in the wrapper.
    platform::WebBrowserBox browser() const {
        return platform::WebBrowserBox(m_window.control("超文本浏览框1"));
    }

    bool click_link(std::string_view href) const { return test_support::click_link(browser(), href); }

    // Goes through QAbstractButton::click, which needs no pointer position but does nothing on a
    // disabled button. A failed ASSERT leaves this helper and not the calling test, which carries
    // on with its next line.
    void click(std::string_view name) const {
        auto* button = qobject_cast<QAbstractButton*>(m_window.control(name).widget());
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }

    // The help topics the server was asked for, in order.
    std::vector<std::string> asked_topics() const {
        // A help request without an id is kept as an empty string, so the length of the list is
        // still the number of help requests.
        std::vector<std::string> topics;
        for (const auto& request : m_server.requests()) {
            if (request.field("m") == "user" && request.field("a") == "help") {
                topics.push_back(request.field("id").value_or(""));
            }
        }
        return topics;
    }

    std::vector<std::string> m_opened;
};

TEST_F(Help, TopicFillsThePopupRaisesItAndReturnsTheTaggedText) {
    const std::string text = "<黄>挂机说明<br><白>第二行";
    // The same tagged text as above, in a JSON answer that is used up by one request; the second
    // topic below gets its own.
    m_server.on_action_once("user", "help", Reply(R"({"b":1,"t":"<黄>挂机说明<br><白>第二行"})"));
    ASSERT_FALSE(popup().visible());

    EXPECT_EQ(core::show_help_topic(39), text);

    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // asks for a prefix and leaves whatever fields follow the id open.
    EXPECT_EQ(m_server.last().gbk_body().rfind("m=user&a=help&id=39", 0), 0u) << m_server.last().gbk_body();
    EXPECT_TRUE(popup().visible());
    // The box must hold exactly what the converter gives for this text with the shared prologue,
    // so the check stands even if the RTF itself changes.
    EXPECT_EQ(popup_text().content(), core::tags_to_rtf(text, core::rtf_prologue()));
    const std::string shown = popup_text().plain_text();
    EXPECT_NE(shown.find("挂机说明"), std::string::npos);
    EXPECT_NE(shown.find("第二行"), std::string::npos);
    EXPECT_EQ(log_text().find("挂机说明"), std::string::npos) << "help texts stay out of the log";

    // Open already: refilled in place with the next topic.
    m_server.on_action_once("user", "help", Reply(R"({"b":1,"t":"五行说明"})"));
    EXPECT_EQ(core::show_help_topic(38), "五行说明");
    EXPECT_TRUE(popup().visible());
    EXPECT_NE(popup_text().plain_text().find("五行说明"), std::string::npos);
}

// A topic of megabytes is laid out only as far as the pop-up's box shows
// it, with the mark of the cut naming the topic's own bytes (its RTF has
// more); the box keeps its whole source.
TEST_F(Help, AHugeTopicIsLaidOutOnlyAsFarAsThePopupShowsIt) {
    // One piece is 16 bytes in GBK: 4 for the colour tag, 8 for the four characters and 4 for the
    // line break. 625,000 pieces make exactly 10,000,000, so the loop does not overshoot and the
    // size in the cut mark is known.
    std::string text;
    while (text.size() < 10'000'000) {
        text += "<黄>帮助说明<br>";
    }
    ASSERT_EQ(text.size(), 10'000'000u);
    m_server.on_action_once("user", "help", Reply(R"({"b":1,"t":")" + text + R"("})"));
    EXPECT_EQ(core::show_help_topic(39), text);

    const std::string rtf = core::tags_to_rtf(text, core::rtf_prologue());
    EXPECT_EQ(popup_text().content(), rtf);
    // The u8 prefix is needed because fromUtf8 reads UTF-8, while the plain literals of these
    // tests hold GBK.
    test_support::expect_cut_to_its_box(popup_text(), QString::fromUtf8(u8"帮助说明\n帮助说明\n"),
                                        10'000'000);
}

TEST_F(Help, WithoutShowThePopupStaysButSectionsApply) {
    // The answer carries a data section beside its text. With show off, the text is returned and
    // the section still applied, but neither the pop-up nor its box is touched.
    m_server.on_action("user", "help", Reply(R"({"b":1,"t":"行会说明","data":{"server":7}})"));
    EXPECT_EQ(core::show_help_topic(50, false), "行会说明");
    EXPECT_FALSE(popup().visible());
    EXPECT_TRUE(popup_text().content().empty());
    EXPECT_EQ(core::server_data().server_number, 7);
}

TEST_F(Help, FailuresGiveEmptyTextAndLeaveThePopupAsItWas) {
    // A good topic comes first, so the pop-up is open and filled; the failures below could
    // otherwise not be told from a pop-up that never had any text.
    m_server.on_action_once("user", "help", Reply(R"({"b":1,"t":"旧的说明"})"));
    ASSERT_EQ(core::show_help_topic(40), "旧的说明");
    const std::string before = popup_text().content();

    struct Case {
        const char* name;
        Reply reply;
        int server_after; // the data section of an answer without text still applies
    };
    // The order of the cases counts. The server number is 0 after the reset and the first three
    // answers leave it there; "empty text" sets it to 9, and "no text" has no data section, so the
    // 9 stays.
    const Case cases[] = {
        {"refused", Reply(R"({"b":0,"t":"没有这个说明"})"), 0},
        {"unparsable", Reply("<html>502</html>"), 0},
        {"dropped", Reply::dropped(), 0},
        {"empty text", Reply(R"({"b":1,"t":"","data":{"server":9}})"), 9},
        {"no text", Reply(R"({"b":1})"), 9},
    };
    for (const auto& c : cases) {
        m_server.on_action_once("user", "help", c.reply);
        EXPECT_EQ(core::show_help_topic(41), "") << c.name;
        EXPECT_TRUE(popup().visible()) << c.name;
        EXPECT_EQ(popup_text().content(), before) << c.name;
        EXPECT_EQ(core::server_data().server_number, c.server_after) << c.name;
    }
}

TEST_F(Help, EveryHelpButtonAsksItsTopic) {
    // Each button of the pages, with the topic the server numbers it under.
    const std::pair<const char*, const char*> buttons[] = {
        {"按钮_藏宝图帮助", "31"},   {"按钮168", "32"},           {"按钮_幻境说明", "34"},
        {"按钮_秘境说明", "35"},     {"按钮_世界BOSS说明", "36"}, {"按钮_BOSS之家说明", "37"},
        {"按钮_五行说明", "38"},     {"按钮_挂机说明", "39"},     {"按钮_押镖说明", "40"},
        {"按钮_图谱说明", "41"},     {"按钮_城池说明", "42"},     {"按钮_称谓帮助", "43"},
        {"按钮_极品殿堂帮助", "48"}, {"按钮_黄金宝箱说明", "49"}, {"按钮230", "54"},
        {"按钮_Varnhold说明", "55"}, {"按钮_爵位帮助", "56"},
    };
    // A lasting rule, since all 17 clicks below need an answer.
    m_server.on_action("user", "help", Reply(R"({"b":1,"t":"说明文字"})"));
    std::vector<std::string> expected;
    for (const auto& [name, topic] : buttons) {
        click(name);
        expected.push_back(topic);
    }
    // Comparing the whole lists also catches a button that asks twice, not at all, or out of turn.
    EXPECT_EQ(asked_topics(), expected);
    EXPECT_TRUE(popup().visible());
}

TEST_F(Help, CloseHidesThePopupAndKeepsItsText) {
    m_server.on_action_once("user", "help", Reply(R"({"b":1,"t":"押镖说明"})"));
    click("按钮_押镖说明");
    ASSERT_TRUE(popup().visible());
    const std::string shown = popup_text().content();

    // Closing hides the frame and nothing else, so the RTF saved above must still be in the box.
    click("按钮_帮助关闭");
    EXPECT_FALSE(popup().visible());
    EXPECT_EQ(popup_text().content(), shown);

    // Opening after a close is a path of its own: the frame has to be shown again as well as
    // refilled, unlike a second topic in an open pop-up.
    m_server.on_action_once("user", "help", Reply(R"({"b":1,"t":"城池说明"})"));
    click("按钮_城池说明");
    EXPECT_TRUE(popup().visible());
    EXPECT_NE(popup_text().plain_text().find("城池说明"), std::string::npos);
}

TEST_F(Help, PressOnTheTitleOrFrameDragsThePopup) {
    m_server.on_action("user", "help", Reply(R"({"b":1,"t":"说明"})"));
    m_window.set_visible(true);
    core::show_help_topic(34);
    for (const char* name : {"标签_姓名80", "外形框_帮助弹窗"}) {
        // Read inside the loop because the first drag has already moved the pop-up by (20, 10)
        // when the second one starts.
        const int left = popup().left();
        const int top = popup().top();
        QWidget* widget = m_window.control(name).widget();
        ASSERT_NE(widget, nullptr) << name;
        // sendEvent does not move the real cursor. The press therefore takes the cursor's place as
        // its global point, and the later events add (20, 10) to it, in step with the local points
        // from (5, 5) to (25, 15).
        const QPoint start = QCursor::pos();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(start), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        ASSERT_TRUE(shell::frame_drag_running()) << name;
        // A move changes no button, so its button is NoButton, while the held buttons still name
        // the left one; a handler that looks for a held button would see no drag without that.
        QMouseEvent move(QEvent::MouseMove, QPointF(25, 15), QPointF(start + QPoint(20, 10)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        // The release happens where the move ended, so it adds no distance: the pop-up must stand
        // 20 to the right and 10 down, and the drag must be over as soon as sendEvent returns.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(25, 15), QPointF(start + QPoint(20, 10)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
        EXPECT_EQ(popup().left(), left + 20) << name;
        EXPECT_EQ(popup().top(), top + 10) << name;
        EXPECT_FALSE(shell::frame_drag_running()) << name;
    }
}

TEST_F(Help, SkillPageButtonAsksTheVisibleSubPage) {
    m_server.on_action("user", "help", Reply(R"({"b":1,"t":"说明"})"));
    const char* sub_pages[] = {"图片框_技能", "图片框_宝石", "图片框_内功", "图片框_天书"};
    // Leaves the named sub-page visible and hides the others; nullptr hides them all. A sub-page
    // that the window does not have is passed over.
    auto show_only = [&](const char* shown) {
        for (const char* name : sub_pages) {
            if (m_window.has_control(name)) {
                m_window.control(name).set_visible(shown != nullptr && std::string_view(name) == shown);
            }
        }
    };

    show_only(nullptr);
    click("按钮_人物技能说明");
    EXPECT_TRUE(asked_topics().empty()) << "no sub-page shows: nothing is asked";

    show_only("图片框_宝石");
    click("按钮_人物技能说明");
    show_only("图片框_天书");
    click("按钮_人物技能说明");
    // The requests of both clicks add up in the server's list, so the topics of the second and the
    // fourth sub-page appear together, in click order.
    EXPECT_EQ(asked_topics(), (std::vector<std::string>{"45", "47"}));

    // By now the checks above have run; the skip leaves out just the part that needs the sub-page
    // button.
    if (!m_window.has_control("按钮_人物技能")) {
        GTEST_SKIP() << "the character page's sub-page buttons are not in the window yet";
    }
    // Drops the two topics asked above, so the last check sees the click below alone.
    m_server.clear_requests();
    // The last sub-page is still the visible one and would ask for topic 47, so the changed
    // caption is what has to stop the request.
    m_window.button("按钮_人物技能").set_caption("介 绍");
    click("按钮_人物技能说明");
    EXPECT_TRUE(asked_topics().empty()) << "the forge view has no topic";
}

TEST(HelpDateText, CarriesTheTimeDownToItsLastPartThatIsNotZero) {
    struct Case {
        std::tm time;
        const char* text;
    };
    // A zero stays when a later part is not zero: 9:00:07 keeps its 0分, and 0:05:00 keeps 0时 but
    // drops the seconds. At midnight the date stands alone. Months and days have no leading zero.
    const Case cases[] = {
        {local_time(2026, 3, 5, 9, 0, 7), "2026年3月5日9时0分7秒"},
        {local_time(2026, 3, 5, 14, 30, 0), "2026年3月5日14时30分"},
        {local_time(2026, 1, 1, 10, 0, 0), "2026年1月1日10时"},
        {local_time(2026, 1, 1, 0, 0, 0), "2026年1月1日"},
        {local_time(2025, 12, 31, 0, 5, 0), "2025年12月31日0时5分"},
        {local_time(2025, 12, 31, 0, 0, 59), "2025年12月31日0时0分59秒"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::help_date_text(c.time), c.text);
    }
}

TEST_F(Help, PageAddressCarriesServerDpiAndTheEncodedDate) {
    const std::tm time = local_time(2026, 3, 5, 9, 0, 7);
    // No data section yet: server 0.
    EXPECT_EQ(core::help_page_address(time),
              m_server.base_url() + "help/index.html?server=0&dpi=100&t=2026%E5%B9%B43%E6%9C%885%E6%97%A5"
                                    "9%E6%97%B60%E5%88%867%E7%A7%92");
    // server_data and globals hand out the live objects, so writing to them here is enough for the
    // next address to carry the new numbers.
    core::server_data().server_number = 12;
    core::globals().dpi_percent = 125;
    // At midnight the date text ends with the day, so the address ends with the bytes of 日 and has
    // no time part.
    EXPECT_EQ(core::help_page_address(local_time(2026, 1, 1, 0, 0, 0)),
              m_server.base_url() + "help/index.html?server=12&dpi=125&t=2026%E5%B9%B41%E6%9C%881%E6%97%A5");
}

TEST_F(Help, HelpButtonOpensTheServersPageOnTheHelpPage) {
    m_server.on("/help/index.html", Reply("<html><body><p>帮助首页</p></body></html>"));
    bool ok = false;
    std::string error;
    // Sets the server number by the route a data section of an answer takes, and not by writing
    // the field.
    core::apply_server_data(core::JsonCodec().parse(R"({"server":3})", ok, error));
    ASSERT_TRUE(ok);
    // The click reads the clock itself. The time is therefore taken before and after it, and the
    // date may match either one in case the second turns over in between.
    std::tm before{};
    const std::time_t start = std::time(nullptr);
    localtime_r(&start, &before);

    click("按钮_帮助");

    std::tm after{};
    const std::time_t end = std::time(nullptr);
    localtime_r(&end, &after);
    EXPECT_EQ(core::current_main_tab(), core::kHelpMainPage);
    const auto requests = m_server.requests();
    // The page has no pictures or style sheets, so opening it must cost exactly one request.
    ASSERT_EQ(requests.size(), 1u);
    const std::string target = requests[0].target;
    const std::string prefix = "/help/index.html?server=3&dpi=100&t=";
    ASSERT_EQ(target.rfind(prefix, 0), 0u) << target;
    // Percent-decoding gives back UTF-8, while help_date_text returns GBK, so the text is
    // converted before the two are compared.
    const std::string date = core::utf8_to_gbk(core::percent_decode(target.substr(prefix.size())));
    EXPECT_TRUE(date == core::help_date_text(before) || date == core::help_date_text(after)) << target;
    // The search looks for the first character outside those an encoded address may hold; a raw
    // GBK byte or a blank would be found here.
    EXPECT_EQ(
        target.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~%/?=&"),
        std::string::npos)
        << "the address is sent encoded: " << target;
    // base_url ends with a slash and the target starts with one, so the target's first character
    // is dropped.
    EXPECT_EQ(browser().address(), m_server.base_url() + target.substr(1));
    // A GBK page without a character set line still reads right.
    EXPECT_NE(browser().page_text().find("帮助首页"), std::string::npos) << browser().page_text();
}

TEST_F(Help, BrowserRefusesEveryAddressThatIsNotTheWeb) {
    // Besides foreign schemes the list has the near misses: a web scheme without a host, a bare
    // file name and an empty string.
    const char* addresses[] = {"file:///etc/passwd",
                               "javascript:alert(1)",
                               "ftp://127.0.0.1/x",
                               "mailto:a@b.c",
                               "data:text/html,<b>x</b>",
                               "http://",
                               "index.html",
                               ""};
    // Every address is tried at all three doors: the check itself, the hand-over to the desktop's
    // browser, and the box. The box has shown nothing yet, so its address must stay empty.
    for (const char* address : addresses) {
        EXPECT_FALSE(platform::is_web_address(address)) << address;
        EXPECT_FALSE(platform::open_in_default_browser(address)) << address;
        EXPECT_FALSE(browser().navigate(address)) << address;
        EXPECT_TRUE(browser().address().empty()) << address;
    }
    EXPECT_TRUE(m_opened.empty());
    EXPECT_EQ(m_server.request_count(), 0u);
    // A good address does reach the hook, unchanged, which shows that the empty list above comes
    // from the refusals and not from a hook that is never called.
    EXPECT_TRUE(platform::open_in_default_browser("https://pay.example.com/charge?id=1"));
    EXPECT_EQ(m_opened, (std::vector<std::string>{"https://pay.example.com/charge?id=1"}));
}

TEST_F(Help, BrowserFollowsWebLinksAndHandsOnWhatItCannotShow) {
    m_server.on(
        "/help/index.html",
        Reply("<html><head><meta charset=\"gbk\"></head><body><img src=\"logo.png\">"
              "<a href=\"files/manual.pdf\">手册</a> <a href=\"javascript:evil()\">x</a> "
              "<a href=\"file:///etc/passwd\">y</a> <a href=\"page2.html\">下一页</a></body></html>"));
    m_server.on("/help/page2.html", Reply("<html><body>第二页</body></html>"));
    // Just the eight bytes of the PNG signature. The test needs the picture to be asked for, not
    // to be drawn.
    m_server.on("/help/logo.png", Reply(std::string("\x89PNG\r\n\x1a\n", 8)));
    // The length is given because the data holds a zero byte; without it the string would end
    // after the blank and lose its last three bytes.
    m_server.on("/help/blob.html", Reply(std::string("%PDF-1.4 \0\1\2", 12)));
    ASSERT_TRUE(browser().navigate(m_server.base_url() + "help/index.html"));
    EXPECT_NE(browser().page_text().find("手册"), std::string::npos);
    auto fetched = [this](const char* path) {
        for (const auto& request : m_server.requests()) {
            if (request.path() == path) {
                return true;
            }
        }
        return false;
    };
    // Pictures never hold the page: the fetch may still be on its way.
    EXPECT_TRUE(test_support::wait_until([&] { return fetched("/help/logo.png"); }, 30'000))
        << "pictures come through the client too";

    // Counted after the wait for the picture; a picture request still on its way would otherwise
    // raise the count and look like a followed link.
    const std::size_t before = m_server.request_count();
    for (const char* link : {"javascript:evil()", "file:///etc/passwd"}) {
        click_link(link); // left out of the page, or refused when clicked
    }
    EXPECT_EQ(m_server.request_count(), before);
    EXPECT_TRUE(m_opened.empty());

    // The link is relative and has to be resolved against the page's address, which puts it under
    // help/ before it is handed on.
    ASSERT_TRUE(click_link("files/manual.pdf"));
    EXPECT_EQ(m_opened, (std::vector<std::string>{m_server.base_url() + "help/files/manual.pdf"}));
    EXPECT_FALSE(fetched("/help/files/manual.pdf")) << "a download is left to the desktop's browser";

    ASSERT_TRUE(click_link("page2.html"));
    EXPECT_EQ(browser().address(), m_server.base_url() + "help/page2.html");
    EXPECT_NE(browser().page_text().find("第二页"), std::string::npos);

    // Binary data under a page's name is not shown either.
    ASSERT_TRUE(browser().navigate(m_server.base_url() + "help/blob.html"));
    // navigate returned true although the box shows nothing new: the address went to the desktop's
    // browser and the second page stays up. The manual's address is already in the list, so the
    // newest entry is the one to look at.
    EXPECT_EQ(m_opened.back(), m_server.base_url() + "help/blob.html");
    EXPECT_NE(browser().page_text().find("第二页"), std::string::npos);
}

// A page of megabytes is laid out only as far as the box could show, and
// says where it was cut; a page of ordinary size shows whole.
TEST_F(Help, BrowserLaysOutAHugePageOnlyAsFarAsItsBoxShows) {
    // In GBK the opening tags take 12 bytes and each paragraph 15, so the loop stops at 4,000,002.
    // The ending adds 25, and the mark of the cut has to name 4,000,027 bytes.
    std::string huge = "<html><body>";
    while (huge.size() < 4'000'000) {
        huge += "<p>甲乙丙丁</p>";
    }
    huge += "<p>尾页</p></body></html>";
    m_server.on("/help/huge.html", Reply(huge));
    ASSERT_TRUE(browser().navigate(m_server.base_url() + "help/huge.html"));
    // Its text is whole, to the mark, once the rest of it is laid out.
    ASSERT_TRUE(test_support::wait_until([this] { return browser().complete(); }, 60'000));
    const std::string shown = browser().page_text();
    EXPECT_LT(shown.size(), 1'000'000u);
    EXPECT_NE(shown.find("……（共" + std::to_string(huge.size()) + "字节）"), std::string::npos);
    // The last paragraph stands behind millions of bytes, so its absence shows that the text
    // really was cut.
    EXPECT_EQ(shown.find("尾页"), std::string::npos);

    // The same last paragraph on a small page must show, and the exact comparison leaves no room
    // for a mark.
    m_server.on("/help/small.html", Reply("<html><body><p>甲乙丙丁</p><p>尾页</p></body></html>"));
    ASSERT_TRUE(browser().navigate(m_server.base_url() + "help/small.html"));
    EXPECT_EQ(browser().page_text(), "甲乙丙丁\n尾页");
}

TEST_F(Help, BrowserSaysSoWhenThePageCannotBeFetched) {
    struct Case {
        const char* what;
        Reply reply;
    };
    const Case cases[] = {{"dropped", Reply::dropped()}, {"not found", Reply::error(404, "missing")}};
    for (const auto& c : cases) {
        m_server.on("/help/index.html", c.reply);
        // navigate returns true even though the fetch fails: the result says that the address was
        // accepted, and the failure is told by the text in the box. The date is passed as raw GBK
        // on purpose, to see it encoded.
        ASSERT_TRUE(browser().navigate(m_server.base_url() + "help/index.html?t=2026年3月5日"));
        const std::string shown = browser().page_text();
        EXPECT_NE(shown.find("页面打开失败，请检查网络后重试。"), std::string::npos)
            << c.what << ": " << shown;
        // The address as it went out, encoded, not half GBK.
        EXPECT_NE(shown.find("help/index.html?t=2026%E5%B9%B43%E6%9C%885%E6%97%A5"), std::string::npos)
            << c.what << ": " << shown;
        EXPECT_EQ(shown.find("年"), std::string::npos) << c.what << ": " << shown;
    }
    // A failed fetch stays in the box and is not passed to the desktop's browser, unlike data the
    // box cannot show.
    EXPECT_TRUE(m_opened.empty());
}

} // namespace
