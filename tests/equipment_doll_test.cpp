// The paper doll on the entered main window: the demo hero's worn items by
// folded seat, merges of a held item, mirroring by binding, the stand-in
// picture of an item without one, the guild line, taking items off with a
// right click, the comparison services and the hero switch's reload.
#include "core/core_data.h"
#include "core/game_request.h"
#include "core/item_tooltip.h"
#include "core/json_value.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/items.h"
#include "core/services/social.h"
#include "core/sound_effect.h"
#include "items/equipment_doll.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"
#include "tests/support/main_window_road.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test_support::Reply;

// Fixture for the doll tests. Items reach the doll either from the demo world on entering or
// through put(), and the checks read the slots and the canvas objects directly.
class EquipmentDoll : public test_support::MainWindowRoad {
protected:
    EquipmentDoll() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // Rules added before this call answer ahead of the demo world.
    void enter() {
        // A fatal failure in the base's enter() would only leave that function; this macro stops
        // here as well, before the steps that need an entered window.
        ASSERT_NO_FATAL_FAILURE(MainWindowRoad::enter());
        // Recording starts after entering and the requests are cleared, so the tests see only the
        // sounds and requests they cause themselves.
        record_sounds();
        server.clear_requests();
    }

    static const items::EquipmentDoll& doll() { return items::equipment_doll(); }
    static std::int64_t held(int slot, const char* key) {
        return doll().slot(slot).record().member(key).as_int64();
    }
    // Wraps the record in an answer's item section and applies it as such, so a test can change
    // worn items without sending a request. Placing, merging and removing are all decided by the
    // doll.
    static void put(const std::string& record) {
        core::apply_answer_sections(parse(R"({"b":1,"item":[)" + record + "]}"));
    }
    platform::SpriteMirror mirror(int slot) const {
        return doll().canvas().mirror(doll().slot(slot).picture_object());
    }
    // A right button released at a point of the canvas.
    void right_click_at(int x, int y) const { pointer_up("动画框_纸娃娃", x, y, Qt::RightButton); }
    // The middle of a slot, well away from its edges, which do not count as a hit.
    static std::pair<int, int> inside(int slot) {
        const core::EquipSlot& s = doll().slot(slot);
        return {s.x() + s.width() / 2, s.y() + s.height() / 2};
    }
};

TEST_F(EquipmentDoll, TheDemoHeroWearsAnItemOnEverySlot) {
    enter();
    for (int n = 1; n <= 13; ++n) {
        EXPECT_TRUE(doll().slot(n).occupied()) << n;
        EXPECT_FALSE(core::item_services().equipment_doll.slot_is_empty(n)) << n;
    }
    EXPECT_EQ(held(5, "id"), 5045) << "seats 5, 25 and 45 share slot 5; the last one stays";
    EXPECT_EQ(held(1, "id"), 5001);
    EXPECT_EQ(mirror(9), platform::SpriteMirror::left_right) << "the ring of binding 1";
    EXPECT_EQ(mirror(8), platform::SpriteMirror::none);
    const std::string text = core::item_services().equipment_doll.slot_tooltip_text(1);
    EXPECT_NE(text.find("青铜斧"), std::string::npos) << text;
    // Slot numbers run from 1 to 13. Numbers outside, here 14 and 0, must read as empty and give
    // an empty text.
    EXPECT_TRUE(core::item_services().equipment_doll.slot_is_empty(14));
    EXPECT_EQ(core::item_services().equipment_doll.slot_tooltip_text(0), "");
}

TEST_F(EquipmentDoll, SeatsFoldOntoTheirSlotsAndSeatsBeyondThirteenAreIgnored) {
    enter();
    // The demo hero already fills all slots; without this, the checks would start from worn items.
    items::equipment_doll().clear();
    struct Case {
        int seat;
        int slot; // 0: no slot takes it
    };
    // Seats repeat every 20: 25 - 20 = 5 and 53 - 40 = 13. What is left must lie between 1 and 13,
    // so 34 folds to 14 and 60 to 20, and neither finds a slot.
    const Case cases[] = {{5, 5},  {25, 5}, {45, 5}, {13, 13}, {33, 13}, {53, 13}, {21, 1},
                          {14, 0}, {20, 0}, {34, 0}, {40, 0},  {54, 0},  {60, 0}};
    int id = 7000;
    for (const Case& c : cases) {
        // A new id for each case makes every record a different item, so it replaces the held one
        // instead of merging, and the id tells which case filled a slot.
        ++id;
        put(R"({"id":)" + std::to_string(id) + R"(,"itemid":55,"num":1,"seat":)" + std::to_string(c.seat) +
            "}");
        // Looks at all thirteen slots, so an ignored seat is also shown not to land somewhere
        // else.
        for (int n = 1; n <= 13; ++n) {
            if (n == c.slot) {
                EXPECT_EQ(held(n, "id"), id) << c.seat;
            } else {
                EXPECT_NE(held(n, "id"), id) << c.seat << " in slot " << n;
            }
        }
    }
}

