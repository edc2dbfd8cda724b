/*
 * Shows the player's mails page by page, opens one into the text fields and attachment cells, and
 * sends the claim and delete requests. load_list() fetches the list and show_page() spreads it
 * over the rows; a click on a row passes its mail id to open_mail(), which makes that mail the
 * current one. extract_items() and delete_mail() act on this current id, where 0 stands for no
 * open mail. setup() must have created the rows and cells before the handlers use them. Requests
 * that fail leave the shown mail as it was.
 */
#include "economy/mail_panel.h"

#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/item_record.h"
#include "core/item_tooltip.h"
#include "core/list_row_parts.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_log.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "core/services/character.h"
#include "core/ui_picture.h"
#include "economy/page_controls.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"

#include <vector>

namespace economy {
namespace {

using core::dpi_scale;

constexpr int kMailPage = 14;

platform::SpriteCanvas list_canvas() {
    return platform::SpriteCanvas(main_control("动画框_镖车格子1"));
}

// An answer without a text "t" logs nothing. The two delete actions report through here.
void log_answer_text(const core::JsonValue& answer) {
    if (const std::string t = answer.member("t").as_text(); !t.empty()) {
        core::log_message(t, core::kHintChannel);
    }
}

} // namespace

MailPanel& mail_panel() {
    static MailPanel panel;
    return panel;
}

// Row handles, page numbers and the current mail go back to their defaults, so setup() has to run
// again before the panel can draw.
void reset_mail() {
    mail_panel() = MailPanel{};
}

std::string expand_mail_placeholders(std::string_view body) {
    const std::string name = core::user_data().member("name").as_text();
    const std::string team = "《" + core::globals().game_caption + "》开发团队";
    std::string out;
    out.reserve(body.size());
    // The position moves by the length of what was matched, 6 bytes for "{Name}" and 4 for "{Gm}".
    // The inserted text goes to the output while the scan stays on body.
    for (std::size_t at = 0; at < body.size();) {
        if (body.substr(at).starts_with("{Name}")) {
            out += name;
            at += 6;
        } else if (body.substr(at).starts_with("{Gm}")) {
            out += team;
            at += 4;
        } else {
            // A GBK character is two bytes, and its second may be "{":
            // placeholders start only where a character starts.
            const std::size_t width =
                static_cast<unsigned char>(body[at]) >= 0x81 && at + 1 < body.size() ? 2 : 1;
            // A lead byte at the very end of the body has no partner and is copied alone, so the
            // position stops exactly at the end.
            out.append(body.substr(at, width));
            at += width;
        }
    }
    return out;
}

// The x and y given are already scaled by setup(); the offsets added here are scaled one by one.
// The position is kept because hover() and click() test the pointer against it.
void MailRow::create(const platform::SpriteCanvas& canvas, int row_index, int x, int y) {
    m_canvas = canvas;
    m_row_index = row_index;
    m_x = x;
    m_y = y;
    m_focus_mark = core::row_mark(canvas, 134, x, y, "焦点标志", 0);
    m_selection_mark = core::row_mark(canvas, 132, x, y, "选中标志", -1);
    m_number_label.create(canvas, x + dpi_scale(21) + 2, y + dpi_scale(7) + 1, {});
    m_number_label.set_alignment(core::OutlinedLabel::align_centre);
    m_title_label.create(canvas, x + dpi_scale(150) + 2, y + dpi_scale(7) + 1, {});
    m_title_label.set_alignment(core::OutlinedLabel::align_centre);
    m_state_mark = canvas.create_object(0, x + dpi_scale(60), y + dpi_scale(8), false, "已读标识");
    core::zoom_to_display(canvas, m_state_mark);
    canvas.set_picture(m_state_mark, core::load_pack_resource(193, core::kUiPackage));
}

int MailRow::hover(int x, int y) {
    if (core::within_row(x, y, m_x, m_y, 255, 30)) {
        // The canvas is touched only when the pointer enters or leaves the row; m_focused
        // remembers the last state, so repeated mouse moves inside it cost no redraw.
        if (!m_focused) {
            m_canvas.set_object_visible(m_focus_mark, true);
            m_focused = true;
        }
        return 1;
    }
    if (m_focused) {
        m_canvas.set_object_visible(m_focus_mark, false);
        m_focused = false;
    }
    return 0;
}

void MailRow::deselect() const {
    m_canvas.set_object_visible(m_selection_mark, false);
}

// The row changes just its own marks here, so the panel must remove the selection from the other
// rows first.
int MailRow::click(int x, int y) const {
    if (!core::within_row(x, y, m_x, m_y, 255, 25)) {
        return -1;
    }
    m_canvas.set_object_visible(m_selection_mark, true);
    // The state mark goes at the click, before the answer is known. A later fill() sets it again
    // from the record's "state".
    m_canvas.set_object_visible(m_state_mark, false);
    // Id 0 is what clear() leaves in an unused row, and clicking such a row empties the view.
    if (m_mail_id > 0) {
        mail_panel().open_mail(m_mail_id);
    } else {
        mail_panel().clear_view();
    }
    return m_row_index;
}

// The number is the mail's place in the whole list, not on the page: the first row of page 2 shows
// 13.
void MailRow::fill(std::int64_t number, const core::JsonValue& record) {
    m_number_label.set_text(platform::int64_to_text(number));
    m_title_label.set_text(record.member("mailname").as_text(), core::kYellow);
    m_canvas.set_object_visible(m_state_mark, record.member("state").as_int64() == 1);
    m_mail_id = record.member("id").as_int64();
}

void MailRow::clear() {
    m_number_label.set_text({});
    m_title_label.set_text({});
    m_canvas.set_object_visible(m_state_mark, false);
    // Without this reset a click on the emptied row would open the mail it held before.
    m_mail_id = 0;
}

void MailPanel::setup() {
    const platform::SpriteCanvas rows = list_canvas();
    const platform::SpriteCanvas cells(main_control("动画框_邮件道具"));
    core::show_ui_background(rows, 270);
    core::show_ui_background(cells, 271);
    for (int i = 1; i <= kRows; ++i) {
        // Before scaling, row 1 starts at 37 and row 12 at 400, in steps of 33.
        m_rows.at(static_cast<std::size_t>(i - 1)).create(rows, i, dpi_scale(2), dpi_scale(33 * i + 4));
    }
    for (int i = 1; i <= kCells; ++i) {
        core::ItemCell& cell = m_cells.at(static_cast<std::size_t>(i - 1));
        // The cells get the ids 651 to 658 and stand 46 units apart, starting at 10.
        cell.create(cells, 650 + i, dpi_scale((i - 1) * 46 + 10), dpi_scale(12), dpi_scale(36),
                    dpi_scale(33));
        cell.restack();
    }
    core::register_item_grid(cells);
    clear_view();
}

// Besides emptying the texts and cells this sets the current id to 0, after which delete_mail()
// sends nothing and extract_items() just logs a hint.
void MailPanel::clear_view() {
    clear_attachments();
    m_current_mail_id = 0;
    for (const char* name : {"标签_会员等级2", "标签_会员等级5", "标签_会员等级7"}) {
        platform::Label(main_control(name)).set_caption({});
    }
    platform::EditBox(main_control("编辑框2")).set_text({});
    m_attachments_pending = 0;
}

void MailPanel::open_mail(std::int64_t mail_id) {
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("mail", "getone").field("id", mail_id).text());
    if (answer.is_null()) {
        // The view still shows the mail it showed, and "删除" must act on that.
        return;
    }
    // Set after the null check, so the id changes together with the texts below and not when the
    // request fails.
    m_current_mail_id = mail_id;
    core::apply_answer_sections(answer);
    // Without "mailone" every text below reads empty.
    const core::JsonValue mail = answer.member("mailone");
    platform::Label(main_control("标签_会员等级2")).set_caption(" " + mail.member("mailname").as_text());
    platform::Label(main_control("标签_会员等级5"))
        .set_caption(" " + mail.member("fromname").as_text() + "[" + mail.member("fromid").as_text() + "]");
    platform::Label(main_control("标签_会员等级7")).set_caption(" " + mail.member("date").as_text());
    platform::EditBox(main_control("编辑框2"))
        .set_text(expand_mail_placeholders(mail.member("mail").as_text()));
    // The old stacks must go before the new ones are put in, because put_attachment() adds counts
    // to a cell with the same item and would mix two mails.
    clear_attachments();
    const std::string items = mail.member("item").as_text();
    if (items.empty()) {
        return;
    }
    parse_attachments(items);
    // An "itemst" of 0 means the items were taken: the button then reads "已领取" and is disabled.
    // Other values leave it ready to extract.
    m_attachments_pending = mail.member("itemst").as_int64();
    const platform::Button extract(main_control("按钮74"));
    extract.set_caption(m_attachments_pending == 0 ? "已领取" : "提取道具");
    extract.set_disabled(m_attachments_pending == 0);
}

