// The player profile panel: the look-up requests, what an answer shows
// (labels, the 13 slots of the viewed doll, the guild line), where the panel
// goes, that the viewed player's records never reach the player's own, the
// dropped answer of a superseded look-up, slot tooltips and dragging.
#include "core/core_data.h"
#include "core/equip_slot.h"
#include "core/game_request.h"
#include "core/item_tooltip.h"
#include "core/json_codec.h"
#include "core/json_value.h"
#include "core/main_tabs.h"
#include "core/services/character.h"
#include "core/services/items.h"
#include "core/services/shell.h"
#include "core/services/social.h"
#include "platform/handler_registry.h"
#include "platform/sprite_canvas.h"
#include "shell/frame_drag.h"
#include "shell/player_profile.h"
#include "tests/support/answer_gate.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_fixture.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test_support::Reply;

using test_support::json;

// Item rows count from 1: an "itemid" of 3 in an answer means the third row, 铁盔, and 4 means 金链.
// Moving or removing a row changes what the slots and tooltips below show.
constexpr const char* kItems = R"([
    {"name":"木剑","bclass":"武器","picture":"1"},
    {"name":"布衣","bclass":"衣服","picture":"1"},
    {"name":"铁盔","bclass":"头盔","picture":"1"},
    {"name":"金链","bclass":"项链","picture":"1"},
    {"name":"银戒","bclass":"戒指","picture":"1"}])";

// One answer with all three sections. The seats fold onto slots: 43 becomes 3, 24 becomes 4, and
// both 8 and 28 become 8, so items 504 and 505 compete for one slot. "binding" is set on the
// necklace alone, to test the mirrored picture. The guild's "username" equals the viewed name,
// which makes 甲 its 会长.
constexpr const char* kAnswer = R"({"b":1,"t":"查看成功",
    "user":{"name":"甲","title":2,"sex":2,"met":3,"lvl":45,"zhp":1200,"zmp":300,"za1":10,"za2":20,
            "zb1":1,"zb2":2,"zc1":3,"zc2":4,"zd1":5,"zd2":6,"ze1":7,"ze2":8,"zf1":3,"id":77},
    "item":[{"id":501,"itemid":1,"seat":1,"num":1},{"id":502,"itemid":3,"seat":43,"num":1},
            {"id":503,"itemid":4,"seat":24,"num":1,"binding":1},{"id":504,"itemid":5,"seat":8,"num":1},
            {"id":505,"itemid":5,"seat":28,"num":1}],
    "hh":{"name":"龙门","titlea":"天下","username":"甲","fname":"丙"}})";

class PlayerProfile : public test_support::MainWindowFixture {
protected:
    // The profile state and the first tooltip start fresh, and the item and title tables are
    // filled before the window opens. The profile handlers are bound last, once the window they
    // belong to exists.
    void SetUp() override {
        MainWindowFixture::SetUp();
        shell::reset_player_profile_state();
        core::item_tooltip_a() = core::ItemTooltip();
        auto& tables = core::core_data_tables();
        tables.item_table = json(kItems);
        tables.title_table = json(R"([{"name":"新人"},{"name":"霸主"}])");
        open_main_window();
        shell::bind_player_profile_handlers();
        // With this box unchecked, a look-up outside page 5 puts the panel at (57, 87) whatever
        // placement is asked for. The drag test counts its expected position from there.
        m_window.check_box("选择框_设置聊天界面").set_checked(false);
    }
    // The tables and tooltips are process-wide, so what one test puts there would reach the next.
    // The tooltips are replaced only after the base class has finished its own teardown.
    void TearDown() override {
        shell::reset_player_profile_state();
        core::reset_core_data_tables();
        MainWindowFixture::TearDown();
        core::item_tooltip_a() = core::ItemTooltip();
        core::item_tooltip_b() = core::ItemTooltip();
        core::clear_item_grids();
    }

    platform::Control panel() const { return m_window.control("图片框_查看玩家"); }
    platform::SpriteCanvas doll() const {
        return platform::SpriteCanvas(m_window.control("动画框_纸娃娃_查看"));
    }
    std::string label(const char* name) const { return m_window.label(name).caption(); }
    // Slot numbers count from 1 while the container counts from 0, so slot(4) is element 3.
    core::EquipSlot& slot(int n) const {
        return shell::viewed_player_slots().at(static_cast<std::size_t>(n - 1));
    }
    // A missing text object and an invisible one both read as "<hidden>", so a test need not know
    // in which way the line was taken away.
    std::string guild_line() const {
        const auto state = doll().object_state(shell::viewed_player_guild_text());
        return state && state->visible ? state->text : "<hidden>";
    }
};