TEST_F(EquipmentDoll, ARecordOfTheHeldItemUpdatesOnlyItsCountsAndBonuses) {
    enter();
    put(R"({"id":8001,"itemid":55,"num":1,"seat":8,"binding":1,"x1":1,"g1":7})");
    ASSERT_EQ(mirror(8), platform::SpriteMirror::left_right);
    // The same id at seat 28, which folds to slot 8, so this merges. Counts and bonuses are taken
    // over, also when sent as text, while itemid, binding and g1 keep their old values.
    put(R"({"id":8001,"itemid":26,"num":"2","seat":28,"binding":0,"x1":9,"x6":3,"slvl":"4","g1":1})");
    EXPECT_EQ(held(8, "itemid"), 55);
    EXPECT_EQ(held(8, "num"), 2);
    EXPECT_EQ(held(8, "x1"), 9);
    EXPECT_EQ(held(8, "x6"), 3);
    EXPECT_EQ(held(8, "slvl"), 4);
    EXPECT_EQ(held(8, "binding"), 1) << "a new binding does not reach the held record";
    EXPECT_EQ(held(8, "g1"), 7);
    EXPECT_EQ(mirror(8), platform::SpriteMirror::left_right);

    put(R"({"id":8002,"itemid":56,"num":1,"seat":8})");
    EXPECT_EQ(held(8, "itemid"), 56) << "another item replaces it";
    // The record names no itemid: the id and the negative count are enough to remove the item.
    put(R"({"id":8002,"num":-1,"seat":8})");
    EXPECT_FALSE(doll().slot(8).occupied()) << "a negative count empties the slot";
}

TEST_F(EquipmentDoll, MirroringFollowsBindingExceptOnFigures) {
    enter();
    struct Case {
        const char* record;
        int slot;
        platform::SpriteMirror mirror;
    };
    using M = platform::SpriteMirror;
    // The order matters. Binding 1 mirrors and 0 does not, while 2 keeps what the slot had: 9002
    // follows a mirrored item and stays mirrored, 9004 follows an unmirrored one and stays plain.
    // The last two have binding 1 but are figures, so they are not mirrored.
    const Case cases[] = {
        {R"({"id":9001,"itemid":55,"num":1,"seat":9,"binding":1})", 9, M::left_right},
        {R"({"id":9002,"itemid":55,"num":1,"seat":9,"binding":2})", 9, M::left_right},
        {R"({"id":9003,"itemid":55,"num":1,"seat":9,"binding":0})", 9, M::none},
        {R"({"id":9004,"itemid":55,"num":1,"seat":9,"binding":2})", 9, M::none},
        {R"({"id":9005,"itemid":3,"num":1,"seat":1,"binding":1})", 1, M::none},
        {R"({"id":9006,"itemid":13,"num":1,"seat":2,"binding":1})", 2, M::none},
    };
    for (const Case& c : cases) {
        put(c.record);
        EXPECT_EQ(mirror(c.slot), c.mirror) << c.record;
    }
}

TEST_F(EquipmentDoll, AnItemWithoutAPictureShowsTheStandInInsteadOfEndingTheProgram) {
    enter();
    const std::int32_t beyond = core::core_data_tables().item_table.count() + 1;
    // Three ids without a template: one past the table's count, zero, and 4294967299, which is
    // 2^32 + 3 and would become item 3 if cut to 32 bits.
    for (const std::string& record :
         {R"({"id":9101,"itemid":)" + std::to_string(beyond) + R"(,"num":1,"seat":6})",
          std::string(R"({"id":9102,"itemid":0,"num":1,"seat":10})"),
          std::string(R"({"id":9103,"itemid":4294967299,"num":1,"seat":11})")}) {
        EXPECT_NO_THROW(put(record)) << record;
    }
    // The slot still counts as occupied and shows a picture, so code reading a template must
    // expect a null one on a worn item.
    for (int n : {6, 10, 11}) {
        const core::EquipSlot& slot = doll().slot(n);
        EXPECT_TRUE(slot.occupied()) << n;
        EXPECT_TRUE(slot.item_template().is_null()) << "no template wraps round onto another item";
        EXPECT_TRUE(doll().canvas().object_visible(slot.picture_object())) << n;
    }
}

