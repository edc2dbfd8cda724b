/*
 * Turns a form definition into a live Qt window and turns Qt's signals and input events back into
 * the program's events. The constructor makes a record for each control, then the widgets, then
 * their nesting, and starts the timers last. From then on signals, timers and the event filter all
 * end in raise_event, which finds the handler by window and handler name. The m_destroyed flag
 * gates that path: once it is set no handler is called, although the widget itself is deleted
 * later. Another part keeps the window, frame included, within its screen, and repeats the
 * placement when the frame becomes known.
 */
#include "platform/window_widget.h"

#include "platform/control_factory.h"
#include "platform/handler_registry.h"
#include "platform/picture_label.h"
#include "platform/qt_text.h"
#include "platform/rich_text_edit.h"
#include "platform/widget_text.h"
#include "platform/window_registry.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace platform::detail {
namespace {

// Ties a widget, or a scroll area's viewport, to its control id: watch writes it and eventFilter
// reads it back.
constexpr const char* kControlProperty = "quarvel_control_id";

// Red sits in the lowest byte and blue in the third, and higher bits are ignored. 0xFF8000 gives
// red 0, green 128 and blue 255.
QColor colour_of(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// Windows virtual-key codes, which the game's key handlers compare against.
int virtual_key(int qt_key) {
    if ((qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) || (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) ||
        qt_key == Qt::Key_Space) {
        return qt_key; // same codes
    }
    // Both ranges run without gaps, so an offset is enough: F1 gives 112, F5 gives 116 and F24
    // gives 135.
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) {
        return 112 + (qt_key - Qt::Key_F1);
    }
    switch (qt_key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_End:
        return 35;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Cancel:
        return 3; // Break
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_NumLock:
        return 144;
    case Qt::Key_ScrollLock:
        return 145;
    case Qt::Key_Asterisk:
        return 106;
    case Qt::Key_Plus:
        return 107;
    // The punctuation keys by the key, whether Shift is held or not.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return 186;
    case Qt::Key_Equal:
        return 187;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return 188;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return 189;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return 190;
    case Qt::Key_Slash:
    case Qt::Key_Question:
        return 191;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return 222;
    // A key without a mapping gives 0; eventFilter still raises key_pressed for it, so handlers
    // must expect a key of 0.
    default:
        return 0;
    }
}

// Only Ctrl, Shift and Alt are passed on; other Qt modifiers, such as the keypad flag, are
// dropped.
int modifier_bits(Qt::KeyboardModifiers modifiers) {
    int bits = 0;
    if (modifiers & Qt::ControlModifier) {
        bits |= modifier_ctrl;
    }
    if (modifiers & Qt::ShiftModifier) {
        bits |= modifier_shift;
    }
    if (modifiers & Qt::AltModifier) {
        bits |= modifier_alt;
    }
    return bits;
}

} // namespace

// Widget classes paint their ground from different palette roles: Window for plain widgets, Base
// for text fields, Button for push buttons. All three are set so that one call serves every kind.
// A widget with a translucent background is not switched to automatic filling, which would paint
// over what should show through.
void set_back_colour(QWidget* widget, std::uint32_t colour) {
    if (!widget) {
        return;
    }
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour_of(colour));
    palette.setColor(QPalette::Base, colour_of(colour));
    palette.setColor(QPalette::Button, colour_of(colour));
    widget->setPalette(palette);
    if (!widget->testAttribute(Qt::WA_TranslucentBackground)) {
        widget->setAutoFillBackground(true);
    }
    // The box's ground is not its scroll bars': a dark bar on a dark box
    // could not be seen.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
            // Every role set explicitly: a palette that sets none would
            // still be inherited from the box.
            const QPalette standard = QApplication::palette(bar);
            QPalette own = standard;
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                    const auto r = static_cast<QPalette::ColorRole>(role);
                    own.setBrush(group, r, standard.brush(group, r));
                }
            }
            bar->setPalette(own);
        }
    }
}

