/*
 * Shows the first-charge reward and the limited packs of the welfare page, and claims or buys them
 * through "shop" requests. `init_welfare_tab` must run first, as it creates the cells, texts and
 * buttons that the lists are later filled into. After that everything passes through
 * `welfare_shop_action`: a load draws the server's list, and a claim or purchase is followed by
 * the matching load. The button captions that load writes are also state, since the click handlers
 * read them to decide whether a button stays disabled.
 */
#include "economy/gift_packs.h"

#include "core/control_copy.h"
#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/item_record.h"
#include "core/item_tooltip.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "core/text_format.h"
#include "core/ui_picture.h"
#include "economy/page_controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/sprite_canvas.h"
#include "platform/text_number.h"

#include <span>

namespace economy {
namespace {

using core::dpi_scale;

// These two texts are compared as well as shown: the click handlers at the end keep a button
// disabled while its caption equals one of them.
constexpr const char* kClaimed = "已领取";
constexpr const char* kBought = "已购买";

} // namespace

GiftPacks& gift_packs() {
    static GiftPacks packs;
    return packs;
}

// Replaces the contents of the shared object, so its cells, texts and buttons are blank until
// `init_welfare_tab` runs again.
void reset_gift_packs() {
    gift_packs() = GiftPacks{};
}

void GiftPacks::init_welfare_tab() {
    const platform::SpriteCanvas first(main_control("动画框14"));
    core::register_item_grid(first);
    for (int i = 1; i <= kCells; ++i) {
        core::ItemCell& cell = m_first_charge.at(index(i));
        // One row of cells, 48 units apart before scaling: cell 3 gets number 1703 and x 107.
        cell.create(first, 1700 + i, dpi_scale(11 + 48 * (i - 1)), dpi_scale(5), dpi_scale(36),
                    dpi_scale(33));
        cell.restack();
    }
    core::show_ui_picture(platform::PictureBox(main_control("图片框22")), 263);
    core::show_ui_picture(platform::PictureBox(main_control("图片框23")), 264);
    core::show_ui_background(platform::SpriteCanvas(main_control("动画框15")), 265);
    layout_limited_packs();
}

void GiftPacks::layout_limited_packs() {
    const platform::SpriteCanvas canvas(main_control("动画框15"));
    core::register_item_grid(canvas);
    // Runs on across the rows, so that no two cells of this canvas share a number; the first is
    // 1711.
    int n = 0;
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kCells; ++c) {
            ++n;
            // Column 1 gives 348 and row 2 gives y 85 before scaling; the cell itself starts 80
            // further left, at 268.
            const int xr = dpi_scale(48 * c + 300);
            const int yr = dpi_scale(66 * r - 47);
            core::ItemCell& cell = m_pack_cells.at(index(r)).at(index(c));
            cell.create(canvas, 1710 + n, xr - dpi_scale(80), yr, dpi_scale(36), dpi_scale(33));
            cell.restack();
            // Button, title and price exist once per row. They are placed from the first column's
            // `xr`, which puts the texts at 348 - 338 = 10 before scaling.
            if (c != 1) {
                continue;
            }
            // The copy lies in the canvas's container; it keeps the
            // template's scaled size and font.
            m_pack_buttons.at(index(r)) = platform::Button(
                core::place_template_copy(main_control("按钮96"), canvas.left() + xr + dpi_scale(255),
                                          canvas.top() + yr + dpi_scale(20)));
            m_pack_titles.at(index(r)).create(canvas, xr - dpi_scale(338), yr, "限购标题", core::kYellow, 0u);
            m_pack_prices.at(index(r)).create(canvas, xr - dpi_scale(338), yr + dpi_scale(20), "限购原价",
                                              core::kDimGrey, 0u);
        }
    }
}

// Type 1 loads the first-charge reward, 2 claims it, 3 loads the limited packs and 4 buys the pack
// `id`, which the other types ignore. A null answer returns before anything on the page is
// changed.
void GiftPacks::welfare_shop_action(int type, std::int64_t id) {
    switch (type) {
    case 1: {
        const core::JsonValue answer = core::send_game_request("m=shop&a=loadsc");
        if (answer.is_null()) {
            return;
        }
        // Items are added to what a cell already holds, so a reload without this clearing would
        // add the reward to the old counts.
        for (auto& cell : m_first_charge) {
            cell.clear();
        }
        const core::JsonValue reward = answer.member("shop");
        parse_gift_item_list(reward.member("item").as_text(), 1);
        platform::Label(main_control("标签_属性_攻击30")).set_caption(reward.member("name").as_text());
        const platform::Button claim(main_control("按钮224"));
        // "buy" 0 means the reward can still be claimed; any other value shows the claimed caption
        // and disables the button.
        const bool open = reward.member("buy").as_int64() == 0;
        claim.set_caption(open ? "领取首冲奖励" : kClaimed);
        claim.set_disabled(!open);
        return;
    }
    case 2: {
        const core::JsonValue answer = core::send_game_request("m=shop&a=getsc");
        if (answer.is_null()) {
            return;
        }
        core::apply_answer_and_log(answer, core::kInfoChannel);
        // Loads the reward again, so the button shows the state the server reports and not an
        // assumed success.
        welfare_shop_action(1);
        return;
    }
    case 3: {
        const core::JsonValue answer = core::send_game_request("m=shop&a=loadone&type=1");
        if (answer.is_null()) {
            return;
        }
        show_limited_pack_list(answer.member("shop"));
        return;
    }
    case 4: {
        // Declining ends here, before any request is sent, and leaves the list and captions as
        // they were.
        if (!core::show_message_dialog("确认购买么？", core::message_confirmation)) {
            return;
        }
        const core::JsonValue answer =
            core::send_game_request(core::GameRequest("shop", "buy").field("id", id).text());
        if (answer.is_null()) {
            return;
        }
        core::apply_answer_and_log(answer, core::kInfoChannel);
        // The reload rewrites all pack buttons, including the caption the buy handler tests
        // afterwards.
        welfare_shop_action(3);
        return;
    }
    default:
        return;
    }
}

