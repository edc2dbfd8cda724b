#pragma once
// The browser box's selection and clipboard: the changes of the selection
// waiting for the page program, the text it answered, the left button's
// press and drag, and copying to the clipboards.

#include "platform/page_messages.h"

#include <QPoint>
#include <QString>
#include <deque>
#include <functional>

class QUrl;
class QWidget;

namespace platform {

class BrowserSelection {
public:
    // Queues a change at `at`, a point of the document; false when there is
    // nothing to change (a clear with nothing selected).
    bool change(page::Select::How how, const QPoint& at);
    bool has_change() const { return !m_selects.empty(); }
    // The oldest change waiting, now sent to the program.
    page::Select send_next();
    // The program answered the change sent (or the answer was dropped).
    void answered() { m_select_sent = false; }
    void take_selected(const page::Selected& selected);
    void copy();
    // The selection and the press go with the page they were made on.
    void drop();

    // The left button's press on the page: a drag from it selects, a click
    // without one follows a link or clears the selection.
    void press(bool on_page, const QPoint& at);
    bool pressed() const { return m_pressed; }
    const QPoint& pressed_at() const { return m_pressed_at; }
    bool dragging() const { return m_dragging; }
    // True once, when the move to `at` makes the press a drag.
    bool starts_drag(const QPoint& at);
    struct Release {
        bool pressed = false;
        bool dragged = false;
        bool double_clicked = false;
    };
    // Ends the press, saying what it was.
    Release release();
    void double_click();

    // The page's menu: copy what is selected, or select it all.
    void show_text_menu(QWidget* parent, const QPoint& at, std::function<void()> select_all);
    // A link's menu: copy the address it leads to.
    static void show_link_menu(QWidget* parent, const QUrl& target, const QPoint& at);

private:
    // Changes of the selection waiting for the program, and the text it
    // answered for the newest it took. A drag that goes on while the
    // program works costs one request, for where it got to.
    std::deque<page::Select> m_selects;
    QString m_selected;
    bool m_select_sent = false; // and not answered yet
    bool m_copy_wanted = false; // Ctrl+C waits for the newest selection's text
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_double_clicked = false;
    QPoint m_pressed_at;
};

} // namespace platform
