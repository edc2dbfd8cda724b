// The "item" section on the road the program takes: entered through the
// demo world with every folder registered, each record reaches the owner of
// its seat, in order, and the collection sets are redrawn once at the end.

#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/services/character.h"
#include "core/services/items.h"
#include "items/registration.h"
#include "platform/window.h"
#include "tests/support/main_window_road.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ItemSection : public test_support::MainWindowRoad {
protected:
    ItemSection() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    // Records every grid owner's call as "owner:id" (with the page for the
    // warehouse).
    void record_owners() {
        auto& items = core::item_services();
        auto& character = core::character_services();
        const auto note = [this](std::string owner) {
            return [this, owner](const core::JsonValue& record) {
                calls.push_back(owner + ":" + record.member("id").as_text());
            };
        };
        items.equipment_doll.put_item.set(note("doll"));
        items.bag_panel.put_item.set(note("bag"));
        items.warehouse_panel.put_item.set([this](const core::JsonValue& record, int page) {
            calls.push_back("warehouse" + std::to_string(page) + ":" + record.member("id").as_text());
        });
        items.gem_seat_panel.put_gem.set(note("gem"));
        character.weapon_collection_book.mark_collected.set(note("collected"));
        character.weapon_collection_book.refresh_sets.set([this] { calls.push_back("refresh_sets"); });
        character.heavenly_book_panel.put_book.set(note("book"));
    }

    void apply(const std::string& answer) { core::apply_answer_sections(parse(answer)); }

    std::vector<std::string> calls;
};

TEST_F(ItemSection, EachSeatReachesItsOwnerInOrderAndTheSetsAreRedrawnOnce) {
    enter();
    record_owners();
    std::string items;
    const int seats[] = {5, 60, 61, 101, 102, 103, 103, 200, 205, 206, 345, 401};
    for (std::size_t i = 0; i < std::size(seats); ++i) {
        items += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i + 1) +
                 R"(,"itemid":1,"num":1,"seat":)" + std::to_string(seats[i]) + "}";
    }
    apply(R"({"b":1,"item":[)" + items + "]}");
    const std::vector<std::string> expected = {"doll:1",      "doll:2",      "bag:4",
                                               "collected:6", "collected:7", "warehouse5:9",
                                               "gem:11",      "book:12",     "refresh_sets"};
    EXPECT_EQ(calls, expected);
}

TEST_F(ItemSection, SectionsWithoutCollectedWeaponsOrOwnersChangeNothingElse) {
    enter();
    struct Case {
        const char* answer;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {R"({"b":1,"item":[]})", {}},
        {R"({"b":1,"item":[{"id":1}, {"id":2,"seat":"abc"}, 7, null, "x"]})", {}},
        {R"({"b":1,"item":{"seat":101,"id":3}})", {}},
        {R"({"b":1,"item":[{"id":"4294967301","seat":"101"}]})", {"bag:4294967301"}},
        {R"({"b":1,"item":[{"id":8,"seat":103,"num":-1}]})", {"collected:8", "refresh_sets"}},
    };
    record_owners();
    for (const Case& c : cases) {
        calls.clear();
        apply(c.answer);
        EXPECT_EQ(calls, c.calls) << c.answer;
    }
    // Owners that never registered pass: nothing breaks.
    core::reset_services();
    items::register_with_core();
    apply(
        R"({"b":1,"item":[{"id":1,"seat":5},{"id":2,"seat":101},{"id":3,"seat":103},{"id":4,"seat":401}]})");
}

TEST_F(ItemSection, TemporaryBagSeatOnlyEverShowsTheNotice) {
    enter();
    const platform::Label notice = main.label("标签_临时背包提示");
    ASSERT_TRUE(notice.exists());
    // The demo role enters with items waiting; the user section hides it.
    EXPECT_TRUE(notice.visible());
    apply(R"({"b":1,"user":{"item102":"无"}})");
    EXPECT_FALSE(notice.visible());

    apply(R"({"b":1,"item":[{"id":1,"seat":102}]})");
    EXPECT_TRUE(notice.visible());
    EXPECT_EQ(notice.caption(), "临时背包有道具未取出点此取出→");

    // Shown already: the caption is left as it is.
    notice.set_caption("别的");
    apply(R"({"b":1,"item":[{"id":1,"seat":102}]})");
    EXPECT_TRUE(notice.visible());
    EXPECT_EQ(notice.caption(), "别的");

    // The user section hides it; the item section never does.
    apply(R"({"b":1,"user":{"item102":"无"},"item":[{"id":1,"seat":101}]})");
    EXPECT_FALSE(notice.visible());
    EXPECT_EQ(notice.caption(), "");
}

TEST_F(ItemSection, ListLoadSendsTypeAndPageOnly) {
    enter();
    const std::size_t before = bodies().size();
    EXPECT_TRUE(core::item_services().load_item_list(2, 3));
    const auto all = bodies();
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(all.back(), std::string("m=item&a=loaditem&type=2&ku=3&md5=") + test_support::kDemoToken);
}

} // namespace
