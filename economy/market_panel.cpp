/*
 * Shows the player market: a page of listings with search, category and seller filters, buying,
 * and handling one's own listings. The panel holds the page number and filters; its methods change
 * these and call load_list(), which sends them in one request and refills the rows from the
 * answer. A row's button carries its row number in the tag and its action in the caption, and
 * on_row_button() reads both to choose between taking down, collecting and buying. The buy panel
 * works in the same way: opening it stores the listing id and price in button tags, which later
 * handlers read back. setup() must run before rows are used.
 */
#include "economy/market_panel.h"

#include "core/chat_poll.h"
#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/item_tooltip.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_log.h"
#include "core/package_numbers.h"
#include "core/ranking_row_sprite.h"
#include "core/resource_pack.h"
#include "core/saturate.h"
#include "core/server_time.h"
#include "core/services/character.h"
#include "core/text_format.h"
#include "core/ui_picture.h"
#include "economy/page_controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <string_view>

namespace economy {
namespace {

using core::dpi_scale;

constexpr int kMarketPage = 17;
// Unscaled offsets from the row's origin to its button. They are larger than the canvas offsets in
// create() because the button is placed in the canvas's parent.
constexpr int kRowButtonLeft = 670;
constexpr int kRowButtonTop = 41;
constexpr const char* kBadListing = "交易编号发生错误，请刷新列表。";
// These captions also decide what a click does: set_listing() writes them and on_row_button()
// compares against them. Both must go on using the same constants, or a button would fall through
// to the buy panel.
constexpr const char* kTakeDownCaption = "下  架";
constexpr const char* kCollectCaption = "领  取";
constexpr const char* kBuyCaption = "购  买";

int sprite(const platform::SpriteCanvas& canvas, int picture, int x, int y, int layer = 0) {
    const int id = canvas.create_object(0, x, y, false);
    canvas.set_picture(id, core::load_pack_resource(picture, core::kUiPackage));
    core::zoom_to_display(canvas, id);
    // Layer 0 stands for leaving the object on the layer it was created with.
    if (layer != 0) {
        canvas.set_layer(id, layer);
    }
    return id;
}

std::string number_text(std::int64_t n) {
    return platform::int64_to_text(n);
}

// A price of 50 and a quantity of 3 read "价格：50 × 3 = 150". The product is saturated, as the
// quantity is typed by the player and can be very large.
std::string buy_total_text(std::int64_t price, std::int64_t quantity) {
    return "价格：" + number_text(price) + " × " + number_text(quantity) + " = " +
           number_text(core::saturated_product(price, quantity));
}

bool is_equipment(const core::JsonValue& item_template) {
    return item_template.member("aclass").as_text() == "装备";
}

std::string own_name() {
    return core::user_data().member("name").as_text();
}

std::string remaining_text(const core::JsonValue& listing) {
    return core::format_duration(listing_seconds_left(listing.member("gettime").as_int64()));
}

// Applies an own-listing action's answer; false for a failed request.
bool apply_and_log(const core::JsonValue& answer) {
    if (answer.is_null()) {
        return false;
    }
    // Any answer that arrived counts as success here, even one in which the server refuses. The
    // callers then refresh and so show the server's real state.
    core::apply_answer_and_log(answer, core::kInfoChannel);
    return true;
}

// Also called directly after collecting and extending, when button 95 is not the event source;
// that is why it is named here. The list restarts at page 1.
void my_listings_button() {
    with_disabled(main_control("按钮95"), [] { market_panel().show_my_listings(false); });
}

} // namespace

MarketPanel& market_panel() {
    static MarketPanel panel;
    return panel;
}

// The rows lose their handles and the filters become empty, so setup() has to run again before the
// market is used.
void reset_market() {
    market_panel() = MarketPanel{};
}

std::int64_t listing_seconds_left(std::int64_t end) {
    // The end as the server's clock reads it (its zone is UTC+8), taken as
    // a local reading like every server time, against the local clock
    // moved onto the server's.
    constexpr std::int64_t kLatest = 253402300799; // 9999-12-31 23:59:59
    // The clamp keeps negative or huge server values inside the years 1970 to 9999. The second
    // argument is the zone's shift in seconds, 8 × 3600.
    const core::DateTime date = core::unix_time_to_date(std::clamp<std::int64_t>(end, 0, kLatest), 28800);
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so March 2030 becomes 130 and 2.
    tm.tm_year = static_cast<int>(date.year - 1900);
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = date.hour;
    tm.tm_min = date.minute;
    tm.tm_sec = date.second;
    // A negative value lets mktime work out by itself whether summer time applies on that date.
    tm.tm_isdst = -1;
    // On a PC set to UTC+8 this gives the end value back; on one set to UTC+9 it is 3600 lower.
    // The clock offset has to follow the same local reading, or the difference would be wrong by
    // the zone.
    const std::int64_t server_end = std::mktime(&tm);
    const double server_now =
        static_cast<double>(core::local_time_now()) + core::globals().server_clock_offset;
    // The result is negative once the end has passed. If the offset is +30, a listing that ends
    // 100 seconds from now by the local reading has 70 seconds left.
    return platform::truncate_to_int64(static_cast<double>(server_end) - server_now);
}

// Builds the row's parts once; set_listing() and clear() later just change their texts and
// visibility. The origin comes in scaled, and each offset is scaled here.
void MarketListingRow::create(const platform::SpriteCanvas& canvas, int row_index, int x, int y) {
    m_canvas = canvas;
    m_row_index = row_index;
    m_origin_x = x;
    m_origin_y = y;
    m_frame_object = sprite(canvas, 211, x + dpi_scale(4), y + dpi_scale(4), -4);
    // The cell ids start at 1001 for row 1, so each row has its own id on the shared canvas.
    m_cell.create(canvas, 1000 + row_index, x + dpi_scale(8), y + dpi_scale(9), dpi_scale(36), dpi_scale(33));
    m_cell.restack();
    m_name_label.create(canvas, x + dpi_scale(52), y + dpi_scale(10), {}, core::kYellow);
    m_detail_label.create(canvas, x + dpi_scale(52), y + dpi_scale(27), {});
    m_price_icon_object = sprite(canvas, 19, x + dpi_scale(170), y + dpi_scale(16));
    m_lock_object = sprite(canvas, 210, x + dpi_scale(415), y + dpi_scale(13));
    m_sold_out_object = sprite(canvas, 214, x + dpi_scale(3), y + dpi_scale(3));
    // These labels are centred on the given offset, unlike the name and detail labels, which are
    // created without that alignment.
    const auto centred = [&](core::OutlinedLabel& label, int dx, std::uint32_t colour) {
        label.create(canvas, x + dpi_scale(dx), y + dpi_scale(17), {}, colour);
        label.set_alignment(core::OutlinedLabel::align_centre);
    };
    centred(m_price_label, 220, core::kWhite);
    centred(m_seller_label, 340, core::kMagenta);
    centred(m_remaining_label, 490, core::kOrange);
    centred(m_server_label, 400, core::kCyan);

    // The copy keeps its template's scaled size and font; its place is in
    // the canvas's parent, as the template's.
    m_row_button = platform::copy_control(platform::Button(main_control("按钮_购买")));
    m_row_button.move(x + dpi_scale(kRowButtonLeft), y + dpi_scale(kRowButtonTop));
    // on_row_button() reads this number back to find the row, so it must stay the 1-based index
    // that row_at() expects.
    m_row_button.set_tag(number_text(row_index));
    // An unfilled row has nothing to act on, so the button waits hidden for the first
    // set_listing().
    m_row_button.set_visible(false);
}

// Fills a row that may still show another listing, so each part is either rewritten or has its
// visibility set again. The listing is kept for open_buy_panel(), its id for collect() and
// take_down().
void MarketListingRow::set_listing(const core::JsonValue& listing) {
    m_listing = listing.copy();
    m_row_button.set_visible(true);
    // Hidden first because just one branch below shows it again; otherwise the mark of the row's
    // previous listing could remain.
    m_canvas.set_object_visible(m_sold_out_object, false);
    m_listing_id = listing.member("id").as_int64();

    // The cell must get the item before the next lines, which read the template, coefficient and
    // count back from it.
    m_cell.set_item(listing);
    const core::JsonValue item_template = m_cell.item_template();
    m_name_label.set_text(item_template.member("name").as_text());
    m_canvas.set_object_visible(m_price_icon_object, true);
    m_canvas.set_object_visible(m_frame_object, true);
    m_price_label.set_text(core::group_digits_by_four(listing.member("price").as_text()));
    m_seller_label.set_text(listing.member("username").as_text());

    const std::int64_t area = listing.member("area").as_int64();
    // The server label stays blank for a listing from the player's own area and otherwise shows
    // "s" and the display number.
    m_server_label.set_text(area == platform::text_to_int64(core::globals().area_number)
                                ? std::string()
                                : "s" + number_text(core::display_server_number(area)));
    m_canvas.set_object_visible(m_lock_object, listing.member("pass").as_int64() == 1);
    m_remaining_label.set_text(remaining_text(listing));

    const bool equipment = is_equipment(item_template);
    const std::string coefficient = "系数：" + number_text(m_cell.coefficient());
    // A listing counts as the player's own when the seller's name equals the role's name. This
    // decides whether the button takes down, collects or buys.
    if (listing.member("username").as_text() == own_name()) {
        const std::int64_t sold = listing.member("sellnum").as_int64();
        // With nothing sold the listing can be taken down. From one sold piece on, the button
        // collects instead: a stack with "sellnum" 3 shows "售出：3" in red.
        if (sold < 1) {
            m_row_button.set_caption(kTakeDownCaption);
            if (equipment) {
                m_detail_label.set_text(coefficient, core::kDimGrey);
            } else {
                m_detail_label.set_text("售出：" + listing.member("sellnum").as_text(), core::kWhite);
            }
        } else {
            m_row_button.set_caption(kCollectCaption);
            m_detail_label.set_text(equipment ? std::string("已售出")
                                              : "售出：" + listing.member("sellnum").as_text(),
                                    core::kRed);
        }
        // The sold-out mark depends on what is left, not on what was sold. With 3 sold and 7 left
        // it stays hidden, and with "num" at 0 it appears.
        if (listing.member("num").as_int64() == 0) {
            m_canvas.set_object_visible(m_sold_out_object, true);
        }
    } else {
        m_row_button.set_caption(kBuyCaption);
        m_detail_label.set_text(equipment ? coefficient : "数量：" + number_text(m_cell.count()),
                                core::kDimGrey);
    }
}

// The button is a separate control and not an object of the canvas, so it has to be hidden by
// itself along with the sprites.
void MarketListingRow::clear() {
    m_row_button.set_visible(false);
    for (core::OutlinedLabel* label : {&m_name_label, &m_detail_label, &m_price_label, &m_seller_label,
                                       &m_remaining_label, &m_server_label}) {
        label->set_text({});
    }
    for (const int id : {m_lock_object, m_price_icon_object, m_frame_object, m_sold_out_object}) {
        m_canvas.set_object_visible(id, false);
    }
    m_cell.clear();
}

// Id 0 means the row was never given a listing, and then a hint is logged instead of sending the
// request. After an answer the player's own listings are loaded from page 1.
void MarketListingRow::collect() const {
    if (m_listing_id == 0) {
        core::log_message(kBadListing, core::kInfoChannel);
        return;
    }
    if (apply_and_log(
            core::send_game_request(core::GameRequest("sell", "lq").field("id", m_listing_id).text()))) {
        my_listings_button();
    }
}

void MarketListingRow::take_down() const {
    if (m_listing_id == 0) {
        core::log_message(kBadListing, core::kInfoChannel);
        return;
    }
    if (apply_and_log(
            core::send_game_request(core::GameRequest("sell", "down").field("id", m_listing_id).text()))) {
        // Keeps the current page, so the player can go on taking down listings there. The reload
        // refills this very row, so its members describe another listing, or none, once this
        // returns.
        market_panel().show_my_listings(true);
    }
}

// Fills the shared buy panel from this row. The quantity box is set before the total is worked
// out, because the total is read from that box.
void MarketListingRow::open_buy_panel() const {
    const core::JsonValue item_template = m_cell.item_template();
    const core::JsonValue record = m_cell.record();
    const platform::EditBox quantity_box(main_control("编辑框_赞助地址5"));
    const std::string name = item_template.member("name").as_text();
    std::string item_text;
    if (is_equipment(item_template)) {
        // Equipment is offered as a single piece and shown with its coefficient. Other items start
        // with the full count on offer, which the player can lower.
        quantity_box.set_text("1");
        item_text = name + "(+" + number_text(m_cell.coefficient()) + ")";
    } else {
        item_text = name + "(" + record.member("num").as_text() + ")";
        quantity_box.set_text(record.member("num").as_text());
    }
    platform::Label(main_control("标签_姓名32")).set_caption("道具：" + item_text);
    platform::Label(main_control("标签_姓名27"))
        .set_caption("寄售人：" + m_listing.member("username").as_text());
    const std::int64_t price = m_listing.member("price").as_int64();
    platform::Label(main_control("标签_姓名28"))
        .set_caption(buy_total_text(price, truncated_number(quantity_box.text())));
    platform::Label(main_control("标签_姓名30")).set_caption("时长：" + remaining_text(m_listing));
    // The tags carry the listing id and unit price to the confirm and total handlers, which do not
    // know the row. A row refilled in the meantime therefore does not change what is bought.
    main_control("按钮97").set_tag(number_text(m_listing.member("id").as_int64()));
    main_control("按钮98").set_tag(number_text(price));
    main_control("图片框_购买面板").show_in_front();
}

void MarketListingRow::mouse_move(int x, int y) {
    m_cell.hover(x, y);
}

void MarketPanel::setup() {
    const platform::SpriteCanvas canvas(main_control("动画框_市场"));
    for (int i = 1; i <= kRows; ++i) {
        // Rows follow each other every 50 units before scaling, the first at 0.
        m_rows.at(static_cast<std::size_t>(i - 1)).create(canvas, i, dpi_scale(1), dpi_scale((i - 1) * 50));
    }
    m_page = 1;
    m_category = 0;
    // The page count is not known before the first answer, so the label shows the page alone;
    // show_page_label() later writes both numbers.
    platform::Label(main_control("标签_行会页数8")).set_caption("1");
    core::show_ui_picture(platform::PictureBox(main_control("图片框16")), 213);
    core::show_ui_background(canvas, 212);
    core::register_item_grid(canvas);
}

void MarketPanel::show_page_label() const {
    platform::Label(main_control("标签_行会页数8"))
        .set_caption(number_text(m_page) + "/" + number_text(m_page_count));
}

// Sends the current page and filters and refills the rows. Callers set those members first. Each
// section of the answer is optional, and a missing one leaves its part of the page as it was.
void MarketPanel::load_list() {
    // The check box is read at each load, so a change takes effect with the next page or search
    // without a handler of its own.
    m_hide_protected = platform::CheckBox(main_control("选择框_设置自动BOSS幻境2")).checked() ? 1 : 0;
    const core::JsonValue answer = core::send_game_request(core::GameRequest("sell", "show")
                                                               .field("page", m_page)
                                                               .field("class", m_category)
                                                               .field("pass", m_hide_protected)
                                                               .field("item", m_item_filter)
                                                               .typed("name", m_name_filter)
                                                               .typed("user", m_seller_filter)
                                                               .text());
    if (answer.is_null()) {
        return;
    }
    if (const core::JsonValue num = answer.member("num"); !num.is_null()) {
        const std::int64_t listings = num.as_int64();
        // Rounds up: exactly kRows listings make one page, one more makes two. No listings give 0
        // pages, which go_to_page() treats as having no upper limit.
        m_page_count = listings / kRows + (listings % kRows != 0 ? 1 : 0);
        show_page_label();
    }
    if (const core::JsonValue page = answer.member("page"); !page.is_null()) {
        // The server's page number wins over the one requested, so later paging starts from what
        // is really shown.
        m_page = page.as_int64();
        show_page_label();
    }
    if (const core::JsonValue list = answer.member("jy"); !list.is_null()) {
        for (int i = 1; i <= kRows; ++i) {
            MarketListingRow& row = m_rows.at(static_cast<std::size_t>(i - 1));
            // The list counts from 1 like the rows. When it is shorter than the page, the
            // remaining rows are emptied so no listing of the former page stays.
            if (i <= list.count()) {
                row.set_listing(list.element(i));
            } else {
                row.clear();
            }
        }
    }
    if (const std::string t = answer.member("t").as_text(); !t.empty()) {
        core::log_message(t, core::kInfoChannel);
    }
}

// Starts again at page 1, since the old page number belonged to another result. Clearing the
// seller filter also leaves the view of the player's own listings.
void MarketPanel::set_category(std::int64_t category) {
    m_category = category;
    m_page = 1;
    m_seller_filter.clear();
    m_item_filter = 0;
    load_list();
}

void MarketPanel::turn_page(std::int64_t delta) {
    std::int64_t page = 0;
    // The page can come from the server's answer, so the sum is checked for overflow. The largest
    // value is then cut to the last page by go_to_page().
    go_to_page(__builtin_add_overflow(m_page, delta, &page) ? std::numeric_limits<std::int64_t>::max()
                                                            : page);
}

void MarketPanel::go_to_page(std::int64_t page) {
    // Numbers below 1 become 1. With 5 pages, a step on from page 5 asks for 6 and is cut back to
    // 5, which loads the same page again.
    m_page = std::max<std::int64_t>(page, 1);
    // A count of 0 means no answer has given one yet or nothing was found, so there is no last
    // page to limit to.
    if (m_page_count > 0 && m_page > m_page_count) {
        m_page = m_page_count;
    }
    show_page_label();
    load_list();
}

// A search covers all categories and replaces both the name and the seller filter with what the
// boxes hold.
void MarketPanel::search() {
    m_page = 1;
    m_category = 0;
    const std::string name = platform::EditBox(main_control("编辑框_赞助地址3")).text();
    std::int64_t item = 0;
    if (!name.empty()) {
        const core::JsonValue& table = core::core_data_tables().item_table;
        for (std::int32_t i = 1; i <= table.count(); ++i) {
            const core::JsonValue entry = table.element(i);
            // Only an exact name gives an item id, and the first match is taken. Part of a name
            // leaves the id at 0, and the typed name is sent to the server in either case.
            if (entry.member("name").as_text() == name) {
                item = entry.member("id").as_int64();
                break;
            }
        }
    }
    m_name_filter = name;
    m_item_filter = item;
    m_seller_filter = platform::EditBox(main_control("编辑框_赞助地址2")).text();
    load_list();
}

void MarketPanel::extend_listings() {
    if (apply_and_log(core::send_game_request("m=sell&a=uptime"))) {
        my_listings_button();
    }
}

// The player's own name becomes the seller filter and stays in force while paging, until a
// category or a search replaces it.
void MarketPanel::show_my_listings(bool keep_page) {
    if (!keep_page) {
        m_page = 1;
    }
    m_category = 0;
    m_item_filter = 0;
    m_seller_filter = own_name();
    load_list();
}

// Numbers from 1 to kRows give a row and others give null, which makes the three row actions below
// do nothing.
const MarketListingRow* MarketPanel::row_at(int number) const {
    return number >= 1 && number <= kRows ? &m_rows.at(static_cast<std::size_t>(number - 1)) : nullptr;
}

void MarketPanel::open_buy_panel(int row) const {
    if (const MarketListingRow* r = row_at(row)) {
        r->open_buy_panel();
    }
}

void MarketPanel::take_down(int row) const {
    if (const MarketListingRow* r = row_at(row)) {
        r->take_down();
    }
}

void MarketPanel::collect(int row) const {
    if (const MarketListingRow* r = row_at(row)) {
        r->collect();
    }
}

// The id comes from the buy panel's tag. If the request fails the panel stays open with its
// entries, so the player can try again.
void MarketPanel::buy(std::int64_t listing_id) {
    if (listing_id == 0) {
        core::log_message(kBadListing, core::kInfoChannel);
        return;
    }
    // The count as the player's number (text that is none sends 0: the
    // server decides); the password as typed, encoded.
    const std::int64_t quantity =
        truncated_number(platform::EditBox(main_control("编辑框_赞助地址5")).text());
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("sell", "buy")
                                    .field("id", listing_id)
                                    .field("num", quantity)
                                    .typed("pass", platform::EditBox(main_control("编辑框_赞助地址4")).text())
                                    .text());
    if (!apply_and_log(answer)) {
        return;
    }
    // The panel closes on any answer, a refusal included. The reload keeps the page and filters
    // and shows what is left of the listing.
    main_control("图片框_购买面板").set_visible(false);
    load_list();
}

