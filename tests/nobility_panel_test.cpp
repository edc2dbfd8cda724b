// The nobility page on the road the program takes: opened from its top-level
// button over the demo world, the board paged by 12 with its colours, the
// pointer over the rows, clicks that open a profile, the own rank's popup
// and donations.
#include "character/nobility_panel.h"
#include "core/core_data.h"
#include "core/main_tabs.h"
#include "core/services/combat.h"
#include "core/services/economy.h"
#include "platform/sprite_canvas.h"
#include "shell/main_window.h"
#include "tests/support/expected_colours.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_road.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using character::nobility_panel;

using namespace test_support::colours;

// A board answer of `count` entries: entry i of rank i % 10 + 1, player
// "玩家i" with role id 2000 + i.
std::string board_of(int count) {
    std::string list;
    for (int i = 1; i <= count; ++i) {
        // The comma goes before each entry but the first, so a count of 0 gives an empty but valid
        // list. Ranks wrap through i % 10 + 1: entry 1 has rank 2, entry 9 rank 10 and entry 10
        // rank 1.
        list += (i > 1 ? "," : "") + std::string(R"({"jue":)") + std::to_string(i % 10 + 1) +
                R"(,"name":"玩家)" + std::to_string(i) + R"(","gold":)" + std::to_string(1000 * i) +
                R"(,"userid":)" + std::to_string(2000 + i) + "}";
    }
    // The stamp names the count, so 5 entries answer with "t5". A test can then recognise which
    // board's stamp the next request sends back.
    return R"({"b":1,"time":"t)" + std::to_string(count) + R"(","phb":[)" + list + "]}";
}

// Drives the page through the main window's controls and reads the results back from the shared
// panel and the canvas. Rows and columns count from 1.
class Nobility : public test_support::MainWindowRoad {
protected:
    Nobility() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    void enter_and_bind() {
        enter();
        // A counter stands in for the altar's load hook, so a test can tell how often the page
        // asks for it.
        core::economy_services().altar_panel.load.set([this] { ++altar_loads; });
    }

    static const character::NobilityRow& row(int n) { return nobility_panel().row(n); }
    static std::string cell(int r, int c) { return row(r).cell(c).text(); }
    static std::uint32_t colour(int r, int c) { return row(r).cell(c).text_colour(); }
    platform::SpriteCanvas canvas() const { return platform::SpriteCanvas(main.control("动画框_爵位列表")); }
    bool focus_shown(int r) const { return canvas().object_visible(row(r).focus_marker()); }
    bool selection_shown(int r) const { return canvas().object_visible(row(r).selection_marker()); }
    // Column 2 holds the player's name, and a row without one counts as empty. The result is 12
    // less the entries on the page: one entry leaves 11.
    int empty_rows() const {
        int n = 0;
        for (int r = 1; r <= character::NobilityPanel::kRows; ++r) {
            n += cell(r, 2).empty() ? 1 : 0;
        }
        return n;
    }
    // A point inside row r, `dx` unscaled pixels from its left edge.
    static std::pair<int, int> in_row(int r, int dx) { return {6 + dx, 33 * r - 2 + 10}; }

    // Starts at zero in every test, because GoogleTest builds a new fixture object for each.
    int altar_loads = 0;
};

