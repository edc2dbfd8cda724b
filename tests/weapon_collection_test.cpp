// The weapon collection book on the road the program takes: entered through
// the demo world, "图鉴" opens page 16 behind the level gate, loads the first
// page and the help once, pages through the sets of the core data, and the
// seat-103 records of the answers fill the sets' cells.
#include "character/weapon_collection_book.h"
#include "core/core_data.h"
#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_road.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using character::weapon_collection_book;
using test_support::json;

// Runs each test from the entered demo world: script() registers its answers, then enter() walks
// in, and the test presses buttons and reads labels, cells and the request bodies sent since a
// mark. The helpers address the one book object and the one set of core tables, so a test that
// wants its own sets replaces the table before it presses the book's button.
class CollectionRoad : public test_support::MainWindowRoad {
protected:
    CollectionRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // The base fixture is set up first and script() runs before enter(), so a derived fixture's
    // answers are in place ahead of the walk. A fatal failure inside enter() would only leave
    // enter() itself; the assertion around it ends SetUp too, and the test body is then not run.
    void SetUp() override {
        MainWindowRoad::SetUp();
        script();
        ASSERT_NO_FATAL_FAILURE(enter());
    }
    // Answers that come before the demo world's.
    virtual void script() {}

    std::string page_text() const { return main.label("标签_行会页数7").caption(); }
    // Spells out the whole body, token included, so comparing it with the sent bodies also catches
    // a changed parameter or order.
    static std::string page_request(int page) {
        return "m=item&a=loadsc&page=" + std::to_string(page) + "&md5=" + test_support::kDemoToken;
    }
    // Counts from 1 by place on the current page, not by place in the table: on page 3, set(1) is
    // the table's set 13.
    static const character::WeaponCollectionSet& set(int i) { return weapon_collection_book().set(i); }
    // The item numbers the set's cells hold (0 for an empty cell).
    static std::vector<std::int64_t> cell_items(int i) {
        std::vector<std::int64_t> out;
        for (int c = 1; c <= character::WeaponCollectionSet::kCells; ++c) {
            out.push_back(set(i).cell(c).has_item() ? set(i).cell(c).record().member("itemid").as_int64()
                                                    : 0);
        }
        return out;
    }
    // A collection table of the test's own sets.
    static void use_sets(const std::string& sets) { core::core_data_tables().collection_table = json(sets); }
};

TEST_F(CollectionRoad, TheBookOpensFromLevelTenOrARebirthAndLoadsOnlyOnce) {
    struct Case {
        const char* user;
        bool opens;
    };
    // The cases sit on both sides of the gate: level 9 without a rebirth stays out, level 10 gets
    // in, and two rebirths get in even at level 1.
    const Case cases[] = {
        {R"({"met":0,"lvl":9})", false},
        {R"({"met":0,"lvl":10})", true},
        {R"({"met":2,"lvl":1})", true},
    };
    // Gathers the requests of all three presses, because loading once can only be seen across
    // them: the second press sends the page and help requests, the third opens the book again and
    // adds none.
    std::vector<std::string> all_sent;
    for (const Case& c : cases) {
        core::apply_answer_sections(json(std::string(R"({"b":1,"user":)") + c.user + "}"));
        // Leaving the page and emptying the log keep one case from answering for the next: page 16
        // left open, or the refusal logged at level 9, would otherwise still be there when the
        // next case is checked.
        core::show_main_tab(0);
        core::reset_message_log();
        const std::size_t before = request_mark();
        press("按钮_神兵图鉴");
        EXPECT_EQ(core::current_main_tab() == 16, c.opens) << c.user;
        EXPECT_EQ(core::message_log_text().find("神兵图鉴10级后开放。") != std::string::npos, !c.opens)
            << c.user;
        const auto sent = bodies_since(before);
        all_sent.insert(all_sent.end(), sent.begin(), sent.end());
    }
    EXPECT_EQ(all_sent, (std::vector<std::string>{page_request(1), "m=user&a=help&id=51&md5=tok"}));
    EXPECT_NE(main.rich_text_box("超级编辑框_图鉴帮助").plain_text().find("神兵图鉴"), std::string::npos);
    EXPECT_EQ(page_text(), "1/3") << "the demo's 13 sets";
}

