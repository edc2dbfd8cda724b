// The leaderboard page on the road the program takes: the level gate, each
// board kept with its stamp and paged locally, the profile of the first
// entry once per run, rows that open their player's profile, and the value
// and job columns of every board; names of 100 KB drawn only as far as the
// board shows; a board of 700,000 rows kept at the cost of its parse.
#include "core/display_scale.h"
#include "core/json_value.h"
#include "core/main_tabs.h"
#include "platform/http_client.h"
#include "platform/sprite_canvas.h"
#include "social/ranking_panel.h"
#include "tests/support/allocation_meter.h"
#include "tests/support/guild_road.h"
#include "tests/support/json_text.h"
#include "tests/support/kept_answer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using social::ranking_panel;
using Bodies = std::vector<std::string>;

class LeaderboardRoad : public test_support::GuildRoad {
protected:
    LeaderboardRoad() : GuildRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    static const social::RankingRow& row(int n) { return ranking_panel().row(n); }
    // A point inside row n of the canvas.
    static int row_y(int n) { return core::dpi_scale(29 * n + 4) + core::dpi_scale(12); }
    static int row_x() { return core::dpi_scale(100); }
    void click_row(int n) const { release_on("动画框_排行榜", row_x(), row_y(n)); }
};

TEST_F(LeaderboardRoad, TheBoardsOpenFromLevelTenOrWithARebirth) {
    struct Case {
        int met;
        int lvl;
        bool opens;
    };
    const Case cases[] = {{0, 9, false}, {0, 10, true}, {1, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.met) + " " + std::to_string(c.lvl));
        expect_level_gate("按钮_排行榜", c.met, c.lvl, c.opens, 5, "10级以后才能查看排行榜！");
    }
}

TEST_F(LeaderboardRoad, OnlyTheFirstLoadOfTheRunOpensTheFirstProfile) {
    const std::size_t from = mark();
    press("按钮_排行榜");
    EXPECT_EQ(core::current_main_tab(), 5);
    EXPECT_EQ(sent_since(from), (Bodies{"m=phb&a=phb&time=&type=1", "m=user&a=look&id=1002"}));
    EXPECT_EQ(social::ranking_first_profile_shown(), 1);
    EXPECT_FALSE(main.control("动画框_排行榜").disabled());

    const std::size_t again = mark();
    press("按钮_排行榜");
    EXPECT_EQ(sent_since(again), Bodies{"m=phb&a=phb&time=2001&type=1"}) << "the stamp goes back, no profile";
}

TEST_F(LeaderboardRoad, ThirtyEntriesMakeThreePagesAndTheLastClearsItsTail) {
    press("按钮_排行榜");
    EXPECT_EQ(label("标签_排行榜页数"), "1/3");
    EXPECT_EQ(row(1).index_label().text(), "1");
    EXPECT_EQ(row(1).name_label().text(), "乙");
    EXPECT_EQ(row(1).level_label().text(), "5转150级");
    EXPECT_EQ(row(1).id_label().text(), "1002");
    EXPECT_EQ(row(1).job_label().text(), "法师");
    EXPECT_EQ(row(1).value_label().text(), "经验：98765432");
    EXPECT_EQ(row(1).value_label().text_colour(), 65535U);
    EXPECT_EQ(row(1).id_label().text_colour(), 8409343U);

    press("按钮18");
    press("按钮18");
    EXPECT_EQ(label("标签_排行榜页数"), "3/3");
    EXPECT_EQ(row(1).index_label().text(), "25");
    EXPECT_EQ(row(6).index_label().text(), "30");
    EXPECT_EQ(row(6).name_label().text(), "青霜");
    for (int n = 7; n <= 12; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(row(n).name_label().text(), "");
        EXPECT_EQ(row(n).value_label().text(), "");
        EXPECT_EQ(row(n).player_id(), 0);
    }

    const std::size_t from = mark();
    press("按钮18");
    EXPECT_EQ(ranking_panel().page(), 3);
    EXPECT_EQ(label("标签_排行榜页数"), "3/3");

    // A cleared row is selected but opens nobody; a shown one opens its player.
    click_row(8);
    EXPECT_EQ(ranking_panel().selected_row(), 8);
    EXPECT_TRUE(sent_since(from).empty()) << "paging is local and a cleared row opens no profile";
    click_row(1);
    EXPECT_EQ(ranking_panel().selected_row(), 1);
    EXPECT_EQ(social::ranking_selection(), 1);
    EXPECT_EQ(sent_since(from), Bodies{"m=user&a=look&id=20025"});

    // Any page drawn drops the selection; "上一页" walks back to page 1 and stops.
    press("按钮17");
    EXPECT_EQ(ranking_panel().selected_row(), 0);
    EXPECT_EQ(row(1).index_label().text(), "13");
    press("按钮17");
    press("按钮17");
    EXPECT_EQ(ranking_panel().page(), 1);
    EXPECT_EQ(row(1).index_label().text(), "1");
}