TEST_F(PlayerProfile, LookUpsByIdOrByName) {
    m_server.on_action("user", "look", R"({"b":1})");
    struct Case {
        std::int64_t id;
        bool id_given;
        const char* name;
        bool name_given;
        const char* expected; // nullptr: nothing sent
    };
    // An id is sent only when it is above zero, and a name only when its flag is set: the last row
    // holds 甲 with the flag off and sends nothing. Names are percent-encoded, 甲 as its UTF-8 bytes
    // E7 94 B2. The "&" and "=" of "x&id=1" are escaped too, so the text stays one field and adds
    // no second id.
    const Case cases[] = {
        {0, true, "", false, nullptr},
        {-3, true, "", false, nullptr},
        {5, true, "", false, "m=user&a=look&id=5"},
        {0, false, "甲", true, "m=user&a=look&name=%E7%94%B2"},
        {0, false, "x&id=1", true, "m=user&a=look&name=x%26id%3D1"},
        {0, false, "甲", false, nullptr},
    };
    for (const auto& c : cases) {
        // Without clearing, last() could still return the request of the row before, and the count
        // for a row that sends nothing would not be 0.
        m_server.clear_requests();
        shell::show_player_profile(c.id, c.id_given, c.name, c.name_given, "");
        if (c.expected == nullptr) {
            EXPECT_EQ(m_server.request_count(), 0U) << c.id << c.name;
        } else {
            EXPECT_EQ(m_server.last().gbk_body(), c.expected);
        }
    }
    // Board rows and cards reach the panel through the core's opener.
    m_server.clear_requests();
    core::show_player_profile_by_id(9);
    EXPECT_EQ(m_server.last().gbk_body(), "m=user&a=look&id=9");
}

TEST_F(PlayerProfile, AnswerShowsLabelsThirteenSlotsAndGuildLineButNotTheOwnRecords) {
    int own_records_touched = 0;
    // One counter takes the place of the three services that apply the user, item and guild
    // sections. An answer about another player that went through any of them would raise it above
    // 0.
    const auto touched = [&](const core::JsonValue&) { ++own_records_touched; };
    core::character_services().apply_user_section.set(touched);
    core::item_services().apply_item_section.set(touched);
    core::social_services().apply_guild_section.set(touched);
    m_server.on_action_once("user", "look", kAnswer);
    // The button handler takes no argument. It reads the name from this box, which is why the
    // request checked below carries 甲.
    m_window.edit_box("编辑框_查看角色").set_text("甲");

    shell::on_view_player_button();

    EXPECT_EQ(own_records_touched, 0);
    EXPECT_EQ(m_server.last().gbk_body(), "m=user&a=look&name=%E7%94%B2");
    // Each caption comes from fields of the answer: title 2 is the second row of the title table,
    // 霸主; met 3 and lvl 45 join into "3转45级"; za1 and za2 give the range "10 - 20". The ranges
    // have two fields each, while luck has zf1 alone.
    const std::pair<const char*, const char*> labels[] = {
        {"标签_姓名1", "甲(霸主)"},
        {"标签_属性_等级", "等级：3转45级"},
        {"标签_属性_攻击4", "生命：1200"},
        {"标签_属性_攻击5", "法力：300"},
        {"标签_属性_攻击1", "攻击：10 - 20"},
        {"标签_属性_魔法1", "魔法：1 - 2"},
        {"标签_属性_道术1", "道术：3 - 4"},
        {"标签_属性_防御1", "防御：5 - 6"},
        {"标签_属性_魔防1", "魔防：7 - 8"},
        {"标签_属性_幸运值1", "幸运：+ 3"},
        {"标签_姓名61", "ID：77"},
    };
    for (const auto& [name, caption] : labels) {
        EXPECT_EQ(label(name), caption) << name;
    }
    EXPECT_NE(log_text().find("查看成功"), std::string::npos);
    EXPECT_TRUE(doll().has_background_picture());

    // An assertion rather than an expectation, because the loop below reaches for slots 1 to 13.
    ASSERT_EQ(shell::viewed_player_slots().size(), 13U);
    // Index 0 is padding, so that the index equals the slot number. Slot 8 holds 505 and not 504:
    // seats 8 and 28 fold onto it and the later entry wins. The record of an empty slot reads as
    // id 0.
    const std::int64_t held[14] = {0, 501, 0, 502, 503, 0, 0, 0, 505, 0, 0, 0, 0, 0};
    for (int n = 1; n <= 13; ++n) {
        EXPECT_EQ(slot(n).record().member("id").as_int64(), held[n]) << "slot " << n;
        EXPECT_EQ(slot(n).occupied(), held[n] != 0) << "slot " << n;
        EXPECT_EQ(doll().object_visible(slot(n).picture_object()), held[n] != 0) << "slot " << n;
    }
    // Slot 3 at (68, 43) with the helmet's offset (-75, 8); a bound necklace is mirrored.
    EXPECT_EQ(doll().object_left(slot(3).picture_object()), 68 - 75);
    EXPECT_EQ(doll().object_top(slot(3).picture_object()), 43 + 8);
    EXPECT_EQ(doll().mirror(slot(4).picture_object()), platform::SpriteMirror::left_right);
    EXPECT_EQ(doll().layer(slot(1).picture_object()), 3);
    EXPECT_EQ(doll().layer(slot(13).picture_object()), 9);
    EXPECT_EQ(doll().layer(shell::viewed_player_guild_text()), 999);
    EXPECT_EQ(guild_line(), "龙门(天下) 会长");

    // An answer without "user" or "item" keeps what was shown; empty items clear the slots.
    m_server.on_action("user", "look", R"({"b":1,"item":[]})");
    shell::show_player_profile(3, true, "", false, "");
    // The name label outlives an answer without "user", but the guild line does not outlive one
    // without "hh": it is hidden, although the look-up before had shown it.
    EXPECT_EQ(label("标签_姓名1"), "甲(霸主)");
    EXPECT_FALSE(slot(1).occupied());
    EXPECT_EQ(guild_line(), "<hidden>");
    EXPECT_EQ(shell::viewed_player_slots().size(), 13U);
}

