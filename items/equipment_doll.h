#pragma once
// The paper doll of the character page: the thirteen equipment slots of the
// worn items on `动画框_纸娃娃` and the name line with the player's guild,
// guild title and guild role. Worn items arrive through the item section;
// taking one off (a right click on its slot) is the doll's one request.

#include "core/equip_slot.h"
#include "core/json_value.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <string>

namespace items {

class EquipmentDoll {
public:
    // Builds the slots and the name line on the main window's canvas.
    void setup();
    // The name line from the guild record: hidden without a guild.
    void show_name_and_guild_title() const;
    void hover(int x, int y);
    // 1 when a slot took the click (its item was taken off), else 13.
    int right_click(int x, int y);
    // A worn record (seats 1-60) to the slot its seat folds to; a record of
    // the item the slot holds only updates its counts and bonus values.
    void put_item(const core::JsonValue& record);
    void clear();
    bool slot_is_empty(int n) const;
    std::string slot_tooltip_text(int n) const;

    // Slot n (1..13).
    const core::EquipSlot& slot(int n) const { return m_slots.at(static_cast<std::size_t>(n - 1)); }
    int name_object() const { return m_name_object; }
    const platform::SpriteCanvas& canvas() const { return m_canvas; }

private:
    std::array<core::EquipSlot, core::kEquipSlotCount> m_slots;
    int m_name_object = 0;
    platform::SpriteCanvas m_canvas;
};

EquipmentDoll& equipment_doll();
// A doll not yet set up (a new run, a test).
void reset_equipment_doll();

// The canvas's mouse handlers.
void bind_equipment_doll_handlers();

} // namespace items
