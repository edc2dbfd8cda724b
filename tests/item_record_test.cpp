/*
 * Table-driven checks of how item data is read and how cell and seat numbers are sorted into
 * ranges. Raw JSON goes through an ItemRecord or a row of the item table, while the cell functions
 * and SeatCode map bare numbers to a style, a position or an owner. Most rows sit on the edges of
 * a range, or use 64-bit numbers whose low half would look valid. The item table and the DPI
 * percentage are process-wide, so the tests that change them put them back before they end.
 */
#include "core/core_data.h"
#include "core/globals.h"
#include "core/item_record.h"
#include "core/json_codec.h"
#include "tests/support/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test_support::json;

// The id is narrowed to 32 bits while itemid and seat keep 64: "4294967303" is 2^32 + 7 and reads
// 7, and 4294967295 has all low bits set and reads -1. Numbers sent as text are accepted. Junk
// text, an array in place of a number, or a record that is no object reads as zero.
TEST(ItemRecordReads, IdIsTheLowHalfAndMissingKeysReadEmpty) {
    struct Case {
        const char* record;
        std::int32_t id;
        std::int64_t itemid;
        double num;
        // True for num -1 but not for 0 or a missing num, so an empty stack is not a removal.
        bool gone;
        std::int64_t seat;
    };
    const Case cases[] = {
        {R"({"id":7,"itemid":12,"num":3,"seat":101})", 7, 12, 3, false, 101},
        {R"({"id":"4294967303","itemid":"12","num":"-1","seat":"5"})", 7, 12, -1, true, 5},
        {R"({"id":4294967295})", -1, 0, 0, false, 0},
        {R"({"num":0})", 0, 0, 0, false, 0},
        {"{}", 0, 0, 0, false, 0},
        {"[1, 2]", 0, 0, 0, false, 0},
        {R"({"id":"junk","seat":[1]})", 0, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        const core::ItemRecord record(json(c.record));
        EXPECT_EQ(record.id(), c.id) << c.record;
        EXPECT_EQ(record.itemid(), c.itemid) << c.record;
        EXPECT_EQ(record.num(), c.num) << c.record;
        EXPECT_EQ(record.is_gone(), c.gone) << c.record;
        EXPECT_EQ(record.seat(), c.seat) << c.record;
        // No case carries this key, so the lookup must give empty text, even on the record that is
        // an array.
        EXPECT_EQ(record.text("getway"), "") << c.record;
    }
}

// Item numbers count from 1, so 1 is the first row, and both 0 and 3 miss a table of two. The
// number 4294967297 is 2^32 + 1: cut to 32 bits it would find the first row, so the whole value
// must be compared.
TEST(ItemTemplateLookup, NumbersOutsideTheTableGiveANullTemplate) {
    core::reset_core_data_tables();
    // The second row leaves out aclass and picture, which makes it a template that exists but is
    // no equipment and has picture 0.
    core::core_data_tables().item_table = json(
        R"([{"id":1,"name":"木剑","aclass":"装备","bclass":"武器","picture":5},{"id":2,"name":"金币袋"}])");
    struct Case {
        std::int64_t itemid;
        bool null;
        const char* name;
        bool equipment;
    };
    const Case cases[] = {
        {1, false, "木剑", true}, {2, false, "金币袋", false}, {0, true, "", false},
        {3, true, "", false},     {-1, true, "", false},       {4294967297, true, "", false},
    };
    for (const Case& c : cases) {
        const core::ItemTemplate item = core::ItemTemplate::of(c.itemid);
        EXPECT_EQ(item.is_null(), c.null) << c.itemid;
        EXPECT_EQ(item.name(), c.name) << c.itemid;
        EXPECT_EQ(item.is_equipment(), c.equipment) << c.itemid;
        EXPECT_EQ(item.picture(), c.null ? 0 : (c.itemid == 1 ? 5 : 0)) << c.itemid;
    }
    // Drops the two-row table so that later tests in the same process do not find it.
    core::reset_core_data_tables();
}

// Each property has its own ranges, which need not end together. Focus stops at 199 while style 1
// still holds at 200, and cell 600 keeps style 4 without the focus mark. Cell 1701 has the frame
// picture but no drop, 1711 has both, and 1739 has the drop alone. Changing one range must leave
// the others as they are.
TEST(CellIdBehaviour, RangeEdgesSelectTheRightBehaviour) {
    // The fields follow the order of the checks below, so a row reads as the cell number and then
    // the result of each function in turn.
    struct Case {
        int cell;
        int style;
        bool focus;
        bool empties;
        bool darkens;
        bool lock_mark;
        bool frame;
        int drop;
    };
    const Case cases[] = {
        {1, 1, true, false, false, false, false, 0},       {199, 1, true, false, false, false, false, 0},
        {200, 1, false, false, false, false, false, 0},    {201, 1, false, true, false, false, false, 0},
        {203, 1, false, true, false, false, false, 0},     {204, 1, false, false, false, false, false, 0},
        {300, 1, false, false, false, false, false, 0},    {301, 3, false, false, false, false, false, 0},
        {400, 3, false, false, false, false, false, 0},    {401, 4, true, false, false, false, false, 0},
        {599, 4, true, false, false, false, false, 0},     {600, 4, false, false, false, false, false, 0},
        {601, 0, false, false, false, false, false, 0},    {701, 5, false, false, false, false, false, 0},
        {801, 6, false, false, false, false, false, 0},    {900, 6, false, false, false, false, false, 0},
        {901, 0, false, false, true, false, false, 0},     {999, 0, false, false, true, false, false, 0},
        {1101, 7, false, false, false, false, false, 0},   {1230, 0, false, false, false, false, false, 0},
        {1231, 8, false, false, false, false, false, 0},   {1300, 8, false, false, false, false, false, 0},
        {1501, 0, false, false, false, true, false, 0},    {1560, 0, false, false, false, true, false, 0},
        {1561, 0, false, false, false, false, false, 0},   {1701, 0, false, false, false, false, true, 0},
        {1711, 0, false, false, false, false, true, 115},  {1735, 0, false, false, false, false, true, 115},
        {1739, 0, false, false, false, false, false, 115}, {1740, 0, false, false, false, false, false, 0},
        {2001, 9, false, false, false, false, false, 0},   {2100, 9, false, false, false, false, false, 0},
        {2101, 0, false, false, false, false, false, 0},   {0, 1, true, false, false, false, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core::cell_tooltip_style(c.cell), c.style) << c.cell;
        EXPECT_EQ(core::cell_shows_focus_mark(c.cell), c.focus) << c.cell;
        EXPECT_EQ(core::cell_right_click_empties(c.cell), c.empties) << c.cell;
        EXPECT_EQ(core::cell_darkens_icon(c.cell), c.darkens) << c.cell;
        EXPECT_EQ(core::cell_has_lock_mark(c.cell), c.lock_mark) << c.cell;
        EXPECT_EQ(core::cell_frame_shows_picture(c.cell), c.frame) << c.cell;
        EXPECT_EQ(core::cell_tooltip_drop(c.cell), c.drop) << c.cell;
    }
}

// The percentage applies to the layout constants, not to the cell origin or the bubble height,
// which are added or subtracted as given.
TEST(CellIdBehaviour, TooltipAnchorFollowsTheFirstMatchingRowAndScalesEachConstant) {
    // Frame corner (1000, 500), cell origin (10, 20), bubble 100 high.
    struct Case {
        int percent;
        int cell;
        core::ScreenPoint at;
    };
    // Sums are spelled out where the single constants matter: 593 is 500 + 73 + 20, and 965 is
    // 1000 - 50 + 10 + 5. Rows ending in "- 100" subtract the bubble height, so their bubble grows
    // upwards from a fixed lower edge. For cell 1905 the last offset is -6 at 100 % and -9 at 150
    // %.
    const Case cases[] = {
        {100, 5, {1000 - 50 + 10 + 245, 500 + 73 + 20}},
        {100, 202, {1000 - 50 + 10 + 5, 593}},
        {100, 305, {1000 - 60 + 10, 593 + 305 - 100}},
        {100, 1150, {1000 - 60 + 10, 593 + 305 - 100}},
        {100, 450, {965, 593 + 45}},
        {100, 600, {965, 593}},
        {100, 655, {965, 593 + 312 - 100}},
        {100, 805, {950, 593 + 305 - 100}},
        {100, 1005, {1000 - 50 + 10 + 105, 593 + 20}},
        {100, 1250, {950, 798}},
        {100, 1505, {1000 - 60 + 10 + 190, 593 + 200 - 100}},
        {100, 1605, {1000 - 60 + 10 + 118, 593 + 22}},
        {100, 1703, {1000 - 60 + 10 + 291, 593 + 260}},
        {100, 1801, {1000 - 60 + 10 + 192, 693}},
        {100, 1905, {960, 587}},
        {100, 2005, {1000 - 50 + 10 + 290, 593 + 220 - 100}},
        {100, 3000, {965, 593}},
        // 150 %: -50 -> -75, 245 -> 367 (367.5 truncated), 73 -> 109 (109.5).
        {150, 5, {1000 - 75 + 10 + 367, 500 + 109 + 20}},
        {150, 1905, {1000 - 75 + 10, 500 + 109 + 20 - 9}},
    };
    // Saved because the loop overwrites the global. The checks are EXPECT, not ASSERT, so a
    // failing row still reaches the line that restores it.
    const int kept = core::globals().dpi_percent;
    for (const Case& c : cases) {
        core::globals().dpi_percent = c.percent;
        EXPECT_EQ(core::cell_tooltip_anchor(c.cell, 1000, 500, 10, 20, 100), c.at)
            << c.cell << " at " << c.percent;
    }
    core::globals().dpi_percent = kept;
}

// Owners hold 1-60, 101, 102, 103, 201-205, 301-400 and 401; the numbers tested in the gaps are
// ignored. The last case is 2^32 + 1, which would land on the equipment doll if the seat were cut
// to 32 bits.
TEST(SeatCodeOwners, EachSeatReachesItsOwnerAndTheEdgesAreIgnored) {
    using core::SeatOwner;
    struct Case {
        std::int64_t seat;
        // The second member is the seat itself, ignored seats included, except for the warehouse,
        // where it is the page: 201 gives 1 and 205 gives 5.
        core::SeatCode code;
    };
    const Case cases[] = {
        {0, {SeatOwner::ignored, 0}},
        {1, {SeatOwner::equipment_doll, 1}},
        {60, {SeatOwner::equipment_doll, 60}},
        {61, {SeatOwner::ignored, 61}},
        {100, {SeatOwner::ignored, 100}},
        {101, {SeatOwner::bag, 101}},
        {102, {SeatOwner::temporary_bag, 102}},
        {103, {SeatOwner::collection, 103}},
        {200, {SeatOwner::ignored, 200}},
        {201, {SeatOwner::warehouse, 1}},
        {205, {SeatOwner::warehouse, 5}},
        {206, {SeatOwner::ignored, 206}},
        {300, {SeatOwner::ignored, 300}},
        {301, {SeatOwner::gem_seats, 301}},
        {400, {SeatOwner::gem_seats, 400}},
        {401, {SeatOwner::heavenly_books, 401}},
        {402, {SeatOwner::ignored, 402}},
        {-1, {SeatOwner::ignored, -1}},
        {4294967297, {SeatOwner::ignored, 4294967297}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core::SeatCode::of(c.seat), c.code) << c.seat;
    }
}

} // namespace