TEST_F(PlayerProfile, GuildLineAndTitleFollowTheViewedPlayer) {
    struct Case {
        const char* user;
        const char* guild;
        const char* name_label;
        const char* line;
    };
    // The rank comes from comparing names. A match with "username" gives 会长, one with "fname"
    // gives 副会长, neither gives 成员, and when both match 会长 wins. An empty or absent "titlea" drops
    // its parentheses. Title 0 or no title leaves the bare name, while title 9, past the two rows
    // of the table, leaves empty parentheses. A guild of null or [] hides the line.
    const Case cases[] = {
        {R"({"name":"甲"})", "null", "甲", "<hidden>"},
        {R"({"name":"甲","title":0})", R"({"name":"龙门","titlea":"","username":"甲"})", "甲", "龙门 会长"},
        {R"({"name":"甲","title":1})", R"({"name":"龙门","titlea":"x","username":"乙","fname":"甲"})",
         "甲(新人)", "龙门(x) 副会长"},
        {R"({"name":"甲","title":9})", R"({"name":"龙门","username":"乙","fname":"丙"})", "甲()",
         "龙门 成员"},
        {R"({"name":"甲","title":1})", R"({"name":"龙门","username":"甲","fname":"甲"})", "甲(新人)",
         "龙门 会长"},
        {R"({"name":"甲"})", "[]", "甲", "<hidden>"},
    };
    // The cases share one panel, so order matters: the last one, with "[]", must hide a line that
    // the case before it had shown.
    for (const auto& c : cases) {
        m_server.on_action_once("user", "look",
                                std::string(R"({"b":1,"user":)") + c.user + R"(,"hh":)" + c.guild + "}");
        shell::show_player_profile(1, true, "", false, "");
        EXPECT_EQ(label("标签_姓名1"), c.name_label) << c.user;
        EXPECT_EQ(guild_line(), c.line) << c.guild;
    }
}