TEST_F(Nobility, OpeningLoadsTheBoardWithItsStampAndShowsPageOne) {
    enter_and_bind();
    // The demo board has 13 entries, one more than a page holds, so it needs a second page with a
    // single row filled.
    press("按钮_神兵图鉴1");
    EXPECT_EQ(core::current_main_tab(), 32);
    EXPECT_EQ(label("标签_爵位页数"), "1/2");
    EXPECT_EQ(cell(1, 1), "帝王");
    EXPECT_EQ(cell(1, 2), "乙");
    EXPECT_EQ(cell(1, 3), "9800,0000");
    EXPECT_EQ(cell(1, 4), "20%");
    // The demo role is row 11: its own name is red, the others cyan.
    EXPECT_EQ(cell(11, 2), "甲");
    EXPECT_EQ(colour(11, 2), red);
    EXPECT_EQ(colour(10, 2), cyan);
    EXPECT_EQ(altar_loads, 1);

    press("按钮_爵位下一页");
    EXPECT_EQ(label("标签_爵位页数"), "2/2");
    EXPECT_EQ(cell(1, 2), "寅侠") << "entry 13";
    EXPECT_EQ(empty_rows(), 11);
    // Already on the last page, so this press must change nothing. Of the two presses back below,
    // the second likewise meets page 1.
    press("按钮_爵位下一页");
    EXPECT_EQ(label("标签_爵位页数"), "2/2");
    press("按钮_爵位上一页");
    press("按钮_爵位上一页");
    EXPECT_EQ(label("标签_爵位页数"), "1/2");
    EXPECT_EQ(nobility_panel().page(), 1);

    press("按钮_神兵图鉴1");
    // The first opening has no stamp yet and sends an empty time. The second sends 2201, the stamp
    // kept from the first answer. Turning pages asks the server for nothing, so two requests are
    // all there are.
    EXPECT_EQ(sent("m=phb&a=phb"), (std::vector<std::string>{with_token("m=phb&a=phb&time=&type=22"),
                                                             with_token("m=phb&a=phb&time=2201&type=22")}));
    EXPECT_EQ(altar_loads, 2);
}

TEST_F(Nobility, AFailedLoadKeepsTheListAndStillAsksTheAltar) {
    // The two single-use answers are taken in order: the first opening gets five entries, the
    // second the refusal.
    server.on_once("&type=22", board_of(5));
    server.on_once("&type=22", R"({"b":0,"t":"服务器忙"})");
    enter_and_bind();
    press("按钮_神兵图鉴1");
    press("按钮_神兵图鉴1");
    // The stamp t5 belongs to the first board, and the five names still shown leave 7 of the 12
    // rows empty.
    EXPECT_EQ(sent("m=phb&a=phb").back(), with_token("m=phb&a=phb&time=t5&type=22"));
    EXPECT_EQ(label("标签_爵位页数"), "1/1");
    EXPECT_EQ(empty_rows(), 7);
    EXPECT_EQ(altar_loads, 2);
}

// The page labels and the empty rows expected for a board of the given size. Pages are the entries
// divided by 12, rounded up: 25 entries make 3 pages, the last with one entry and 11 empty rows.
struct ListCase {
    int entries;
    const char* first_page;
    const char* last_page;
    int empty_rows_on_last;
};

class NobilityLists : public Nobility, public ::testing::WithParamInterface<ListCase> {};

TEST_P(NobilityLists, PagesClampToTheList) {
    const ListCase c = GetParam();
    server.on("&type=22", board_of(c.entries));
    enter_and_bind();
    press("按钮_神兵图鉴1");
    EXPECT_EQ(label("标签_爵位页数"), c.first_page);
    // Three presses go one past the end even for the longest list, which has 3 pages, so every
    // case also tries the upper limit.
    for (int i = 0; i < 3; ++i) {
        press("按钮_爵位下一页");
    }
    EXPECT_EQ(label("标签_爵位页数"), c.last_page);
    EXPECT_EQ(empty_rows(), c.empty_rows_on_last);
    // Page 0 lies below the range and must land on the first page. An empty list keeps its "0/0".
    nobility_panel().show_page(0);
    EXPECT_EQ(label("标签_爵位页数"), c.first_page);
}

INSTANTIATE_TEST_SUITE_P(Counts, NobilityLists,
                         ::testing::Values(ListCase{0, "0/0", "0/0", 12}, ListCase{12, "1/1", "1/1", 0},
                                           ListCase{13, "1/2", "2/2", 11}, ListCase{25, "1/3", "3/3", 11}),
                         [](const ::testing::TestParamInfo<ListCase>& named) {
                             // GoogleTest takes only letters, digits and underscores in this
                             // suffix, so the entry count is spelt into names such as "13Entries".
                             return std::to_string(named.param.entries) + "Entries";
                         });

