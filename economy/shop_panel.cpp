/*
 * Shows the shop's catalogue page by page and sends purchases. ShopPanel::load() fetches the
 * catalogue and sorts the offers into one list per state; show() then hands one page of the chosen
 * list to the slots, which draw it with the control copies and sprites made by create(). Button
 * events find their slot by the number in the copy's tag, and the slot sends its own purchase.
 * setup() has to come before load(), because show() writes to those copies. m_category and m_page
 * hold the view that the page buttons and the balance label work from.
 */
#include "economy/shop_panel.h"

#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/font_style.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/item_tooltip.h"
#include "core/item_tooltip_text.h"
#include "core/json_codec.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/package_numbers.h"
#include "core/services/character.h"
#include "core/services/items.h"
#include "core/ui_picture.h"
#include "economy/page_controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace economy {
namespace {

using core::dpi_scale;

constexpr int kShopPage = 4;
// Applies to the plus button alone; decrease_quantity() and buy() take the box as it stands.
constexpr std::int64_t kQuantityCap = 999999;

// Counts one line more than there are break tags: a text with two tags gives 3, an empty text
// gives 1. The search resumes 4 characters on, just past the tag it found.
int count_lines(std::string_view text) {
    int lines = 1;
    for (std::size_t pos = text.find("<br>"); pos != std::string_view::npos;
         pos = text.find("<br>", pos + 4)) {
        ++lines;
    }
    return lines;
}

// The slot frame by the price currency; 0 keeps the frame's picture.
int frame_picture(std::int64_t price_type) {
    switch (price_type) {
    case 1:
        return 11;
    case 2:
        return 12;
    case 8:
    case 103:
        return 14;
    case 10:
        return 15;
    default:
        return 0;
    }
}

// The handle type picks the kind of copy: the caller names Label, Button or EditBox and gets that
// type back.
template <class Handle> Handle copy_of(std::string_view template_name) {
    return platform::copy_control(Handle(main_control(template_name)));
}

} // namespace

ShopPanel& shop_panel() {
    static ShopPanel panel;
    return panel;
}

// Assigns over the one instance, so references from shop_panel() stay valid. The slots are back at
// their defaults and need setup() before they can show an offer again.
void reset_shop() {
    shop_panel() = ShopPanel{};
}

void ShopSlot::create(int slot_index, int x, int y) {
    m_slot_index = slot_index;
    m_origin_x = x;
    m_origin_y = y;
    m_window = main_window();
    m_canvas = platform::SpriteCanvas(main_control("动画框_商店"));

    // The copies keep their templates' size and font, which the window's
    // scaling has already set; only the offsets are scaled here.
    m_price_label = copy_of<platform::Label>("标签_商城格子价格");
    // The price stands on the dark frame: its colour comes from the template.
    m_price_label.set_text_colour(main_control("标签_商城格子价格").text_colour());
    m_plus_button = copy_of<platform::Button>("按钮19");
    m_quantity_box = copy_of<platform::EditBox>("编辑框1");
    m_minus_button = copy_of<platform::Button>("按钮20");
    m_buy_button = copy_of<platform::Button>("按钮21");
    // source_slot() reads this number back from the pressed button to find the slot.
    const std::string tag = std::to_string(slot_index);
    for (const platform::Button& button : {m_plus_button, m_minus_button, m_buy_button}) {
        button.set_tag(tag);
    }
    const auto place = [](const platform::Control& copy, int left, int top) {
        copy.set_left(left);
        copy.set_top(top);
    };
    // Before scaling, the lower row starts at these distances from the slot's left edge: plus 93,
    // quantity box 93 + 18 = 111, minus 93 + 63 = 156, buy 93 + 83 = 176.
    place(m_price_label, x + dpi_scale(183), y + dpi_scale(59));
    place(m_plus_button, x + dpi_scale(93), y + dpi_scale(80));
    place(m_quantity_box, x + dpi_scale(93) + dpi_scale(18), y + dpi_scale(80));
    place(m_minus_button, x + dpi_scale(93) + dpi_scale(63), y + dpi_scale(80));
    place(m_buy_button, x + dpi_scale(93) + dpi_scale(83), y + dpi_scale(80));
    const platform::FontStyle font = core::font_style_of(core::globals().default_font);
    m_buy_button.set_font(font);
    m_quantity_box.set_font(font);
    m_price_label.set_font(font);

    m_price_type = 1;
    m_quantity = 1;

    // Both sprites start hidden and fill() shows them. The background gets its place now; the
    // icon's place depends on the offsets stored with its picture, so it waits for fill().
    m_background_object = m_canvas.create_object(0, 0, 0, false, "背景标志");
    m_canvas.set_layer(m_background_object, 0);
    m_canvas.move_object(m_background_object, x, y);
    core::zoom_to_display(m_canvas, m_background_object);
    m_icon_object = m_canvas.create_object(0, 0, 0, false, "道具标志");

    m_name.create(m_canvas, x + dpi_scale(54), y + dpi_scale(9), {}, core::kYellow, 0u);
    m_name.set_visible(0);
}