TEST_F(PlayerProfile, PlacementFollowsThePageAndTheChatLayout) {
    m_server.on("m=user&a=look&id=4", R"({"b":1})");
    m_server.on("m=user&a=look&id=5", R"({"b":0,"t":"查无此人"})");
    struct Case {
        int page;
        bool chat_at_right;
        const char* placement;
        int left, top, height;
        bool close_shown;
    };
    // Page 5 has its own place and a lower panel without a close button, and ignores both the chat
    // layout and the placement. On page 1 the panel goes to (994, 13) only when the chat is at the
    // right and no placement is given; "左" or the other chat layout brings it to (57, 87).
    const Case cases[] = {
        {5, true, "左", 250, 87, 473, false}, {5, false, "", 250, 87, 473, false},
        {1, true, "", 994, 13, 496, true},    {1, true, "左", 57, 87, 496, true},
        {1, false, "", 57, 87, 496, true},    {1, false, "左", 57, 87, 496, true},
    };
    for (const auto& c : cases) {
        core::show_main_tab(c.page);
        // Hidden before each look-up, so that a visible panel afterwards is the work of this
        // answer and not left over from the last case.
        panel().set_visible(false);
        m_window.check_box("选择框_设置聊天界面").set_checked(c.chat_at_right);
        shell::show_player_profile(4, true, "", false, c.placement);
        EXPECT_TRUE(panel().visible());
        EXPECT_EQ(panel().left(), c.left) << c.page << c.placement;
        EXPECT_EQ(panel().top(), c.top);
        EXPECT_EQ(panel().width(), 186);
        EXPECT_EQ(panel().height(), c.height);
        EXPECT_EQ(m_window.button("按钮176").visible(), c.close_shown);
    }
    // Closing also prepares the next check: from a hidden panel, a failed look-up that opened it
    // would be noticed.
    shell::on_profile_close_button();
    EXPECT_FALSE(panel().visible());
    // A failed look-up leaves the panel as it was.
    shell::show_player_profile(5, true, "", false, "");
    EXPECT_FALSE(panel().visible());
}

// The second look-up runs inside the first one's wait. Request 1 is sent and held, the timer sends
// request 2, whose answer is shown, and then the gate opens. Answer 1 arrives last, yet neither
// its name nor its message may appear.
TEST_F(PlayerProfile, AnswerOfASupersededLookUpIsDropped) {
    // The first answer waits until the second look-up has been answered.
    test_support::AnswerGate gate;
    m_server.on("m=user&a=look&id=1", gate.hold(R"({"b":1,"t":"旧","user":{"name":"甲"}})"));
    m_server.on("m=user&a=look&id=2", R"({"b":1,"t":"新","user":{"name":"乙"}})");
    QObject guard; // the timer must not outlive the gate it opens
    // This fires from the event loop that the first look-up runs while it waits. The gate opens
    // only after the nested call has returned, so answer 2 is already on the panel when answer 1
    // is released.
    QTimer::singleShot(50, &guard, [&] {
        shell::show_player_profile(2, true, "", false, "");
        gate.open();
    });

    shell::show_player_profile(1, true, "", false, "");

    // Both requests did go out: the old answer is dropped on arrival, its request is not held
    // back.
    EXPECT_EQ(m_server.request_count(), 2U);
    EXPECT_EQ(label("标签_姓名1"), "乙");
    EXPECT_NE(log_text().find("新"), std::string::npos);
    EXPECT_EQ(log_text().find("旧"), std::string::npos);
}

TEST_F(PlayerProfile, SlotsShowTheirTooltipWhileThePointerRestsStrictlyInside) {
    ASSERT_TRUE(core::item_tooltip_a().create());
    m_server.on_action("user", "look", kAnswer);
    shell::show_player_profile(77, true, "", false, "");
    const auto& bubble = core::item_tooltip_a().window();
    // Checks the tooltip's own flag together with the real window position, so a bubble that is
    // marked as parked but still on screen does not pass.
    const auto parked = [&] {
        return core::item_tooltip_a().parked() && bubble.left() == core::kParkedPosition;
    };

    // Slot 4 is (130, 42, 36, 33); its edges are outside.
    shell::on_profile_paper_doll_mouse_moved(130, 50);
    EXPECT_TRUE(parked());
    shell::on_profile_paper_doll_mouse_moved(131, 50);
    EXPECT_FALSE(parked());
    // The bubble is placed from the slot's corner and not from the pointer: 130 - 50 = 80 right of
    // the panel's left edge and 73 + 42 = 115 below its top. Moving within the slot would not
    // change the expected numbers.
    EXPECT_EQ(bubble.left(), m_window.left() + panel().left() - 50 + 130);
    EXPECT_EQ(bubble.top(), m_window.top() + panel().top() + 73 + 42);
    EXPECT_NE(core::item_tooltip_a().text_box().plain_text().find("金链"), std::string::npos);
    EXPECT_TRUE(slot(4).hovered());
    shell::on_profile_paper_doll_mouse_moved(166, 50);
    EXPECT_TRUE(parked());

    // The weapon's bubble sits lower; an empty slot shows nothing.
    shell::on_profile_paper_doll_mouse_moved(20, 20);
    // Slot 1 starts at y = 12 and gets 82 more than the usual 73, so its bubble is 167 below the
    // panel's top instead of 85.
    EXPECT_EQ(bubble.top(), m_window.top() + panel().top() + 73 + 12 + 82);
    // The pointer comes straight from the weapon's slot, whose bubble is showing, so this also
    // proves that entering an empty slot parks a bubble left by another.
    shell::on_profile_paper_doll_mouse_moved(80, 100); // slot 2, empty
    EXPECT_TRUE(parked());
    EXPECT_EQ(slot(2).hover(80, 100), 0);
}

