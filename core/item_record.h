#pragma once
// The item vocabulary every grid shares: the record of one owned item as the
// server sends it, its template in the core data, the cell numbers of the
// grids and what a cell number selects, the seat codes of the "item" section
// and the lists the server hands out. Everything here only reads: a missing
// key reads 0 or "", a number outside a table gives a null template.

#include "core/json_value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// One item instance: a JSON object from an "item" section.
class ItemRecord {
public:
    ItemRecord() = default;
    explicit ItemRecord(JsonValue record) : m_record(std::move(record)) {}

    // The instance id as the item actions send it back: the low 32 bits.
    std::int32_t id() const;
    std::int64_t itemid() const;
    // The stack count; below kGoneCount the item is gone.
    double num() const;
    bool is_gone() const;
    std::int64_t seat() const;
    std::int64_t number(std::string_view key) const { return m_record.member(key).as_int64(); }
    std::string text(std::string_view key) const { return m_record.member(key).as_text(); }

    const JsonValue& json() const { return m_record; }

    static constexpr double kGoneCount = -1e-7;

private:
    JsonValue m_record;
};

// The static description of an item kind: element `itemid` of the core
// data's "item" table; null for a number outside it.
class ItemTemplate {
public:
    ItemTemplate() = default;
    explicit ItemTemplate(JsonValue item_template) : m_template(std::move(item_template)) {}
    // Looked up in `core_data_tables().item_table`.
    static ItemTemplate of(std::int64_t itemid);

    bool is_null() const { return m_template.is_null(); }
    std::int64_t id() const { return number("id"); }
    std::string name() const { return text("name"); }
    std::string aclass() const { return text("aclass"); }
    std::string bclass() const { return text("bclass"); }
    std::int64_t picture() const { return number("picture"); }
    std::int64_t lvl() const { return number("lvl"); }
    // "装备": worn on the doll; everything else is a plain item.
    bool is_equipment() const;
    std::int64_t number(std::string_view key) const { return m_template.member(key).as_int64(); }
    std::string text(std::string_view key) const { return m_template.member(key).as_text(); }

    const JsonValue& json() const { return m_template; }

private:
    JsonValue m_template;
};

// The cell numbers of the item grids. Each grid numbers its cells inside its
// own range; the range decides how a cell behaves.
struct CellRange {
    int first;
    int last;
    constexpr bool contains(int cell_id) const { return cell_id >= first && cell_id <= last; }
};

namespace cell_ids {
inline constexpr CellRange bag{1, 84};
inline constexpr CellRange warehouse{101, 184};
inline constexpr CellRange forge{201, 203};
inline constexpr CellRange realm_rewards{301, 336};
inline constexpr CellRange guild_warehouse{401, 504};
inline constexpr CellRange siege_rewards{601, 606};
inline constexpr CellRange siege_rewards_2{611, 614};
inline constexpr CellRange mail_attachments{651, 658};
inline constexpr CellRange escort_rewards{701, 736};
inline constexpr CellRange boss_home_rewards{801, 836};
// 900 + 10 x (set - 1) + position 1..9.
inline constexpr CellRange collection_sets{901, 959};
inline constexpr CellRange market_rows{1001, 1008};
// 1010 + row, the same for the four cells of a row.
inline constexpr CellRange achievement_rewards{1011, 1018};
inline constexpr CellRange world_boss_rewards{1101, 1136};
inline constexpr CellRange treasure_ring{1201, 1226};
inline constexpr CellRange treasure_rewards{1231, 1266};
inline constexpr CellRange five_element_materials{1301, 1305};
inline constexpr CellRange gem_seats{1501, 1540};
inline constexpr CellRange recycle_offers{1601, 1608};
inline constexpr CellRange first_charge{1701, 1705};
inline constexpr CellRange gift_packs{1711, 1735};
inline constexpr CellRange heavenly_books{1801, 1810};
inline constexpr CellRange top_hall_seats{1901, 1908};
inline constexpr CellRange tower_rewards{2001, 2055};
} // namespace cell_ids

// What a cell number selects (every test is on the cell's own id).
// The tooltip style, 0 to 9.
int cell_tooltip_style(int cell_id);
// The focus mark follows the pointer over a filled cell.
bool cell_shows_focus_mark(int cell_id);
// A right click empties the cell without a request.
bool cell_right_click_empties(int cell_id);
// The icon is darkened unless the item is equipment with a bonus.
bool cell_darkens_icon(int cell_id);
// The cell has a cell-lock mark its owner shows and hides.
bool cell_has_lock_mark(int cell_id);
// The frame shows ui picture 211 whenever an item is drawn.
bool cell_frame_shows_picture(int cell_id);
// Extra drop of the tooltip below its anchor, unscaled pixels.
int cell_tooltip_drop(int cell_id);

struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// Where the tooltip of a cell opens: (wx, wy) the screen point of the
// character frame's corner, (x, y) the cell's origin on its canvas, height
// the bubble's height. Every constant is scaled by `dpi_scale`.
ScreenPoint cell_tooltip_anchor(int cell_id, int wx, int wy, int x, int y, int height);

// Where a record of an "item" section belongs, by its "seat".
enum class SeatOwner {
    ignored,
    equipment_doll, // 1-60, the seat itself
    bag,            // 101
    temporary_bag,  // 102: only the notice
    collection,     // 103
    warehouse,      // 201-205, page = seat - 200
    gem_seats,      // 301-400
    heavenly_books, // 401
};

struct SeatCode {
    SeatOwner owner = SeatOwner::ignored;
    // The warehouse page for warehouse seats, else the seat.
    std::int64_t place = 0;

    static SeatCode of(std::int64_t seat);
    bool operator==(const SeatCode&) const = default;
};

// The item records of an item list text ("32|10/37|100": stacks of an item
// number and a count, joined by "/"), one per stack in order, each with
// "id" and "itemid" the number and "num" the count, all texts. A stack
// without a count gives a null record in its place.
std::vector<JsonValue> item_list_records(std::string_view list);

// The lists "m=item&a=loaditem" hands out, with their "ku".
enum ItemListType : int {
    item_list_bag = 1,            // ku 0
    item_list_warehouse = 2,      // ku: the page 1..5
    item_list_worn = 3,           // ku 0
    item_list_gems = 4,           // ku 0
    item_list_heavenly_books = 5, // ku 0
};

} // namespace core
