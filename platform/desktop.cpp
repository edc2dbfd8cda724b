/*
 * Wraps Qt's application-wide services in plain functions that take and give GBK text. The beep
 * and the message box first look in one shared set of hooks and run a hook in place of Qt when it
 * is set. The box and the wait run nested event loops, so they return late while other handlers go
 * on running.
 */
#include "platform/desktop.h"

#include "platform/qt_text.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QEventLoop>
#include <QFontDatabase>
#include <QMessageBox>
#include <QTimer>

namespace platform {
namespace {

struct Hooks {
    std::function<void(const std::string&, const std::string&)> message_box;
    std::function<void()> beep;
};

Hooks& hooks() {
    static Hooks state;
    return state;
}

} // namespace

void beep() {
    if (hooks().beep) {
        hooks().beep();
        return;
    }
    QApplication::beep();
}

void set_wait_cursor(bool waiting) {
    if (waiting) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (QApplication::overrideCursor()) {
        // With no override cursor set, overrideCursor() is null and an extra `false` changes
        // nothing.
        QApplication::restoreOverrideCursor();
    }
}

void show_plain_message_box(std::string_view title, std::string_view text) {
    if (hooks().message_box) {
        hooks().message_box(std::string(title), std::string(text));
        return;
    }
    const QString caption =
        title.empty()
            ? QApplication::applicationName()
            : to_qstring(screen_part(title, QFontDatabase::systemFont(QFontDatabase::TitleFont), true));
    // Built without a text first, because the box's own font is needed to prepare the text.
    QMessageBox box(QMessageBox::Information, caption, {}, QMessageBox::Ok);
    // The text is shown as written: Qt would take a text starting with a tag
    // it knows for markup, and load the file a picture tag names.
    box.setTextFormat(Qt::PlainText);
    box.setText(to_qstring(screen_part(text, box.font(), false)));
    box.exec();
}

std::string clipboard_text() {
    const QClipboard* clipboard = QApplication::clipboard();
    return clipboard ? to_gbk(clipboard->text()) : std::string();
}

void set_clipboard_text(std::string_view text) {
    if (QClipboard* clipboard = QApplication::clipboard()) {
        clipboard->setText(to_qstring(text));
    }
}

void wait_processing_events(int milliseconds) {
    if (milliseconds <= 0) {
        QApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // Qt's default coarse timer may be 5 percent off, 50 ms in a wait of 1000.
    timer.setTimerType(Qt::PreciseTimer);
    // The timeout is delivered by a running event loop, so quit() cannot come before exec().
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(milliseconds);
    loop.exec();
}

void set_plain_message_box_hook(std::function<void(const std::string&, const std::string&)> hook) {
    hooks().message_box = std::move(hook);
}

void set_beep_hook(std::function<void()> hook) {
    hooks().beep = std::move(hook);
}

} // namespace platform