TEST_F(Nobility, RankColoursFollowTheRankAndSpeedAndExperienceStayYellow) {
    server.on("&type=22", R"({"b":1,"phb":[
        {"jue":1,"name":"a","gold":1,"userid":1},{"jue":2,"name":"b","gold":1,"userid":1},
        {"jue":4,"name":"c","gold":1,"userid":1},{"jue":5,"name":"d","gold":1,"userid":1},
        {"jue":9,"name":"e","gold":1,"userid":1},{"jue":10,"name":"f","gold":1,"userid":1},
        {"jue":0,"name":"g","gold":123456789,"userid":1},{"jue":99,"name":"h","gold":-5,"userid":1}]})");
    enter_and_bind();
    press("按钮_神兵图鉴1");
    // One colour per entry in board order, taken at the edges of each band: rank 1 is red, 2 and 4
    // orange, 5 and 9 green, 10 white. Ranks 0 and 99 are not in the table and fall back to white.
    const std::uint32_t expected[] = {red, orange, orange, green, green, white, white, white};
    for (int r = 1; r <= 8; ++r) {
        SCOPED_TRACE(r);
        // Columns 4 to 10 take the rank's colour. Name, gold, speed and experience have rules of
        // their own.
        for (int c = 4; c <= 10; ++c) {
            EXPECT_EQ(colour(r, c), expected[r - 1]) << "column " << c;
        }
        EXPECT_EQ(colour(r, 11), yellow);
        EXPECT_EQ(colour(r, 12), yellow);
        EXPECT_EQ(colour(r, 1), orange);
        EXPECT_EQ(colour(r, 3), yellow);
    }
    // A rank the table lacks fills its row from nothing.
    EXPECT_EQ(cell(7, 1), "");
    EXPECT_EQ(cell(7, 4), "0%");
    // Digits are grouped in fours from the right, not in threes.
    EXPECT_EQ(cell(7, 3), "1,2345,6789");
    EXPECT_EQ(cell(8, 12), "0%");
    EXPECT_EQ(cell(8, 3), "-5");
}

TEST_F(Nobility, TheHoverAreaIsWiderThanTheClickAreaAndAClickOpensTheProfileById) {
    enter_and_bind();
    press("按钮_神兵图鉴1");
    // Opening the page has sent requests of its own; clearing them leaves only what the pointer
    // causes.
    server.clear_requests();

    auto [x, y] = in_row(2, 100);
    pointer_move("动画框_爵位列表", x, y);
    EXPECT_TRUE(focus_shown(2));
    pointer_release("动画框_爵位列表", x, y);
    EXPECT_TRUE(selection_shown(2));
    EXPECT_EQ(character::selected_nobility_row(), 2);
    // The id is the player's from the board entry, not the row number.
    EXPECT_EQ(sent("m=user&a=look"), std::vector<std::string>{with_token("m=user&a=look&id=1003")});

    // 600 pixels in: hovered, but no row takes the click, and the old
    // selection goes.
    std::tie(x, y) = in_row(3, 600);
    pointer_move("动画框_爵位列表", x, y);
    EXPECT_TRUE(focus_shown(3));
    EXPECT_FALSE(focus_shown(2));
    pointer_release("动画框_爵位列表", x, y);
    for (int r = 1; r <= character::NobilityPanel::kRows; ++r) {
        EXPECT_FALSE(selection_shown(r)) << r;
    }
    EXPECT_EQ(nobility_panel().selected_row(), 0);
    // Still the one request from row 2, so the release at 600 pixels opened nothing.
    EXPECT_EQ(sent("m=user&a=look").size(), 1U);

    // Below the last row nothing is hovered.
    pointer_move("动画框_爵位列表", 100, 33 * 12 - 2 + 31);
    EXPECT_FALSE(focus_shown(3));
}

TEST_F(Nobility, AnEmptiedRowOpensNoProfile) {
    enter_and_bind();
    press("按钮_神兵图鉴1");
    press("按钮_爵位下一页");
    server.clear_requests();
    // Page 2 has one entry, so row 5 is empty here, though it showed a player on page 1.
    const auto [x, y] = in_row(5, 100);
    pointer_release("动画框_爵位列表", x, y);
    EXPECT_EQ(nobility_panel().selected_row(), 5) << "the empty row is still selected";
    EXPECT_TRUE(sent("m=user&a=look").empty()) << "the row forgot the player it showed on page 1";
}

