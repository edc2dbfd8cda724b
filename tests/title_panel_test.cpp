// The title page on the road the program takes: the core table's titles
// paged by 12 with their columns, the one claim button of the next title,
// and claims that move it on.
#include "character/title_panel.h"
#include "core/core_data.h"
#include "core/main_tabs.h"
#include "core/services/character.h"
#include "tests/support/answer_gate.h"
#include "tests/support/expected_colours.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_road.h"

#include <QTimer>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using character::title_panel;
using test_support::Reply;

using namespace test_support::colours;

// `count` titles numbered from 1; title n needs n / 10 rebirths and level
// 10 n, and only its first range is 0 - n.
std::string titles_of(int count) {
    // Title 1 has reputation 100000, which shows as "10,0000". The second range is 0 - 0 in every
    // title and stands for the empty case; the later ranges are the same for all titles.
    std::string list;
    for (int n = 1; n <= count; ++n) {
        const std::string k = std::to_string(n);
        list += (n > 1 ? "," : "") + std::string(R"({"id":)") + k + R"(,"name":"称谓)" + k + R"(","rep":)" +
                std::to_string(n * 100000) + R"(,"money":)" + k + R"(,"met":)" + std::to_string(n / 10) +
                R"(,"lvl":)" + std::to_string(10 * n) + R"(,"a1":0,"a2":)" + k +
                R"(,"b1":0,"b2":0,"c1":1,"c2":2,"d1":3,"d2":4,"e1":5,"e2":6})";
    }
    return "[" + list + "]";
}

// Adds shortcuts that read the shown rows and replace the title state directly, without going
// through the server. Rows count from 1 and mean the place on the current page, not the title's
// number.
class Titles : public test_support::MainWindowRoad {
protected:
    Titles() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    static const character::TitleRow& row(int n) { return title_panel().row(n); }
    // Feeds a user section holding nothing but the title, in the same shape as the "user" part of
    // a claim's answer.
    static void set_title(int title) {
        core::character_services().apply_user_section(
            test_support::json("{\"title\":" + std::to_string(title) + "}"));
    }
    // Replaces the whole table. The tests draw a page afterwards before they look at the rows.
    static void use_titles(int count) {
        core::core_data_tables().title_table = test_support::json(titles_of(count));
    }
    // Rows whose claim button shows enabled.
    static std::vector<int> enabled_rows() {
        std::vector<int> rows;
        for (int r = 1; r <= character::TitlePanel::kRows; ++r) {
            // Both states are checked, because a hidden button may still count as enabled.
            if (row(r).claim_button().visible() && !row(r).claim_button().disabled()) {
                rows.push_back(r);
            }
        }
        return rows;
    }
    static int shown_buttons() {
        int n = 0;
        for (int r = 1; r <= character::TitlePanel::kRows; ++r) {
            n += row(r).claim_button().visible() ? 1 : 0;
        }
        return n;
    }
};

TEST_F(Titles, OnlyTheTitleAfterTheCurrentOneCanBeClaimed) {
    enter();
    use_titles(24);
    struct Case {
        int title;
        int page;
        std::vector<int> enabled;
    };
    // The button to claim belongs to title + 1. Title 11 gives 12, the last row of page 1; title
    // 12 gives 13, which is row 1 of page 2. After 24 there is no further title, so nothing is
    // enabled.
    const Case cases[] = {{0, 1, {1}}, {2, 1, {3}}, {11, 1, {12}}, {12, 2, {1}}, {23, 2, {12}}, {24, 2, {}}};
    press("按钮103");
    ASSERT_EQ(core::current_main_tab(), 18);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        set_title(c.title);
        title_panel().title_show_page(c.page);
        // Every filled row shows its button; only the enabled state tells the rows apart.
        EXPECT_EQ(shown_buttons(), 12);
        EXPECT_EQ(enabled_rows(), c.enabled);
    }
}