void MarketPanel::mouse_move(int x, int y) {
    // Each row gets the pointer position, so a cell the pointer has just left is told as well as
    // the one it enters.
    for (auto& row : m_rows) {
        row.mouse_move(x, y);
    }
}

void MarketPanel::collect_all() {
    if (apply_and_log(core::send_game_request("m=sell&a=lqall"))) {
        my_listings_button();
    }
}

namespace {

void source_disabled(const std::function<void()>& work) {
    with_disabled(platform::event_source(), work);
}

void show_category() {
    static constexpr std::string_view kCategories[] = {"按钮84", "按钮85", "按钮86", "按钮87",
                                                       "按钮88", "按钮89", "按钮90", "按钮91"};
    const std::string name = platform::event_source().name();
    // The place in the table is the category number: button 84 gives 0 and button 87 gives 3. The
    // order of the names must therefore stay as it is.
    for (std::size_t i = 0; i < std::size(kCategories); ++i) {
        if (name == kCategories[i]) {
            source_disabled([i] { market_panel().set_category(static_cast<std::int64_t>(i)); });
        }
    }
}

void open_market() {
    // The market opens from another control, so the button of category 0 is named here instead of
    // the event source. The first page is requested before the tab is shown.
    with_disabled(main_control("按钮84"), [] { market_panel().set_category(0); });
    core::show_main_tab(kMarketPage);
}

// The row buttons: the clicked copy stays disabled while its request runs.
void on_row_button() {
    if (refused_during_fight()) {
        return;
    }
    const platform::Button button(platform::event_source());
    // The clamp comes before the narrowing to int, so a huge tag cannot wrap round to a valid row.
    // Its end values, 0 and kRows + 1, are both outside the range row_at() accepts.
    const int row = static_cast<int>(
        std::clamp<std::int64_t>(platform::text_to_int64(button.tag()), 0, MarketPanel::kRows + 1));
    // Taken before the work starts, since a refresh may give this button a new caption. The lambda
    // holds it by reference, so the work has to finish before this function returns.
    const std::string caption = button.caption();
    with_disabled(button, [row, &caption] {
        if (caption == kTakeDownCaption) {
            market_panel().take_down(row);
        } else if (caption == kCollectCaption) {
            market_panel().collect(row);
        } else {
            market_panel().open_buy_panel(row);
        }
    });
}

// Works from the price tag left by open_buy_panel() and the quantity box, so the total follows the
// box without asking the row or the server.
void update_buy_total() {
    platform::Label(main_control("标签_姓名28"))
        .set_caption(
            buy_total_text(truncated_number(main_control("按钮98").tag()),
                           truncated_number(platform::EditBox(main_control("编辑框_赞助地址5")).text())));
}

} // namespace

