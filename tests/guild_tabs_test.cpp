// The own guild's warehouse, skills, digging and log tabs on the road the
// program takes: seat-101 records in the 104 cells, the selection the
// exchange acts on, the two blocks of skill cards, the digging clock
// against a fixed local clock, the digging-skill upgrade and the log page.
#include "character/skill_card.h"
#include "core/display_scale.h"
#include "core/globals.h"
#include "core/message_log.h"
#include "core/server_time.h"
#include "platform/controls.h"
#include "social/guild_panel.h"
#include "tests/support/bound_event.h"
#include "tests/support/cut_rich_text.h"
#include "tests/support/guild_road.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using social::guild_panel;
using Bodies = std::vector<std::string>;

// Checks the guild tabs by applying answers directly or pressing buttons, then reading cells,
// cards, boxes and labels. Both ways change the same shared panel, so tests clear the warehouse or
// stop the digging where they need a known start. The digging tests set the clock themselves and
// raise the timer's event by hand, so none of them waits for real seconds. Requests are compared
// as whole lists since a mark, which checks their order too.
class GuildTabsRoad : public test_support::GuildRoad {
protected:
    GuildTabsRoad() : GuildRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    static const core::ItemCell& cell(int n) { return guild_panel().warehouse_cell(n); }
    static std::string record(int id, int seat, int num = 1, int price = 0) {
        return R"({"id":)" + std::to_string(id) + R"(,"itemid":31,"num":)" + std::to_string(num) +
               R"(,"seat":)" + std::to_string(seat) + R"(,"price":)" + std::to_string(price) + "}";
    }
    static void items(const std::string& records) { apply(R"({"hh":{"item":[)" + records + "]}}"); }
    // The centre of warehouse cell n on its canvas.
    static int cell_x(int n) { return core::dpi_scale(40 * ((n - 1) % 13 + 1) - 37) + core::dpi_scale(18); }
    // Cells run in rows of 13, so cell 40 is the first of row 4: its corner lies at 40 * 1 - 37 =
    // 3 and 35 * 4 - 33 = 107 before scaling, and the click goes 18 and 16 further in.
    static int cell_y(int n) { return core::dpi_scale(35 * ((n - 1) / 13 + 1) - 33) + core::dpi_scale(16); }
    std::string box(std::string_view name) const { return main.edit_box(name).text(); }
    // Raises the timer's event directly: one call adds one second of digging, however much real
    // time passes.
    void tick() const {
        ASSERT_TRUE(test_support::raise_bound_event(main, "时钟_挖矿", platform::EventKind::periodic));
    }
};

TEST_F(GuildTabsRoad, SeatOneHundredOneRecordsFillFromTheTopAndUpdateInPlace) {
    guild_panel().clear_warehouse();
    // Record 2 is skipped without leaving a gap, so record 3 lands in cell 2.
    items(record(1, 101) + "," + record(2, 102) + "," + record(3, 101));
    EXPECT_EQ(cell(1).item_id(), 1);
    EXPECT_EQ(cell(2).item_id(), 3) << "seat 102 is no warehouse record";
    EXPECT_FALSE(cell(3).has_item());

    items(record(3, 101, 9));
    EXPECT_EQ(cell(2).count(), 9);
    EXPECT_FALSE(cell(3).has_item()) << "an id already shown goes nowhere else";

    // A count of -1 takes the record out of its cell. Record 3 stays in cell 2 instead of moving
    // up, which leaves cell 1 free for record 4.
    items(R"({"id":1,"num":-1,"seat":101})");
    EXPECT_FALSE(cell(1).has_item());
    items(record(4, 101));
    EXPECT_EQ(cell(1).item_id(), 4) << "a freed cell is reused from the top";

    // Full: a new record has no place and is dropped.
    std::string all;
    // Ids 100 to 203 fill the 104 cells in order, so the last cell must hold 100 + 103 = 203, and
    // still does after record 999 was turned away.
    for (int id = 100; id < 100 + social::GuildPanel::kWarehouseCells; ++id) {
        all += (all.empty() ? "" : ",") + record(id, 101);
    }
    guild_panel().clear_warehouse();
    items(all);
    items(record(999, 101));
    for (int n = 1; n <= social::GuildPanel::kWarehouseCells; ++n) {
        ASSERT_NE(cell(n).item_id(), 999) << n;
    }
    EXPECT_EQ(cell(104).item_id(), 203);
}