// Sets the three roles from which labels, text fields and buttons take their text colour, so the
// caller need not know the widget's class.
void set_text_colour(QWidget* widget, std::uint32_t colour) {
    if (!widget) {
        return;
    }
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour_of(colour));
    palette.setColor(QPalette::Text, colour_of(colour));
    palette.setColor(QPalette::ButtonText, colour_of(colour));
    widget->setPalette(palette);
}

// The reverse of colour_of, read from the WindowText role that set_text_colour writes among
// others. A null widget gives 0, which can't be told from black.
std::uint32_t text_colour(const QWidget* widget) {
    if (!widget) {
        return 0;
    }
    const QColor colour = widget->palette().color(QPalette::WindowText);
    return static_cast<std::uint32_t>(colour.red()) | static_cast<std::uint32_t>(colour.green()) << 8 |
           static_cast<std::uint32_t>(colour.blue()) << 16;
}

// The steps depend on each other: records must exist before parent names can be resolved, and
// widgets before they can be nested. The owner is also the Qt parent, so deleting the owner
// deletes this window too. The constructor neither shows the window nor enters it in the registry.
WindowWidget::WindowWidget(std::uint64_t instance, const FormSpec& form, WindowWidget* owner, bool modal)
    : QWidget(owner, Qt::Window), m_instance(instance), m_window(form.window), m_owner(owner) {
    // A modal window is a dialog to the window system, which then keeps it
    // above its owner (on X11 the type also writes WM_TRANSIENT_FOR).
    Qt::WindowFlags flags = modal ? Qt::Dialog : Qt::Window;
    if (m_window.border == WindowBorder::none) {
        flags |= Qt::FramelessWindowHint;
    } else {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint;
        if (m_window.minimize_button) {
            flags |= Qt::WindowMinimizeButtonHint;
        }
        if (m_window.maximize_button) {
            flags |= Qt::WindowMaximizeButtonHint;
        }
    }
    setWindowFlags(flags);
    set_caption(m_window.caption);
    setFont(qfont_of(m_window.font));
    if (m_window.back_colour) {
        // Only the window's own background: its controls keep their colours.
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, colour_of(*m_window.back_colour));
        setPalette(palette);
        setAutoFillBackground(true);
    }
    set_client_size(m_window.place.width, m_window.place.height);
    if (m_window.centred) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // Centring uses the client size, as the frame is not known yet. On an available area
            // of 1920 by 1040 at 0,0, a window of 800 by 600 goes to 560,220.
            move(area.left() + (area.width() - m_window.place.width) / 2,
                 area.top() + (area.height() - m_window.place.height) / 2);
        }
    } else {
        move(m_window.place.left, m_window.place.top);
    }

    // The window has a record of its own, so its events and font are found by id like a control's.
    // It is held outside m_records and not entered in m_by_name, so loops over the controls and
    // lookups by name do not meet it.
    m_own_record.def.id = m_window.id;
    m_own_record.def.name = m_window.name;
    m_own_record.def.kind = ControlKind::window;
    m_own_record.def.events = m_window.events;
    m_own_record.font = m_window.font;
    m_own_record.visible = m_window.visible;
    m_own_record.widget = this;
    m_by_id[m_window.id] = &m_own_record;

    m_records.reserve(form.controls.size());
    for (const auto& def : form.controls) {
        // Keeps m_next_id above every control id in the definition, so that copy_control can hand
        // out unused ids. A highest id of 7 makes the next one at least 8.
        m_next_id = std::max(m_next_id, def.id + 1);
        add_record(def);
    }
    // Parents are resolved in a second pass, because a control may be listed before its container.
    // A name that finds no record leaves parent_id alone, and place_widget puts a control with
    // parent_id 0 directly on the window.
    for (const auto& record : m_records) {
        if (auto* parent = find(record->def.parent); parent && !record->def.parent.empty()) {
            record->parent_id = parent->id();
        }
    }
    // Every widget first, then into its container: a form may name a
    // container that a later file of the window defines.
    for (const auto& record : m_records) {
        build_widget(*record);
    }
    for (const auto& record : m_records) {
        place_widget(*record);
    }
    // Timers start only when all widgets are in place, so a periodic handler finds the form
    // complete.
    for (const auto& record : m_records) {
        if (record->kind() == ControlKind::timer) {
            set_timer_period(*record, record->def.period);
        }
    }
}

