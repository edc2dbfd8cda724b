#pragma once
// One item slot of a grid: sprite objects on the grid's sprite canvas (the
// background, the item picture, focus, selection and lock marks, a frame, an
// effect animation and an outlined caption) and the record and template of
// the item it holds. Every item grid of the client is an array of these; the
// grid creates them once, forwards its pointer events and fills them from
// the "item" section. The cell id, fixed at creation, selects the tooltip
// style and place and the marks a cell has.
//
// Everything the cell shows is readable on the canvas without rendering.

#include "core/json_value.h"
#include "platform/sprite_canvas.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core {

class ItemCell {
public:
    // Stores the canvas, id and rectangle (already scaled) and creates the
    // sprites: background, icon, focus, selection, cell lock (ids
    // 1501-1560 only), item lock, frame.
    void create(const platform::SpriteCanvas& canvas, int cell_id, int x, int y, int width, int height);
    void show_cell_lock(bool flag);
    // Puts the sprites back on their layers around `base_layer`.
    void restack();
    // A new origin; only the background moves at once.
    void move_background(int x, int y);
    void set_background(std::string_view picture);

    // Loads a record, or merges it into the held one when it carries the
    // held item's id, and redraws. A negative count empties the cell.
    void set_item(const JsonValue& record);
    // Empties the cell; the lock flag, binding, mirror and pointer state stay.
    void clear();
    // "x1" + .. + "x5" of the held record.
    int coefficient() const;

    // Pointer moves: true while the pointer is inside a filled cell; the
    // tooltip opens on entering and both bubbles park on leaving.
    bool hover(int x, int y);
    // True when the point is inside. A forge material cell empties itself;
    // any other puts its item into the forge while the forge frame shows,
    // else uses one of it.
    bool right_click(int x, int y);

    // The item actions. Each sends one request for the held item (none for
    // an empty cell) and lets the answer's sections change the grids; the
    // cell itself never changes here.
    //
    // Hands the item to the forge's first free material cell; true when it
    // was placed.
    bool put_into_forge();
    void put_into_collection();
    // num: the count to use (equipment always 1); seat: the gem row to inlay
    // into, 0 for none; allow_gem: gems may be used (from the bag).
    void use(int num, int seat, bool allow_gem);
    // 1 locks, any other flag unlocks.
    void lock(int flag);
    void sell(int num);
    // type 1: from the bag into warehouse page ku; type 2: back to the bag.
    void move_to_warehouse(int type, int ku);
    // -1 outside; 0 for an empty cell or the current selection; else shows
    // the selection mark and returns the cell id.
    int select_at(int x, int y, int current);
    void deselect();

    void show_tooltip() const;
    std::string tooltip_text() const;
    // The bubble's top-left corner on the screen for a bubble this high.
    std::pair<int, int> tooltip_position(int bubble_height) const;

    bool has_item() const;
    // The held record shares the cell's own storage, which holds only it.
    JsonValue record() const { return m_record; }
    // The count truncated toward zero.
    std::int64_t count() const;
    bool is_locked() const { return m_locked; }
    JsonValue item_template() const { return m_template; }
    std::int32_t item_id() const { return has_item() ? m_id : 0; }

    // The cell's state as the canvas and tests read it.
    const platform::SpriteCanvas& canvas() const { return m_canvas; }
    int cell_id() const { return m_cell_id; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    double num() const { return m_num; }
    bool pointer_inside() const { return m_pointer_inside; }
    int binding() const { return m_binding; }
    // The item picture number last drawn (0 before the first).
    std::int64_t picture() const { return m_picture; }
    int icon_sprite() const { return m_icon_sprite; }
    int background_sprite() const { return m_background_sprite; }
    int focus_sprite() const { return m_focus_sprite; }
    int selection_sprite() const { return m_selection_sprite; }
    int cell_lock_sprite() const { return m_cell_lock_sprite; }
    int item_lock_sprite() const { return m_item_lock_sprite; }
    int frame_sprite() const { return m_frame_sprite; }
    int effect_sprite() const { return m_effect_sprite; }
    const std::vector<int>& caption_sprites() const { return m_caption_sprites; }

private:
    bool inside(int px, int py) const;
    void merge(const JsonValue& record);
    // Shows the effect and the caption; returns the bonus total.
    std::int64_t draw_caption_and_effect();
    void show_effect();
    void set_caption(const std::string& caption, std::uint32_t colour);
    void delete_caption();
    std::int64_t picture_number();

    platform::SpriteCanvas m_canvas;
    int m_icon_sprite = 0;
    int m_background_sprite = 0;
    bool m_pointer_inside = false;
    int m_focus_sprite = 0;
    int m_selection_sprite = 0;
    int m_cell_lock_sprite = 0;
    int m_item_lock_sprite = 0;
    bool m_locked = false;
    int m_cell_id = 0;
    int m_x = 0;
    int m_y = 0;
    int m_height = 0;
    int m_width = 0;
    int m_icon_dx = 0;
    int m_icon_dy = 0;
    JsonValue m_record;
    JsonValue m_template;
    double m_num = 0;
    std::int32_t m_id = 0;
    std::vector<int> m_caption_sprites;
    int m_effect_sprite = 0;
    int m_frame_sprite = 0;
    int m_binding = 0;
    int m_base_layer = 0;
    std::int64_t m_picture = 0;
};

// Merges an update of the same item into the held record as a cell does:
// the counts, bonuses and marks the update carries replace the held ones,
// everything else (the item number above all) stays.
void merge_item_record(JsonValue& held, const JsonValue& record);

// A record for a board of cells: every cell holding its "id" takes it; when
// none does, the first empty cell; when none is empty it is not shown.
void put_into_matching_cell(std::span<ItemCell> cells, const JsonValue& record);
// The same for a list that names one item in several stacks: a cell holding
// the item shows the stacks' sum, saturated; else the first empty cell.
void add_into_matching_cell(std::span<ItemCell> cells, const JsonValue& record);

// Position (from 1) of the first weapon collection set whose item list
// names the template id; -1 when none does.
std::int64_t find_collection_set(std::int64_t template_id);

} // namespace core