TEST_F(Nobility, DonationSendsTheTruncatedAmountAfterItsConfirmation) {
    enter_and_bind();
    press("按钮_神兵图鉴1");
    // Answers the confirmation with yes, so each press goes through to the request.
    confirm_boxes = true;
    struct Case {
        const char* typed;
        const char* number;
    };
    // Text after the leading number is dropped, so "12.9" gives 12, and text that starts with no
    // number gives 0. The same number must appear in the question and in the request.
    for (const Case& c : {Case{"12.9", "12"}, Case{"-3", "-3"}, Case{"abc", "0"}}) {
        SCOPED_TRACE(c.typed);
        server.clear_requests();
        notices.clear();
        // Leaves page 1 first; otherwise the later check that the reload returns to page 1 would
        // pass without proving anything.
        press("按钮_爵位下一页");
        main.edit_box("编辑框_爵位捐赠").set_text(c.typed);
        press("按钮_爵位捐赠");
        ASSERT_EQ(notices.size(), 1U);
        EXPECT_EQ(notices[0], std::string("确定要捐赠元宝×") + c.number + "么？");
        EXPECT_EQ(sent("m=jt&a=give"),
                  std::vector<std::string>{with_token(std::string("m=jt&a=give&id=10&num=") + c.number)});
        EXPECT_EQ(sent("m=phb&a=phb").size(), 1U) << "the board is loaded again";
        EXPECT_EQ(nobility_panel().page(), 1);
        EXPECT_FALSE(main.button("按钮_爵位捐赠").disabled());
    }
    EXPECT_TRUE(logged(8, "<黄>捐献成功，爵位声望已记入。"));
}

TEST_F(Nobility, NoDonationWhenCancelledOrDuringAFight) {
    enter_and_bind();
    // No answer has been set to yes yet, so the question appears and the donation stops there.
    press("按钮_爵位捐赠");
    EXPECT_EQ(notices.size(), 1U);
    bool fighting = true;
    core::combat_services().arena_panel.is_fighting.set([&] { return fighting; });
    // With the answer now yes, only the running fight can hold the donation back.
    confirm_boxes = true;
    press("按钮_爵位捐赠");
    EXPECT_EQ(notices.size(), 1U) << "no confirmation during a fight";
    EXPECT_TRUE(logged(7, "战斗结束后再点。"));
    // Covers both presses: neither the refused question nor the one during the fight sent a
    // donation.
    EXPECT_TRUE(sent("m=jt&a=give").empty());
}

TEST_F(Nobility, TheOwnRankPopupListsTheBonusesAboveZero) {
    enter_and_bind();
    // A table with a single rank fixes the expected text. Three bonuses are above zero (bhp 5, ba2
    // 7, bspeed 3), and the rest must be left out of the popup.
    core::core_data_tables().nobility_table = test_support::json(
        R"([{"id":1,"name":"男爵","bhp":5,"bmp":0,"ba2":7,"bb2":0,"bc2":0,"bd2":0,"be2":0,"bspeed":3,"exptwo":0}])");
    const platform::Control own = main.control("标签_爵位我的");
    ASSERT_EQ(own.tag(), "");
    pointer_release("标签_爵位我的", 3, 3);
    EXPECT_TRUE(notices.empty()) << "no rank yet";

    // The popup takes the rank id from the label's tag, so setting the tag is enough to change
    // rank.
    own.set_tag("1");
    pointer_release("标签_爵位我的", 3, 3);
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_EQ(notices[0], "我的爵位：男爵\n 气血：5% 攻击：7% 速度：3%");

    own.set_tag("2");
    pointer_release("标签_爵位我的", 3, 3);
    ASSERT_EQ(notices.size(), 2U);
    // Id 2 has no record in the table, so the popup still opens but with neither a name nor
    // bonuses.
    EXPECT_EQ(notices[1], "我的爵位：\n") << "a rank beyond the table";
}

} // namespace
