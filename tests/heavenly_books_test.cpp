// The heavenly books on the road the program takes: entered through the
// demo world, seat-401 records fill the ten slots, the six boxes sum the
// books, "天 书" loads the list once, and the take-out buttons ask the server.
#include "character/heavenly_book_panel.h"
#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/combat.h"
#include "core/sound_effect.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_road.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using character::heavenly_book_panel;
using test_support::json;

// Plays the book slots in the entered main window: records arrive either directly as an answer or
// through the page's own load. Tests then compare the slot ids, the summary boxes, the requests
// and the sounds, as a book that comes or goes has to show in both slots and boxes. The derived
// fixture makes the first load and one take-out fail, so the tests can follow a refusal and the
// attempt after it.
class BookRoad : public test_support::MainWindowRoad {
protected:
    BookRoad() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // script() runs before enter(), so its answers are in place for the first request. Sounds are
    // recorded from the end of the entry on, so the entry's own don't count.
    void SetUp() override {
        MainWindowRoad::SetUp();
        script();
        ASSERT_NO_FATAL_FAILURE(enter());
        record_sounds();
    }
    // Answers that come before the demo world's.
    virtual void script() {}

    // An empty slot reads as 0, so the list shows gaps as well as order.
    static std::vector<int> slot_ids() {
        std::vector<int> ids;
        for (int j = 1; j <= character::HeavenlyBookPanel::kSlots; ++j) {
            ids.push_back(heavenly_book_panel().cell(j).item_id());
        }
        return ids;
    }
    // The six boxes, attack first, the load last.
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const char* name : {"编辑框_天书攻击", "编辑框_天书魔法", "编辑框_天书道具", "编辑框_天书防御",
                                 "编辑框_天书魔防", "编辑框_天书负重"}) {
            out.push_back(main.edit_box(name).text());
        }
        return out;
    }
    static void put(const std::string& records) {
        core::apply_answer_sections(json(R"({"b":1,"item":[)" + records + "]}"));
    }
    // The text in more has to bring its own leading comma, as it is put in right before the
    // closing brace.
    static std::string book(int id, const std::string& more = {}) {
        return R"({"id":)" + std::to_string(id) + R"(,"itemid":44,"num":1,"seat":401)" + more + "}";
    }
};

