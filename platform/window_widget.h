#pragma once
// The toolkit's own side of a loaded window: the top-level widget, the
// records of its controls and the delivery of events to bound handlers.
// Other folders use Window and Control handles instead.

#include "platform/form.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QTimer;

namespace platform::detail {

struct ControlRecord {
    ControlSpec def;   // as designed; the state lives in the widget and below
    int parent_id = 0; // 0: the window
    std::string tag;
    int pointer = 0;
    FontStyle font;
    bool visible = true;
    bool disabled = false;
    Place place;     // kinds without a widget
    std::string tip; // balloon tip markup attached to this control
    QPointer<QWidget> widget;
    QTimer* timer = nullptr;
    bool left_down = false; // a left press seen, for clicks of non-buttons

    int id() const { return def.id; }
    ControlKind kind() const { return def.kind; }
};

class WindowWidget final : public QWidget {
    Q_OBJECT
public:
    // A window with an owner is transient for it: kept above it and
    // destroyed with it.
    WindowWidget(std::uint64_t instance, const FormSpec& form, WindowWidget* owner, bool modal = false);
    ~WindowWidget() override;

    std::uint64_t instance() const { return m_instance; }
    const std::string& definition() const { return m_window.name; }
    int own_id() const { return m_window.id; }
    WindowWidget* owner() const { return m_owner.data(); }
    bool is_destroyed() const { return m_destroyed; }

    ControlRecord* find(int id);
    ControlRecord* find(std::string_view name);
    const std::vector<std::unique_ptr<ControlRecord>>& records() const { return m_records; }

    // A copy of a template control; returns its id, 0 when none was made.
    int copy_control(int template_id);

    // The caption as the program set it; the title bar shows what it can.
    const std::string& caption() const { return m_caption; }
    void set_caption(std::string_view caption);

    void apply_font(ControlRecord& record);
    void set_timer_period(ControlRecord& record, int period);
    void set_client_size(int width, int height);

    // Raises an event of a control (or of the window, control id = own id);
    // the handler's answer, true when nothing is bound.
    bool raise_event(int control_id, EventKind kind, int x = 0, int y = 0, int key = 0, int modifiers = 0);

    // Stops timers and events; the window no longer counts as existing.
    void mark_destroyed();
    void mark_shown() { m_shown = true; }
    // Code chose the window's visibility before the loader would show it.
    void note_visibility_chosen() { m_visibility_chosen = true; }
    bool visibility_chosen() const { return m_visibility_chosen; }

    // Moves the window so that its frame lies inside the available area of
    // its screen (left and top edges first when it is larger). The frame of
    // a window never shown is not known yet: it is estimated from another
    // framed window of the program, and the window is placed once more when
    // the window system reports its real frame.
    void keep_on_screen();

signals:
    void toolkit_destroyed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ControlRecord& add_record(const ControlSpec& def);
    void build_widget(ControlRecord& record);
    void place_widget(ControlRecord& record);
    void watch(QWidget* widget, int control_id);
    void place_again_when_framed();
    const EventBindings* bindings(int control_id);

    std::uint64_t m_instance;
    WindowSpec m_window;
    std::string m_caption;
    QPointer<WindowWidget> m_owner;
    std::vector<std::unique_ptr<ControlRecord>> m_records;
    ControlRecord m_own_record; // the window as a control; not among m_records
    std::unordered_map<int, ControlRecord*> m_by_id;
    std::unordered_map<std::string, ControlRecord*> m_by_name;
    int m_next_id = 1;
    bool m_destroyed = false;
    bool m_shown = false;
    bool m_visibility_chosen = false;
    bool m_place_when_framed = false;
};

// The record of a control of a live window, nullptr otherwise.
ControlRecord* find_record(std::uint64_t instance, int control_id);

// Colours are 0xBBGGRR.
void set_back_colour(QWidget* widget, std::uint32_t colour);
void set_text_colour(QWidget* widget, std::uint32_t colour);
std::uint32_t text_colour(const QWidget* widget);

} // namespace platform::detail
