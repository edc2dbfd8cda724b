// The picture book on the road the program takes: entered through the demo
// world with every folder registered, "将星图谱" opens page 28 behind the
// level gate, names the categories, pages through them and activates cards.
#include "character/atlas_panel.h"
#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_road.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using character::atlas_panel;
using test_support::json;

// Derived fixtures change only script(), to queue answers of their own; entering and opening the
// page stay the same for all the tests.
class AtlasRoad : public test_support::MainWindowRoad {
protected:
    AtlasRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    void SetUp() override {
        // The order matters: the base sets up first, then script() queues its answers, and only
        // then does the program enter and begin to send requests.
        MainWindowRoad::SetUp();
        script();
        ASSERT_NO_FATAL_FAILURE(enter());
    }
    // Answers that come before the demo world's.
    virtual void script() {}

    std::string caption(std::string_view name) const { return main.button(name).caption(); }
    std::string page_text() const { return main.label("标签_行会页数13").caption(); }
    // Builds the whole request body with its token, so the tests compare complete bodies and would
    // notice an extra or missing field.
    static std::string page_request(int category, int page) {
        return with_token("m=back&a=tupu&type=" + std::to_string(category) + "&page=" + std::to_string(page));
    }
    // A card counts as filled when its action button shows, as empty cards hide theirs.
    static int filled_cards() {
        int n = 0;
        for (int k = 1; k <= character::AtlasPanel::kCards; ++k) {
            n += atlas_panel().card(k).action_button().visible() ? 1 : 0;
        }
        return n;
    }
    // The assertion inside ends only this helper; a caller goes on after a failed opening.
    void open() {
        press("按钮134");
        ASSERT_EQ(core::current_main_tab(), 28);
    }
};

TEST_F(AtlasRoad, TheLevelGateHoldsOnlyRebirthlessHeroesBelowLevelTen) {
    struct Case {
        const char* user;
        bool opens;
    };
    const Case cases[] = {
        {R"({"met":0,"lvl":9})", false},
        {R"({"met":0,"lvl":10})", true},
        {R"({"met":1,"lvl":1})", true},
    };
    for (const Case& c : cases) {
        // The user section travels inside a successful answer, the way the server would deliver
        // it, so each case replaces the hero's values before the button is pressed.
        core::apply_answer_sections(json(std::string(R"({"b":1,"user":)") + c.user + "}"));
        // Page and log are reset for each case; otherwise an opening or a refusal from the case
        // before would decide this one.
        core::show_main_tab(0);
        core::reset_message_log();
        press("按钮134");
        EXPECT_EQ(core::current_main_tab() == 28, c.opens) << c.user;
        // Page and message are checked as opposites: a refused press must say why, and an accepted
        // one must not print the refusal.
        EXPECT_EQ(core::message_log_text().find("10级后才允许查看图谱。") != std::string::npos, !c.opens)
            << c.user;
    }
}

TEST_F(AtlasRoad, TheFirstOpeningNamesTheCategoriesAndShowsCategoryOne) {
    // Remembers how many requests there are so far, so that bodies_since() returns only those the
    // opening adds.
    std::size_t before = request_mark();
    open();
    // Whole list and order are compared: the names are asked for first, then page 1 of category 1,
    // and nothing else.
    EXPECT_EQ(bodies_since(before),
              (std::vector<std::string>{with_token("m=back&a=tupuname"), page_request(1, 1)}));
    // The demo's five names; the other eight keep their captions.
    EXPECT_EQ(caption("按钮190"), "猛将");
    EXPECT_EQ(caption("按钮204"), "奇才");
    EXPECT_EQ(caption("按钮205"), "图谱6");
    EXPECT_EQ(caption("按钮214"), "图谱13");
    // Ten cards fit a page, so 23 give 10 + 10 + 3, three pages.
    EXPECT_EQ(page_text(), "1/3") << "23 cards";
    EXPECT_EQ(filled_cards(), 10);

    // Later openings show the page as it was left.
    press("按钮213");
    core::show_main_tab(0);
    before = request_mark();
    open();
    // Neither the names nor the page is asked for again, and the second page chosen before leaving
    // is still there.
    EXPECT_TRUE(bodies_since(before).empty());
    EXPECT_EQ(page_text(), "2/3");
}