// The five copies switch together, which lets fill() and clear() test the plus button on behalf of
// them all.
void ShopSlot::set_copies_visible(bool visible) const {
    for (const platform::Control& copy : std::initializer_list<platform::Control>{
             m_plus_button, m_minus_button, m_buy_button, m_quantity_box, m_price_label}) {
        copy.set_visible(visible);
    }
}

void ShopSlot::fill(const core::JsonValue& entry) {
    m_entry = entry.copy();
    if (entry.member("itemid").as_int64() < 1) {
        using core::JsonCodec;
        // An entry without an item id is a pack, which has no row in the item table. An item
        // record is built from the entry itself, so the icon, name and tooltip code below needs no
        // second path. The id 11 is not zero, so the record passes the id check further down.
        core::JsonValue item_template;
        item_template.set_member("id", JsonCodec::make_int64(11));
        item_template.set_member("aclass", JsonCodec::make_text("道具"));
        item_template.set_member("bclass", JsonCodec::make_text("道具"));
        item_template.set_member("picture", entry.member("picture"));
        item_template.set_member("name", entry.member("name"));
        std::string present = entry.member("present").as_text();
        const std::string contents = entry.member("item").as_text();
        if (!contents.empty()) {
            present += "<br>" + core::item_list_text(contents, 1);
        }
        item_template.set_member("present", JsonCodec::make_text(std::move(present)));
        m_template = item_template;
    } else {
        const core::JsonValue& table = core::core_data_tables().item_table;
        const std::int64_t itemid = entry.member("itemid").as_int64();
        // The item id is used as the position in the table. An id beyond the end gives an empty
        // record, which the check below turns into a cleared slot; the bound also comes before the
        // cast to 32 bits.
        m_template =
            itemid <= table.count() ? table.element(static_cast<std::int32_t>(itemid)) : core::JsonValue();
    }
    // An item the table does not know: showing the previous offer under
    // this one's buy button would buy what the player did not see.
    // A pack without a picture number would end the program at the
    // picture load: it is not shown either.
    if (m_template.member("id").as_int64() == 0 || m_template.member("picture").as_int64() < 1) {
        // clear() does not touch m_entry, so it is emptied here as well; otherwise the slot would
        // keep the id that buy() sends.
        clear();
        m_entry = core::JsonValue();
        return;
    }

    m_icon_picture = core::load_pack_image(m_template.member("picture").as_int64(), core::kItemPackage);
    // The picture's own offsets are added before scaling: one with x 3 and y -4 lands 11 right of
    // and 48 below the slot's origin at scale 1.
    m_canvas.move_object(m_icon_object, m_origin_x + dpi_scale(m_icon_picture.x + 8),
                         m_origin_y + dpi_scale(m_icon_picture.y + 52));
    m_canvas.set_picture(m_icon_object, m_icon_picture.bytes);
    core::zoom_to_display(m_canvas, m_icon_object);
    m_canvas.set_object_visible(m_icon_object, true);

    m_price_type = static_cast<int>(entry.member("type").as_int64());
    m_piece_price = entry.member("num").as_int64();
    if (const int picture = frame_picture(entry.member("type").as_int64()); picture != 0) {
        m_canvas.set_picture(m_background_object, core::load_pack_resource(picture, core::kUiPackage));
    }
    m_canvas.set_object_visible(m_background_object, true);

    m_price_label.set_caption(platform::int64_to_text(m_piece_price));
    // A new offer starts at one piece. The value also has to leave 0, because on_mouse_move()
    // ignores a slot whose quantity is 0.
    m_quantity = 1;
    m_quantity_box.set_text("1");
    if (!m_plus_button.visible()) {
        set_copies_visible(true);
    }
    m_name.set_text(m_template.member("name").as_text(), core::kYellow);
    m_name.set_visible(1);
}

