/*
 * Runs one slot of an equipment doll on a sprite canvas, from drawing its outline to taking the
 * item off. `create` comes first, because it makes the sprite object and the offsets that
 * `set_item` places pictures with. `set_item` keeps the record, finds its template in the shared
 * item table and loads the picture from one of two packages. `hover` and `click` test a point
 * against the stored rectangle, then drive the shared tooltip and the take-off request.
 */
#include "core/equip_slot.h"

#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/item_tooltip.h"
#include "core/markup_colours.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "core/services/items.h"
#include "core/sound_effect.h"
#include "core/ui_picture.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <string_view>

namespace core {
namespace {

constexpr int kFallbackPicture = 2640;

// Entry n - 1 belongs to slot n, as x, y, width and height, so the order matters: slot 4 is {130,
// 42, 36, 33}.
constexpr EquipSlotRect kRects[kEquipSlotCount] = {
    {5, 12, 52, 117},  {58, 75, 58, 85},   {68, 43, 34, 29},   {130, 42, 36, 33},  {130, 81, 36, 33},
    {4, 132, 36, 33},  {129, 132, 36, 33}, {4, 171, 36, 33},   {129, 171, 36, 33}, {4, 209, 36, 33},
    {46, 209, 36, 33}, {88, 209, 36, 33},  {129, 209, 36, 33},
};

// The offsets are for 100 % and get scaled in `create`; the layer is used as it is.
struct SlotLook {
    int layer;
    int offset_x;
    int offset_y;
};

SlotLook look_of(int slot_number) {
    switch (slot_number) {
    case 1:
        return {3, -12, 40};
    case 2:
        return {2, -65, -24};
    case 3:
        return {4, -75, 8};
    default:
        return {9, -5, 42};
    }
}

// Weapons, clothes and helmets are large figure pictures of the show package.
bool is_figure_kind(std::string_view kind) {
    return kind == "武器" || kind == "衣服" || kind == "头盔";
}

// An empty text still counts as one line, and "a<br>b" gives 2.
int count_lines(std::string_view text) {
    int lines = 1;
    for (std::size_t pos = text.find("<br>"); pos != std::string_view::npos;
         pos = text.find("<br>", pos + 4)) {
        ++lines;
    }
    return lines;
}

// The template's "picture" read as a real and truncated; a value no entry
// could have gives 0, which shows the stand-in picture.
std::int64_t picture_number(std::string_view text) {
    const double value = platform::text_to_double(text);
    // Casting a double beyond the integer's range is undefined, so the range is tested first; a
    // NaN fails both comparisons and also gives 0. 12.9 becomes 12.
    return value > -1e15 && value < 1e15 ? static_cast<std::int64_t>(value) : 0;
}

} // namespace

EquipSlotRect equip_slot_rect(int slot_number) {
    return slot_number >= 1 && slot_number <= kEquipSlotCount ? kRects[slot_number - 1] : EquipSlotRect{};
}

int fold_equip_seat(std::int64_t seat) {
    // Only one branch runs: 45 and 25 both give 5, while 61 gives 21, which is no slot.
    if (seat > 40) {
        seat -= 40;
    } else if (seat > 20) {
        seat -= 20;
    }
    // Far-out seats only need to miss every slot.
    return seat < -1000 || seat > 1000 ? 0 : static_cast<int>(seat);
}

void EquipSlot::create(const platform::SpriteCanvas& canvas, int slot_number, int x, int y, int width,
                       int height) {
    m_canvas = canvas;
    m_slot_number = slot_number;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    const SlotLook look = look_of(slot_number);
    // The rectangle arrives scaled but the look's offsets do not, so they are scaled once here.
    m_offset_x = dpi_scale(look.offset_x);
    m_offset_y = dpi_scale(look.offset_y);
    m_picture_object = m_canvas.create_object(0, 0, 0, true, "底图");
    m_canvas.set_layer(m_picture_object, look.layer);

    m_canvas.set_brush_kind(0);
    m_canvas.set_pen_colour(kYellow);
    m_canvas.draw_rectangle(x, y, x + width, y + height);
}

bool EquipSlot::is_empty() const {
    // Goes by the record's id and not by `m_occupied`: a record with id 0 given to `set_item`
    // leaves the slot occupied yet empty.
    return m_record.member("id").as_int64() == 0;
}

std::string EquipSlot::tooltip_text() const {
    if (item_services().build_item_tooltip.is_set()) {
        return item_services().build_item_tooltip(m_template, m_record, 1);
    }
    return m_template.member("name").as_text();
}

void EquipSlot::show_tooltip() const {
    const std::string text = tooltip_text();
    // 16 units a line plus 6 for the whole, scaled as one sum: three lines give 54 before scaling.
    const int content_height = dpi_scale(16 * count_lines(text) + 6);
    const auto [x, y] = tooltip_position();
    item_tooltip_a().show(x, y, content_height, text);
}

std::pair<int, int> EquipSlot::tooltip_position() const {
    const platform::Window window = m_canvas.window();
    const std::string_view anchor_name = m_canvas.name() == "动画框_纸娃娃"
                                             ? std::string_view("外形框_角色信息")
                                             : std::string_view("图片框_查看玩家");
    const platform::Control anchor =
        window.has_control(anchor_name) ? window.control(anchor_name) : platform::Control();
    // Adds window, anchor control and slot positions; `m_x` and `m_y` are already scaled, so only
    // the constants go through `dpi_scale`.
    int x = window.left() + anchor.left() - dpi_scale(50) + m_x;
    int y = window.top() + anchor.top() + dpi_scale(73) + m_y;
    // Slots 1 and 2 are shifted further. Before scaling, slot 2 ends up 73 + 58 = 131 down and 50
    // - 10 = 40 to the left.
    if (m_slot_number == 1) {
        y += dpi_scale(82);
    } else if (m_slot_number == 2) {
        y += dpi_scale(58);
        x += dpi_scale(10);
    }
    return {x, y};
}

void EquipSlot::set_item(const JsonValue& record) {
    if (record.member("num").as_int64() < 0) {
        clear();
        return;
    }
    m_record = record.copy();
    // An item number beyond the table has no template (and must not wrap
    // round onto one).
    const JsonValue& table = core_data_tables().item_table;
    const std::int64_t itemid = m_record.member("itemid").as_int64();
    m_template = itemid >= 1 && itemid <= table.count() ? table.element(static_cast<std::int32_t>(itemid))
                                                        : JsonValue();
    m_occupied = 1;

    std::int64_t picture = picture_number(m_template.member("picture").as_text());
    const bool figure = is_figure_kind(m_template.member("bclass").as_text());
    int package = figure ? kShowPackage : kItemPackage;
    // No picture is a data fault of one item, not of the program.
    if (picture < 1) {
        picture = kFallbackPicture;
        package = kItemPackage;
    }
    const PackImage image = load_pack_image(picture, package);
    if (!figure) {
        const std::int64_t binding = m_record.member("binding").as_int64();
        // `clear` keeps the object and its mirroring, so binding 0 has to set `none` explicitly
        // after a mirrored item.
        if (binding == 0 || binding == 1) {
            const auto wanted =
                binding == 1 ? platform::SpriteMirror::left_right : platform::SpriteMirror::none;
            if (m_canvas.mirror(m_picture_object) != wanted) {
                m_canvas.set_mirror(m_picture_object, wanted);
            }
        }
    }
    // Sums the slot's corner, the slot number's offset and the picture's own offset. At 100 %,
    // slot 1 at x 5 with offset -12 and an image x of 20 lands at 13.
    m_canvas.move_object(m_picture_object, m_x + m_offset_x + dpi_scale(image.x),
                         m_y + m_offset_y + dpi_scale(image.y));
    m_canvas.set_picture(m_picture_object, image.bytes);
    zoom_to_display(m_canvas, m_picture_object);
    // `clear` hides the object, so a new item has to show it again, once place, picture and zoom
    // are set.
    m_canvas.set_object_visible(m_picture_object, true);
}

// The sprite object, rectangle and offsets stay, so `set_item` can fill the slot again without
// another `create`.
void EquipSlot::clear() {
    m_canvas.set_picture(m_picture_object, {});
    m_canvas.set_object_visible(m_picture_object, false);
    m_record = JsonValue();
    m_template = JsonValue();
    m_occupied = 0;
}

bool EquipSlot::inside(int px, int py) const {
    // Points on the edges are outside: x 5 with width 52 accepts 6 to 56.
    return m_x < px && px < m_x + m_width && m_y < py && py < m_y + m_height;
}

int EquipSlot::hover(int px, int py) {
    if (m_occupied == 0) {
        return 0;
    }
    if (inside(px, py)) {
        // The flag lets the tooltip be built once on entering, not on each move inside.
        if (m_hovered == 0) {
            m_hovered = 1;
            show_tooltip();
        }
        return 1;
    }
    if (m_hovered == 1) {
        m_hovered = 0;
        item_tooltip_a().show(0, 0, 0, {});
    }
    return 0;
}

int EquipSlot::click(int px, int py) {
    const std::int64_t id = m_record.member("id").as_int64();
    if (!inside(px, py) || id == 0) {
        return 0;
    }
    const platform::SpriteCanvas canvas = m_canvas;
    canvas.set_disabled(true);
    const JsonValue answer =
        send_game_request(GameRequest("item", "yong").field("id", id).field("num", 1).text());
    // Enabled again before the answer is looked at, so a failed request does not leave the canvas
    // disabled.
    canvas.set_disabled(false);
    if (answer.is_null()) {
        return 0;
    }
    // Read before `clear`, which drops the template.
    const std::string kind = m_template.member("bclass").as_text();
    const int effect = kind == "衣服" ? 12 : kind == "武器" ? 10 : 11;
    play_sound_effect(effect);
    apply_answer_sections(answer);
    clear();
    item_tooltip_a().show(0, 0, 0, {});
    return 1;
}

} // namespace core