WindowWidget::~WindowWidget() {
    // Still unmarked here means the window did not go through destroy_window, for example because
    // Qt deleted it with its owner. The registry entry has to be dropped in that case;
    // destroy_window has already erased it otherwise.
    if (!m_destroyed) {
        m_destroyed = true;
        forget_window(m_instance);
    }
}

ControlRecord* WindowWidget::find(int id) {
    const auto it = m_by_id.find(id);
    return it == m_by_id.end() ? nullptr : it->second;
}

ControlRecord* WindowWidget::find(std::string_view name) {
    const auto it = m_by_name.find(std::string(name));
    return it == m_by_name.end() ? nullptr : it->second;
}

// Copies the definition's starting values into the record's run-time fields but makes no widget.
// The font is the window's, with the size replaced only when the control gives a positive one,
// while bold always comes from the control. The maps hold plain pointers to the record; they stay
// good when m_records grows, since only the unique_ptr moves.
ControlRecord& WindowWidget::add_record(const ControlSpec& def) {
    auto record = std::make_unique<ControlRecord>();
    record->def = def;
    record->tag = def.tag;
    record->pointer = def.pointer;
    record->visible = def.visible;
    record->disabled = def.disabled;
    record->place = def.place;
    record->font = m_window.font;
    if (def.font_size > 0) {
        record->font.size = def.font_size;
    }
    record->font.bold = def.bold;
    ControlRecord& added = *record;
    m_by_id[def.id] = record.get();
    // Copies share their template's name; the name keeps finding the template.
    m_by_name.emplace(def.name, record.get());
    m_records.push_back(std::move(record));
    return added;
}

void WindowWidget::watch(QWidget* widget, int control_id) {
    widget->setProperty(kControlProperty, control_id);
    widget->installEventFilter(this);
    // A scroll area gets its mouse input through its viewport, a separate widget, so that one
    // needs the id and the filter as well. Mouse positions are then relative to the viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        area->viewport()->setProperty(kControlProperty, control_id);
        area->viewport()->installEventFilter(this);
    }
}

// Gives a record its QTimer or its widget and connects the signals. The lambdas hold the control's
// id, not the record, and raise_event looks the record up on each call. When no widget can be
// made, the record stays without one and the later steps pass over it.
void WindowWidget::build_widget(ControlRecord& record) {
    const int id = record.id();
    if (record.kind() == ControlKind::timer) {
        record.timer = new QTimer(this);
        record.timer->setTimerType(Qt::PreciseTimer);
        connect(record.timer, &QTimer::timeout, this, [this, id] { raise_event(id, EventKind::periodic); });
        return;
    }
    QWidget* widget = create_control_widget(record.def, this);
    if (!widget) {
        return;
    }
    record.widget = widget;
    watch(widget, id);
    apply_font(record);
    if (record.def.back_colour) {
        set_back_colour(widget, *record.def.back_colour);
    }
    if (record.def.text_colour) {
        set_text_colour(widget, *record.def.text_colour);
    }
    for (const auto& [kind, handler] : record.def.events) {
        // Without mouse tracking Qt sends moves only while a button is held. It is switched on
        // just for controls that bind mouse_moved, which spares the others a stream of events.
        if (kind == EventKind::mouse_moved) {
            widget->setMouseTracking(true);
            if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
                area->viewport()->setMouseTracking(true);
            }
        }
    }
    // The signal also covers clicks from the keyboard. eventFilter therefore raises no click of
    // its own for buttons, or each mouse click would arrive twice.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        connect(button, &QAbstractButton::clicked, this, [this, id] { raise_event(id, EventKind::clicked); });
    }
    // Connected after create_control_widget has returned, so changes made while the widget is
    // being set up raise no event.
    const auto text_changed = [this, id] { raise_event(id, EventKind::text_changed); };
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        connect(line, &QLineEdit::textChanged, this, text_changed);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        connect(plain, &QPlainTextEdit::textChanged, this, text_changed);
    }
}