void ShopSlot::clear() {
    if (m_plus_button.visible()) {
        set_copies_visible(false);
    }
    m_name.set_visible(0);
    m_canvas.set_object_visible(m_background_object, false);
    m_canvas.set_object_visible(m_icon_object, false);
    // Zero marks the slot as empty and switches its tooltip off until the next fill().
    m_quantity = 0;
}

void ShopSlot::increase_quantity() {
    // Starts from the text in the box, not from m_quantity, so a typed count is respected.
    // Fractions are cut after the addition: 2.7 becomes 3. A typed -5 gives -4 and is raised to 1;
    // 999999 gives 1000000 and is brought back to 999999.
    std::int64_t n = platform::truncate_to_int64(platform::text_to_double(m_quantity_box.text()) + 1);
    if (n < 1) {
        n = 1;
    } else if (n >= kQuantityCap) {
        n = kQuantityCap;
    }
    m_quantity = n;
    m_quantity_box.set_text(platform::int64_to_text(n));
}

void ShopSlot::decrease_quantity() {
    // Only the floor: a typed count above the cap goes down by one.
    std::int64_t n = platform::truncate_to_int64(platform::text_to_double(m_quantity_box.text()) - 1);
    // From 1 the subtraction gives 0, which is raised to 1 again. A 0 stored here would mark the
    // slot as empty for on_mouse_move().
    if (n < 1) {
        n = 1;
    }
    m_quantity = n;
    m_quantity_box.set_text(platform::int64_to_text(n));
}

void ShopSlot::buy() {
    // The question shows the box's text, the same source the request uses, since m_quantity does
    // not follow what the player types.
    if (!core::show_message_dialog("确认要购买" + m_quantity_box.text() + "个么？",
                                   core::message_confirmation)) {
        return;
    }
    // The count is not checked here (the server decides), but it goes out
    // encoded: a typed "1&x=2" must not add fields to the request.
    const core::JsonValue answer = core::send_game_request(core::GameRequest("shop", "shop")
                                                               .field("id", m_entry.member("id").as_int64())
                                                               .typed("num", m_quantity_box.text())
                                                               .text());
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    core::log_message(answer.member("t").as_text(), core::kHintChannel);
}

void ShopSlot::on_mouse_move(int x, int y) {
    if (m_quantity == 0) {
        return;
    }
    // The hot area is the icon's field, edges excluded. For slot 1 at scale 1, with its origin at
    // (4, 5), x has to lie between 16 and 54 and y between 13 and 48.
    const bool inside = m_origin_x + dpi_scale(12) < x && x < m_origin_x + dpi_scale(38) + dpi_scale(12) &&
                        m_origin_y + dpi_scale(8) < y && y < m_origin_y + dpi_scale(35) + dpi_scale(8);
    // The flag makes the tooltip text be built on entering the icon, not again at each move inside
    // it.
    if (inside && !m_tooltip_shown) {
        m_tooltip_shown = true;
        show_tooltip();
    } else if (!inside && m_tooltip_shown) {
        m_tooltip_shown = false;
        core::item_tooltip_a().show(0, 0, 0, {});
    }
}

void ShopSlot::show_tooltip() const {
    const std::string text = core::item_services().build_item_tooltip(m_template, m_entry, 2);
    // Each line counts 16 and the margin 6, scaled as one sum: three lines give 3 * 16 + 6 = 54
    // before scaling.
    const int height = dpi_scale(count_lines(text) * 16 + 6);
    const auto [x, y] = tooltip_position();
    core::item_tooltip_a().show(x, y, height, text);
}