class AtlasNames : public AtlasRoad {
protected:
    void script() override {
        // Both answers match the same request and are used up in turn: the first opening gets the
        // refusal, the second the names.
        server.on_once("m=back&a=tupuname", R"({"b":0,"t":"读取失败"})");
        std::string names;
        for (int k = 1; k <= 20; ++k) {
            // Each name is quoted, with a comma before all but the first: "类1","类2" and so on up
            // to 类20.
            names += std::string(k > 1 ? "," : "") + "\"类" + std::to_string(k) + "\"";
        }
        server.on_once("m=back&a=tupuname", R"({"b":1,"t":"","data":[)" + names + "]}");
    }
};

TEST_F(AtlasNames, AFailedNameLoadIsAskedAgainAndTwentyNamesFillTheThirteenButtons) {
    open();
    EXPECT_FALSE(character::atlas_categories_loaded());
    // With no names loaded the button keeps its own caption, so the categories can still be told
    // apart.
    EXPECT_EQ(caption("按钮190"), "图谱1");
    core::show_main_tab(0);
    const std::size_t before = request_mark();
    open();
    // After a failed name load the second opening repeats the first one in full, page included,
    // where a loaded book would send nothing.
    EXPECT_EQ(bodies_since(before),
              (std::vector<std::string>{with_token("m=back&a=tupuname"), page_request(1, 1)}));
    EXPECT_TRUE(character::atlas_categories_loaded());
    EXPECT_EQ(caption("按钮190"), "类1");
    // The last of the thirteen buttons takes the thirteenth name; names 14 to 20 have no button
    // and are dropped.
    EXPECT_EQ(caption("按钮214"), "类13");
}

TEST_F(AtlasRoad, PagingStopsAtBothEndsWithoutARequest) {
    open();
    // An empty list of bodies means that the press must send nothing at all.
    struct Step {
        const char* button;
        std::vector<std::string> sent;
        const char* text;
        int cards;
    };
    // The steps form one walk, each starting where the one before ended, so they cannot be
    // reordered. 按钮212 goes back and 按钮213 forward; from page 3 of 3 a further press changes
    // nothing.
    const Step steps[] = {
        {"按钮212", {}, "1/3", 10},
        {"按钮213", {page_request(1, 2)}, "2/3", 10},
        {"按钮213", {page_request(1, 3)}, "3/3", 3},
        {"按钮213", {}, "3/3", 3},
        {"按钮212", {page_request(1, 2)}, "2/3", 10},
        // A category starts at its first page: 8 cards are one page.
        {"按钮201", {page_request(2, 1)}, "1/1", 8},
        {"按钮213", {}, "1/1", 8},
        // No cards at all: no page count, so any next page is asked for.
        {"按钮204", {page_request(5, 1)}, "1/0", 0},
        {"按钮213", {page_request(5, 2)}, "2/0", 0},
    };
    for (const Step& step : steps) {
        const std::size_t before = request_mark();
        press(step.button);
        EXPECT_EQ(bodies_since(before), step.sent) << step.button << " to " << step.text;
        EXPECT_EQ(page_text(), step.text);
        EXPECT_EQ(filled_cards(), step.cards) << step.text;
        // Even at an end, the paging button stays enabled; the press is simply ignored.
        EXPECT_FALSE(main.control(step.button).disabled());
    }
}

class AtlasFailedPage : public AtlasRoad {
protected:
    void script() override {
        // The page count comes from num and not from the records sent: 20 cards make two pages
        // although only one card is in the answer.
        server.on_once("m=back&a=tupu&type=1&page=1",
                       R"({"b":1,"t":"","num":20,"tupu":[{"id":1,"name":"甲"}]})");
        // Answers only the first request for page 2; the second one falls through to the demo
        // world.
        server.on_once("m=back&a=tupu&type=1&page=2", R"({"b":0,"t":"服务器忙"})");
    }
};

