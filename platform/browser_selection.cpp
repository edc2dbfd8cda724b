#include "platform/browser_selection.h"

#include "platform/qt_text.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QUrl>
#include <QWidget>
#include <utility>

namespace platform {

// The program keeps the selection and draws it; the box asks it for a
// change, at a point of the document, and keeps the text it answers.
bool BrowserSelection::change(page::Select::How how, const QPoint& at) {
    if (how == page::Select::How::clear && m_selected.isEmpty() && m_selects.empty() && !m_select_sent) {
        return false;
    }
    const page::Select change{how, at.x(), at.y()};
    if (how == page::Select::How::extend && !m_selects.empty() &&
        m_selects.back().how == page::Select::How::extend) {
        m_selects.back() = change;
    } else {
        // Anything but an extension replaces what waits.
        if (how != page::Select::How::extend) {
            m_selects.clear();
        }
        m_selects.push_back(change);
    }
    return true;
}

page::Select BrowserSelection::send_next() {
    const page::Select change = m_selects.front();
    m_selects.pop_front();
    m_select_sent = true;
    return change;
}

// Every change of the selection fills the primary selection, where the
// platform has one; a selection cleared leaves it as it was.
void BrowserSelection::take_selected(const page::Selected& selected) {
    m_selected = QString::fromUtf8(selected.text);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!m_selected.isEmpty() && clipboard->supportsSelection()) {
        clipboard->setText(m_selected, QClipboard::Selection);
    }
    if (m_selects.empty() && std::exchange(m_copy_wanted, false)) {
        copy();
    }
}

// Ctrl+C copies what is selected once the program has answered the newest
// change of it.
void BrowserSelection::copy() {
    if (!m_selects.empty() || m_select_sent) {
        m_copy_wanted = true;
        return;
    }
    if (!m_selected.isEmpty()) {
        QGuiApplication::clipboard()->setText(m_selected, QClipboard::Clipboard);
    }
}

void BrowserSelection::drop() {
    m_selects.clear();
    m_selected.clear();
    m_select_sent = false;
    m_copy_wanted = false;
    m_pressed = false;
    m_dragging = false;
    m_double_clicked = false;
}

void BrowserSelection::press(bool on_page, const QPoint& at) {
    m_pressed = on_page;
    m_dragging = false;
    m_double_clicked = false;
    m_pressed_at = at;
}

// A drag selects, wherever it starts, once it has gone as far as a drag
// goes.
bool BrowserSelection::starts_drag(const QPoint& at) {
    if (!m_dragging && (at - m_pressed_at).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        return true;
    }
    return false;
}

BrowserSelection::Release BrowserSelection::release() {
    Release release;
    release.pressed = std::exchange(m_pressed, false);
    release.dragged = std::exchange(m_dragging, false);
    release.double_clicked = std::exchange(m_double_clicked, false);
    return release;
}

void BrowserSelection::double_click() {
    m_pressed = false;
    m_dragging = false;
    m_double_clicked = true;
}

void BrowserSelection::show_text_menu(QWidget* parent, const QPoint& at, std::function<void()> select_all) {
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(to_qstring("复制"), parent, [this] { this->copy(); });
    copy->setEnabled(!m_selected.isEmpty() || !m_selects.empty() || m_select_sent);
    menu->addAction(to_qstring("全选"), parent, std::move(select_all));
    menu->popup(at);
}

void BrowserSelection::show_link_menu(QWidget* parent, const QUrl& target, const QPoint& at) {
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(to_qstring("复制链接地址"), menu, [target] {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(target.toEncoded()), QClipboard::Clipboard);
    });
    menu->popup(at);
}

} // namespace platform
