#pragma once
// One equipment slot of a paper doll: a rectangle on a sprite canvas, one
// sprite object for the worn item's picture, and the item's record and
// template. The player's own doll and the doll of the player profile use
// the same class. Until the item panels offer the tooltip text, a slot's
// tooltip shows the item's name.

#include "core/json_value.h"
#include "platform/sprite_canvas.h"

#include <cstdint>
#include <string>
#include <utility>

namespace core {

// The slot a worn item's seat lands in: seats 1-13, 21-33 and 41-53 give
// slots 1-13 (other seats give numbers the dolls have no slot for).
int fold_equip_seat(std::int64_t seat);

inline constexpr int kEquipSlotCount = 13;

// A slot's rectangle at 100 % (both dolls use the same ones); slot numbers
// outside 1..13 give an empty rectangle.
struct EquipSlotRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
EquipSlotRect equip_slot_rect(int slot_number);

class EquipSlot {
public:
    // Stores the canvas, number and rectangle (already scaled), chooses the
    // layer and picture offset of the slot number, creates the picture
    // object and draws the slot's outline.
    void create(const platform::SpriteCanvas& canvas, int slot_number, int x, int y, int width, int height);

    bool is_empty() const;
    std::string tooltip_text() const;
    void show_tooltip() const;
    // Screen position of the tooltip bubble for this slot.
    std::pair<int, int> tooltip_position() const;
    // Shows the item; a record with a negative "num" empties the slot. A
    // template without a picture (or no template) shows the item package's
    // stand-in picture, as item cells do.
    void set_item(const JsonValue& record);
    JsonValue record() const { return m_record; }
    void clear();
    // 1 while the point lies strictly inside an occupied slot; shows the
    // tooltip on entering and parks it on leaving.
    int hover(int px, int py);
    // Takes the item off: 1 when the point was inside, the slot held an
    // item and the server answered.
    int click(int px, int py);

    const platform::SpriteCanvas& canvas() const { return m_canvas; }
    int picture_object() const { return m_picture_object; }
    int slot_number() const { return m_slot_number; }
    bool occupied() const { return m_occupied != 0; }
    bool hovered() const { return m_hovered != 0; }
    const JsonValue& item_template() const { return m_template; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    bool inside(int px, int py) const;

    platform::SpriteCanvas m_canvas;
    int m_picture_object = 0;
    int m_hovered = 0;
    int m_slot_number = 0;
    int m_x = 0;
    int m_y = 0;
    int m_height = 0;
    int m_width = 0;
    int m_offset_x = 0;
    int m_offset_y = 0;
    JsonValue m_record;
    JsonValue m_template;
    int m_occupied = 0;
};

} // namespace core