TEST_F(LeaderboardRoad, RowsFollowTheMouseAndAClickOffTheRowsSelectsNothing) {
    press("按钮_排行榜");
    move_on("动画框_排行榜", row_x(), row_y(2));
    EXPECT_TRUE(row(2).hovered());
    EXPECT_FALSE(row(1).hovered());
    move_on("动画框_排行榜", core::dpi_scale(560), row_y(2));
    EXPECT_FALSE(row(2).hovered()) << "past the row's width";

    click_row(3);
    const std::size_t from = mark();
    release_on("动画框_排行榜", row_x(), core::dpi_scale(10));
    EXPECT_EQ(ranking_panel().selected_row(), 0);
    EXPECT_EQ(social::ranking_selection(), 3) << "the last row hit is kept";
    EXPECT_TRUE(sent_since(from).empty());
}

TEST_F(LeaderboardRoad, EachBoardKeepsItsOwnStampAndTheTitleBoardIsBoardThirteen) {
    press("按钮_排行榜");
    const std::size_t from = mark();
    press("按钮_称谓排行榜");
    EXPECT_EQ(ranking_panel().current_board(), 6);
    EXPECT_EQ(label("标签_排行榜页数"), "1/1");
    EXPECT_EQ(row(1).value_label().text(), "不朽传说");
    EXPECT_EQ(row(10).value_label().text(), "声名远扬") << "title 3";
    press("按钮_结算挂机1");
    press("按钮_结算挂机2");
    EXPECT_EQ(row(1).value_label().text(), "攻击：1200 - 1800");
    EXPECT_EQ(sent_since(from), (Bodies{"m=phb&a=phb&time=&type=13", "m=phb&a=phb&time=2001&type=1",
                                        "m=phb&a=phb&time=&type=2"}));

    // The title page's board button turns to this page on board 6.
    core::show_main_tab(18);
    const std::size_t titles = mark();
    press("按钮_结算挂机9");
    EXPECT_EQ(core::current_main_tab(), 5);
    EXPECT_EQ(ranking_panel().current_board(), 6);
    EXPECT_EQ(sent_since(titles), Bodies{"m=phb&a=phb&time=2013&type=13"});
}

TEST_F(LeaderboardRoad, TheValueAndJobColumnsReadOnlyInsideTheirTables) {
    struct Case {
        int board;
        const char* entry;
        const char* value;
    };
    const Case cases[] = {
        {1, R"({"exp":"123"})", "经验：123"},
        {2, R"({"za1":5,"za2":9})", "攻击：5 - 9"},
        {3, R"({"zb1":"7","zb2":"8"})", "魔法：7 - 8"},
        {4, R"({"zc1":1,"zc2":2})", "道术：1 - 2"},
        {5, R"({"money":"1000000"})", "金币：1000000"},
        {6, R"({"title":1})", "初出茅庐"},
        {6, R"({"title":12})", "不朽传说"},
        {6, R"({"title":13})", ""},
        {6, R"({"title":0})", ""},
        {6, R"({"title":-4})", ""},
        {6, R"({})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.board) + " " + c.entry);
        EXPECT_EQ(social::ranking_value_text(c.board, test_support::json(c.entry)), c.value);
    }
    const std::pair<int, const char*> jobs[] = {{1, "战士"}, {2, "法师"},  {3, "道士"},
                                                {0, "战士"}, {-3, "战士"}, {4, ""}};
    for (const auto& [job, name] : jobs) {
        SCOPED_TRACE(job);
        EXPECT_EQ(social::ranking_job_text(job), name);
    }
}

// Names of 100 KB: every copy of a name label is drawn only as far as the
// board's canvas shows, and the label keeps the whole name.
class LongNamesLeaderboardRoad : public LeaderboardRoad {
protected:
    void script() override {
        for (int i = 0; i < 50000; ++i) {
            name += "名";
        }
        std::string entries;
        for (int i = 1; i <= 12; ++i) {
            entries += (i > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(1000 + i) +
                       R"(,"name":")" + name + R"(","met":1,"lvl":50,"job":1,"exp":"7"})";
        }
        server.on("type=1&", R"({"b":1,"time":"e","phb":[)" + entries + "]}");
    }
    std::string name;
};

TEST_F(LongNamesLeaderboardRoad, NamesAreDrawnOnlyAsFarAsTheBoardShows) {
    press("按钮_排行榜");
    const platform::SpriteCanvas board(main.control("动画框_排行榜"));
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(row(n).name_label().text(), name);
        for (const int id : row(n).name_label().copies()) {
            EXPECT_GT(board.object_width(id), 0);
            EXPECT_LE(board.object_width(id), board.width());
        }
    }
    EXPECT_EQ(row(12).value_label().text(), "经验：7");
}

// A board of 700,000 rows (58 MB, rows as the demo world writes them) on the
// road the program takes: received, parsed and kept by the page. Held: what
// the parse of a row costs (16 bytes a member, 8 the row's entry, 12 its
// table, names, and texts with 4 bytes of length: 154 bytes for the 83 of
// its text, 1.86 times), the rest of the answer and the page, so at most 2
// times the answer; a copy of the rows in any other form (the board's own
// image, before: 2.27 times) does not fit. The most at once: the answer's
// bytes as received (and the stand-in server's copy of them) beside the
// parse, at most 4 times (before: 5.1 times).
class LargeLeaderboardRoad : public LeaderboardRoad {
protected:
    static constexpr int kEntries = 700'000;
    void script() override {
        const char* const names[] = {"风云", "无双", "天涯", "孤鸿", "青衫", "白衣", "落雪"};
        std::string answer = R"({"b": 1, "time": "e", "phb": [)";
        answer.reserve(56'000'000);
        for (int i = 1; i <= kEntries; ++i) {
            answer += (i > 1 ? ", " : "") + std::string(R"({"id": )") + std::to_string(20000 + i) +
                      R"(, "name": ")" + names[i % 7] + R"(", "met": )" + std::to_string(i % 6) +
                      R"(, "lvl": )" + std::to_string(90 + i % 60) + R"(, "job": )" +
                      std::to_string(1 + i % 3) + R"(, "exp": ")" + std::to_string(99'000'000 - i) + "\"}";
        }
        answer += "]}";
        answer_bytes = answer.size();
        // Only the board's first load: a rule for "type=1&" would serve it to
        // other requests of the entering too.
        server.on("m=phb&a=phb&time=&type=1&", std::move(answer));
    }
    std::size_t answer_bytes = 0;
};