TEST_F(GuildTabsRoad, TheWarehouseTabReloadsTheStockAndTheSelectionFeedsTheExchange) {
    // Record 77 goes in first to show that opening the tab replaces the stock; it would still be
    // in cell 1 if the answer were merely added.
    items(record(77, 101));
    const std::size_t from = mark();
    press("按钮_行会仓库");
    EXPECT_EQ(sent_since(from), Bodies{"m=hh&a=loaditem"});
    EXPECT_EQ(cell(1).item_id(), 6001) << "the reload shows exactly the answer's records";
    EXPECT_EQ(cell(18).item_id(), 6018);
    EXPECT_FALSE(cell(19).has_item());

    // Cell 5 holds a record of price 0.
    release_on("动画框_行会仓库", cell_x(5), cell_y(5));
    EXPECT_EQ(guild_panel().selected_cell(), 5);
    EXPECT_EQ(box("编辑框_数量1"), "1");
    EXPECT_EQ(box("编辑框_数量2"), "0");
    release_on("动画框_行会仓库", cell_x(1), cell_y(1));
    EXPECT_EQ(box("编辑框_数量2"), "20");
    EXPECT_EQ(guild_panel().selected_item_id(), 6001);

    // An empty cell: the count box goes to 0, the item stays for the exchange.
    release_on("动画框_行会仓库", cell_x(40), cell_y(40));
    EXPECT_EQ(guild_panel().selected_cell(), 0);
    EXPECT_EQ(box("编辑框_数量1"), "0");
    // The exchange uses the item remembered from cell 1, although no cell is selected any more,
    // and the typed count loses its fraction: 2.9 is sent as 2.
    type("编辑框_数量1", "2.9");
    const std::size_t exchanged = mark();
    press("按钮_行会兑换");
    EXPECT_EQ(sent_since(exchanged), Bodies{"m=hh&a=itembuy&id=6001&num=2"});
    EXPECT_EQ(cell(1).count(), 4) << "the answer's record updates its cell";

    const std::size_t refreshed = mark();
    press("按钮_刷新仓库");
    EXPECT_EQ(sent_since(refreshed), Bodies{"m=hh&a=loaditem"});
    EXPECT_FALSE(main.control("动画框_行会仓库").disabled());
    EXPECT_FALSE(main.control("按钮_刷新仓库").disabled());
}

TEST_F(GuildTabsRoad, SkillsFillTheirBlockBySeatAndCostTheGuildsSupplies) {
    // The skillid picks the card: 17 goes to card 11, 20 to card 14 and 21 to card 21, while 9 has
    // none. Card 11 asks 25W, that is 250000, so an offer of 50000 fills its bar to 20 percent.
    apply(R"({"hh":{"offer":50000,"skill":[{"id":77,"skillid":17,"lvl":0},{"id":78,"skillid":21,"lvl":1},
              {"id":79,"skillid":20,"lvl":0},{"id":80,"skillid":9,"lvl":5}]}})");
    const character::SkillCard* guild = character::guild_skill_card(11);
    ASSERT_NE(guild, nullptr);
    EXPECT_EQ(guild->level_text().caption(), "25W");
    EXPECT_EQ(guild->bar().value(), 20);
    EXPECT_EQ(guild->name().caption(), "行会之力(Lv0)");
    EXPECT_EQ(character::guild_skill_card(21)->level_text().caption(), "8W")
        << "skillid 21: the battle block";
    // A filled card's button carries the record's id, which the upgrade sends; a card without a
    // record keeps its own number.
    EXPECT_EQ(character::guild_skill_card(14)->button().tag(), "79") << "skillid 20: the guild block, seat 4";
    EXPECT_EQ(character::guild_skill_card(24)->button().tag(), "24")
        << "seat 4 of the battle block untouched";
    for (int index : {11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 23, 24, 25, 26, 27, 28}) {
        EXPECT_NE(character::guild_skill_card(index)->button().tag(), "80") << "seat 9 is no card";
    }
    // The cards lie in the skills tab, the second block below the first.
    EXPECT_EQ(character::guild_skill_card(15)->button().left(), core::dpi_scale(268) + core::dpi_scale(205));
    EXPECT_EQ(character::guild_skill_card(21)->bar().top(), core::dpi_scale(266) + core::dpi_scale(20));

    const std::size_t from = mark();
    click(guild->button());
    EXPECT_EQ(sent_since(from), (Bodies{"m=hh&a=skillup&id=77", "m=hh&a=loadskill", "m=hh&a=loadone"}));
    EXPECT_FALSE(guild->button().disabled());
}