void bind_market_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "open_market", open_market);
    bind_handler(window, "market_show_category", show_category);
    bind_handler(window, "market_prev_page", [] { source_disabled([] { market_panel().turn_page(-1); }); });
    bind_handler(window, "market_next_page", [] { source_disabled([] { market_panel().turn_page(1); }); });
    // Text that is not a number reads as 0, which go_to_page() turns into page 1.
    bind_handler(window, "market_go_to_page", [] {
        market_panel().go_to_page(
            truncated_number(platform::EditBox(main_control("编辑框_市场跳转")).text()));
    });
    bind_handler(window, "market_search", [] { source_disabled([] { market_panel().search(); }); });
    bind_handler(window, "market_my_listings", my_listings_button);
    bind_handler(window, "market_extend_listings",
                 [] { source_disabled([] { market_panel().extend_listings(); }); });
    bind_handler(window, "market_collect_all", [] { source_disabled([] { market_panel().collect_all(); }); });
    bind_handler(window, "market_row_button", on_row_button);
    bind_handler(window, "market_confirm_buy", [] {
        // The id is read at the moment of the click, so it is the listing for which the panel was
        // last opened.
        source_disabled([] { market_panel().buy(platform::text_to_int64(main_control("按钮97").tag())); });
    });
    bind_handler(window, "market_close_buy_panel",
                 [] { main_control("图片框_购买面板").set_visible(false); });
    bind_handler(window, "market_update_buy_total", update_buy_total);
    bind_handler(window, "on_market_mouse_move",
                 [](const platform::Event& event) { market_panel().mouse_move(event.x, event.y); });
}

} // namespace economy