// Nests the widget and then applies the record's place and state. The order matters: the geometry
// is relative to the container, and setParent hides the widget, so visibility has to be set after
// it. A parent without a widget, such as a timer, leaves the control on the window itself.
void WindowWidget::place_widget(ControlRecord& record) {
    QWidget* widget = record.widget;
    if (!widget) {
        return;
    }
    QWidget* container = this;
    if (record.parent_id != 0) {
        if (ControlRecord* parent = find(record.parent_id); parent && parent->widget) {
            container = container_widget(parent->widget, parent->kind(), record.def.page);
        }
    }
    if (container && widget->parentWidget() != container) {
        widget->setParent(container);
    }
    widget->setGeometry(record.place.left, record.place.top, record.place.width, record.place.height);
    widget->setEnabled(!record.disabled);
    widget->setHidden(!record.visible);
    if (record.pointer != 0) {
        // Reuses the public setter's mapping.
        Control(m_instance, record.id()).set_pointer(record.pointer);
    }
}

void WindowWidget::apply_font(ControlRecord& record) {
    if (!record.widget) {
        return;
    }
    record.widget->setFont(qfont_of(record.font));
    // The box or circle of a check box or radio button grows with its
    // caption's font (13 pixels beside 9 points), as display scaling
    // changes the font size.
    if (record.kind() == ControlKind::check_box || record.kind() == ControlKind::radio_button) {
        // Scales 13 pixels at 9 points in proportion, and the added 4 rounds to the nearest pixel.
        // 9 points give 121 / 9 = 13, 12 points give 160 / 9 = 17 and 14 points give 186 / 9 = 20.
        const int side = std::max(1, (13 * record.font.size + 4) / 9);
        const char* kind = record.kind() == ControlKind::check_box ? "QCheckBox" : "QRadioButton";
        // At the normal size an empty sheet leaves the drawing to the platform's style, and also
        // takes back a sheet set for an earlier font size.
        record.widget->setStyleSheet(side == 13
                                         ? QString()
                                         : QStringLiteral("%1::indicator { width: %2px; height: %2px; }")
                                               .arg(QLatin1String(kind))
                                               .arg(side));
    }
}

// The period is stored even for a record without a QTimer, with negative values taken as 0, which
// means stopped. Starting a running timer begins a full new period. On a destroyed window the
// timer is stopped whatever the period, so a late call can't revive it.
void WindowWidget::set_timer_period(ControlRecord& record, int period) {
    record.def.period = std::max(0, period);
    if (!record.timer) {
        return;
    }
    if (record.def.period == 0 || m_destroyed) {
        record.timer->stop();
    } else {
        record.timer->start(record.def.period);
    }
}

void WindowWidget::set_caption(std::string_view caption) {
    // The whole caption is kept here; only the title bar gets the shortened text.
    m_caption.assign(caption);
    // A title bar shows at most one line of the screen's width; a longer
    // title is also refused by the window system. The title font is asked
    // for once: each question is a trip through the system's font settings.
    static const QFont title_font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    setWindowTitle(to_qstring(screen_part(caption, title_font, true)));
}

// Sets the size without the frame, with negative values taken as 0. A sizable window has its
// limits opened first, because resize is held within them. Any other border gets a fixed size, so
// the user can't drag its edges.
void WindowWidget::set_client_size(int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    if (m_window.border == WindowBorder::sizable) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(width, height);
    } else {
        setFixedSize(width, height);
    }
}