// A log page of megabytes is laid out only as far as its box shows it, with
// the mark of the cut naming the bytes of the page's text (25 around the
// entry); the box keeps its whole source.
TEST_F(GuildTabsRoad, AHugeLogIsLaidOutOnlyAsFarAsItsBoxShowsIt) {
    std::string entry;
    // Whole phrases of 15 UTF-8 bytes are appended, so the entry ends on a complete character, a
    // little past ten million bytes.
    while (entry.size() < 10'000'000) {
        entry += "捐献了物资";
    }
    apply(R"({"hh":{"log":[{"date":"d1","username":"乙","log":")" + entry + R"("}]}})");
    const platform::RichTextBox log = main.rich_text_box("超级编辑框4");
    const std::string rtf =
        core::tags_to_rtf("<灰>[d1] <绿>乙<白>：" + entry + "<br>", core::rtf_prologue_spaced());
    EXPECT_EQ(log.content(), rtf);
    test_support::expect_cut_to_its_box(log, QString::fromUtf8(u8"[d1] 乙：捐献了物资"), 10'000'025);
}

TEST_F(GuildTabsRoad, TheLogShowsOneLinePerEntryAndPagesFromItsBox) {
    const std::size_t from = mark();
    press("按钮_行会日志");
    EXPECT_EQ(sent_since(from), Bodies{"m=hh&a=loadlog&page=1"});
    const platform::RichTextBox log = main.rich_text_box("超级编辑框4");
    EXPECT_NE(log.plain_text().find("[2026-12-14 20:00:00] 甲：捐献了物资50000"), std::string::npos);

    // Braces are RTF syntax, so x{y} makes sure that the log text takes the same conversion as the
    // expected string instead of being pasted in raw.
    apply(
        R"({"hh":{"log":[{"date":"d1","username":"乙","log":"x{y}"},{"date":"d2","username":"丙","log":"z"}]}})");
    EXPECT_EQ(log.content(), core::tags_to_rtf("<灰>[d1] <绿>乙<白>：x{y}<br><灰>[d2] <绿>丙<白>：z<br>",
                                               core::rtf_prologue_spaced()));
    apply(R"({"hh":{"name":"演示行会"}})");
    EXPECT_NE(log.plain_text().find("丙"), std::string::npos) << "an answer without a log leaves the page";
    apply(R"({"hh":{"log":[]}})");
    EXPECT_EQ(log.plain_text().find("丙"), std::string::npos) << "an empty page empties it";

    struct Case {
        const char* button;
        const char* in_box;
        const char* page;
    };
    // 按钮42 steps back and 按钮54 forward, counting from the text in the box: 2.5 forward gives 3, 7
    // back gives 6. Stepping back stops at 1, both from 1 and from text that is no number.
    const Case cases[] = {{"按钮42", "1", "1"},
                          {"按钮54", "1", "2"},
                          {"按钮54", "2.5", "3"},
                          {"按钮42", "abc", "1"},
                          {"按钮42", "7", "6"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.in_box);
        type("编辑框_行会名称1", c.in_box);
        const std::size_t turned = mark();
        press(c.button);
        EXPECT_EQ(sent_since(turned), Bodies{std::string("m=hh&a=loadlog&page=") + c.page});
        EXPECT_EQ(box("编辑框_行会名称1"), c.page);
    }
    const std::size_t cleared = mark();
    // After the delete the log is asked for from page 1, although the last case left the box at 6.
    press("按钮_行会清空日志");
    EXPECT_EQ(sent_since(cleared), (Bodies{"m=hh&a=dellog", "m=hh&a=loadlog&page=1"}));
}