TEST_F(PlayerProfile, ASlotBubbleOutlastsTheTimerUntilThePointerLeavesTheDoll) {
    ASSERT_TRUE(core::item_tooltip_a().create());
    ASSERT_TRUE(core::item_tooltip_b().create());
    core::bind_item_tooltip_timer();
    m_server.on_action("user", "look", kAnswer);
    m_window.set_visible(true);
    shell::show_player_profile(77, true, "", false, "");

    // The pointer comes to rest on slot 4 (130, 42, 36, 33), which holds an item.
    QWidget* canvas = doll().widget();
    const QPoint on_slot(148, 58);
    const QPoint global = canvas->mapToGlobal(on_slot);
    // Both steps are needed. The tick goes by where the real pointer is, while the bubble is
    // opened by the move event, which sendEvent() delivers at once without waiting for the window
    // system.
    QCursor::setPos(global);
    QMouseEvent move(QEvent::MouseMove, QPointF(on_slot), QPointF(global), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    ASSERT_FALSE(core::item_tooltip_a().parked());

    // The timer's handler is looked up by name and called by hand, so the test needs no real
    // waiting and decides how many ticks pass.
    const platform::Handler tick = platform::find_handler("MainWindow", "hide_item_tooltips_off_grid");
    ASSERT_TRUE(tick);
    platform::Event event;
    event.kind = platform::EventKind::periodic;
    event.window = m_window;
    // Several ticks, because a bubble that survives the first might still be parked by a later
    // one.
    for (int i = 0; i < 10; ++i) {
        tick(event);
        EXPECT_FALSE(core::item_tooltip_a().parked()) << "tick " << i;
    }

    // Onto the panel's look-up button: the first tick parks the bubble.
    QWidget* button = m_window.button("按钮_查看角色").widget();
    // Only the pointer is moved and no mouse event is sent to the doll, so it is the tick itself
    // that has to notice that the pointer has left.
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    tick(event);
    EXPECT_TRUE(core::item_tooltip_a().parked());
    EXPECT_FALSE(core::item_tooltip_a().window().visible());
}

TEST_F(PlayerProfile, LeftPressOnThePanelDragsIt) {
    m_server.on_action("user", "look", R"({"b":1})");
    m_window.set_visible(true);
    shell::show_player_profile(4, true, "", false, "");
    QWidget* widget = panel().widget();
    ASSERT_NE(widget, nullptr);
    // The global positions are counted from where the pointer really is, so the drag distance is
    // the same wherever that happens to be. The move is (30, 20) in both local and global
    // coordinates.
    const QPoint start = QCursor::pos();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    ASSERT_TRUE(shell::frame_drag_running());
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), QPointF(start + QPoint(30, 20)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    EXPECT_EQ(panel().left(), 57 + 30);
    EXPECT_EQ(panel().top(), 87 + 20);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(40, 30), QPointF(start + QPoint(30, 20)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
    EXPECT_FALSE(shell::frame_drag_running());
    // The left button is still reported as held here. The panel must stay at 87 because the drag
    // has ended, not because the button looks released; a drag still running would take it to 57 +
    // 80 = 137.
    QMouseEvent later(QEvent::MouseMove, QPointF(90, 90), QPointF(start + QPoint(80, 80)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &later);
    EXPECT_EQ(panel().left(), 57 + 30);
}

// Seats repeat in bands of 20: 25 and 45 land on 5, 53 on 13. The fold counts from 1, so 60 gives
// 20 where a plain remainder would give 0, and 0 itself stays 0. Seat 20 is returned as 20, so a
// result can lie past the thirteen slots.
TEST(EquipSeat, SeatsFoldOntoThirteenSlots) {
    const std::pair<std::int64_t, int> cases[] = {{5, 5},  {25, 5}, {45, 5},  {1, 1},   {33, 13}, {53, 13},
                                                  {41, 1}, {21, 1}, {20, 20}, {60, 20}, {0, 0}};
    for (const auto& [seat, slot_number] : cases) {
        EXPECT_EQ(core::fold_equip_seat(seat), slot_number) << seat;
    }
}

} // namespace