void MailPanel::claim_all() {
    const core::JsonValue answer = core::send_game_request("m=mail&a=getall");
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_and_log(answer, core::kHintChannel);
    // The open mail may be one of those just claimed, so its view is dropped and the list is
    // fetched again from page 1.
    clear_view();
    load_list();
}

void MailPanel::extract_items() {
    if (m_current_mail_id <= 0) {
        core::log_message("没有道具提取。", core::kHintChannel);
        return;
    }
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("mail", "getitem").field("id", m_current_mail_id).text());
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_and_log(answer, core::kHintChannel);
    // Opening the same mail again brings its cells and button in line with the server. This also
    // happens when the answer is a refusal, since only a missing answer returns early.
    open_mail(m_current_mail_id);
}

void MailPanel::delete_mail() {
    if (m_current_mail_id <= 0) {
        return;
    }
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("mail", "del").field("id", m_current_mail_id).text());
    if (answer.is_null()) {
        return;
    }
    log_answer_text(answer);
    // Clearing first sets the current id to 0, so a second delete cannot name the mail that was
    // just removed.
    clear_view();
    load_list();
}

// The server picks the mails to remove, so the open one may be among them and the view is cleared
// here too.
void MailPanel::delete_claimed() {
    const core::JsonValue answer = core::send_game_request("m=mail&a=delall");
    if (answer.is_null()) {
        return;
    }
    log_answer_text(answer);
    clear_view();
    load_list();
}

