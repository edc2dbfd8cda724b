// The "item" section on the road the program takes: entered through the
// demo world with every folder registered, each record reaches the owner of
// its seat, in order, and the collection sets are redrawn once at the end.

#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/services/character.h"
#include "core/services/items.h"
#include "items/bag_panel.h"
#include "items/equipment_doll.h"
#include "items/registration.h"
#include "items/warehouse_panel.h"
#include "platform/window.h"
#include "tests/support/main_window_road.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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

// Records of one section as "{...}" texts joined by ",".
std::string records(int count, const std::function<std::string(int n)>& record) {
    std::string out;
    for (int n = 1; n <= count; ++n) {
        out += (n > 1 ? "," : "") + record(n);
    }
    return out;
}

// A grid takes as many records of a section as it has seats, placements and
// removals counted apart; the rest reach no owner, so no cell is drawn for
// them, however long the list.
TEST_F(ItemSection, RecordsBeyondTheSeatsOfAGridReachNoOwner) {
    enter();
    record_owners();
    struct Grid {
        const char* owner; // as `record_owners` notes it
        int seat;
        int seats;
    };
    const Grid grids[] = {
        {"doll", 7, 60},         {"bag", 101, 84},  {"warehouse2", 202, 84},
        {"warehouse5", 205, 84}, {"gem", 345, 100}, {"book", 401, 10},
    };
    for (const Grid& g : grids) {
        calls.clear();
        // Placements beyond the seats, then as many removals, then one more.
        const int extra = 5000;
        const auto placed = [&](int n) {
            return R"({"id":)" + std::to_string(n) + R"(,"itemid":1,"num":1,"seat":)" +
                   std::to_string(g.seat) + "}";
        };
        const auto removed = [&](int n) {
            return R"({"id":)" + std::to_string(n) + R"(,"num":-1,"seat":)" + std::to_string(g.seat) + "}";
        };
        apply(R"({"b":1,"item":[)" + records(g.seats + extra, placed) + "," +
              records(g.seats + extra, removed) + "]}");
        std::vector<std::string> expected;
        for (int pass = 0; pass < 2; ++pass) {
            for (int n = 1; n <= g.seats; ++n) {
                expected.push_back(std::string(g.owner) + ":" + std::to_string(n));
            }
        }
        EXPECT_EQ(calls, expected) << g.owner;
    }
    // Every grid counts for itself, and each section starts anew.
    calls.clear();
    const auto bag = [](int n) { return R"({"id":)" + std::to_string(n) + R"(,"num":1,"seat":101})"; };
    const auto page = [](int n) { return R"({"id":)" + std::to_string(n) + R"(,"num":1,"seat":201})"; };
    apply(R"({"b":1,"item":[)" + records(84, bag) + "," + records(84, page) + "]}");
    apply(R"({"b":1,"item":[)" + records(1, bag) + "]}");
    EXPECT_EQ(calls.size(), 84U + 84U + 1U);
    EXPECT_EQ(calls.back(), "bag:1");
}

// On the owners' own road: the bag of a list longer than its seats holds
// the list's first 84 items as before, and a later list that empties every
// cell and fills some again (a smelt) is applied whole.
TEST_F(ItemSection, ALongListFillsTheBagAsItsFirstRecordsDo) {
    enter();
    core::item_services().bag_panel.clear();
    const auto placed = [](int n) {
        return R"({"id":)" + std::to_string(1000 + n) + R"(,"itemid":2,"num":)" + std::to_string(n) +
               R"(,"seat":101})";
    };
    apply(R"({"b":1,"item":[)" + records(200000, placed) + "]}");
    const auto bag_ids = [] {
        std::vector<std::int64_t> ids;
        for (int index = 1; index <= items::BagPanel::kCells; ++index) {
            ids.push_back(items::bag_panel().cell(index).item_id());
        }
        return ids;
    };
    std::vector<std::int64_t> held = bag_ids();
    std::vector<std::int64_t> first(84);
    for (int n = 1; n <= 84; ++n) {
        first[static_cast<std::size_t>(n - 1)] = 1000 + n;
    }
    EXPECT_EQ(held, first);
    EXPECT_EQ(items::bag_panel().cell(10).count(), 10);

    const auto removed = [](int n) {
        return R"({"id":)" + std::to_string(1000 + n) + R"(,"num":-1,"seat":101})";
    };
    const auto gained = [](int n) {
        return R"({"id":)" + std::to_string(5000 + n) + R"(,"itemid":3,"num":1,"seat":101})";
    };
    apply(R"({"b":1,"item":[)" + records(84, removed) + "," + records(3, gained) + "]}");
    held = bag_ids();
    std::vector<std::int64_t> after(84, 0);
    after[0] = 5001;
    after[1] = 5002;
    after[2] = 5003;
    EXPECT_EQ(held, after);
}

// A record a grid keeps holds only its own storage: once the answer it came
// in is gone, a long answer leaves nothing of itself behind in the bag, the
// paper doll or a warehouse page.
TEST_F(ItemSection, AKeptRecordHoldsOnlyItself) {
    enter();
    core::item_services().bag_panel.clear();
    const auto placed = [](int n) {
        const int seat = n == 1 ? 5 : n == 2 ? 201 : 101;
        return R"({"id":)" + std::to_string(7000 + n) + R"(,"itemid":2,"num":1,"getway":"拾取","seat":)" +
               std::to_string(seat) + "}";
    };
    {
        const core::JsonValue answer = parse(R"({"b":1,"item":[)" + records(100000, placed) + "]}");
        ASSERT_GT(answer.retained_bytes(), 4'000'000u);
        core::apply_answer_sections(answer);
    }
    const auto in_warehouse = [](std::int64_t id) {
        for (int k = 1; k <= items::WarehousePanel::kCells; ++k) {
            if (items::warehouse_panel().entry(1, k).member("id").as_int64() == id) {
                return items::warehouse_panel().entry(1, k);
            }
        }
        return core::JsonValue();
    };
    struct Kept {
        const char* where;
        core::JsonValue record;
    };
    const Kept kept[] = {
        {"bag", items::bag_panel().cell(1).record()},
        {"doll", items::equipment_doll().slot(5).record()},
        {"warehouse", in_warehouse(7002)},
    };
    for (const Kept& k : kept) {
        SCOPED_TRACE(k.where);
        EXPECT_EQ(k.record.member("getway").as_text(), "拾取");
        EXPECT_LT(k.record.retained_bytes(), 2048u);
    }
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