// Makes a new control from an existing one as it looks now and returns its id. The result is 0 for
// an unknown id, for the window itself and for a destroyed window. The copied definition carries
// the event bindings along, so the same handlers serve both, and the event's source tells them
// which control it was.
int WindowWidget::copy_control(int template_id) {
    ControlRecord* source = find(template_id);
    if (!source || source == &m_own_record || m_destroyed) {
        return 0;
    }
    ControlSpec def = source->def;
    def.id = m_next_id++;
    QWidget* from = source->widget;
    // Text, check mark and progress are read from the live widget, since the definition may no
    // longer match what is shown. They go into the new definition before the widget is built from
    // it.
    if (from) {
        if (auto* button = qobject_cast<QAbstractButton*>(from)) {
            def.text = button_caption(*button);
            def.checked = button->isChecked();
        } else if (auto* label = qobject_cast<QLabel*>(from)) {
            def.text = detail::label_caption(*label);
        } else if (auto* box = qobject_cast<QGroupBox*>(from)) {
            def.text = button_caption(*box);
        } else if (qobject_cast<QLineEdit*>(from) || qobject_cast<QPlainTextEdit*>(from)) {
            def.text = edit_text(*from);
        } else if (auto* rich = qobject_cast<RichTextEdit*>(from)) {
            def.text = rich->rtf_source();
        } else if (auto* bar = qobject_cast<QProgressBar*>(from)) {
            def.value = bar->value();
            def.maximum = bar->maximum();
        }
    }
    // add_record fills the run-time fields from the definition and does not set parent_id, so the
    // source's present values must be written over them afterwards and before build_widget and
    // place_widget use them.
    ControlRecord& copy = add_record(def);
    copy.parent_id = source->parent_id;
    copy.tag = source->tag;
    copy.pointer = source->pointer;
    copy.visible = source->visible;
    copy.disabled = source->disabled;
    copy.font = source->font;
    copy.tip = source->tip;
    copy.place = from ? Place{from->x(), from->y(), from->width(), from->height()} : source->place;
    build_widget(copy);
    place_widget(copy);
    // Comes after build_widget, which applies the definition's colours; the source's present
    // palette then replaces them.
    if (from && copy.widget) {
        copy.widget->setPalette(from->palette());
        copy.widget->setAutoFillBackground(from->autoFillBackground());
        copy.widget->setToolTip(from->toolTip());
        if (auto* button = qobject_cast<QAbstractButton*>(from)) {
            auto* target = qobject_cast<QAbstractButton*>(copy.widget);
            target->setIcon(button->icon());
            target->setIconSize(button->iconSize());
        } else if (auto* picture = qobject_cast<PictureLabel*>(from); picture && picture->picture()) {
            // An empty picture would clear the copy's text.
            qobject_cast<PictureLabel*>(copy.widget.data())->set_picture(picture->picture());
        }
    }
    // Neither build_widget nor place_widget starts a timer. The copy runs only if its source does,
    // and begins with a full period rather than the time its source has left.
    if (copy.timer && source->timer && source->timer->isActive()) {
        set_timer_period(copy, source->def.period);
    }
    return copy.id();
}

const EventBindings* WindowWidget::bindings(int control_id) {
    ControlRecord* record = find(control_id);
    return record ? &record->def.events : nullptr;
}

// Calls the handler bound to this kind of event and passes on its answer. False is a refusal:
// closeEvent then keeps the window open and eventFilter discards the key. Everything that prevents
// a call, be it a destroyed window, an unknown control or a missing handler, gives true, so the
// default action goes ahead.
bool WindowWidget::raise_event(int control_id, EventKind kind, int x, int y, int key, int modifiers) {
    if (m_destroyed) {
        return true;
    }
    const EventBindings* events = bindings(control_id);
    if (!events) {
        return true;
    }
    Handler handler;
    for (const auto& [event_kind, name] : *events) {
        if (event_kind == kind) {
            handler = find_handler(m_window.name, name);
            // Only the first binding of a kind counts, even when no handler is found under its
            // name.
            break;
        }
    }
    if (!handler) {
        return true;
    }
    Event event;
    event.kind = kind;
    event.window = Window(m_instance);
    event.source = Control(m_instance, control_id);
    event.x = x;
    event.y = y;
    event.key = key;
    event.modifiers = modifiers;
    // `handler` is our own copy: the handler may rebind its name, destroy
    // this window or run a nested loop that raises events again.
    const EventSourceScope scope(event.source);
    return handler(event);
}