// Fetches the list again and returns to page 1. The row canvas is disabled until the rows are
// refilled, so a click cannot reach a row while the list changes under it.
void MailPanel::load_list() {
    const platform::SpriteCanvas canvas = list_canvas();
    canvas.set_disabled(true);
    const core::JsonValue answer = core::send_game_request("m=mail&a=get");
    // An answer without "mail" leaves the former list in place, and that list is shown again.
    if (const core::JsonValue list = answer.member("mail"); !list.is_null()) {
        m_mail_list = list.copy();
    }
    core::apply_answer_sections(answer);
    m_page = 1;
    const std::int64_t mails = m_mail_list.count();
    // Rounds up: 24 mails make 2 pages and 25 make 3. An empty list still counts as one page, so
    // the label reads 1/1.
    m_page_count = std::max<std::int64_t>(1, mails / kRows + (mails % kRows != 0 ? 1 : 0));
    show_page(1);
    canvas.set_disabled(false);
}

void MailPanel::prev_page() {
    // The page is lowered before the test and put back at the edge, where nothing is redrawn. From
    // page 3 it goes to 2, whose first mail is number 13.
    if (--m_page < 1) {
        m_page = 1;
        return;
    }
    show_page((m_page - 1) * kRows + 1);
}

void MailPanel::next_page() {
    // At the last page the number is put back and the rows, with their selection, stay as they
    // are.
    if (++m_page > m_page_count) {
        m_page = m_page_count;
        return;
    }
    show_page((m_page - 1) * kRows + 1);
}