TEST_F(CollectionRoad, ThirteenSetsMakeThreePagesAndTheEndsRequestNothing) {
    press("按钮_神兵图鉴");
    const auto& table = core::core_data_tables().collection_table;
    // The steps below rest on this count: at six sets a page, 13 make pages of 6, 6 and 1.
    ASSERT_EQ(table.count(), 13);
    struct Step {
        const char* button;
        std::vector<std::string> sent;
        const char* text;
    };
    const Step steps[] = {
        {"按钮78", {}, "1/3"},
        {"按钮79", {page_request(2)}, "2/3"},
        {"按钮79", {page_request(3)}, "3/3"},
        {"按钮79", {}, "3/3"},
    };
    for (const Step& step : steps) {
        // A fresh mark for each step ties every request to its own press, so the presses at either
        // end must show an empty list.
        const std::size_t before = request_mark();
        press(step.button);
        EXPECT_EQ(bodies_since(before), step.sent) << step.text;
        EXPECT_EQ(page_text(), step.text);
    }
    // Page 3: set 13 alone, the other five cleared.
    EXPECT_EQ(set(1).title_label().caption(), "《图鉴：" + table.element(13).member("name").as_text() + "》");
    // Page 2 filled all six places with sets 7 to 12, so whatever page 3 does not overwrite has to
    // be blanked, or old sets would stay beside set 13.
    for (int i = 2; i <= 6; ++i) {
        EXPECT_EQ(set(i).title_label().caption(), "") << i;
        EXPECT_EQ(set(i).coefficient_label().caption(), "") << i;
        EXPECT_EQ(cell_items(i), std::vector<std::int64_t>(9, 0)) << i;
    }
}

class CollectionSets : public CollectionRoad {
protected:
    void script() override {
        // In each record sc names the set by its place in the table, and the x values add up to
        // the piece's count: 802 has 5 and 3, so item 2 counts 8. Record 806 is for set 7, which
        // is on the next page.
        server.on_once("m=item&a=loadsc&page=1", R"({"b":1,"t":"","item":[
            {"id":801,"itemid":1,"num":1,"seat":103,"sc":1,"x1":12},
            {"id":802,"itemid":2,"num":1,"seat":103,"sc":1,"x2":5,"x3":3},
            {"id":803,"itemid":3,"num":1,"seat":103,"sc":1,"x5":15},
            {"id":804,"itemid":1,"num":1,"seat":103,"sc":2,"x1":20},
            {"id":805,"itemid":5,"num":1,"seat":103,"sc":4,"x1":9},
            {"id":806,"itemid":5,"num":1,"seat":103,"sc":7,"x1":9},
            {"id":807,"itemid":6,"num":1,"seat":103,"sc":5,"x1":9},
            {"id":808,"itemid":10,"num":1,"seat":103,"sc":6,"x1":9},
            {"id":809,"itemid":4,"num":1,"seat":103,"sc":3,"x1":9}]})");
        server.on_once("m=item&a=loadsc&page=2", R"({"b":0,"t":"服务器忙"})");
    }
};