TEST_F(AtlasFailedPage, AFailedPageHidesTheCardsAndPagingGoesOnFromThePageOnShow) {
    open();
    EXPECT_EQ(page_text(), "1/2") << "20 cards";
    EXPECT_EQ(filled_cards(), 1);

    press("按钮213");
    EXPECT_EQ(filled_cards(), 0);
    EXPECT_EQ(page_text(), "1/2");
    EXPECT_EQ(atlas_panel().page(), 1) << "the page on show stays the current one";

    const std::size_t before = request_mark();
    press("按钮213");
    // Page 2 is asked for again, not page 3: the failed load has not moved the count on.
    EXPECT_EQ(bodies_since(before), std::vector<std::string>{page_request(1, 2)});
    EXPECT_EQ(page_text(), "2/3") << "the demo's answer counts 23 cards";
}

class AtlasCards : public AtlasRoad {
protected:
    void script() override {
        // The four records cover the card's states: 11 is owned and can only be viewed, 12 can be
        // strengthened, while 13 and 14, with a tpid of 0, are still to be activated. Record 12
        // has more attributes than the three lines can show.
        server.on_once("m=back&a=tupu&type=1&page=1", R"({"b":1,"t":"","num":4,"tupu":[
            {"id":11,"tpid":5,"jf":5,"picture":1,"name":"看","met":0,"lvl":30,"item":"","hp":100,"title":"神"},
            {"id":12,"tpid":6,"jf":10,"picture":2,"slvl":3,"name":"强","met":2,"lvl":5,"item":"42|2/43|1",
             "hp":100,"mp":20,"a1":0,"a2":50,"speed":7},
            {"id":13,"tpid":0,"jf":15,"picture":3,"name":"未","thp":15,"a1":0,"a2":0},
            {"id":14,"tpid":0,"jf":20,"picture":0,"slvl":0,"name":"无图","hp":100,"mp":10,"speed":3}]})");
        server.on_once("m=back&a=buy&id=14", R"({"b":0,"t":"积分不足"})");
    }

    // Reads the three captions as they stand on the card; a line without an attribute comes back
    // as an empty string.
    std::vector<std::string> lines(int n) const {
        std::vector<std::string> out;
        for (int i = 1; i <= 3; ++i) {
            out.push_back(atlas_panel().card(n).attribute_caption(i).text());
        }
        return out;
    }
};