TEST_F(EquipmentDoll, GuildLineShowsNameTitleAndRole) {
    enter();
    // The service returns this variable as it stands at the call, so each case only assigns a new
    // record and asks the doll to redraw the line.
    core::JsonValue guild;
    core::social_services().guild_info.set([&] { return guild; });
    struct Case {
        const char* guild;
        const char* line; // nullptr: hidden
    };
    // The hero is 甲. A match with `username` makes the leader and is tested before `fname`, which
    // makes the deputy; with neither the hero is a member. An empty or missing title drops the
    // brackets, and a zero or missing id hides the line.
    const Case cases[] = {
        {R"({"id":3,"name":"龙门","titlea":"天下","username":"甲","fname":"丙"})", "龙门(天下) 会长"},
        {R"({"id":3,"name":"龙门","titlea":"","username":"乙","fname":"甲"})", "龙门 副会长"},
        {R"({"id":3,"name":"龙门","username":"甲","fname":"甲"})", "龙门 会长"},
        {R"({"id":3,"name":"龙门","titlea":"天下","username":"乙","fname":"丙"})", "龙门(天下) 成员"},
        {R"({"id":0,"name":"龙门","username":"甲"})", nullptr},
        {R"({"name":"龙门","username":"甲"})", nullptr},
    };
    for (const Case& c : cases) {
        guild = parse(c.guild);
        core::item_services().equipment_doll.show_name_and_guild_title();
        const auto state = doll().canvas().object_state(doll().name_object());
        // The state is optional; it must be present before the checks below dereference it.
        ASSERT_TRUE(state);
        if (c.line == nullptr) {
            EXPECT_FALSE(state->visible) << c.guild;
            continue;
        }
        EXPECT_TRUE(state->visible) << c.guild;
        EXPECT_EQ(state->text, c.line);
        EXPECT_EQ(state->text_colour, 0xC0C0C0u);
        EXPECT_EQ(state->layer, 999);
    }
}

TEST_F(EquipmentDoll, RightClickTakesAnItemOffWithTheSoundOfItsKind) {
    // Answers the first use request only. It is added before entering, so it comes ahead of the
    // demo world, which then answers the later clicks.
    server.on_action_once("item", "yong", Reply(R"({"b":0,"t":"背包已满"})"));
    enter();
    const auto [wx, wy] = inside(1);
    right_click_at(wx, wy);
    EXPECT_EQ(bodies(), std::vector<std::string>{"m=item&a=yong&id=5001&num=1&md5=tok"});
    EXPECT_TRUE(doll().slot(1).occupied()) << "a refusal leaves the slot";
    // The sound belongs to a successful removal, so a refusal must stay silent, and the canvas
    // must accept clicks again afterwards.
    EXPECT_TRUE(sounds.empty());
    EXPECT_FALSE(main.control("动画框_纸娃娃").disabled());

    struct Case {
        int slot;
        int sound;
    };
    // Slot 1 is clicked a second time: the refused item was kept, and this time it comes off. The
    // sound differs by slot.
    for (const Case c : {Case{1, 10}, Case{2, 12}, Case{8, 11}}) {
        server.clear_requests();
        sounds.clear();
        const std::string before = core::message_log_text();
        const auto [x, y] = inside(c.slot);
        right_click_at(x, y);
        EXPECT_EQ(bodies().size(), 1U) << c.slot;
        EXPECT_EQ(sounds, std::vector<int>{c.sound}) << c.slot;
        EXPECT_FALSE(doll().slot(c.slot).occupied()) << c.slot;
        EXPECT_EQ(core::message_log_text(), before) << "the answer's message is not logged";
    }

    server.clear_requests();
    right_click_at(inside(1).first, inside(1).second);
    const core::EquipSlot& ring = doll().slot(9);
    // The point lies exactly on the slot's left border. Slot 9 is still occupied, so only the
    // border can be why nothing is sent.
    right_click_at(ring.x(), ring.y() + 5);
    EXPECT_TRUE(bodies().empty()) << "an emptied slot and a slot's edge take no click";
    EXPECT_EQ(items::equipment_doll().right_click(0, 0), 13);
}

TEST_F(EquipmentDoll, HoverOpensTheBubbleOnceAndParksItOnLeaving) {
    enter();
    const auto [x, y] = inside(4);
    items::equipment_doll().hover(x, y);
    const auto& bubble = core::item_tooltip_a();
    ASSERT_FALSE(bubble.parked());
    EXPECT_NE(bubble.text_box().plain_text().find("银项链"), std::string::npos);
    EXPECT_TRUE(doll().slot(4).hovered());
    // A move within the same slot must keep it hovered; only the point (2, 2), outside the slots,
    // parks the bubble.
    items::equipment_doll().hover(x + 1, y);
    EXPECT_TRUE(doll().slot(4).hovered());
    items::equipment_doll().hover(2, 2);
    EXPECT_TRUE(bubble.parked());
    EXPECT_FALSE(doll().slot(4).hovered());
}

TEST_F(EquipmentDoll, HeroSwitchEmptiesTheDollAndDressesTheNewHero) {
    enter();
    click(main.button("按钮_职业3"));
    EXPECT_EQ(held(1, "id"), 5301);
    EXPECT_EQ(held(2, "id"), 5302);
    EXPECT_EQ(held(3, "id"), 5303);
    // The new hero wears items in slots 1 to 3 only. Any other slot still occupied would hold an
    // item of the previous hero, so the switch must empty the doll before dressing it.
    for (int n = 4; n <= 13; ++n) {
        EXPECT_FALSE(doll().slot(n).occupied()) << "the first hero's item left slot " << n;
    }
    EXPECT_TRUE(doll().canvas().has_background_picture());
}

} // namespace
