/*
 * Keeps the worn items in an array of slots drawn on one sprite canvas, together with a text
 * object for the name line. setup must run first, since it creates the canvas, the slots and the
 * text object that the other methods draw on. Incoming records are folded from their seat to a
 * slot, then merged into the item held there or put in its place. Mouse events are offered to the
 * slots in order, and a right click ends at the first slot that takes it.
 */
#include "items/equipment_doll.h"

#include "core/display_scale.h"
#include "core/globals.h"
#include "core/item_tooltip.h"
#include "core/json_codec.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/services/character.h"
#include "core/services/social.h"
#include "platform/font_style.h"
#include "platform/handler_registry.h"
#include "platform/window.h"

#include <cstdint>

namespace items {
namespace {

constexpr int kNameLayer = 999;

// What a record of the item a slot already holds may change.
constexpr const char* kMergedKeys[] = {"num", "xhp", "xmp", "x1", "x2", "x3", "x4", "x5", "x6", "slvl"};

// Slot numbers start at 1 while the array starts at 0, so this check comes before an index of n -
// 1 is formed.
bool valid_slot(int n) {
    return n >= 1 && n <= core::kEquipSlotCount;
}

} // namespace

void EquipmentDoll::setup() {
    const platform::Window window = platform::find_window(core::kMainWindowName);
    // The canvas comes first because the slots and the name object are created on it.
    m_canvas = platform::SpriteCanvas(window.control("动画框_纸娃娃"));
    for (int n = 1; n <= core::kEquipSlotCount; ++n) {
        const core::EquipSlotRect r = core::equip_slot_rect(n);
        m_slots[static_cast<std::size_t>(n - 1)].create(m_canvas, n, core::dpi_scale(r.x),
                                                        core::dpi_scale(r.y), core::dpi_scale(r.width),
                                                        core::dpi_scale(r.height));
    }
    m_name_object = m_canvas.create_object(0, core::dpi_scale(8), core::dpi_scale(5), false);
    m_canvas.set_layer(m_name_object, kNameLayer);
    core::register_item_grid(m_canvas);
}

void EquipmentDoll::show_name_and_guild_title() const {
    const core::JsonValue guild = core::social_services().guild_info();
    if (guild.member("id").as_int64() <= 0) {
        m_canvas.set_object_visible(m_name_object, false);
        return;
    }
    m_canvas.set_object_visible(m_name_object, true);
    const std::string name = core::user_data().member("name").as_text();
    const char* role = " 成员";
    // The leader is tested before the deputy, so a name matching both fields shows as leader; a
    // name matching neither stays a member.
    if (name == guild.member("username").as_text()) {
        role = " 会长";
    } else if (name == guild.member("fname").as_text()) {
        role = " 副会长";
    }
    const std::string title = guild.member("titlea").as_text();
    // Guild "A" with title "B" and the leader's name gives "A(B) 会长"; an empty title drops the
    // brackets and gives "A 会长".
    const std::string text = guild.member("name").as_text() + (title.empty() ? "" : "(" + title + ")") + role;
    const core::FontRecord& f = core::globals().default_font;
    const platform::FontStyle font{f.angle, f.bold, f.italic, f.underline, f.strike_out, f.size, f.name};
    m_canvas.set_text(m_name_object, text, font, core::kSilver);
}

void EquipmentDoll::hover(int x, int y) {
    for (core::EquipSlot& slot : m_slots) {
        slot.hover(x, y);
    }
}

int EquipmentDoll::right_click(int x, int y) {
    for (core::EquipSlot& slot : m_slots) {
        if (slot.click(x, y) == 1) {
            return 1;
        }
    }
    return core::kEquipSlotCount;
}

void EquipmentDoll::put_item(const core::JsonValue& record) {
    const int n = core::fold_equip_seat(record.member("seat").as_int64());
    // Seats folding beyond the thirteen slots have no place on the doll.
    if (!valid_slot(n)) {
        return;
    }
    core::EquipSlot& slot = m_slots[static_cast<std::size_t>(n - 1)];
    core::JsonValue held = slot.record();
    // The same item again, by id: only the listed keys are taken over. With num 5 and x1 3 held, a
    // record carrying just x1 4 leaves num at 5 and sets x1 to 4.
    if (!held.is_null() && held.member("id").as_int64() == record.member("id").as_int64()) {
        for (const char* key : kMergedKeys) {
            const core::JsonValue value = record.member(key);
            // An absent key means unchanged, not zero.
            if (!value.is_null()) {
                held.set_member(key, core::JsonCodec::make_int64(value.as_int64()));
            }
        }
        // The merged record goes back through set_item so that the slot takes over the new values.
        slot.set_item(held);
        return;
    }
    // An empty slot or a different item takes the record whole, with nothing kept from the former
    // one.
    slot.set_item(record);
}

void EquipmentDoll::clear() {
    for (core::EquipSlot& slot : m_slots) {
        slot.clear();
    }
}

bool EquipmentDoll::slot_is_empty(int n) const {
    // A number outside the slots counts as empty, and the short circuit keeps slot(n) from
    // throwing on it.
    return !valid_slot(n) || slot(n).is_empty();
}

std::string EquipmentDoll::slot_tooltip_text(int n) const {
    return valid_slot(n) ? slot(n).tooltip_text() : std::string();
}

EquipmentDoll& equipment_doll() {
    static EquipmentDoll doll;
    return doll;
}

void reset_equipment_doll() {
    // Assigning into the static object keeps references to it valid, but canvas and slots return
    // to their initial state, so setup is needed again.
    equipment_doll() = EquipmentDoll();
}

void bind_equipment_doll_handlers() {
    using platform::Event;
    platform::bind_handler(core::kMainWindowName, "on_paper_doll_mouse_moved",
                           [](const Event& event) { equipment_doll().hover(event.x, event.y); });
    platform::bind_handler(core::kMainWindowName, "on_paper_doll_right_released",
                           [](const Event& event) { equipment_doll().right_click(event.x, event.y); });
}

} // namespace items
