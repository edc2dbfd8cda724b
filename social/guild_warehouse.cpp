// The guild warehouse (104 cells of the guild's stock) and the two blocks of
// guild skill cards of the own-guild page.
#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/item_tooltip.h"
#include "core/main_tabs.h"
#include "core/services/character.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"
#include "platform/text_number.h"
#include "platform/window.h"
#include "social/guild_panel.h"
#include "social/main_controls.h"

#include <string_view>

namespace social {
namespace {

using core::dpi_scale;

// Cell k is created with id 400 + k, so ids start at 401 and click_warehouse() gets the cell
// number back by subtracting this base.
constexpr int kFirstCellId = 400;
constexpr int kColumns = 13;
constexpr int kSkillCards = 8;

} // namespace

void GuildPanel::create_warehouse_cells() {
    const platform::SpriteCanvas canvas(main_control("动画框_行会仓库"));
    // Cells are numbered from 1, left to right and then down. Cell 14 gives row 2, column 1, so it
    // sits at x 3, y 37 before scaling; the k - 1 keeps cell 13 at the end of row 1.
    for (int k = 1; k <= kWarehouseCells; ++k) {
        const int row = (k - 1) / kColumns + 1;
        const int column = (k - 1) % kColumns + 1;
        core::ItemCell& cell = m_warehouse_cells.at(row_of(k));
        cell.create(canvas, kFirstCellId + k, dpi_scale(40 * column - 37), dpi_scale(35 * row - 33),
                    dpi_scale(36), dpi_scale(33));
        cell.restack();
    }
    core::register_item_grid(canvas);
}

void apply_guild_items(const core::JsonValue& list) {
    for (std::int32_t i = 1; i <= list.count(); ++i) {
        const core::JsonValue record = list.element(i);
        // A list may mix seats; a record whose seat is not 101 is passed over here.
        if (record.member("seat").as_int64() == 101) {
            guild_panel().put_warehouse_item(record);
        }
    }
}

// Updates the cell that already holds this id, or else takes the first empty one. The scan runs
// through the whole array before an empty cell is used: stopping at the first gap would show an
// item twice when its old cell lies further on.
void GuildPanel::put_warehouse_item(const core::JsonValue& record) {
    const std::int64_t id = record.member("id").as_int64();
    core::ItemCell* first_empty = nullptr;
    bool matched = false;
    for (core::ItemCell& cell : m_warehouse_cells) {
        if (!first_empty && !cell.has_item()) {
            first_empty = &cell;
        }
        if (cell.item_id() == id) {
            cell.set_item(record);
            matched = true;
        }
    }
    // With every cell holding another item the new record has no place: it
    // is dropped, and the next full reload shows what the server holds.
    if (!matched && first_empty) {
        first_empty->set_item(record);
    }
}

void GuildPanel::clear_warehouse() {
    for (core::ItemCell& cell : m_warehouse_cells) {
        cell.clear();
    }
}

void GuildPanel::hover_warehouse(int x, int y) {
    for (core::ItemCell& cell : m_warehouse_cells) {
        cell.hover(x, y);
    }
}

void GuildPanel::click_warehouse(int x, int y) {
    // The old selection is dropped before the hit test, so a click that meets no item leaves
    // m_selected_cell at 0 and the amount at "0". m_selected_item_id and the price box are not
    // touched then, so m_selected_cell is what tells whether something is selected.
    if (m_selected_cell > 0) {
        set_box_text("编辑框_数量1", "0");
        m_warehouse_cells.at(row_of(m_selected_cell)).deselect();
        m_selected_cell = 0;
    }
    for (core::ItemCell& cell : m_warehouse_cells) {
        const int answer = cell.select_at(x, y, 0);
        // An answer below the base counts as a miss. An answer of 405 selects cell 5.
        if (answer - kFirstCellId < 0) {
            continue;
        }
        m_selected_cell = answer - kFirstCellId;
        set_box_text("编辑框_数量1", "1");
        set_box_text("编辑框_数量2", platform::int64_to_text(cell.record().member("price").as_int64()));
        m_selected_item_id = cell.item_id();
        return;
    }
}

void GuildPanel::create_skill_cards() {
    auto& services = core::character_services();
    for (int c = 1; c <= 2; ++c) {
        for (int r = 1; r <= 4; ++r) {
            // Cards run down the left column (1-4), then the right (5-8). For c = 2, r = 3, n is
            // 7: cards 17 and 27 at x 268, y 136 and 346 before scaling.
            const int n = (c - 1) * 4 + r;
            services.skill_card_create(n + 10, dpi_scale(258 * c - 248), dpi_scale(40 * r + 16));
            services.skill_card_create(n + 20, dpi_scale(258 * c - 248), dpi_scale(40 * r + 226));
        }
    }
}

void GuildPanel::set_skills(const core::JsonValue& list) {
    const core::JsonValue& table = core::core_data_tables().skill_table;
    for (std::int32_t i = 1; i <= list.count(); ++i) {
        const core::JsonValue entry = list.element(i);
        const std::int64_t skillid = entry.member("skillid").as_int64();
        // The range check comes before the narrowing to 32 bits, so an id outside the table never
        // becomes an index; it yields a null record instead.
        const core::JsonValue skill = skillid >= 1 && skillid <= table.count()
                                          ? table.element(static_cast<std::int32_t>(skillid))
                                          : core::JsonValue();
        const std::int64_t seat = skill.member("seat").as_int64();
        if (seat < 1 || seat > kSkillCards) {
            continue;
        }
        // The table supplies only the seat, while the card is filled from the server's entry.
        // Skill 25 with seat 3 goes to card 23, skill 20 with seat 3 to card 13.
        const int block = skillid > 20 ? 20 : 10;
        core::character_services().skill_card_show(block + static_cast<int>(seat), entry);
    }
}

} // namespace social
