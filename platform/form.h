#pragma once
// Window definitions as data: the window and its controls as a form file
// describes them (our own UTF-8 JSON format, see core/forms/README.md).
// Texts and names are GBK in memory.

#include "platform/control_kind.h"
#include "platform/event_kind.h"
#include "platform/font_style.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// A place at 100 % display scale, relative to the control's container.
struct Place {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// columns: labels only; the words of each line (split at blanks) each
// centred in an equal share of the width.
enum class TextAlign { left, centre, right, columns };

using EventBindings = std::vector<std::pair<EventKind, std::string>>;

struct ControlSpec {
    int id = 0;
    std::string name;
    ControlKind kind = ControlKind::label;
    std::string parent; // a container's name; empty for the window itself
    int page = -1;      // the page when the parent is a page container
    Place place;
    std::string text;               // caption, or the content of edit and rich-text boxes
    std::vector<std::string> pages; // page texts of a page container
    bool visible = true;
    bool disabled = false;
    bool password = false;
    bool multi_line = false;
    bool checked = false; // check box, radio button; the pressed state of a picture button
    std::string tag;
    int font_size = 0; // 0: the window's font size
    bool bold = false;
    int period = 0; // timers, milliseconds
    int pointer = 0;
    int value = 0; // progress bars
    int maximum = 100;
    TextAlign align = TextAlign::left;
    // Labels: the lines of the text stand this many pixels apart (at the
    // designed height; they follow the label's height). 0: the font's own.
    int line_pitch = 0;
    std::optional<std::uint32_t> back_colour; // 0xBBGGRR
    std::optional<std::uint32_t> text_colour;
    EventBindings events;
};

enum class WindowBorder { fixed, sizable, none };

struct WindowSpec {
    int id = 0;
    std::string name; // the definition's name, e.g. "LoginWindow"
    std::string caption;
    Place place;
    bool centred = false; // centred on the screen instead of place.left/top
    bool visible = true;
    WindowBorder border = WindowBorder::fixed;
    bool minimize_button = true;
    bool maximize_button = false;
    FontStyle font;
    std::optional<std::uint32_t> back_colour;
    EventBindings events;
};

struct FormSpec {
    bool has_window = false;
    WindowSpec window;
    std::vector<ControlSpec> controls; // in window order
};

struct FormFileResult {
    bool ok = false;
    std::string error; // UTF-8, for the log
    std::string window_name;
    FormSpec part;
};

// Parses one form file. A window may be split over several files: each
// names the window, exactly one of them carries its "window" section.
FormFileResult parse_form_file(std::string_view json_utf8);

// Appends `part` to `form`. Fails on a second window section or on an id or
// name that `form` already holds.
bool merge_form_part(FormSpec& form, FormSpec part, std::string& error);

// Checks a complete form: a window section, parents that are containers
// defined in the form, pages within their container.
bool validate_form(const FormSpec& form, std::string& error);

} // namespace platform
