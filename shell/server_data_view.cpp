/*
 * Lets core write server data into the main window through an interface. attach_server_data_view
 * creates an adapter for the window, registers it with core and binds the update notes to a rich
 * text box. Core's calls then reach the adapter, which sets captions, texts and pages or passes
 * the call to another core function. When the window's widget is destroyed, detach undoes both
 * registrations, provided the adapter still belongs to that window.
 */
#include "shell/server_data_view.h"

#include "core/chat_poll.h"
#include "core/main_tabs.h"
#include "core/server_data.h"
#include "core/update_check.h"
#include "platform/window.h"

#include <QObject>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

namespace shell {
namespace {

class MainWindowServerDataView final : public core::ServerDataView {
public:
    explicit MainWindowServerDataView(const platform::Window& window) : m_window(window) {}

    std::uint64_t window_instance() const { return m_window.instance(); }

    void set_group_caption(const std::string& caption) override {
        m_window.label("标签_属性_qqqun").set_caption(caption);
    }
    void set_exp_rate_caption(const std::string& caption) override {
        m_window.label("标签_属性_攻击22").set_caption(caption);
    }
    void set_world_level_caption(const std::string& caption) override {
        m_window.label("标签_属性_攻击32").set_caption(caption);
    }
    void set_pay_url_text(const std::string& text) override {
        m_window.edit_box("编辑框_赞助地址10").set_text(text);
    }
    bool broadcast_allowed() const override { return m_window.check_box("选择框_允许广播").checked(); }
    void poll_chat() override { core::poll_chat(); }
    void show_update_notes() override { core::show_update_notes(); }
    void place_update_notes_box(int left, int top, int width, int height) override {
        m_window.rich_text_box("超级编辑框1").move(left, top, width, height);
    }
    void select_welfare_tab(int index) override {
        m_window.page_container("选择夹4").set_current_page(index);
    }
    void show_main_tab(int page) override { core::show_main_tab(page); }
    void show_illusion_multiplier(const std::string& caption) override {
        const platform::Label label = m_window.label("标签_幻境次数");
        label.set_caption(caption);
        label.set_visible(true);
    }
    void hide_illusion_multiplier() override { m_window.label("标签_幻境次数").set_visible(false); }

private:
    // Held by value, so the adapter does not depend on the lifetime of the caller's argument.
    platform::Window m_window;
};

// Owns the one adapter. Core is given only a raw pointer to it.
std::unique_ptr<MainWindowServerDataView>& current_view() {
    static std::unique_ptr<MainWindowServerDataView> view;
    return view;
}

void detach(std::uint64_t instance) {
    auto& view = current_view();
    if (!view || view->window_instance() != instance) {
        return; // a newer window registered since
    }
    // Core has to let go of the pointer before reset destroys the object behind it.
    core::set_server_data_view(nullptr);
    core::set_update_notes_view({});
    view.reset();
}

} // namespace

void attach_server_data_view(const platform::Window& window) {
    QWidget* widget = window.own_control().widget();
    // Without a widget no destruction signal could ever lead to detach, so nothing is registered.
    if (widget == nullptr) {
        return;
    }
    auto& view = current_view();
    // The assignment destroys an earlier adapter whose pointer core still holds, so the call that
    // replaces this pointer must follow directly.
    view = std::make_unique<MainWindowServerDataView>(window);
    core::set_server_data_view(view.get());
    const platform::RichTextBox notes = window.rich_text_box("超级编辑框1");
    core::set_update_notes_view([notes](const std::string& rtf) { notes.set_rtf(rtf); });
    // Only the number is captured: QObject emits destroyed when the widget part is already gone,
    // and detach needs no more than a comparison.
    const std::uint64_t instance = window.instance();
    QObject::connect(widget, &QObject::destroyed, [instance] { detach(instance); });
}

} // namespace shell