TEST_F(AtlasCards, CardsShowTheirStateLinesAndButton) {
    open();
    const platform::SpriteCanvas canvas(main.control("动画框_图谱"));
    struct Case {
        int card;
        const char* button;
        bool enabled;
        std::uint32_t name_colour;
        std::uint32_t level_colour;
        std::uint32_t line_colour;
        int tint;
        const char* level;
        std::vector<std::string> lines;
    };
    // Card 2 has slvl 3, so hp 100 shows as 300, mp 20 as 60 and the attack 0 to 50 as 0-150; its
    // speed of 7 is not multiplied. On card 3 a thp of 15 reads as 1.5%, and an attack of 0 to 0
    // gets no line.
    const Case cases[] = {
        {1, "查看", false, 0xFFFF, 0xFFFFFF, 0xFF00, 0, "30级", {"气血：+100", "", ""}},
        {2, "强化", true, 0xFFFF, 0xFFFFFF, 0xFF00, 0, "2转5级", {"气血：+300", "法力：+60", "攻击：0-150"}},
        {3, "激活", true, 0x808080, 0x808080, 0x808080, 75, "0级", {"气血天赋：+1.5%", "", ""}},
        {4, "激活", true, 0x808080, 0x808080, 0x808080, 75, "0级", {"气血：+100", "法力：+10", "速度：+3"}},
    };
    for (const Case& c : cases) {
        const character::AtlasCard& card = atlas_panel().card(c.card);
        EXPECT_EQ(card.action_button().caption(), c.button) << c.card;
        EXPECT_EQ(!card.action_button().disabled(), c.enabled) << c.card;
        EXPECT_EQ(card.name_caption().text_colour(), c.name_colour) << c.card;
        EXPECT_EQ(card.level_caption().text_colour(), c.level_colour) << c.card;
        EXPECT_EQ(canvas.object_state(card.picture_sprite())->tint_percent, c.tint) << c.card;
        EXPECT_EQ(card.level_caption().text(), c.level) << c.card;
        EXPECT_EQ(lines(c.card), c.lines) << c.card;
        for (int i = 1; i <= 3; ++i) {
            // The colour is checked only on lines that hold text; an empty one has nothing to
            // colour.
            if (!c.lines[static_cast<std::size_t>(i - 1)].empty()) {
                EXPECT_EQ(card.attribute_caption(i).text_colour(), c.line_colour) << c.card;
            }
        }
        EXPECT_TRUE(card.points_label().visible());
        EXPECT_TRUE(canvas.object_visible(card.frame_sprite()));
    }
    EXPECT_EQ(atlas_panel().card(1).title_caption().text(), "神");
    EXPECT_EQ(atlas_panel().card(1).points_label().caption(), "5");
    // Every line is built; the card shows the first three.
    EXPECT_EQ(atlas_panel().card(2).attribute_text().back(), "速度：+7");
    EXPECT_EQ(atlas_panel().card(4).multiplier(), 1) << "slvl 0 counts as 1";
    // A picture number the package does not hold shows no picture.
    EXPECT_EQ(canvas.object_state(atlas_panel().card(4).picture_sprite())->width, 0);
    EXPECT_GT(canvas.object_state(atlas_panel().card(1).picture_sprite())->width, 0);
    // Four records leave the other six places of the page hidden, frame and button alike.
    for (int k = 5; k <= 10; ++k) {
        EXPECT_FALSE(atlas_panel().card(k).action_button().visible()) << k;
        EXPECT_FALSE(canvas.object_visible(atlas_panel().card(k).frame_sprite())) << k;
    }
}

TEST_F(AtlasCards, ActivationAsksWithTheCostsAndReloadsThePageItShows) {
    open();
    const std::string question_plain = "需要消耗图谱积分×15 确定要操作么？";
    // The box shows the colour tags as colours.
    const std::string question_items = "需要消耗强化石×2、幸运石×1、图谱积分×10 确定要操作么？";

    // Cancelled: nothing goes.
    std::size_t before = request_mark();
    // Boxes are declined until confirm_boxes is set, so the question is recorded but no purchase
    // is sent. Record 13 has no item field, so the question lists its 15 points alone.
    click(atlas_panel().card(3).action_button());
    EXPECT_EQ(notices, std::vector<std::string>{question_plain});
    EXPECT_TRUE(bodies_since(before).empty());

    // The template itself carries no card number.
    click(main.control("按钮215"));
    EXPECT_TRUE(bodies_since(before).empty());

    // A refused activation reloads nothing.
    confirm_boxes = true;
    click(atlas_panel().card(4).action_button());
    // One body in all: the purchase went out and was refused, and no page request came after it.
    EXPECT_EQ(bodies_since(before), std::vector<std::string>{with_token("m=back&a=buy&id=14")});

    // The mark, notices and log are cleared together, so the checks below see only this
    // activation.
    before = request_mark();
    notices.clear();
    core::reset_message_log();
    click(atlas_panel().card(2).action_button());
    // The item text "42|2/43|1" holds pairs of item number and amount parted by a slash: two of
    // item 42, one of 43. The 10 points come last.
    EXPECT_EQ(notices, std::vector<std::string>{question_items});
    EXPECT_EQ(bodies_since(before),
              (std::vector<std::string>{with_token("m=back&a=buy&id=12"), page_request(1, 1)}));
    EXPECT_NE(core::message_log_text().find("「信息」<白><绿>图谱操作成功。"), std::string::npos);
    EXPECT_EQ(main.label("标签_姓名73").caption(), "35") << "the answer's points";
    // The scripted page was used up by the opening, so the demo world answers this reload; the
    // button must be usable again after it.
    EXPECT_FALSE(atlas_panel().card(2).action_button().disabled());
}

} // namespace