TEST_F(Titles, PagesOfTwelveAndTheColumns) {
    enter();
    use_titles(25);
    press("按钮103");
    // 25 titles at 12 a page need three pages, the last with a single title.
    EXPECT_EQ(label("标签_行会页数9"), "1/3");
    // Turning back from the first page stays there.
    title_panel().title_turn_page(-1);
    EXPECT_EQ(label("标签_行会页数9"), "1/3");
    // Title 5: no rebirth, level 50; title 20: 2 rebirths, level 200.
    EXPECT_EQ(row(5).cell(4).text(), "50级");
    EXPECT_EQ(row(1).cell(2).text(), "10,0000");
    EXPECT_EQ(row(5).cell(5).text(), "0 - 5");
    EXPECT_EQ(row(5).cell(6).text(), "0 - 0");
    // Name, reputation, money, level, then the five ranges: the first, with
    // one end 0, keeps its column's colour; the second, 0 - 0, is grey.
    const std::uint32_t column_colours[] = {orange,   white, yellow, cyan,   rose,
                                            dim_grey, green, yellow, magenta};
    for (int c = 1; c <= 9; ++c) {
        EXPECT_EQ(row(5).cell(c).text_colour(), column_colours[c - 1]) << "column " << c;
    }

    press("按钮110");
    // Row 8 of page 2 is title 12 + 8 = 20.
    EXPECT_EQ(row(8).cell(4).text(), "2转200级");
    press("按钮110");
    // One press more than there are pages: the panel stays on page 3.
    press("按钮110");
    EXPECT_EQ(label("标签_行会页数9"), "3/3");
    EXPECT_EQ(row(1).cell(1).text(), "称谓25");
    EXPECT_EQ(shown_buttons(), 1);
    // Rows beyond the last title must be emptied, or the texts of page 2 would still stand there.
    for (int r = 2; r <= 12; ++r) {
        EXPECT_EQ(row(r).cell(1).text(), "") << r;
    }
    // Page 0 is brought up to 1, but with an empty table below the label falls to "0/0".
    title_panel().title_show_page(0);
    EXPECT_EQ(label("标签_行会页数9"), "1/3");

    core::core_data_tables().title_table = test_support::json("[]");
    title_panel().title_show_page(1);
    EXPECT_EQ(label("标签_行会页数9"), "0/0");
    EXPECT_EQ(shown_buttons(), 0);
}

TEST_F(Titles, AClaimKeepsItsButtonDisabledWhileItRunsAndMovesTheNextTitleOn) {
    // The answer waits until the button has been looked at.
    test_support::AnswerGate gate;
    server.on_once("m=achieve&a=title", gate.hold(R"({"b":1,"t":"<绿>称谓到手","user":{"title":3}})"));
    enter();
    press("按钮103");
    // Row 3 is open on arrival, so by the rule above the player starts with title 2. This test
    // keeps the table that came with the road.
    ASSERT_EQ(enabled_rows(), std::vector<int>{3});
    bool disabled_meanwhile = false;
    // The timer is bound to guard, declared after the flag and the gate. It is destroyed first, so
    // the callback cannot run on locals that are gone.
    QObject guard;
    QTimer::singleShot(150, &guard, [&] {
        disabled_meanwhile = row(3).claim_button().disabled();
        gate.open();
    });
    // The checks follow directly, so they count on click handling events until the held answer has
    // come in: the timer fires meanwhile, notes the button's state and opens the gate.
    click(row(3).claim_button());
    EXPECT_TRUE(disabled_meanwhile);
    // Comparing the whole list also proves that one click sent one request only.
    EXPECT_EQ(sent("m=achieve&a=title"), std::vector<std::string>{with_token("m=achieve&a=title")});
    // The answer carries title 3, so row 4 opens without the page being asked for again.
    EXPECT_EQ(enabled_rows(), std::vector<int>{4});
    EXPECT_TRUE(logged(0, "<绿>称谓到手"));
    EXPECT_EQ(label("标签_姓名46"), "声名远扬");
}

TEST_F(Titles, AFailedClaimGivesTheButtonBackByTheRowRule) {
    server.on_action_once("achieve", "title", R"({"b":0,"t":"声望不足"})");
    enter();
    press("按钮103");
    click(row(3).claim_button());
    // The refusal carries no user section, so the title stays 2 and row 3 opens again.
    EXPECT_EQ(enabled_rows(), std::vector<int>{3});
    EXPECT_EQ(title_panel().page(), 1);
}

} // namespace
