#pragma once
// A handle to one control of a loaded window. Handles are cheap values (the
// window's instance number and the control's id); every read or write looks
// the control up, so a handle to a destroyed window or control reads empty
// values and its writes do nothing.

#include "platform/control_kind.h"
#include "platform/font_style.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace platform {

class Window;

namespace detail {
struct ControlRecord;
}

class Control {
public:
    Control() = default;
    Control(std::uint64_t window_instance, int control_id) : m_window(window_instance), m_id(control_id) {}

    bool exists() const;
    Window window() const;
    std::uint64_t window_instance() const { return m_window; }
    int id() const { return m_id; }
    std::string name() const;
    std::optional<ControlKind> kind() const;

    // The properties every kind shares: 0 left, 1 top, 2 width, 3 height,
    // 4 tag, 5 visible, 6 disabled, 7 mouse pointer.
    int left() const;
    int top() const;
    int width() const;
    int height() const;
    void set_left(int left) const { move(left, {}, {}, {}); }
    void set_top(int top) const { move({}, top, {}, {}); }
    void set_width(int width) const { move({}, {}, width, {}); }
    void set_height(int height) const { move({}, {}, {}, height); }
    // Moves and resizes at once; an omitted value keeps the current one.
    void move(std::optional<int> left, std::optional<int> top, std::optional<int> width = {},
              std::optional<int> height = {}) const;
    std::string tag() const;
    void set_tag(std::string_view tag) const;
    bool visible() const; // the control's own flag, whatever its container shows
    void set_visible(bool visible) const;
    bool disabled() const;
    void set_disabled(bool disabled) const;
    // The system pointer number (0 default, 32512 arrow, 32649 hand, 32514 wait, ...).
    int pointer() const;
    void set_pointer(int pointer) const;

    // The control's font record; the size field is what display scaling changes.
    FontStyle font() const;
    void set_font(const FontStyle& font) const;
    int font_size() const { return font().size; }
    void set_font_size(int size) const;

    // Colours are 0xBBGGRR.
    void set_back_colour(std::uint32_t colour) const;
    void set_text_colour(std::uint32_t colour) const;
    // The text colour the control draws in (its palette's).
    std::uint32_t text_colour() const;

    void focus() const;
    void bring_to_front() const;
    // Shows a pop-up panel above every other control of its container, the
    // texts and buttons made after it included.
    void show_in_front() const;

    // The widget behind the control, for the toolkit's own control units
    // (sprite canvas, browser box); nullptr for timers, balloon tips and
    // destroyed controls.
    QWidget* widget() const;

    friend bool operator==(const Control&, const Control&) = default;

protected:
    detail::ControlRecord* record() const;
    // The record when it exists and has one of the kinds; else nullptr.
    detail::ControlRecord* record_of(ControlKind kind) const;
    detail::ControlRecord* record_of(ControlKind kind, ControlKind other) const;

private:
    std::uint64_t m_window = 0;
    int m_id = 0;
};

} // namespace platform