// `group` chooses the target cells: 1 is the first-charge row, and pack row r is group r + 1, so
// row 3 is filled as group 4.
void GiftPacks::parse_gift_item_list(std::string_view text, int group) {
    for (const core::JsonValue& record : core::item_list_records(text)) {
        // A piece without a count names no stack.
        if (!record.member("num").as_text().empty()) {
            put_gift_item(record, group);
        }
    }
}

void GiftPacks::put_gift_item(const core::JsonValue& record, int group) {
    // A list may name one item twice: its cell shows the sum.
    if (group == 1) {
        core::add_into_matching_cell(m_first_charge, record);
    } else if (group >= 2 && group <= kRows + 1) {
        core::add_into_matching_cell(m_pack_cells.at(index(group - 1)), record);
    }
}

void GiftPacks::show_limited_pack_list(const core::JsonValue& packs) {
    m_limited_pack_list = packs.copy();
    // Goes over the rows, not the list: rows without a pack are emptied and hidden, and packs
    // beyond `kRows` are not shown.
    for (int row = 1; row <= kRows; ++row) {
        const core::JsonValue pack = packs.element(row);
        if (pack.is_null()) {
            clear_limited_pack(row);
        } else {
            show_limited_pack(row, pack);
        }
    }
}

void GiftPacks::show_limited_pack(int row, const core::JsonValue& pack) {
    // Must come before the items are parsed, because they add to the cells' contents, and before
    // the button is shown, because clearing hides it.
    clear_limited_pack(row);
    parse_gift_item_list(pack.member("item").as_text(), row + 1);
    const platform::Button& button = m_pack_buttons.at(index(row));
    button.set_visible(true);
    // The tag carries the pack's id to the buy handler, which passes it to action 4.
    button.set_tag(platform::int64_to_text(pack.member("id").as_int64()));
    button.set_caption(core::format_reward_text(static_cast<int>(pack.member("type").as_int64()),
                                                pack.member("num").as_int64(), 1));
    m_pack_titles.at(index(row))
        .set_text(pack.member("name").as_text() + "(需要：" +
                  core::format_level_text(static_cast<int>(pack.member("met").as_int64()),
                                          static_cast<int>(pack.member("lvl").as_int64())) +
                  ")");
    m_pack_prices.at(index(row)).set_text(pack.member("present").as_text());
    // A "shopid" above 0 marks the pack as bought; its caption then replaces the one set above.
    const bool bought = pack.member("shopid").as_int64() > 0;
    if (bought) {
        button.set_caption(kBought);
    }
    // Set in both cases, since the row's button may still be disabled from the pack it showed
    // before.
    button.set_disabled(bought);
}

void GiftPacks::clear_limited_pack(int row) {
    for (auto& cell : m_pack_cells.at(index(row))) {
        cell.clear();
    }
    // The button is only hidden; its tag and caption keep the old pack's values until
    // `show_limited_pack` overwrites them.
    m_pack_buttons.at(index(row)).set_visible(false);
    m_pack_titles.at(index(row)).set_text({});
    m_pack_prices.at(index(row)).set_text({});
}

void GiftPacks::gift_cells_hover(int x, int y) {
    for (auto& cell : m_first_charge) {
        cell.hover(x, y);
    }
}

void GiftPacks::limited_pack_cells_hover(int x, int y) {
    for (auto& row : m_pack_cells) {
        for (auto& cell : row) {
            cell.hover(x, y);
        }
    }
}

void bind_gift_pack_handlers() {
    using platform::bind_handler;
    using platform::Event;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "open_limited_packs_page", [] {
        with_disabled(platform::event_source(), [] {
            // The list is loaded before the page is switched, so the page comes up with the packs
            // already drawn.
            gift_packs().welfare_shop_action(3);
            platform::PageContainer(main_control("选择夹4")).set_current_page(3);
        });
    });
    bind_handler(window, "buy_limited_pack_clicked", [] {
        const platform::Button button(platform::event_source());
        button.set_disabled(true);
        gift_packs().welfare_shop_action(4, platform::text_to_int64(button.tag()));
        // A successful purchase has changed the caption through the reload, so the button stays
        // disabled. After a declined dialog or a null answer the caption is unchanged and the
        // button can be used again.
        button.set_disabled(button.caption() == kBought);
    });
    bind_handler(window, "claim_first_charge_reward", [] {
        const platform::Button button(main_control("按钮224"));
        button.set_disabled(true);
        gift_packs().welfare_shop_action(2);
        // Enabling it unconditionally would undo the disabling that action 1 does for a claimed
        // reward, so the caption decides.
        button.set_disabled(button.caption() == kClaimed);
    });
    bind_handler(window, "on_first_charge_mouse_move",
                 [](const Event& event) { gift_packs().gift_cells_hover(event.x, event.y); });
    bind_handler(window, "on_limited_packs_mouse_move",
                 [](const Event& event) { gift_packs().limited_pack_cells_hover(event.x, event.y); });
}

} // namespace economy