// The start is a mail number counted from 1. The label reads m_page, so callers set the page
// before calling.
void MailPanel::show_page(std::int64_t start) {
    deselect_rows();
    platform::Label(main_control("标签_行会页数5"))
        .set_caption(platform::int64_to_text(m_page) + "/" + platform::int64_to_text(m_page_count));
    for (int i = 1; i <= kRows; ++i) {
        const std::int64_t n = start + i - 1;
        MailRow& row = m_rows.at(static_cast<std::size_t>(i - 1));
        // Numbers past the end give a null element and clear the row. With 25 mails, page 3 starts
        // at 25: row 1 is filled and rows 2 to 12 are emptied.
        const core::JsonValue element = n >= 1 && n <= m_mail_list.count()
                                            ? m_mail_list.element(static_cast<std::int32_t>(n))
                                            : core::JsonValue();
        if (element.is_null()) {
            row.clear();
        } else {
            row.fill(n, element);
        }
    }
}

void MailPanel::rows_hover(int x, int y) {
    // The loop does not stop at a hit, because the row the pointer has left must also be told in
    // order to hide its focus mark.
    for (auto& row : m_rows) {
        row.hover(x, y);
    }
}

void MailPanel::rows_click(int x, int y) {
    // Done before the search, so a click beside the rows ends with no selection and m_selected_row
    // at 0.
    deselect_rows();
    for (const auto& row : m_rows) {
        if (const int index = row.click(x, y); index != -1) {
            m_selected_row = index;
            return;
        }
    }
}

void MailPanel::deselect_rows() {
    for (const auto& row : m_rows) {
        row.deselect();
    }
    m_selected_row = 0;
}

void MailPanel::parse_attachments(std::string_view text) {
    for (const core::JsonValue& record : core::item_list_records(text)) {
        // A piece without a count names no stack.
        if (!record.member("num").as_text().empty()) {
            put_attachment(record);
        }
    }
}

void MailPanel::clear_attachments() {
    for (auto& cell : m_cells) {
        cell.clear();
    }
}

void MailPanel::attachments_hover(int x, int y) {
    for (auto& cell : m_cells) {
        cell.hover(x, y);
    }
}

void MailPanel::put_attachment(const core::JsonValue& record) {
    // The mail gives both stacks: the cell shows their sum.
    core::add_into_matching_cell(m_cells, record);
}

namespace {

// The fight check comes first, so a refused action sends nothing. While the work runs the clicked
// control is disabled, which keeps a second click from repeating the request.
void guarded(const std::function<void()>& work) {
    if (refused_during_fight()) {
        return;
    }
    with_disabled(platform::event_source(), work);
}

} // namespace

void bind_mail_handlers() {
    using platform::bind_handler;
    using platform::Event;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "open_mailbox", [] {
        core::show_main_tab(kMailPage);
        mail_panel().load_list();
    });
    bind_handler(window, "mail_reload", [] { mail_panel().load_list(); });
    // Paging works on the list already loaded and sends no request, so these two need neither the
    // fight check nor a disabled button.
    bind_handler(window, "mail_prev_page", [] { mail_panel().prev_page(); });
    bind_handler(window, "mail_next_page", [] { mail_panel().next_page(); });
    bind_handler(window, "on_mail_rows_mouse_move",
                 [](const Event& event) { mail_panel().rows_hover(event.x, event.y); });
    bind_handler(window, "on_mail_rows_released",
                 [](const Event& event) { mail_panel().rows_click(event.x, event.y); });
    bind_handler(window, "on_mail_items_mouse_move",
                 [](const Event& event) { mail_panel().attachments_hover(event.x, event.y); });
    // Extraction disables its button during the request but, unlike the delete and claim-all
    // actions, does not go through the fight check.
    bind_handler(window, "mail_extract_items",
                 [] { with_disabled(platform::event_source(), [] { mail_panel().extract_items(); }); });
    bind_handler(window, "mail_delete", [] { guarded([] { mail_panel().delete_mail(); }); });
    bind_handler(window, "mail_delete_claimed", [] { guarded([] { mail_panel().delete_claimed(); }); });
    bind_handler(window, "mail_claim_all", [] { guarded([] { mail_panel().claim_all(); }); });
}

} // namespace economy