// Adds window, anchor control and slot origin. With the window and the anchor both at (100, 50)
// and slot 1 at scale 1, the corner is 100 + 100 - 35 + 4 = 169 across and 50 + 50 + 125 + 5 = 230
// down. The window is asked at each call, so the bubble follows a moved window.
std::pair<int, int> ShopSlot::tooltip_position() const {
    const platform::Control anchor = main_control("外形框_角色信息");
    return {m_window.left() + anchor.left() - dpi_scale(35) + m_origin_x,
            m_window.top() + anchor.top() + dpi_scale(125) + m_origin_y};
}

void ShopPanel::setup() {
    for (int r = 1; r <= 6; ++r) {
        for (int c = 1; c <= 3; ++c) {
            // Numbers run along the rows: row 2, column 3 is slot 6, stored at index 5, with its
            // origin at (492, 70) before scaling.
            const int number = 3 * (r - 1) + c;
            m_slots.at(static_cast<std::size_t>(number - 1))
                .create(number, dpi_scale(244 * c - 240), dpi_scale(65 * r - 60));
        }
    }
    core::register_item_grid(main_control("动画框_商店"));
}

void ShopPanel::load() {
    const core::JsonValue answer = core::send_game_request("m=shop&a=load&time=" + m_list_stamp);
    const core::JsonValue list = answer.member("shop");
    // Without a "shop" member the lists stay as they were, and the page is drawn from the
    // catalogue already held.
    if (!list.is_null()) {
        for (auto& state_list : m_state_lists) {
            state_list = core::JsonValue();
            // Set as arrays at once, so a state without offers has an empty list.
            state_list.type(core::json_array);
        }
        // From last to first: each tab holds its offers in reverse order.
        for (std::int32_t i = list.count(); i >= 1; --i) {
            core::JsonValue entry = list.element(i);
            const std::int64_t state = entry.member("state").as_int64();
            // The state is the index into m_state_lists, where at() would throw for a number above
            // 5. Offers with another state are left out.
            if (state >= 1 && state <= 5) {
                m_state_lists.at(static_cast<std::size_t>(state)).append(entry.copy());
            }
        }
    }
    // The stamp changes when the answer brings a new one, and goes out with the next load.
    if (const core::JsonValue time = answer.member("time"); !time.is_null()) {
        m_list_stamp = time.as_text();
    }
    if (const std::string t = answer.member("t").as_text(); !t.empty()) {
        core::log_message(t, core::kHintChannel);
    }
    // Draws the current tab, or tab 1 at the first opening, from page 1 and with the page count
    // worked out anew.
    show(0, 0, 0);
}

void ShopPanel::show(int category, int start, int keep_page) {
    if (category == 0) {
        category = m_category == 0 ? 1 : m_category;
    }
    m_category = category;
    // Just the index is clamped; m_category keeps the number as given, and the balance label goes
    // by that.
    const core::JsonValue& list = m_state_lists.at(static_cast<std::size_t>(std::clamp(category, 0, 5)));
    if (keep_page == 0) {
        start = 1;
        m_page = 1;
        const std::int32_t offers = list.count();
        // Rounds up: 36 offers make 2 pages, 37 make 3.
        m_page_count = offers / kSlots + (offers % kSlots != 0 ? 1 : 0);
    }
    platform::Label(main_control("标签_商店页数"))
        .set_caption(std::to_string(m_page) + "/" + std::to_string(m_page_count));
    for (int i = 1; i <= kSlots; ++i) {
        // Positions count from 1. Page 2 starts at 19, so slot 1 shows offer 19 and slot 18 offer
        // 36; slots past the end of the list are cleared.
        const std::int32_t position = start + i - 1;
        ShopSlot& slot = m_slots.at(static_cast<std::size_t>(i - 1));
        if (position >= 1 && position <= list.count()) {
            slot.fill(list.element(position));
        } else {
            slot.clear();
        }
    }
    update_balance_label();
}