class DiggingRoad : public GuildTabsRoad {
protected:
    // Pins the time to 12:00:00 once the base fixture is set up. The clock reads the now member at
    // each call, so a test moves time by assigning to it, and the zero offset keeps server time
    // equal to local time.
    void SetUp() override {
        GuildTabsRoad::SetUp();
        now = *core::read_server_time("2026-12-14 12:00:00");
        core::set_local_clock([this] { return now; });
        core::globals().server_clock_offset = 0;
    }
    void dig_from(std::string_view start) const {
        apply(std::string(R"({"hh":{"guaji":1,"guajitime":")") + std::string(start) + R"("}})");
    }

    std::int64_t now = 0;
};

TEST_F(DiggingRoad, TheClockCountsFromTheStartAndShowsItsYields) {
    dig_from("2026-12-14 11:00:00");
    EXPECT_EQ(main.timer("时钟_挖矿").period(), 1000);
    // One hour lies between start and now, and the tick adds its own second, which makes 3601. The
    // other figures follow from it: 36 is a hundredth, rounded down, and 7202 is the double.
    tick();
    EXPECT_EQ(label("标签_贡献值8"), "01:00:01");
    EXPECT_EQ(label("标签_贡献值9"), "3601");
    EXPECT_EQ(label("标签_贡献值11"), "36");
    EXPECT_EQ(label("标签_贡献值13"), "7202");
    EXPECT_EQ(label("标签_贡献值10"), "2026-12-14 12时");
    EXPECT_EQ(label("标签_贡献值12"), "2026-12-14 11:00:00");

    // Afterwards it counts on its own, whatever the clock says.
    now += 100;
    tick();
    EXPECT_EQ(label("标签_贡献值9"), "3602");
    EXPECT_EQ(label("标签_贡献值10"), "2026-12-14 12时1分40秒");
    // The time text drops the seconds when they are zero and writes hour and minute without
    // leading zeros.
    now = *core::read_server_time("2026-12-14 09:03:00");
    tick();
    EXPECT_EQ(label("标签_贡献值10"), "2026-12-14 9时3分");
}

TEST_F(DiggingRoad, AStopByAnyAnswerMakesTheNextDigCountFromItsOwnStart) {
    struct Case {
        const char* how;
        std::function<void()> stop;
    };
    const Case cases[] = {
        {"a section", [] { apply(R"({"hh":{"guaji":0}})"); }},
        {"the stop button", [this] { press("按钮_开始挖矿"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        apply(R"({"hh":{"guaji":0}})");
        dig_from("2026-12-14 11:00:00");
        tick();
        ASSERT_EQ(label("标签_贡献值9"), "3601");
        c.stop();
        EXPECT_EQ(main.timer("时钟_挖矿").period(), 0);
        EXPECT_EQ(guild_panel().dig_seconds(), 0);
        // The 60 seconds since this start and the tick give 61. Had the stop kept the old count,
        // it would go on at 3602.
        dig_from("2026-12-14 11:59:00");
        tick();
        EXPECT_EQ(label("标签_贡献值9"), "61");
    }
    // A start that is no date counts from now.
    apply(R"({"hh":{"guaji":0}})");
    dig_from("不是时间");
    tick();
    EXPECT_EQ(label("标签_贡献值9"), "1");
}

TEST_F(DiggingRoad, AtTheHuntingCapTheElapsedTimeGivesWayToTheCapText) {
    struct Case {
        const char* cap;
        const char* start;
        const char* first;
        const char* second;
    };
    // From 04:00:02 to 12:00:00 are 7:59:58, so the first tick stays one second below eight hours
    // and the second reaches them exactly. A cap of 8 changes the text at that point; a cap of 0
    // sets no limit, even past a full day.
    const Case cases[] = {
        {"8", "2026-12-14 04:00:02", "07:59:59", "挖矿时间已超过8小时"},
        {"0", "2026-12-14 04:00:02", "07:59:59", "08:00:00"},
        {"0", "2026-12-13 12:00:00", "1天 00:00:01", "1天 00:00:02"},
    };
    const std::vector<std::uint32_t> colours = {0xFF, 0xFF00, 0xFF00FF, 0xFFFF00, 0xFFFF};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cap) + " " + c.start);
        apply(std::string(R"({"user":{"vipguaji":)") + c.cap + "}}");
        apply(R"({"hh":{"guaji":0}})");
        dig_from(c.start);
        tick();
        EXPECT_EQ(label("标签_贡献值8"), c.first);
        tick();
        EXPECT_EQ(label("标签_贡献值8"), c.second);
    }
    // The last case left the cap at 0 and the count above one day, so setting 8 again puts each
    // tick that follows past the cap.
    apply(R"({"user":{"vipguaji":8}})");
    for (int i = 0; i < 5; ++i) {
        tick();
        const std::uint32_t colour = main.label("标签_贡献值8").text_colour();
        EXPECT_NE(std::find(colours.begin(), colours.end(), colour), colours.end()) << std::hex << colour;
    }
}

TEST_F(GuildTabsRoad, TheDiggingSkillIsRaisedAfterAConfirmation) {
    // Declining the box must send nothing, yet the question itself is still recorded in notices.
    confirm_boxes = false;
    const std::size_t cancelled = mark();
    press("按钮_开始挖矿1");
    EXPECT_TRUE(sent_since(cancelled).empty());
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), "确定升级挖掘技能？");

    confirm_boxes = true;
    const std::size_t from = mark();
    press("按钮_开始挖矿1");
    EXPECT_EQ(sent_since(from), Bodies{"m=user&a=wklvlup"});
    EXPECT_EQ(label("标签_贡献值22"), "3");
    EXPECT_NE(core::message_log_text().find("「系统」<白><黄>挖掘技能升到3级。"), std::string::npos);
    EXPECT_FALSE(main.control("按钮_开始挖矿1").disabled());
}

} // namespace
