/*
 * Turns the raw values of the item grids (JSON records, cell numbers, seat codes and list texts)
 * into answers the grids can act on. Records and templates are read through key lookups, and a
 * record's "itemid" leads to its template in the core data. Cell numbers are matched against
 * inclusive ranges, some held in tables searched from the top, with a fallback for numbers in the
 * gaps. Nothing here keeps state of its own, so the functions can be called in any order once the
 * core data is loaded.
 */
#include "core/item_record.h"

#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/json_codec.h"
#include "platform/text_util.h"

#include <array>
#include <limits>

namespace core {

// For example 4294967301, which is 2^32 + 5, gives 5, and -1 stays -1.
std::int32_t ItemRecord::id() const {
    // Two's-complement wrap: the id is the low half whatever the sign.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number("id") & 0xFFFFFFFF));
}

std::int64_t ItemRecord::itemid() const {
    return number("itemid");
}

double ItemRecord::num() const {
    return static_cast<double>(number("num"));
}

// The count is read as an integer, so in effect a negative count means gone: -1 lies below -1e-7,
// while 0 does not and still counts as present.
bool ItemRecord::is_gone() const {
    return num() < kGoneCount;
}

std::int64_t ItemRecord::seat() const {
    return number("seat");
}

// Elements are numbered from 1. The range is tested on the 64-bit value before the cast, as
// 4294967297 would otherwise narrow to 1 and find the wrong template.
ItemTemplate ItemTemplate::of(std::int64_t itemid) {
    const JsonValue& table = core_data_tables().item_table;
    if (itemid < 1 || itemid > table.count()) {
        return ItemTemplate();
    }
    return ItemTemplate(table.element(static_cast<std::int32_t>(itemid)));
}

// A null template has an empty "aclass", so it counts as no equipment.
bool ItemTemplate::is_equipment() const {
    return aclass() == "装备";
}

namespace {

constexpr bool within(int value, int first, int last) {
    return value >= first && value <= last;
}

struct StyleRow {
    int first;
    int last;
    int style;
};

// The first row is open downwards and takes 0 and negative numbers too. Numbers in the gaps, such
// as 601 to 700 or 901 to 1100, get style 0 from the lookup.
constexpr std::array<StyleRow, 8> kStyleRows{{
    {std::numeric_limits<int>::min(), 300, 1},
    {301, 400, 3},
    {401, 600, 4},
    {701, 800, 5},
    {801, 900, 6},
    {1101, 1200, 7},
    {1231, 1300, 8},
    {2001, 2100, 9},
}};

// One row of the anchor table: left = WX + left_base + x + left_extra; top =
// T + top_offset, less the bubble height for bubbles that open upwards.
struct AnchorRow {
    int first;
    int last;
    int left_base;
    int left_extra;
    int top_offset;
    bool above;
};

// The ranges do not overlap, so their order does not matter; a new row must keep it so, because
// the first match wins. The bounds differ from those of the style table: cell 300 has the first
// style but the third anchor row.
constexpr std::array<AnchorRow, 15> kAnchorRows{{
    {std::numeric_limits<int>::min(), 199, -50, 245, 0, false},
    {200, 299, -50, 5, 0, false},
    {300, 399, -60, 0, 305, true},
    {1101, 1199, -60, 0, 305, true},
    {400, 599, -50, 5, 45, false},
    {651, 699, -50, 5, 312, true},
    {701, 899, -60, 0, 305, true},
    {1001, 1019, -50, 105, 20, false},
    {1231, 1299, -60, 0, 305, true},
    {1501, 1599, -60, 190, 200, true},
    {1601, 1608, -60, 118, 22, false},
    {1701, 1705, -60, 291, 260, false},
    {1801, 1810, -60, 192, 200, true},
    {1901, 1949, -50, 0, -6, false},
    {2001, 2099, -50, 290, 220, true},
}};

// Used for cells no row covers, such as 901 to 959. Its own range is never tested.
constexpr AnchorRow kOtherAnchor{0, 0, -50, 5, 0, false};

} // namespace

int cell_tooltip_style(int cell_id) {
    for (const StyleRow& row : kStyleRows) {
        if (within(cell_id, row.first, row.last)) {
            return row.style;
        }
    }
    return 0;
}

bool cell_shows_focus_mark(int cell_id) {
    return cell_id < 200 || within(cell_id, 401, 599);
}

bool cell_right_click_empties(int cell_id) {
    return cell_ids::forge.contains(cell_id);
}

bool cell_darkens_icon(int cell_id) {
    return within(cell_id, 901, 999);
}

bool cell_has_lock_mark(int cell_id) {
    return within(cell_id, 1501, 1560);
}

bool cell_frame_shows_picture(int cell_id) {
    return within(cell_id, 1701, 1735);
}

// The range is not that of the frame picture: cells 1701 to 1705 show the picture but get no drop.
// The result still has to be scaled by the caller.
int cell_tooltip_drop(int cell_id) {
    return within(cell_id, 1711, 1739) ? 115 : 0;
}

// At a scale of 1 with wx 100, wy 50, x 200, y 40 and height 200, cell 5 gives x = 100 - 50 + 200
// + 245 = 495 and y = 50 + 73 + 40 = 163. Cell 301 opens upwards: x = 100 - 60 + 200 = 240 and y =
// 163 + 305 - 200 = 268.
ScreenPoint cell_tooltip_anchor(int cell_id, int wx, int wy, int x, int y, int height) {
    const AnchorRow* found = &kOtherAnchor;
    for (const AnchorRow& row : kAnchorRows) {
        if (within(cell_id, row.first, row.last)) {
            found = &row;
            break;
        }
    }
    const int top = wy + dpi_scale(73) + y;
    ScreenPoint point;
    point.x = wx + dpi_scale(found->left_base) + x + dpi_scale(found->left_extra);
    point.y = top + dpi_scale(found->top_offset) - (found->above ? height : 0);
    return point;
}

// Only warehouse seats are renumbered: 203 becomes page 3. A seat outside the known ranges, such
// as 0, 61 or 206, is marked ignored but keeps its number in place.
SeatCode SeatCode::of(std::int64_t seat) {
    if (seat >= 1 && seat <= 60) {
        return {SeatOwner::equipment_doll, seat};
    }
    if (seat == 101) {
        return {SeatOwner::bag, seat};
    }
    if (seat == 102) {
        return {SeatOwner::temporary_bag, seat};
    }
    if (seat == 103) {
        return {SeatOwner::collection, seat};
    }
    if (seat >= 201 && seat <= 205) {
        return {SeatOwner::warehouse, seat - 200};
    }
    if (seat >= 301 && seat <= 400) {
        return {SeatOwner::gem_seats, seat};
    }
    if (seat == 401) {
        return {SeatOwner::heavenly_books, seat};
    }
    return {SeatOwner::ignored, seat};
}

std::vector<JsonValue> item_list_records(std::string_view list) {
    std::vector<JsonValue> records;
    for (const std::string_view stack : platform::split_text(list, "/")) {
        const auto fields = platform::split_text(stack, "|");
        JsonValue record;
        // Fields after the second are not read. With "32/37|100" the first stack has no count and
        // stays null.
        if (fields.size() >= 2) {
            record.set_member("id", JsonCodec::make_text(std::string(fields[0])));
            record.set_member("num", JsonCodec::make_text(std::string(fields[1])));
            record.set_member("itemid", JsonCodec::make_text(std::string(fields[0])));
        }
        // Null records are pushed as well, so a record's index is still its stack's position in
        // the list.
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace core
