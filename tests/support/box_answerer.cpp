/*
 * Polls for an open message box, notes its text and clicks one of its buttons.
 */
#include "tests/support/box_answerer.h"

#include "platform/window.h"

#include <QAbstractButton>
#include <QTimer>

namespace test_support {

BoxAnswerer::BoxAnswerer() : m_timer(std::make_unique<QTimer>()) {
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { answer_open_box(); });
    m_timer->start(10);
}

// Defaulted here, where QTimer is a complete type, as unique_ptr needs to delete it.
BoxAnswerer::~BoxAnswerer() = default;

void BoxAnswerer::answer_open_box() {
    const platform::Window box = platform::find_window("MessageBoxWindow");
    if (!box.exists()) {
        return;
    }
    m_texts.push_back(box.rich_text_box("超级编辑框_信息").plain_text());
    const char* button = "按钮_提示确定";
    // When this button is visible the box is taken to offer a choice; otherwise the button set
    // above stands.
    if (box.button("按钮_确定").visible()) {
        button = m_ok ? "按钮_确定" : "按钮_取消";
    }
    if (auto* widget = qobject_cast<QAbstractButton*>(box.button(button).widget())) {
        widget->click();
    }
}

} // namespace test_support