TEST_F(LargeLeaderboardRoad, AHugeBoardIsKeptAtTheCostOfItsParseAndPagedAPageAtATime) {
    ASSERT_GT(answer_bytes, 50'000'000u);
    test_support::expect_kept_at_parse_cost([this] { press("按钮_排行榜"); }, answer_bytes);
    EXPECT_EQ(label("标签_排行榜页数"), "1/58334");
    EXPECT_EQ(row(1).name_label().text(), "无双");
    EXPECT_EQ(row(1).id_label().text(), "20001");
    EXPECT_EQ(row(1).value_label().text(), "经验：98999999");

    // A page drawn copies its 12 rows, not the list.
    const test_support::AllocationMeter page;
    press("按钮18");
    EXPECT_LT(page.peak_bytes(), 1'000'000u);
    EXPECT_EQ(label("标签_排行榜页数"), "2/58334");
    EXPECT_EQ(row(1).index_label().text(), "13");
    EXPECT_EQ(row(1).id_label().text(), "20013");
    EXPECT_EQ(row(12).name_label().text(), "孤鸿");
}

class EmptyLeaderboardRoad : public LeaderboardRoad {
protected:
    void script() override { server.on("type=1&", R"({"b":1,"time":"e","phb":[]})"); }
};

TEST_F(EmptyLeaderboardRoad, AnEmptyBoardHasNoPagesAndOpensNoProfile) {
    const std::size_t from = mark();
    press("按钮_排行榜");
    EXPECT_EQ(sent_since(from), Bodies{"m=phb&a=phb&time=&type=1"});
    EXPECT_EQ(label("标签_排行榜页数"), "1/0");
    EXPECT_EQ(row(1).name_label().text(), "");
    press("按钮18");
    EXPECT_EQ(ranking_panel().page(), 0);
    EXPECT_EQ(label("标签_排行榜页数"), "1/0") << "nothing redrawn";
    press("按钮17");
    EXPECT_EQ(ranking_panel().page(), 1);
}

class FailingLeaderboardRoad : public LeaderboardRoad {
protected:
    void script() override { server.on("time=2001&type=1&", R"({"b":0,"t":"忙"})"); }
};

TEST_F(FailingLeaderboardRoad, AFailedLoadShowsTheKeptBoardFromPageOne) {
    press("按钮_排行榜");
    press("按钮18");
    press("按钮_结算挂机1");
    EXPECT_EQ(ranking_panel().board_cache(1).stamp, "2001");
    EXPECT_EQ(label("标签_排行榜页数"), "1/3");
    EXPECT_EQ(row(1).name_label().text(), "乙");
}

} // namespace