// Shuts off events at once, while the widget waits for its deferred deletion. Timers are stopped
// here because they would otherwise go on firing until then.
void WindowWidget::mark_destroyed() {
    m_destroyed = true;
    for (const auto& record : m_records) {
        if (record->timer) {
            record->timer->stop();
        }
    }
}

void WindowWidget::closeEvent(QCloseEvent* event) {
    // The toolkit destroys windows itself; Qt only asks.
    event->ignore();
    if (m_destroyed) {
        return;
    }
    if (!raise_event(m_window.id, EventKind::can_close)) {
        return;
    }
    // The can_close handler may already have destroyed the window, in which case this call returns
    // without doing anything.
    destroy_window(this);
}

namespace {

// Gives the frame's thickness on each side, or all zeros while no frame is known. QRect's right
// and bottom are the last pixel inside, which cancels out in the differences. A client of 800 by
// 600 at 108,131 in a frame of 816 by 639 at 100,100 gives 8 left, 31 top, 8 right and 8 bottom.
QMargins own_frame_margins(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

// The frame of another shown window with one: the window manager gives
// every framed window of the program the same decoration.
QMargins borrowed_frame_margins(const QWidget* window) {
    for (const auto* other : live_windows()) {
        if (other != window && other->isVisible() && !(other->windowFlags() & Qt::FramelessWindowHint)) {
            if (const QMargins margins = own_frame_margins(other); !margins.isNull()) {
                return margins;
            }
        }
    }
    return {};
}

} // namespace

// Works on the frame rectangle: the window's own margins when known, else those of another shown
// window as an estimate, and none for a frameless window. The screen is the one under the frame's
// centre, or the primary one when the centre lies on no screen.
void WindowWidget::keep_on_screen() {
    const bool framed = !(windowFlags() & Qt::FramelessWindowHint);
    const QMargins own = own_frame_margins(this);
    const QMargins margins = !framed ? QMargins() : own.isNull() ? borrowed_frame_margins(this) : own;
    // pos() is the frame's corner once the frame is known, the client's before.
    const QRect client(own.isNull() ? pos() + QPoint(margins.left(), margins.top()) : geometry().topLeft(),
                       size());
    const QRect frame = client.marginsAdded(margins);
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // Right and bottom edges first, so a window larger than the area ends
    // with its left and top edges (title bar, close box) on the screen.
    int left = std::min(frame.left(), area.right() + 1 - frame.width());
    int top = std::min(frame.top(), area.bottom() + 1 - frame.height());
    // On an area from 0 to 1919, a frame 816 wide at 1500 is first pulled to 1920 - 816 = 1104 and
    // stays there. One 2000 wide comes to -80 and is then pushed back to 0.
    left = std::max(left, area.left());
    top = std::max(top, area.top());
    // A window that already fits is not moved, which avoids a needless position_changed event. It
    // also ends the repetition when moveEvent leads back here.
    if (left != frame.left() || top != frame.top()) {
        move(left, top);
    }
    // Stays set only while a framed window has been placed without knowing its own frame. The
    // first placement with the real margins clears it, so the correction isn't repeated on later
    // moves by the user.
    m_place_when_framed = framed && own.isNull();
}

// Called from both showEvent and moveEvent, since the frame's measures may become known at either;
// until they are, it does nothing.
void WindowWidget::place_again_when_framed() {
    if (m_place_when_framed && isVisible() && !own_frame_margins(this).isNull()) {
        keep_on_screen();
    }
}

void WindowWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place_again_when_framed();
}

void WindowWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    place_again_when_framed();
    // Moves made while m_shown is unset raise no event. The placement above runs first, so the
    // handler called here sees the corrected position.
    if (m_shown && !m_destroyed) {
        raise_event(m_window.id, EventKind::position_changed);
    }
}