// The tab decides which balance is shown; a category outside 1 to 4 empties the label. The user
// data is read anew at each call, so call this after an answer has been applied.
void ShopPanel::update_balance_label() const {
    const core::JsonValue user = core::user_data();
    std::string text;
    switch (m_category) {
    case 1:
        text = "元宝：" + platform::int64_to_text(user.member("gold").as_int64());
        break;
    case 2:
        text = "金币：" + platform::int64_to_text(user.member("money").as_int64());
        break;
    case 3:
        text = "推广币：" + platform::int64_to_text(user.member("tggold").as_int64());
        break;
    case 4:
        text = "灵符：" + platform::int64_to_text(user.member("qian").as_int64());
        break;
    default:
        break;
    }
    platform::Label(main_control("标签_姓名74")).set_caption(text);
}

void ShopPanel::prev_page() {
    --m_page;
    // On page 1 the step back is undone and nothing is redrawn.
    if (m_page < 1) {
        m_page = 1;
        return;
    }
    show(m_category, (m_page - 1) * kSlots + 1, 1);
}

void ShopPanel::next_page() {
    ++m_page;
    // On page 3 of 3 the step to 4 is taken back and nothing is redrawn. From page 1 of 3 the new
    // start is (2 - 1) * 18 + 1 = 19.
    if (m_page > m_page_count) {
        m_page = m_page_count;
        return;
    }
    show(m_category, (m_page - 1) * kSlots + 1, 1);
}

// The pointer is null for a number outside the range, and the callers below test it before use.
ShopSlot* ShopPanel::slot_at(int number) {
    return number >= 1 && number <= kSlots ? &m_slots.at(static_cast<std::size_t>(number - 1)) : nullptr;
}

void ShopPanel::increase_quantity(int slot) {
    if (ShopSlot* s = slot_at(slot)) {
        s->increase_quantity();
    }
}

void ShopPanel::decrease_quantity(int slot) {
    if (ShopSlot* s = slot_at(slot)) {
        s->decrease_quantity();
    }
}

void ShopPanel::buy(int slot) {
    if (ShopSlot* s = slot_at(slot)) {
        s->buy();
    }
    // Comes after the slot's purchase, which has by then applied the server's answer.
    update_balance_label();
}

void ShopPanel::on_mouse_move(int x, int y) {
    for (auto& slot : m_slots) {
        slot.on_mouse_move(x, y);
    }
}

namespace {

// The slot number in the tag of the copy that raised the event.
int source_slot() {
    // Valid inside an event handler, as it asks for the control that raised the current event.
    return static_cast<int>(
        platform::truncate_to_int64(platform::text_to_double(platform::event_source().tag())));
}

void open_shop() {
    core::show_main_tab(kShopPage);
    shop_panel().load();
}

void show_tab() {
    const std::string name = platform::event_source().name();
    // The digit at the end of a button's name is not its category: suffix 1 opens category 2 and
    // suffix 2 opens category 4. A name not in the table changes nothing.
    static constexpr std::pair<std::string_view, int> kTabs[] = {
        {"按钮_金币商店", 1}, {"按钮_金币商店1", 2}, {"按钮_金币商店3", 3}, {"按钮_金币商店2", 4}};
    for (const auto& [tab, category] : kTabs) {
        if (name == tab) {
            shop_panel().show(category, 0, 0);
        }
    }
}

void buy_from_source() {
    // Held in a local so that the button disabled here is the one enabled again, whatever happens
    // during the dialog and the request. While it is disabled, a second press cannot start another
    // purchase.
    const platform::Control button = platform::event_source();
    button.set_disabled(true);
    shop_panel().buy(source_slot());
    button.set_disabled(false);
}

} // namespace

void bind_shop_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "open_shop", open_shop);
    bind_handler(window, "show_shop_tab", show_tab);
    bind_handler(window, "shop_prev_page", [] { shop_panel().prev_page(); });
    bind_handler(window, "shop_next_page", [] { shop_panel().next_page(); });
    // The slots share one handler for each action; the tag of the pressed copy tells them apart.
    bind_handler(window, "shop_increase_quantity", [] { shop_panel().increase_quantity(source_slot()); });
    bind_handler(window, "shop_decrease_quantity", [] { shop_panel().decrease_quantity(source_slot()); });
    bind_handler(window, "shop_buy", buy_from_source);
    bind_handler(window, "on_shop_mouse_move",
                 [](const platform::Event& event) { shop_panel().on_mouse_move(event.x, event.y); });
}

} // namespace economy
