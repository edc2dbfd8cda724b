// The "整理" order of the bag on the road the program takes: records placed
// through the item section into cells 1, 2, ... in the given order, then the
// bag tab's button, then the item ids the cells show.
#include "core/core_data.h"
#include "core/game_request.h"
#include "core/message_log.h"
#include "items/bag_panel.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "tests/support/json_text.h"
#include "tests/support/main_window_road.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test_support::json;

class BagSort : public test_support::MainWindowRoad {
protected:
    BagSort() : MainWindowRoad(QUARVEL_SOURCE_DIR, QUARVEL_BINARY_DIR) {}

    void SetUp() override {
        MainWindowRoad::SetUp();
        ASSERT_NO_FATAL_FAILURE(enter());
        // Two items whose keys the demo templates do not have.
        auto& table = core::core_data_tables().item_table;
        // Kept before the two appends and put back in TearDown, so the extra templates do not
        // reach other tests in the same process.
        kept_table = table;
        table.append(json(
            R"({"name":"甲","aclass":"道具","bclass":"杂物","lvl":5,"met":0,"pirce":100,"picture":32})"));
        // Item numbers count from 1, so the count right after an append is the new template's
        // number.
        item_a = table.count();
        table.append(
            json(R"({"name":"乙","aclass":"道具","bclass":"杂物","lvl":3,"met":1,"pirce":50,"picture":33})"));
        item_b = table.count();
    }
    void TearDown() override {
        core::core_data_tables().item_table = kept_table;
        MainWindowRoad::TearDown();
    }

    // Fills an emptied bag with one record per text (ids 9001, 9002, ...,
    // "seat" and "id" added), orders it with "整理" and gives the ids of the
    // first cells.
    std::vector<int> sorted(const std::vector<std::string>& records) const {
        items::bag_panel().clear();
        std::string section;
        for (std::size_t i = 0; i < records.size(); ++i) {
            // With item(2) first this gives {"id":9001,"seat":101,"itemid":2,"num":1}; the next
            // record follows after a comma with id 9002.
            section += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(9001 + i) +
                       R"(,"seat":101,)" + records[i] + "}";
        }
        core::apply_answer_sections(json(R"({"b":1,"item":[)" + section + "]}"));
        click(main.control("按钮15"));
        std::vector<int> ids;
        for (int k = 1; k <= static_cast<int>(records.size()); ++k) {
            ids.push_back(items::bag_panel().cell(k).item_id());
        }
        return ids;
    }
    // Gives the inside of a record without braces, since sorted() puts id and seat before it.
    // Extra fields in more must begin with their own comma.
    static std::string item(std::int64_t itemid, const char* more = "") {
        return R"("itemid":)" + std::to_string(itemid) + R"(,"num":1)" + more;
    }

    core::JsonValue kept_table;
    std::int64_t item_a = 0;
    std::int64_t item_b = 0;
};

TEST_F(BagSort, TheExchangeRuleInItsOrderOfVisits) {
    struct Case {
        const char* what;
        bool by_bonus_sum;
        std::vector<std::string> records;
        std::vector<int> ids;
    };
    // Expected ids name records by their given position, 9001 being the first. In the first case
    // 32 and 35 are items and go ahead, then equipment 2 and 20. The rebirth case sets met 1 with
    // lvl 3 against met 0 with lvl 5. Ticked, 4 + 4 + 4 + 4 + 3 = 19 loses to x6 20. In the
    // wrapping case 2147483647 + 1 becomes -2147483648, less than 1, so the first record stays
    // ahead.
    const Case cases[] = {
        {"items before equipment, equipment by item number",
         false,
         {item(2), item(32), item(20), item(35)},
         {9002, 9004, 9001, 9003}},
        {"a higher rebirth moves forward though the level is lower",
         false,
         {item(item_a), item(item_b)},
         {9002, 9001}},
        {"equipment by ascending item number", false, {item(13), item(3), item(5)}, {9002, 9003, 9001}},
        {"ticked: the six-key sum, x6 included",
         true,
         {item(5, R"(,"x1":4,"x2":4,"x3":4,"x4":4,"x5":3)"), item(5, R"(,"x6":20)")},
         {9002, 9001}},
        {"unticked: the same item number stays",
         false,
         {item(5, R"(,"x1":19)"), item(5, R"(,"x6":20)")},
         {9001, 9002}},
        {"a sum that wraps as 32 bits counts as negative",
         true,
         {item(5, R"(,"x1":1)"), item(5, R"(,"x1":2147483647,"x2":1)")},
         {9001, 9002}},
        {"an item without a template sinks behind the others", false, {item(99999), item(32)}, {9002, 9001}},
    };
    for (const auto& c : cases) {
        // The box is set before sorted() clicks the button, and for each case, as the tick would
        // otherwise carry over from the case before.
        main.check_box("选择框_设置整理装备").set_checked(c.by_bonus_sum);
        EXPECT_EQ(sorted(c.records), c.ids) << c.what;
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the pointer is back";
    EXPECT_FALSE(main.control("按钮15").disabled());
}

TEST_F(BagSort, EmptyCellsSinkToTheEnd) {
    // A full bag of equal records, which the order leaves in place, so cell k holds id 9000 + k.
    std::vector<std::string> records(items::BagPanel::kCells, item(32));
    sorted(records);
    std::string removals;
    for (int k = 1; k <= items::BagPanel::kCells; ++k) {
        // These three stay; the rest get count -1, which empties a cell without moving the others.
        // The items therefore stand apart until the button is clicked, as the check of cell 50
        // confirms.
        if (k != 3 && k != 10 && k != 50) {
            removals += (removals.empty() ? "" : ",") + std::string(R"({"id":)") + std::to_string(9000 + k) +
                        R"(,"num":-1,"seat":101})";
        }
    }
    core::apply_answer_sections(json(R"({"b":1,"item":[)" + removals + "]}"));
    ASSERT_EQ(items::bag_panel().cell(50).item_id(), 9050);
    click(main.control("按钮83"));
    std::vector<int> ids;
    for (int k = 1; k <= items::BagPanel::kCells; ++k) {
        ids.push_back(items::bag_panel().cell(k).item_id());
    }
    std::vector<int> expected = {9003, 9010, 9050};
    // The added elements are 0, the id an empty cell reports.
    expected.resize(items::BagPanel::kCells);
    EXPECT_EQ(ids, expected);

    // A record for a moved item finds it where the order put it.
    core::apply_answer_sections(json(R"({"b":1,"item":[{"id":9050,"num":7,"seat":101}]})"));
    EXPECT_EQ(items::bag_panel().cell(3).count(), 7);
}

} // namespace