// Watches the input of all controls and raises the matching events. It returns true, which keeps
// the event from the widget, only for a key press the handler refused; in every other case the
// widget handles the event as usual.
bool WindowWidget::eventFilter(QObject* watched, QEvent* event) {
    if (m_destroyed) {
        return false;
    }
    // Every event of every control passes here, paints most of all: only
    // the pointer and the keyboard raise events, so the rest returns before
    // the control's property is looked up.
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::Leave:
        break;
    default:
        return false;
    }
    const QVariant property = watched->property(kControlProperty);
    if (!property.isValid()) {
        return false;
    }
    const int id = property.toInt();
    ControlRecord* record = find(id);
    if (!record) {
        return false;
    }
    // A disabled control raises no mouse events (Qt still delivers them to
    // event filters).
    if (auto* widget = qobject_cast<QWidget*>(watched);
        widget && !widget->isEnabled() && event->type() != QEvent::KeyPress) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        raise_event(id, EventKind::mouse_moved, pos.x(), pos.y(), 0, modifier_bits(mouse->modifiers()));
        break;
    }
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        if (mouse->button() == Qt::LeftButton) {
            // Remembered per control, so that a release counts as a click only if the press began
            // on the same control.
            record->left_down = true;
            raise_event(id, EventKind::left_pressed, pos.x(), pos.y(), 0, modifier_bits(mouse->modifiers()));
        } else if (mouse->button() == Qt::RightButton) {
            raise_event(id, EventKind::right_pressed, pos.x(), pos.y(), 0, modifier_bits(mouse->modifiers()));
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        const int modifiers = modifier_bits(mouse->modifiers());
        if (mouse->button() == Qt::LeftButton) {
            // Read and cleared before any handler runs, because a handler may run a nested event
            // loop in which further presses and releases arrive.
            const bool was_down = record->left_down;
            record->left_down = false;
            raise_event(id, EventKind::left_released, pos.x(), pos.y(), 0, modifiers);
            // Buttons report clicks themselves (also from the keyboard).
            auto* target = qobject_cast<QWidget*>(watched);
            // A click needs the press and the release on this control, with the pointer still
            // inside. Pressing a label, dragging off it and letting go gives left_released but no
            // click. The released handler may have destroyed the window, hence the last test.
            if (was_down && !qobject_cast<QAbstractButton*>(watched) && target &&
                target->rect().contains(pos) && !m_destroyed) {
                raise_event(id, EventKind::clicked, pos.x(), pos.y(), 0, modifiers);
            }
        } else if (mouse->button() == Qt::RightButton) {
            raise_event(id, EventKind::right_released, pos.x(), pos.y(), 0, modifiers);
        }
        break;
    }
    case QEvent::Leave: {
        // A pointer that leaves in one jump sends no move from outside, and
        // hover marks would stay lit: the leave counts as a move to where
        // the pointer now is, when that is off the control.
        auto* target = qobject_cast<QWidget*>(watched);
        const QPoint pos = target ? target->mapFromGlobal(QCursor::pos()) : QPoint();
        // Qt also sends Leave when a child widget takes the pointer over. The pointer is then
        // still inside the rectangle, and no move is raised.
        if (target && !target->rect().contains(pos)) {
            raise_event(id, EventKind::mouse_moved, pos.x(), pos.y(), 0,
                        modifier_bits(QGuiApplication::keyboardModifiers()));
        }
        break;
    }
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Key presses skip the test for disabled controls above. A handler that returns false
        // swallows the key, so an edit box, for instance, never receives the character.
        if (!raise_event(id, EventKind::key_pressed, 0, 0, virtual_key(key->key()),
                         modifier_bits(key->modifiers()))) {
            return true; // discarded
        }
        break;
    }
    default:
        break;
    }
    return false;
}

// Gives null for an unknown window, for one already marked destroyed and for an unknown control,
// so callers need a single test. The window owns the record, so the pointer must not be kept
// beyond the window's life.
ControlRecord* find_record(std::uint64_t instance, int control_id) {
    WindowWidget* window = find_window_widget(instance);
    return window ? window->find(control_id) : nullptr;
}

} // namespace platform::detail