TEST_F(CollectionSets, CoefficientsColoursAndValuesFollowTheCollectedItems) {
    use_sets(R"([
        {"name":"甲","item":"1|2|3","hp":125,"mp":50,"a1":10,"a2":20},
        {"name":"乙","item":"1|2","hp":125,"a1":10,"a2":0,"d1":3,"d2":6},
        {"name":"丙","item":"","hp":100},
        {"name":"丁","item":"5|8|5"},
        {"name":"戊","item":"1|2|3|4|5|7|8|9|11|6"},
        {"name":"己","item":"10"},
        {"name":"庚","item":"5"}])");
    // Pressed only after the table is replaced, since opening the book fills page 1 from the table
    // and the scripted answer.
    press("按钮_神兵图鉴");
    struct Case {
        int set;
        const char* coefficient;
        std::uint32_t colour;
        const char* attributes;
        std::vector<std::int64_t> items;
    };
    // A coefficient of 8 scales by 0.8, so hp 125 gives 100 and attack 10 to 20 gives 8 to 16. A
    // set without items has no count to take and stays at -1, which turns hp 100 into -10 behind
    // the fixed plus sign. The label is light only for coefficients above 0.
    const Case cases[] = {
        // 12, 8 and 15: the smallest counts; values at 0.8.
        {1, "系数：8", 0xC0C0C0, "【属性】 气血：+100  法力：40  攻击：8-16  ", {1, 2, 3, 0, 0, 0, 0, 0, 0}},
        // One missing piece: a placeholder, coefficient 0, values 0; no
        // attack part without an upper value.
        {2, "系数：0", 0x808080, "【属性】 气血：+0  防御：0-0  ", {1, 2, 0, 0, 0, 0, 0, 0, 0}},
        {3, "系数：-1", 0x808080, "【属性】 气血：+-10  ", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Every position of the template gets the record.
        {4, "系数：0", 0x808080, "【属性】 ", {5, 8, 5, 0, 0, 0, 0, 0, 0}},
        // Ten ids: the tenth (6) has no cell, and its record goes nowhere.
        {5, "系数：0", 0x808080, "【属性】 ", {1, 2, 3, 4, 5, 7, 8, 9, 11}},
        {6, "系数：9", 0xC0C0C0, "【属性】 ", {10, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set(c.set).coefficient_label().caption(), c.coefficient) << c.set;
        EXPECT_EQ(set(c.set).coefficient_label().text_colour(), c.colour) << c.set;
        EXPECT_EQ(set(c.set).attribute_label().caption(), c.attributes) << c.set;
        EXPECT_EQ(cell_items(c.set), c.items) << c.set;
    }
    EXPECT_EQ(set(1).title_label().text_colour(), 0xFF00FFu);
    EXPECT_EQ(set(1).attribute_label().text_colour(), 0x80FFu);
    // Collected and wanted items are told apart by their records.
    EXPECT_EQ(set(1).cell(1).record().member("id").as_int64(), 801);
    EXPECT_EQ(set(2).cell(2).record().member("id").as_text(), "2") << "a placeholder of template 2";
    EXPECT_EQ(set(4).cell(1).record().member("id").as_int64(), 805);
    EXPECT_EQ(set(4).cell(3).record().member("id").as_int64(), 805);
    EXPECT_EQ(set(5).cell(4).record().member("id").as_text(), "4") << "set 3's record lands in no other set";

    // A failed page: the page turns, and the sets show only placeholders.
    press("按钮79");
    // Seven sets make two pages, and the page number moves on although the answer was a refusal.
    EXPECT_EQ(page_text(), "2/2");
    EXPECT_EQ(set(1).title_label().caption(), "《图鉴：庚》");
    EXPECT_EQ(cell_items(1), (std::vector<std::int64_t>{5, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Record 806, which came with page 1, would give 9 here if records were carried over to the
    // next page.
    EXPECT_EQ(set(1).coefficient_label().caption(), "系数：0");
}

TEST_F(CollectionRoad, AnEmptyTableRequestsNothingAndRecordsOfOtherPagesChangeNothing) {
    use_sets("[]");
    // Marked before both presses, so the single help request is all that opening the book and
    // turning the page may send.
    const std::size_t before = request_mark();
    press("按钮_神兵图鉴");
    press("按钮79");
    EXPECT_EQ(bodies_since(before), std::vector<std::string>{"m=user&a=help&id=51&md5=tok"});
    EXPECT_EQ(page_text(), "0/0") << "the design text";
    // The record names set 1, but the empty table has no such set, so the first place on the page
    // must stay without an item.
    core::apply_answer_sections(json(R"({"b":1,"item":[{"id":1,"itemid":1,"num":1,"seat":103,"sc":1}]})"));
    EXPECT_EQ(cell_items(1), std::vector<std::int64_t>(9, 0));
}

} // namespace
