#pragma once
// The mailbox, page 14 of the main window: the player's mails, 12 rows a
// page on the canvas "动画框_镖车格子1", the opened mail's title, sender,
// date and body, and its attachments in 8 item cells. The server owns the
// mails; taken items reach the bag through the answers' sections.

#include "core/item_cell.h"
#include "core/json_value.h"
#include "core/outlined_label.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace economy {

class MailRow {
public:
    void create(const platform::SpriteCanvas& canvas, int row_index, int x, int y);
    // 1 while the point is on the row (the focus mark shows), else 0.
    int hover(int x, int y);
    void deselect() const;
    // The row's index when the point is on it (its mail is opened, or the
    // view cleared for an empty row), else -1.
    int click(int x, int y) const;
    void fill(std::int64_t number, const core::JsonValue& record);
    void clear();

    int row_index() const { return m_row_index; }
    std::int64_t mail_id() const { return m_mail_id; }
    bool focused() const { return m_focused; }
    int selection_mark() const { return m_selection_mark; }
    int focus_mark() const { return m_focus_mark; }
    int state_mark() const { return m_state_mark; }
    const core::OutlinedLabel& number_label() const { return m_number_label; }
    const core::OutlinedLabel& title_label() const { return m_title_label; }

private:
    platform::SpriteCanvas m_canvas;
    int m_selection_mark = 0;
    int m_focus_mark = 0;
    int m_row_index = 0;
    int m_x = 0;
    int m_y = 0;
    bool m_focused = false;
    core::OutlinedLabel m_number_label;
    core::OutlinedLabel m_title_label;
    int m_state_mark = 0;
    std::int64_t m_mail_id = 0;
};

class MailPanel {
public:
    static constexpr int kRows = 12;
    static constexpr int kCells = 8;

    void setup();
    void delete_mail();
    void delete_claimed();
    void clear_view();
    // The opened mail changes only when its answer arrives.
    void open_mail(std::int64_t mail_id);
    void claim_all();
    void extract_items();
    void load_list();
    void prev_page();
    void next_page();
    void show_page(std::int64_t start);
    void rows_hover(int x, int y);
    void rows_click(int x, int y);
    void deselect_rows();
    void parse_attachments(std::string_view text);
    void clear_attachments();
    void attachments_hover(int x, int y);
    // Stacks of one item meet in one cell, their counts added.
    void put_attachment(const core::JsonValue& record);

    const MailRow& row(int number) const { return m_rows.at(static_cast<std::size_t>(number - 1)); }
    const core::ItemCell& cell(int number) const { return m_cells.at(static_cast<std::size_t>(number - 1)); }
    int selected_row() const { return m_selected_row; }
    std::int64_t page() const { return m_page; }
    std::int64_t page_count() const { return m_page_count; }
    const core::JsonValue& mail_list() const { return m_mail_list; }
    std::int64_t current_mail_id() const { return m_current_mail_id; }
    std::int64_t attachments_pending() const { return m_attachments_pending; }

private:
    std::array<MailRow, kRows> m_rows;
    int m_selected_row = 0;
    std::array<core::ItemCell, kCells> m_cells;
    std::int64_t m_page = 1;
    std::int64_t m_page_count = 1;
    core::JsonValue m_mail_list;
    std::int64_t m_current_mail_id = 0;
    std::int64_t m_attachments_pending = 0;
};

MailPanel& mail_panel();
void reset_mail();

// "{Name}" becomes the role's name and "{Gm}" "《" + the game's caption +
// "》开发团队", left to right, exact letter case, inserted text not searched.
std::string expand_mail_placeholders(std::string_view body);

void bind_mail_handlers();

} // namespace economy