TEST_F(BookRoad, BooksTakeTheirOwnSlotOrTheLowestFreeOne) {
    EXPECT_EQ(boxes(), (std::vector<std::string>{"+0%", "+0%", "+0%", "+0%", "+0%", "0/3"}));
    put(book(701) + "," + book(702) + "," + book(703));
    EXPECT_EQ(slot_ids(), (std::vector<int>{701, 702, 703, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(heavenly_book_panel().button(3).tag(), "703");

    // Slot 1 empties; a record of the book in slot 3 still goes to slot 3,
    // a new book to slot 1.
    put(R"({"id":701,"num":-1,"seat":401})");
    put(book(703, R"(,"x1":7)") + "," + book(704));
    EXPECT_EQ(slot_ids(), (std::vector<int>{704, 702, 703, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(heavenly_book_panel().cell(3).record().member("x1").as_int64(), 7);

    // Ten taken: an eleventh is not shown, the boxes count the ten.
    std::string more;
    for (int id = 705; id <= 711; ++id) {
        more += (id > 705 ? "," : "") + book(id);
    }
    put(more);
    EXPECT_EQ(slot_ids(), (std::vector<int>{704, 702, 703, 705, 706, 707, 708, 709, 710, 711}));
    // Book 712 finds no slot, so the load stays at 10; being far above 3 kept none of the ten out.
    put(book(712));
    EXPECT_EQ(boxes().back(), "10/3");
    EXPECT_EQ(slot_ids().back(), 711);
}

TEST_F(BookRoad, TheBoxesSumTheBonusesAndWeighTheBooks) {
    struct Case {
        std::string records;
        std::vector<std::string> boxes;
    };
    // Bonuses count in tenths of a percent: x1 of 125 and 100 add up to 22.5%, x4 of 30 is 3% and
    // x5 of 5 is 0.5%. The member's number matches the box's place, so x3 fills the third.
    const Case cases[] = {
        // The "slvl" book weighs 4: 5 against the 3 rebirths.
        {book(721, R"(,"slvl":2)") + "," + book(722), {"+0%", "+0%", "+0%", "+0%", "+0%", "5/3"}},
        {book(723, R"(,"slvl":2,"x1":125,"x4":30)") + "," + book(724, R"(,"x1":100,"x5":5,"x3":1)"),
         {"+22.5%", "+0%", "+0.1%", "+3%", "+0.5%", "5/3"}},
    };
    for (const Case& c : cases) {
        // Without this the second case would add its books to those of the first.
        heavenly_book_panel().clear();
        put(c.records);
        EXPECT_EQ(boxes(), c.boxes) << c.records;
    }
}

class BookLoad : public BookRoad {
protected:
    void script() override {
        server.on_once("m=item&a=loaditem&type=5&", R"({"b":0,"t":"读取失败"})");
        server.on_once("m=item&a=tsout&id=5803", R"({"b":0,"t":"背包已满"})");
    }
};

TEST_F(BookLoad, TheSubPageLoadsTheBooksOnceTheLoadHasWorked) {
    const std::string load = "m=item&a=loaditem&type=5&ku=0&md5=tok";
    std::size_t before = request_mark();
    press("按钮_人物天书");
    EXPECT_EQ(bodies_since(before), std::vector<std::string>{load});
    for (const char* name : {"图片框_宝石", "图片框_技能", "图片框_内功"}) {
        EXPECT_FALSE(main.control(name).visible()) << name;
    }
    EXPECT_TRUE(main.control("图片框_天书").visible());
    EXPECT_EQ(slot_ids()[0], 0);

    before = request_mark();
    press("按钮_人物天书");
    // The first of these presses loads, since a failed load doesn't count as done; the second
    // finds the books loaded and sends nothing.
    press("按钮_人物天书");
    EXPECT_EQ(bodies_since(before), std::vector<std::string>{load})
        << "asked again after the failure, then held";
    EXPECT_EQ(slot_ids(), (std::vector<int>{5801, 5802, 5803, 0, 0, 0, 0, 0, 0, 0}));
    // 125 + 100 attack; three books of weight 1.
    EXPECT_EQ(boxes(), (std::vector<std::string>{"+22.5%", "+8%", "+6%", "+3%", "+4.5%", "3/3"}));
}

TEST_F(BookLoad, TakeOutRefusesEmptySlotsAndFightsThenLetsTheAnswerEmptyTheSlot) {
    // The first press uses up the scripted failure, the second fills slots 1 to 3.
    press("按钮_人物天书");
    press("按钮_人物天书");
    std::size_t before = request_mark();

    core::reset_message_log();
    click(heavenly_book_panel().button(4));
    EXPECT_NE(core::message_log_text().find("<黄>此位置没有天书。"), std::string::npos);

    bool fighting = true;
    // The check reads the local variable by reference, so setting fighting to false below ends the
    // fight for the next click.
    core::combat_services().arena_panel.is_fighting.set([&] { return fighting; });
    click(heavenly_book_panel().button(2));
    EXPECT_NE(core::message_log_text().find("战斗结束后再点。"), std::string::npos);
    fighting = false;
    EXPECT_TRUE(bodies_since(before).empty());

    // Refused by the server: nothing changes, no sound.
    click(heavenly_book_panel().button(3));
    EXPECT_EQ(bodies_since(before), std::vector<std::string>{"m=item&a=tsout&id=5803&md5=tok"});
    EXPECT_EQ(slot_ids()[2], 5803);
    EXPECT_TRUE(sounds.empty());

    before = request_mark();
    core::reset_message_log();
    click(heavenly_book_panel().button(2));
    EXPECT_EQ(bodies_since(before), std::vector<std::string>{"m=item&a=tsout&id=5802&md5=tok"});
    // Slot 2 stays as a gap and 5803 keeps slot 3. Without 5802 attack falls from 22.5% to 12.5%,
    // magic from 8% to 0 and the load from 3 to 2.
    EXPECT_EQ(slot_ids(), (std::vector<int>{5801, 0, 5803, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(boxes(), (std::vector<std::string>{"+12.5%", "+0%", "+6%", "+3%", "+4.5%", "2/3"}));
    EXPECT_NE(core::message_log_text().find("「信息」<白><绿>天书已取出。"), std::string::npos);
    EXPECT_EQ(sounds, std::vector<int>{1});
    EXPECT_FALSE(heavenly_book_panel().button(2).disabled());
    // The button keeps the id of the book that left: asked again.
    before = request_mark();
    // The request goes by the id in the button's tag and not by what the slot holds, unlike button
    // 4 above, which had no book to name and was refused.
    click(heavenly_book_panel().button(2));
    EXPECT_EQ(bodies_since(before), std::vector<std::string>{"m=item&a=tsout&id=5802&md5=tok"});
}

} // namespace
