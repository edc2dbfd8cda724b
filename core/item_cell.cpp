/*
 * Keeps one grid slot's item data and its sprites in step. create makes the lasting sprites once;
 * after that set_item is the main road: it settles the count, replaces or merges the record, then
 * redraws caption, effect, picture, locks, mirror and frame from the record and its template.
 * Whether a cell is filled is judged by the count alone, which hover, selection and the two board
 * functions at the end rely on. Pointer events are tested against the cell's rectangle and drive
 * the tooltip bubbles, which are shared between cells. The cell id picks the variations through
 * the cell_... functions.
 */
#include "core/item_cell.h"

#include "core/display_scale.h"
#include "core/font_style.h"
#include "core/globals.h"
#include "core/item_record.h"
#include "core/item_tooltip.h"
#include "core/item_tooltip_text.h"
#include "core/json_codec.h"
#include "core/markup_colours.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "core/saturate.h"
#include "core/services/items.h"
#include "core/text_format.h"
#include "core/ui_picture.h"
#include "platform/controls.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>

namespace core {
namespace {

constexpr int kFallbackPicture = 2640;

// A number from outside as a whole number that every int64 use can take.
std::int64_t clamped_whole(double value) {
    // Written as a negated test so that NaN, which fails every comparison, lands here too and
    // gives 0. Values at or beyond 1e15 either way are held at that limit, because casting a
    // double outside the int64 range is undefined.
    if (!(value > -1e15)) {
        return value < 0 ? -1000000000000000 : 0;
    }
    return value < 1e15 ? static_cast<std::int64_t>(value) : 1000000000000000;
}

std::int64_t int_member(const JsonValue& value, std::string_view key) {
    return value.member(key).as_int64();
}

JsonValue template_of(std::int64_t itemid) {
    return ItemTemplate::of(itemid).json();
}

int count_lines(std::string_view text) {
    // Starts at 1 because the breaks separate lines: "a<br>b" counts 2 and an empty text still
    // counts 1.
    int lines = 1;
    for (std::size_t pos = text.find("<br>"); pos != std::string_view::npos;
         pos = text.find("<br>", pos + 4)) {
        ++lines;
    }
    return lines;
}

// The doll slot an equipment kind is compared with; 0 for none.
int doll_slot_of(std::string_view kind) {
    struct KindSlot {
        const char* kind;
        int slot;
    };
    static const KindSlot slots[] = {{"武器", 1},  {"衣服", 2},  {"头盔", 3}, {"项链", 4},
                                     {"勋章", 5},  {"手镯", 6},  {"戒指", 8}, {"杂物", 10},
                                     {"腰带", 11}, {"靴子", 12}, {"宝石", 13}};
    // Kinds are matched by their whole text, and each kind leads to a single slot even where the
    // doll may be wearing more.
    for (const auto& s : slots) {
        if (kind == s.kind) {
            return s.slot;
        }
    }
    return 0;
}

} // namespace

void ItemCell::create(const platform::SpriteCanvas& canvas, int cell_id, int x, int y, int width,
                      int height) {
    m_canvas = canvas;
    m_cell_id = cell_id;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    // The icon offsets are scaled once here and reused by set_item, so a changed display scale
    // reaches them only through another create.
    m_icon_dx = dpi_scale(-5);
    m_icon_dy = dpi_scale(42);

    m_background_sprite = m_canvas.create_object(0, 0, 0, true, "背景");
    m_canvas.set_layer(m_background_sprite, -99);
    m_icon_sprite = m_canvas.create_object(0, 0, 0, true, "底图");
    m_canvas.set_layer(m_icon_sprite, -3);

    // Makes one mark: a sprite with a picture from the UI package, zoomed by the given per-mille
    // value. The caller keeps the returned id to show or hide the mark later.
    const auto mark = [&](int picture, int left, int top, const char* tag, int per_mille) {
        const int id = m_canvas.create_object(0, left, top, false, tag);
        m_canvas.set_picture(id, load_pack_resource(picture, kUiPackage));
        m_canvas.set_zoom(id, per_mille, per_mille);
        return id;
    };
    m_focus_sprite = mark(4, x - dpi_scale(3), y - dpi_scale(2), "焦点标志", sprite_zoom());
    m_canvas.set_layer(m_focus_sprite, -2);
    m_selection_sprite = mark(2, x - dpi_scale(3), y - dpi_scale(2), "选中标志", sprite_zoom());
    m_canvas.set_layer(m_selection_sprite, -1);
    // In other cells m_cell_lock_sprite keeps its initial 0.
    if (cell_has_lock_mark(cell_id)) {
        m_cell_lock_sprite = mark(255, x + dpi_scale(6), y, "格子锁标志", sprite_zoom());
    }
    m_item_lock_sprite =
        mark(255, x + dpi_scale(24), y + dpi_scale(18), "道具锁标志", globals().dpi_percent * 4);
    m_canvas.set_tint(m_item_lock_sprite, kRed, 10);
    m_frame_sprite = m_canvas.create_object(0, x - dpi_scale(5), y - dpi_scale(5), true, "底图边框");
    m_canvas.set_layer(m_frame_sprite, -999);
    // The layers above were set around 0; restack moves them around this base, so the background
    // goes from -99 to 901 and the icon from -3 to 997. Captions use the base from the start and
    // lie on 1100. The effect and the two lock marks take no part in restack.
    m_base_layer = 1000;
}

void ItemCell::show_cell_lock(bool flag) {
    m_canvas.set_object_visible(m_cell_lock_sprite, flag);
}

void ItemCell::restack() {
    m_canvas.set_layer(m_background_sprite, m_base_layer - 99);
    m_canvas.set_layer(m_icon_sprite, m_base_layer - 3);
    m_canvas.set_layer(m_focus_sprite, m_base_layer - 2);
    m_canvas.set_layer(m_selection_sprite, m_base_layer - 1);
    m_canvas.set_layer(m_frame_sprite, m_base_layer - 999);
}

void ItemCell::move_background(int x, int y) {
    // Pointer tests follow the new origin at once, while the icon follows at the next set_item
    // that redraws it. The focus, selection, lock and frame sprites stay where create placed them.
    m_x = x;
    m_y = y;
    m_canvas.move_object(m_background_sprite, x - dpi_scale(4), y - dpi_scale(5));
}

void ItemCell::set_background(std::string_view picture) {
    m_canvas.set_picture(m_background_sprite, picture);
}

void ItemCell::set_item(const JsonValue& record) {
    // Going through uint32 keeps the low 32 bits of the number. The held id below is narrowed the
    // same way, so the two stay comparable.
    const auto id = static_cast<std::int32_t>(static_cast<std::uint32_t>(int_member(record, "id")));
    const bool same_item =
        id != 0 && !m_record.is_null() &&
        static_cast<std::int32_t>(static_cast<std::uint32_t>(int_member(m_record, "id"))) == id;
    // A record of the shown item without a count keeps the count shown.
    if (!(same_item && record.member("num").is_null())) {
        m_num = static_cast<double>(int_member(record, "num"));
    }
    // The tolerance keeps a rounding remainder just below 0 from emptying the cell. The negative
    // count stored above does not survive, since clear sets it to 0.
    if (m_num < -1e-7) {
        clear();
        return;
    }
    m_id = id;
    if (m_id == 0) {
        return;
    }
    if (same_item) {
        merge(record);
    } else {
        m_template = template_of(int_member(record, "itemid"));
        // Later merges write into m_record, so the cell takes a copy of its own and leaves the
        // caller's record alone.
        m_record = record.copy();
    }

    // Hidden first and shown again only by draw_caption_and_effect, so an effect of the previous
    // item cannot stay on. Both calls below need the template and record settled above.
    m_canvas.set_object_visible(m_effect_sprite, false);
    const std::int64_t bonus_total = draw_caption_and_effect();
    std::int64_t picture = picture_number();

    m_locked = int_member(m_record, "suo") == 1;
    m_canvas.set_object_visible(m_item_lock_sprite, m_locked);

    // Covers a template without a usable picture number; the fallback is also what picture()
    // reports afterwards.
    if (picture < 1) {
        picture = kFallbackPicture;
    }
    m_picture = picture;
    const PackImage image = load_pack_image(picture, kItemPackage);
    // The place is the cell's origin plus the fixed icon offset plus the picture's own offset from
    // the package, so pictures of different sizes can each bring their own alignment.
    m_canvas.move_object(m_icon_sprite, m_x + m_icon_dx + dpi_scale(image.x),
                         m_y + m_icon_dy + dpi_scale(image.y));
    m_canvas.set_picture(m_icon_sprite, image.bytes);

    const std::int64_t binding = int_member(m_record, "binding");
    // Clamped before the cast to int; the mirror test below works on the unclamped value.
    m_binding = static_cast<int>(std::clamp<std::int64_t>(binding, -1000000, 1000000));
    // Only 0 and 1 decide the mirror. With any other binding the icon keeps the mirror it had,
    // even from an earlier item.
    if (binding == 0 || binding == 1) {
        const auto wanted = binding == 1 ? platform::SpriteMirror::left_right : platform::SpriteMirror::none;
        if (m_canvas.mirror(m_icon_sprite) != wanted) {
            m_canvas.set_mirror(m_icon_sprite, wanted);
        }
    }
    if (cell_darkens_icon(m_cell_id)) {
        // A bonus total below 1 gives the tint 55, otherwise 0 takes it off again. Items that are
        // not equipment have a total of 0 and so get the 55 as well.
        m_canvas.set_tint(m_icon_sprite, 0, bonus_total < 1 ? 55 : 0);
    }
    m_canvas.set_object_visible(m_icon_sprite, true);
    if (cell_frame_shows_picture(m_cell_id)) {
        m_canvas.set_picture(m_frame_sprite, load_pack_resource(211, kUiPackage));
        m_canvas.set_object_visible(m_frame_sprite, true);
    }
}

void ItemCell::merge(const JsonValue& record) {
    // The held item keeps its template even when the record names another.
    m_template = template_of(int_member(m_record, "itemid"));
    merge_item_record(m_record, record);
}

// A key the update lacks leaves the held value as it is. Each value is rebuilt as a number or a
// text according to its list, so the held types do not depend on what the update used; "binding"
// and "suo" are kept as text and converted again when set_item reads them.
void merge_item_record(JsonValue& held, const JsonValue& record) {
    static const char* const number_keys[] = {"num", "xhp", "xmp", "x1", "x2",
                                              "x3",  "x4",  "x5",  "x6", "slvl"};
    for (const char* key : number_keys) {
        const JsonValue value = record.member(key);
        if (!value.is_null()) {
            JsonValue number;
            number.set_int64(value.as_int64());
            held.set_member(key, std::move(number));
        }
    }
    static const char* const text_keys[] = {"price", "getway", "getdate", "useroffer",
                                            "g1",    "g2",     "binding", "suo"};
    for (const char* key : text_keys) {
        const JsonValue value = record.member(key);
        if (!value.is_null()) {
            JsonValue text;
            text.set_text(value.as_text());
            held.set_member(key, std::move(text));
        }
    }
}

std::int64_t ItemCell::draw_caption_and_effect() {
    const std::string kind = m_template.member("bclass").as_text();
    if (m_template.member("aclass").as_text() != "装备") {
        // Items other than equipment show their count, and only above 1: a stack of 5 is
        // captioned, a single item is not. The tolerance absorbs rounding in the double.
        set_caption(m_num - 1 > 1e-7 ? format_count(m_num) : std::string(), kWhite);
        return 0;
    }
    // Each special mark counts for its own kind only, apart from "g1", which lights up every
    // equipment kind except "宝石".
    const bool effect = (int_member(m_record, "g1") > 0 && kind != "宝石") ||
                        (int_member(m_record, "x6") > 0 && kind == "项链") ||
                        (int_member(m_record, "slvl") > 0 && kind == "天书");
    if (effect) {
        show_effect();
    }
    // Each step truncates toward zero; doubles keep huge bonuses defined.
    double total = 0;
    for (const char* key : {"x1", "x2", "x3", "x4", "x5"}) {
        total += static_cast<double>(int_member(m_record, key));
    }
    // The order of truncation matters: with 12 from x1 to x5, xhp 57 and xmp 25, 17.7 becomes 17
    // and then 19.5 becomes 19. Adding everything first would give 20.
    total = std::trunc(total + static_cast<double>(int_member(m_record, "xhp")) / 10);
    total = std::trunc(total + static_cast<double>(int_member(m_record, "xmp")) / 10);
    std::string caption = total >= 1 ? "+" + platform::double_to_text(total) : std::string();
    // This kind replaces the "+" caption with a tenth of the total as a percentage, so 19 becomes
    // 1.9%. It is captioned even when the total is 0.
    if (kind == "天书") {
        caption = platform::double_to_text(total / 10) + "%";
    }
    set_caption(caption, kYellow);
    return clamped_whole(total);
}

void ItemCell::show_effect() {
    // The sprite is made once per cell and afterwards only hidden and shown, so the 14 frames are
    // loaded a single time. It keeps the position it was created at.
    if (m_effect_sprite != 0) {
        m_canvas.set_object_visible(m_effect_sprite, true);
        return;
    }
    m_effect_sprite = m_canvas.create_object(0, m_x, m_y - 2, true, "特效");
    zoom_to_display(m_canvas, m_effect_sprite);
    for (int picture = 221; picture <= 234; ++picture) {
        m_canvas.add_frame(m_effect_sprite, load_pack_resource(picture, kUiPackage), 50);
    }
    m_canvas.set_tint(m_effect_sprite, kYellow, 100);
    m_canvas.play_animation(m_effect_sprite, {0, 50, 50});
}

void ItemCell::set_caption(const std::string& caption, std::uint32_t colour) {
    if (caption.empty()) {
        delete_caption();
        return;
    }
    if (m_caption_sprites.empty()) {
        // Six black copies around the coloured one draw its outline.
        static const int offsets[7][2] = {{2, 0}, {2, 2}, {3, 1}, {1, 1}, {3, 2}, {1, 2}, {2, 1}};
        // The sprites are made for the first caption and reused while the text changes, so their
        // position is the cell's origin at that moment. The entry {2, 1} must stay last, because
        // the last sprite gets the colour; the first four entries lie directly above, below, right
        // and left of it.
        for (const auto& o : offsets) {
            const int id = m_canvas.create_object(0, m_x + o[0], m_y + o[1], true);
            m_canvas.set_layer(id, m_base_layer + 100);
            m_caption_sprites.push_back(id);
        }
    }
    const platform::FontStyle font = font_style_of(globals().default_font);
    for (std::size_t i = 0; i < m_caption_sprites.size(); ++i) {
        m_canvas.set_text(m_caption_sprites[i], caption, font,
                          i + 1 == m_caption_sprites.size() ? colour : 0);
    }
}

void ItemCell::delete_caption() {
    for (const int id : m_caption_sprites) {
        m_canvas.delete_object(id);
    }
    // Emptying the list makes the next set_caption create new sprites instead of writing to
    // deleted ones.
    m_caption_sprites.clear();
}

// Starts from the template's number and overrides it for two kinds. For "天书" it also changes the
// name in m_template, so it does more than compute a number and should run once per template
// lookup.
std::int64_t ItemCell::picture_number() {
    std::int64_t picture = clamped_whole(platform::text_to_double(m_template.member("picture").as_text()));
    const std::string kind = m_template.member("bclass").as_text();
    if (kind == "石头") {
        static const std::pair<const char*, int> gem_pictures[] = {
            {"xhp", 585}, {"xmp", 580}, {"x1", 640}, {"x2", 610}, {"x3", 635}, {"x4", 630}, {"x5", 620}};
        // The first bonus above 0 in table order decides, not the largest: level 3 with "xhp" set
        // gives 588 whatever else the record holds. With none above 0 the template's number
        // stands.
        for (const auto& [key, base] : gem_pictures) {
            if (int_member(m_record, key) > 0) {
                return clamped_whole(m_template.member("lvl").as_double()) + base;
            }
        }
    } else if (kind == "天书") {
        struct Book {
            const char* key;
            const char* prefix;
            int picture;
        };
        static const Book books[] = {{"x1", "攻击", 2658},
                                     {"x2", "魔法", 2660},
                                     {"x3", "道术", 2661},
                                     {"x4", "防御", 2662},
                                     {"x5", "魔防", 2659}};
        double best = 0;
        const Book* chosen = nullptr;
        for (const auto& book : books) {
            const double value = m_record.member(book.key).as_double();
            // A later bonus must be clearly larger to win, so ties go to the earlier entry: x1 5,
            // x3 8 and x4 8 choose x3, picture 2661. Bonuses of 0 or less never win, and then
            // neither picture nor name changes.
            if (value - best > 1e-7) {
                best = value;
                chosen = &book;
            }
        }
        if (chosen != nullptr) {
            picture = chosen->picture;
        }
        JsonValue name;
        name.set_text((chosen != nullptr ? chosen->prefix : "") + m_template.member("name").as_text());
        m_template.set_member("name", std::move(name));
    }
    return picture;
}

// The sprites survive for the next item, apart from the caption's, which are deleted. An open
// tooltip is not touched here; hover closes it when the pointer leaves.
void ItemCell::clear() {
    m_canvas.set_picture(m_icon_sprite, {});
    m_canvas.set_object_visible(m_item_lock_sprite, false);
    m_canvas.set_object_visible(m_icon_sprite, false);
    m_record = JsonValue();
    m_template = JsonValue();
    m_num = 0;
    m_id = 0;
    m_canvas.set_object_visible(m_frame_sprite, false);
    deselect();
    m_canvas.set_object_visible(m_effect_sprite, false);
    delete_caption();
}

int ItemCell::coefficient() const {
    std::int64_t sum = 0;
    for (const char* key : {"x1", "x2", "x3", "x4", "x5"}) {
        // Five terms of at most 100,000,000 each way keep the sum within 500,000,000, which fits
        // an int.
        sum += std::clamp<std::int64_t>(int_member(m_record, key), -100000000, 100000000);
    }
    return static_cast<int>(sum);
}

bool ItemCell::inside(int px, int py) const {
    // All four edges are outside: with x 10 and width 40 the points 11 to 49 count. Two cells that
    // share an edge therefore never both claim a point.
    return m_x < px && px < m_x + m_width && m_y < py && py < m_y + m_height;
}

bool ItemCell::hover(int x, int y) {
    // An empty cell is skipped only if the pointer was not already inside. One that was emptied
    // under the pointer must still notice the pointer leaving, or its bubbles and focus mark would
    // stay.
    if (!has_item() && !m_pointer_inside) {
        return false;
    }
    if (!inside(x, y)) {
        if (m_pointer_inside) {
            m_pointer_inside = false;
            item_tooltip_a().show(0, 0, 0, {});
            item_tooltip_b().show(0, 0, 0, {});
            m_canvas.set_object_visible(m_focus_sprite, false);
        }
        return false;
    }
    // The tooltip is built only on entering, so an item changed under a resting pointer keeps the
    // old text until the pointer comes back.
    if (m_pointer_inside) {
        return true;
    }
    m_pointer_inside = true;
    show_tooltip();
    if (cell_shows_focus_mark(m_cell_id)) {
        m_canvas.set_object_visible(m_focus_sprite, true);
    }
    return true;
}

bool ItemCell::right_click(int x, int y) {
    if (!inside(x, y)) {
        return false;
    }
    if (cell_right_click_empties(m_cell_id)) {
        clear();
    } else {
        const platform::Window window = m_canvas.window();
        const std::string_view forge_frame = "外形框15";
        if (window.has_control(forge_frame) && window.control(forge_frame).visible()) {
            put_into_forge();
        } else {
            use(1, 0, false);
        }
    }
    // Both branches end with the bubbles parked. The pointer state is left as it is, so moving on
    // within the cell does not open the tooltip again.
    item_tooltip_b().show(0, 0, 0, {});
    item_tooltip_a().show(0, 0, 0, {});
    return true;
}

int ItemCell::select_at(int x, int y, int current) {
    if (!inside(x, y)) {
        return -1;
    }
    if (!has_item() || m_cell_id == current) {
        return 0;
    }
    // The mark of the cell named by "current" is not removed here; whoever holds the selection has
    // to call deselect on that cell.
    m_canvas.set_object_visible(m_selection_sprite, true);
    return m_cell_id;
}

void ItemCell::deselect() {
    m_canvas.set_object_visible(m_selection_sprite, false);
}

std::string ItemCell::tooltip_text() const {
    return item_services().build_item_tooltip(m_template, m_record, cell_tooltip_style(m_cell_id));
}

void ItemCell::show_tooltip() const {
    const std::string text = tooltip_text();
    // 16 units per line plus 6 in all, then scaled: three lines make 54 before scaling.
    const int height = dpi_scale(count_lines(text) * 16 + 6);
    const auto [left, top] = tooltip_position(height);
    item_tooltip_a().show(left, top, height, text);

    const platform::Window window = m_canvas.window();
    // The comparison bubble needs the check box to exist and be ticked, an equipment item, a kind
    // with a doll slot and something worn in that slot. If one fails, only the first bubble
    // appears.
    const std::string_view box_name = "选择框_显示装备对比";
    if (!window.has_control(box_name) || !platform::CheckBox(window.control(box_name)).checked() ||
        m_template.member("aclass").as_text() != "装备") {
        return;
    }
    const int slot = doll_slot_of(m_template.member("bclass").as_text());
    auto& doll = item_services().equipment_doll;
    if (slot == 0 || doll.slot_is_empty(slot)) {
        return;
    }
    const std::string worn = doll.slot_tooltip_text(slot) + "<紫>当前装备";
    // Placed 160 scaled units to the left at the same top, with a height of its own, counted after
    // the closing words were added.
    item_tooltip_b().show(left - dpi_scale(160), top, dpi_scale(count_lines(worn) * 16 + 6), worn);
}

std::pair<int, int> ItemCell::tooltip_position(int bubble_height) const {
    const platform::Window window = m_canvas.window();
    const std::string_view anchor_name = "外形框_角色信息";
    const platform::Control anchor =
        window.has_control(anchor_name) ? window.control(anchor_name) : platform::Control();
    const ScreenPoint point = cell_tooltip_anchor(m_cell_id, window.left() + anchor.left(),
                                                  window.top() + anchor.top(), m_x, m_y, bubble_height);
    // The drop is scaled here and moves only the top edge.
    return {point.x, point.y + dpi_scale(cell_tooltip_drop(m_cell_id))};
}

bool ItemCell::has_item() const {
    // A held record with count 0 makes the cell count as empty, so item_id() gives 0 and
    // put_into_matching_cell may fill it with another item.
    return std::fabs(m_num) > 1e-7;
}

std::int64_t ItemCell::count() const {
    return clamped_whole(m_num);
}

void add_into_matching_cell(std::span<ItemCell> cells, const JsonValue& record) {
    const std::int64_t id = record.member("id").as_int64();
    const std::int64_t count = record.member("num").as_int64();
    bool matched = false;
    for (ItemCell& cell : cells) {
        if (cell.has_item() && cell.item_id() == id) {
            JsonValue added = record;
            // A cell showing 3 and a record with 4 end at 7. The ids match, so set_item merges,
            // and the other values the record carries are taken over too. If several cells hold
            // the item, each one gets the addition.
            added.set_member("num", JsonCodec::make_int64(saturated_sum(cell.count(), count)));
            cell.set_item(added);
            matched = true;
        }
    }
    if (!matched) {
        put_into_matching_cell(cells, record);
    }
}

void put_into_matching_cell(std::span<ItemCell> cells, const JsonValue& record) {
    const std::int64_t id = record.member("id").as_int64();
    bool matched = false;
    for (ItemCell& cell : cells) {
        if (cell.item_id() == id) {
            cell.set_item(record);
            matched = true;
        }
    }
    if (matched) {
        return;
    }
    // Reached only after the whole board was searched, so an item held further on is updated
    // rather than shown a second time in an earlier empty cell.
    for (ItemCell& cell : cells) {
        if (!cell.has_item()) {
            cell.set_item(record);
            return;
        }
    }
}

} // namespace core
