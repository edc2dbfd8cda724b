/*
 * Works the main window by control name once the login has led into it. Pointer helpers build Qt
 * mouse events and send them straight to a control's widget, so no real pointer is involved, while
 * the other helpers read captions, request bodies and the message log. `enter` has to run first,
 * since it fills `main`, where controls are looked up by name.
 */
#include "tests/support/main_window_road.h"

#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/sound_effect.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace test_support {
namespace {

// Qt tells the button that changed from the buttons held down. A move therefore carries no changed
// button, and only a press lists its button as held, since at a release it is already up.
// sendEvent delivers at once, so the handlers have run on return.
void send_pointer(QWidget* widget, QEvent::Type type, int x, int y, Qt::MouseButton button) {
    ASSERT_NE(widget, nullptr);
    const QPointF local(x, y);
    QMouseEvent event(type, local, widget->mapToGlobal(local),
                      type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

void MainWindowRoad::TearDown() {
    // The listener from record_sounds captures this object, so it is dropped before the rest is
    // torn down.
    core::set_sound_effect_listener({});
    EnterRoadTest::TearDown();
}

void MainWindowRoad::enter(std::string_view account) {
    serve_demo_world();
    log_in_and_choose_role(account);
    main = platform::find_window(core::kMainWindowName);
    ASSERT_TRUE(main.exists());
}

void MainWindowRoad::press(std::string_view name) const {
    click(main.control(name));
}

std::string MainWindowRoad::label(std::string_view name) const {
    return main.label(name).caption();
}

std::vector<std::string> MainWindowRoad::sent(std::string_view prefix) const {
    std::vector<std::string> out;
    for (auto& body : bodies()) {
        if (body.starts_with(prefix)) {
            out.push_back(body);
        }
    }
    return out;
}

std::string MainWindowRoad::with_token(const std::string& body) {
    return body + "&md5=" + kDemoToken;
}

// The search includes the channel's prefix and the closing break, so a line logged on another
// channel, or one that merely begins with `line`, does not match.
bool MainWindowRoad::logged(int channel, std::string_view line) {
    return core::message_log_text().find(core::channel_prefix(channel) + std::string(line) + "<br>") !=
           std::string::npos;
}

void MainWindowRoad::pointer_move(std::string_view name, int x, int y) const {
    send_pointer(main.control(name).widget(), QEvent::MouseMove, x, y, Qt::NoButton);
}

void MainWindowRoad::pointer_release(std::string_view name, int x, int y, Qt::MouseButton button) const {
    send_pointer(main.control(name).widget(), QEvent::MouseButtonPress, x, y, button);
    // The control is looked up again, because the handlers of the press have already run.
    send_pointer(main.control(name).widget(), QEvent::MouseButtonRelease, x, y, button);
}

bool MainWindowRoad::covers(const platform::Control& over, const platform::Control& under, int x, int y) {
    QWidget* const top = over.widget();
    QWidget* const below = under.widget();
    // A control without a widget, or a covering one without a parent, counts as not covering.
    if (top == nullptr || below == nullptr || top->parentWidget() == nullptr) {
        return false;
    }
    // Both are looked at from the container of the covering control.
    QWidget* const container = top->parentWidget();
    // childAt gives the topmost visible child at the point, which may be a part nested inside
    // `top`; hence the ancestor test. mapTo requires the container to be an ancestor of `below`,
    // so both controls must sit somewhere under it.
    QWidget* const drawn = container->childAt(below->mapTo(container, QPoint(x, y)));
    return drawn == top || top->isAncestorOf(drawn);
}

void MainWindowRoad::pointer_up(std::string_view name, int x, int y, Qt::MouseButton button) const {
    send_pointer(main.control(name).widget(), QEvent::MouseButtonRelease, x, y, button);
}

void MainWindowRoad::record_sounds() {
    main.check_box("选择框_设置音效").set_checked(true);
    core::set_sound_effect_listener([this](int n) { sounds.push_back(n); });
}

} // namespace test_support
