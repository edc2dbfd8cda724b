// Red envelopes on the road the program takes: the envelope a chat poll
// brings pops up (or only fills the pop-up when popping up is switched
// off) and is grabbed; the send panel resets its boxes and sends what was
// typed, then polls the chat at once. A greeting of megabytes is laid out
// only as far as its label shows; a sender and greeting that hold tags show
// them as written and never read the picture they name.
#include "core/message_log.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "tests/support/file_open_watch.h"
#include "tests/support/main_window_road.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class RedEnvelopeRoad : public test_support::MainWindowRoad {
protected:
    RedEnvelopeRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    void SetUp() override {
        MainWindowRoad::SetUp();
        script();
        enter();
    }
    virtual void script() {}
};

TEST_F(RedEnvelopeRoad, ThePollsEnvelopePopsUpAndIsGrabbedByItsId) {
    // The first poll after entering brings the demo's envelope.
    const platform::Control pop_up = main.control("图片框_红包");
    ASSERT_TRUE(pop_up.visible());
    EXPECT_EQ(label("标签6"), "乙");
    EXPECT_EQ(label("标签5"), "500元宝");
    EXPECT_EQ(label("标签8"), "恭喜发财，大吉大利！");
    EXPECT_EQ(main.control("图形按钮_抢红包").tag(), "7001");

    const std::size_t before = request_mark();
    press("图形按钮_抢红包");
    EXPECT_EQ(bodies_since(before), std::vector<std::string>{with_token("m=user&a=gethb&id=7001")});
    EXPECT_FALSE(pop_up.visible());
    EXPECT_NE(core::message_log_text().find(core::channel_prefix(0) + "恭喜你抢到了"), std::string::npos);
    EXPECT_FALSE(main.control("图形按钮_抢红包").disabled());
}

class EnvelopeOnEveryPoll : public RedEnvelopeRoad {
protected:
    void script() override {
        server.on_action(
            "user", "talk",
            R"({"b":1,"t":"","hb":{"id":"9000000000123","username":"丙","allgold":100,"gg":"新年好"}})");
    }
};

TEST_F(EnvelopeOnEveryPoll, WithPoppingUpSwitchedOffOnlyTheTextsChange) {
    press("图形按钮_VIP3");
    const platform::Control pop_up = main.control("图片框_红包");
    ASSERT_FALSE(pop_up.visible());
    main.check_box("选择框_设置音效1").set_checked(true);
    main.label("标签6").set_caption("?");
    main.control("图形按钮_抢红包").set_tag("0");
    const std::size_t before = request_mark();
    pointer_release("按钮154", 5, 5, Qt::RightButton);
    EXPECT_EQ(bodies_since(before).size(), 1U) << "the right button polls at once";
    EXPECT_TRUE(bodies_since(before).front().starts_with("m=user&a=talk"));
    EXPECT_FALSE(pop_up.visible());
    EXPECT_EQ(label("标签6"), "丙");
    EXPECT_EQ(label("标签5"), "100元宝");
    EXPECT_EQ(main.control("图形按钮_抢红包").tag(), "9000000000123");

    main.check_box("选择框_设置音效1").set_checked(false);
    pointer_release("按钮154", 5, 5, Qt::RightButton);
    EXPECT_TRUE(pop_up.visible());
}

// A greeting of megabytes: the pop-up's label lays out only what its box
// shows, and the whole greeting stays its caption.
class HugeGreeting : public RedEnvelopeRoad {
protected:
    void script() override {
        for (int i = 0; i < 500000; ++i) {
            greeting += "恭喜";
        }
        server.on_action("user", "talk",
                         R"({"b":1,"t":"","hb":{"id":"7","username":"丙","allgold":100,"gg":")" + greeting +
                             R"("}})");
    }
    std::string greeting;
};

TEST_F(HugeGreeting, TheWishLabelLaysOutOnlyWhatItsBoxShows) {
    ASSERT_TRUE(main.control("图片框_红包").visible());
    EXPECT_EQ(label("标签8"), greeting);
    const auto* wish = qobject_cast<const QLabel*>(main.control("标签8").widget());
    ASSERT_NE(wish, nullptr);
    const QRect box = wish->contentsRect();
    EXPECT_LE(wish->text().size(), static_cast<qsizetype>(box.width()) * box.height())
        << "no more characters than the box has pixels";
}

class TagsInTheEnvelope : public RedEnvelopeRoad {
protected:
    void script() override {
        tags = "<img src=" + file.path() + "><b>x</b>";
        server.on_action("user", "talk",
                         R"({"b":1,"t":"","hb":{"id":"7","username":")" + tags + R"(","allgold":100,"gg":")" +
                             tags + R"("}})");
    }
    test_support::FileOpenWatch file;
    std::string tags;
};

TEST_F(TagsInTheEnvelope, SenderAndGreetingShowTheirTagsAsWrittenAndReadNoPicture) {
    ASSERT_TRUE(file.ready());
    ASSERT_TRUE(main.control("图片框_红包").visible());
    for (const char* name : {"标签6", "标签8"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(label(name), tags);
        auto* shown = qobject_cast<QLabel*>(main.control(name).widget());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->textFormat(), Qt::PlainText);
        shown->grab();
    }
    EXPECT_EQ(file.openings(), 0);
}

TEST_F(RedEnvelopeRoad, TheSendPanelSendsWhatWasTypedAndPollsAtOnce) {
    const platform::Control panel = main.control("图片框_发红包");
    const platform::EditBox amount = main.edit_box("编辑框_发元宝");
    const platform::EditBox wish = main.edit_box("编辑框_红包祝福语");
    ASSERT_FALSE(panel.visible());
    press("按钮154");
    ASSERT_TRUE(panel.visible());
    amount.set_text("7");
    wish.set_text("x");
    press("按钮154");
    EXPECT_FALSE(panel.visible());
    EXPECT_EQ(amount.text(), "100") << "reset on closing too";
    press("按钮154");
    EXPECT_EQ(wish.text(), "恭喜发财，大吉大利！");

    // The client checks nothing: the amount and a wish with "&" go out as
    // typed, one value each.
    amount.set_text("500");
    wish.set_text("恭喜&发财=1");
    const std::size_t before = request_mark();
    press("按钮156");
    const auto sent = bodies_since(before);
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0], with_token("m=user&a=fhb&gold=500&gg=%E6%81%AD%E5%96%9C%26%E5%8F%91%E8%B4%A2%3D1"));
    EXPECT_TRUE(sent[1].starts_with("m=user&a=talk")) << "the chat is polled at once";
    EXPECT_FALSE(panel.visible());
    EXPECT_NE(core::message_log_text().find("红包已发出"), std::string::npos);
    EXPECT_EQ(main.label("标签_属性_元宝").caption(), "元宝：700");
}

} // namespace
