#pragma once
// The consignment market, page 17 of the main window: the server's
// listings, 8 a page on the canvas "动画框_市场", found by category, item
// name or seller. Each row shows one listing with its item cell, price,
// seller, server and time left, and one button that buys, takes an own
// listing down or collects what it earned. The server keeps the listings
// and the proceeds; every change comes back as sections and a reload.

#include "core/item_cell.h"
#include "core/json_value.h"
#include "core/outlined_label.h"
#include "platform/controls.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <cstdint>
#include <string>

namespace economy {

class MarketListingRow {
public:
    // Builds the row's sprites, labels and button copy at the scaled origin
    // (x, y) of the canvas; everything starts hidden.
    void create(const platform::SpriteCanvas& canvas, int row_index, int x, int y);
    void set_listing(const core::JsonValue& listing);
    // Empties what the row shows; the listing and its id stay.
    void clear();
    void collect() const;
    void open_buy_panel() const;
    void take_down() const;
    void mouse_move(int x, int y);

    int row_index() const { return m_row_index; }
    std::int64_t listing_id() const { return m_listing_id; }
    const core::JsonValue& listing() const { return m_listing; }
    const core::ItemCell& cell() const { return m_cell; }
    const platform::Button& row_button() const { return m_row_button; }
    const core::OutlinedLabel& name_label() const { return m_name_label; }
    const core::OutlinedLabel& detail_label() const { return m_detail_label; }
    const core::OutlinedLabel& price_label() const { return m_price_label; }
    const core::OutlinedLabel& seller_label() const { return m_seller_label; }
    const core::OutlinedLabel& remaining_label() const { return m_remaining_label; }
    const core::OutlinedLabel& server_label() const { return m_server_label; }
    int lock_object() const { return m_lock_object; }
    int sold_out_object() const { return m_sold_out_object; }
    int frame_object() const { return m_frame_object; }
    int price_icon_object() const { return m_price_icon_object; }

private:
    int m_row_index = 0;
    int m_origin_x = 0;
    int m_origin_y = 0;
    platform::SpriteCanvas m_canvas;
    core::ItemCell m_cell;
    core::OutlinedLabel m_name_label;
    core::OutlinedLabel m_detail_label;
    int m_price_icon_object = 0;
    core::OutlinedLabel m_price_label;
    core::OutlinedLabel m_seller_label;
    core::OutlinedLabel m_remaining_label;
    core::OutlinedLabel m_server_label;
    platform::Button m_row_button;
    int m_lock_object = 0;
    core::JsonValue m_listing;
    std::int64_t m_listing_id = 0;
    int m_frame_object = 0;
    int m_sold_out_object = 0;
};

class MarketPanel {
public:
    static constexpr int kRows = 8;

    void setup();
    // 0 "全部" to 7 "符文"; drops the seller and item-number filters.
    void set_category(std::int64_t category);
    void turn_page(std::int64_t delta);
    void go_to_page(std::int64_t page);
    void set_page_count(std::int64_t count) { m_page_count = count; }
    void load_list();
    void search();
    void extend_listings();
    // The own listings, from page 1 unless `keep_page`.
    void show_my_listings(bool keep_page);
    // Rows 1 to 8; others are ignored.
    void open_buy_panel(int row) const;
    void take_down(int row) const;
    void collect(int row) const;
    void buy(std::int64_t listing_id);
    void mouse_move(int x, int y);
    void collect_all();

    const MarketListingRow& row(int number) const { return m_rows.at(static_cast<std::size_t>(number - 1)); }
    std::int64_t page() const { return m_page; }
    std::int64_t category() const { return m_category; }
    std::int64_t page_count() const { return m_page_count; }
    int hide_protected() const { return m_hide_protected; }
    std::int64_t item_filter() const { return m_item_filter; }
    const std::string& name_filter() const { return m_name_filter; }
    const std::string& seller_filter() const { return m_seller_filter; }

private:
    const MarketListingRow* row_at(int number) const;
    void show_page_label() const;

    std::array<MarketListingRow, kRows> m_rows;
    std::int64_t m_page = 1;
    std::int64_t m_category = 0;
    std::int64_t m_page_count = 0;
    int m_hide_protected = 0;
    std::int64_t m_item_filter = 0;
    std::string m_name_filter;
    std::string m_seller_filter;
};

MarketPanel& market_panel();
void reset_market();

// The seconds a listing ending at `end` (Unix seconds, the server's clock)
// has left now; negative once it has ended.
std::int64_t listing_seconds_left(std::int64_t end);

// The page's handlers: the entry button, categories, paging, search, the
// own-listing buttons, the row copies and the buy panel.
void bind_market_handlers();

} // namespace economy
