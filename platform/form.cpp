/*
 * Reads window definitions from JSON and checks them. parse_form_file turns one file into a part,
 * merge_form_part joins the parts into one form, and validate_form, run after the last merge,
 * checks what the joined form alone can show: that there is a window, and that parents and pages
 * fit. The readers throw at the first error, and parse_form_file turns that into a result; the
 * other two return false with a text. Control names, captions and texts are kept in GBK; the
 * window name, handler names and error texts are UTF-8.
 */
#include "platform/form.h"

#include "platform/codepage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSet>
#include <cmath>
#include <map>
#include <set>

namespace platform {
namespace {

// Thrown inside the parser only; parse_form_file turns it into a result.
struct FormError {
    std::string text;
};

// Being noreturn, it lets the readers use a value right after its check. The message starts with
// the place in the file, such as: controls[3] "ok".id: expected a whole number.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw FormError{where + ": " + what};
}

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

std::string gbk(const QString& text) {
    return utf8_to_gbk(utf8(text));
}

// Refuses a misspelt key, which would otherwise leave a default in force without a word. It does
// not look for missing keys: those fail in the reader of a required value.
void check_keys(const QJsonObject& object, std::initializer_list<const char*> allowed,
                const std::string& where) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const char* key : allowed) {
            if (it.key() == QLatin1String(key)) {
                known = true;
                break;
            }
        }
        if (!known) {
            fail(where, "unknown key \"" + utf8(it.key()) + "\"");
        }
    }
}

int read_int(const QJsonValue& value, const std::string& where) {
    const double number = value.toDouble(std::nan(""));
    // A missing key gives an undefined value, which is no number either, so required keys can be
    // read without asking for them first. 3.0 passes and 3.5 does not; the limit of 1e9 keeps the
    // cast inside the range of int.
    if (!value.isDouble() || std::trunc(number) != number || std::fabs(number) > 1e9) {
        fail(where, "expected a whole number");
    }
    return static_cast<int>(number);
}

bool read_bool(const QJsonValue& value, const std::string& where) {
    if (!value.isBool()) {
        fail(where, "expected true or false");
    }
    return value.toBool();
}

QString read_string(const QJsonValue& value, const std::string& where) {
    // A missing key fails here too, but an empty text passes: callers that need a non-empty one
    // check for it.
    if (!value.isString()) {
        fail(where, "expected a text");
    }
    return value.toString();
}

// Colours are 0xBBGGRR: a number, or a text "0x403024" for readability.
std::uint32_t read_colour(const QJsonValue& value, const std::string& where) {
    if (value.isString()) {
        bool ok = false;
        // Base 0 takes the number base from the prefix: "0x0000FF" gives 255, which is pure red in
        // this byte order, and "255" gives the same.
        const uint colour = value.toString().toUInt(&ok, 0);
        if (!ok || colour > 0xFFFFFF) {
            fail(where, "expected a colour 0xBBGGRR");
        }
        return colour;
    }
    const int colour = read_int(value, where);
    // Unlike the unsigned text form above, read_int lets negative numbers through, so both ends
    // are checked.
    if (colour < 0 || colour > 0xFFFFFF) {
        fail(where, "expected a colour 0xBBGGRR");
    }
    return static_cast<std::uint32_t>(colour);
}

Place read_place(const QJsonValue& value, const std::string& where) {
    // toArray() gives an empty array for a value of another type, so it may come before the type
    // check.
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.size() != 4) {
        fail(where, "expected [left, top, width, height]");
    }
    Place place;
    place.left = read_int(array[0], where);
    place.top = read_int(array[1], where);
    place.width = read_int(array[2], where);
    place.height = read_int(array[3], where);
    // Left and top may be negative, and a size of zero passes.
    if (place.width < 0 || place.height < 0) {
        fail(where, "negative size");
    }
    return place;
}

// Reads an object such as {"clicked": "on_ok"} into pairs of kind and handler name. Any known
// event passes here; whether it suits a window or a control is for the caller to check. An object
// holds one value per key, so a kind is bound at most once.
EventBindings read_events(const QJsonValue& value, const std::string& where) {
    if (!value.isObject()) {
        fail(where, "expected an object of event names and handler names");
    }
    EventBindings events;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto kind = event_kind_from_name(utf8(it.key()));
        if (!kind) {
            fail(where, "unknown event \"" + utf8(it.key()) + "\"");
        }
        const QString handler = read_string(it.value(), where + "." + utf8(it.key()));
        if (handler.isEmpty()) {
            fail(where, "empty handler name");
        }
        events.emplace_back(*kind, utf8(handler));
    }
    return events;
}

// `font` comes in by value with the settings to start from, and the keys present overwrite their
// fields. {"bold": true} changes the weight and keeps the name and size as they came in.
FontStyle read_font(const QJsonValue& value, FontStyle font, const std::string& where) {
    if (!value.isObject()) {
        fail(where, "expected a font object");
    }
    const QJsonObject object = value.toObject();
    check_keys(object, {"name", "size", "bold", "italic", "underline"}, where);
    if (object.contains("name")) {
        font.name = gbk(read_string(object["name"], where + ".name"));
    }
    if (object.contains("size")) {
        font.size = read_int(object["size"], where + ".size");
    }
    if (object.contains("bold")) {
        font.bold = read_bool(object["bold"], where + ".bold");
    }
    if (object.contains("italic")) {
        font.italic = read_bool(object["italic"], where + ".italic");
    }
    if (object.contains("underline")) {
        font.underline = read_bool(object["underline"], where + ".underline");
    }
    return font;
}

// Reads the window section. Its id and place are required and are read without a test for the key;
// the other fields keep what WindowSpec starts with when their key is absent.
WindowSpec read_window(const QJsonObject& object, const std::string& name) {
    const std::string where = "form";
    check_keys(object,
               {"id", "caption", "place", "centred", "visible", "border", "minimize_button",
                "maximize_button", "font", "back_colour", "events"},
               where);
    WindowSpec window;
    window.name = name;
    window.id = read_int(object["id"], where + ".id");
    // A missing id has already failed in read_int; this catches zero and negative ones.
    if (window.id <= 0) {
        fail(where, "the window needs a positive id");
    }
    if (object.contains("caption")) {
        window.caption = gbk(read_string(object["caption"], where + ".caption"));
    }
    window.place = read_place(object["place"], where + ".place");
    if (object.contains("centred")) {
        window.centred = read_bool(object["centred"], where + ".centred");
    }
    if (object.contains("visible")) {
        window.visible = read_bool(object["visible"], where + ".visible");
    }
    if (object.contains("border")) {
        const QString border = read_string(object["border"], where + ".border");
        // The comparison minds case, so "Fixed" ends in the error below.
        if (border == QLatin1String("fixed")) {
            window.border = WindowBorder::fixed;
        } else if (border == QLatin1String("sizable")) {
            window.border = WindowBorder::sizable;
        } else if (border == QLatin1String("none")) {
            window.border = WindowBorder::none;
        } else {
            fail(where + ".border", "expected fixed, sizable or none");
        }
    }
    if (object.contains("minimize_button")) {
        window.minimize_button = read_bool(object["minimize_button"], where + ".minimize_button");
    }
    if (object.contains("maximize_button")) {
        window.maximize_button = read_bool(object["maximize_button"], where + ".maximize_button");
    }
    if (object.contains("font")) {
        window.font = read_font(object["font"], window.font, where + ".font");
    }
    if (object.contains("back_colour")) {
        window.back_colour = read_colour(object["back_colour"], where + ".back_colour");
    }
    if (object.contains("events")) {
        window.events = read_events(object["events"], where + ".events");
        // read_events accepts control events as well, so a "clicked" bound to the window is caught
        // here.
        for (const auto& [kind, handler] : window.events) {
            if (kind != EventKind::created && kind != EventKind::can_close &&
                kind != EventKind::position_changed && kind != EventKind::tray) {
                fail(where + ".events",
                     "a window has no event \"" + std::string(event_kind_name(kind)) + "\"");
            }
        }
    }
    return window;
}

// Reads one entry of the control list. What depends on the entry alone is checked here; its
// parent, its page number and clashes with other controls wait for merge_form_part and
// validate_form, since those may involve another file.
ControlSpec read_control(const QJsonValue& value, int index) {
    std::string where = "controls[" + std::to_string(index) + "]";
    if (!value.isObject()) {
        fail(where, "expected an object");
    }
    const QJsonObject object = value.toObject();
    // One key list serves the various kinds. Keys that suit certain kinds are checked further
    // down, once the kind is known.
    check_keys(object,
               {"id",          "name",        "kind",     "parent",    "page",       "place",   "text",
                "pages",       "visible",     "disabled", "password",  "multi_line", "checked", "tag",
                "font_size",   "bold",        "period",   "pointer",   "value",      "maximum", "align",
                "back_colour", "text_colour", "events",   "line_pitch"},
               where);
    ControlSpec control;
    // The name is read before the other fields so that later messages can carry it beside the
    // index, which is hard to count in a long file.
    control.name = gbk(read_string(object["name"], where + ".name"));
    where += " \"" + utf8(object["name"].toString()) + "\"";
    if (control.name.empty()) {
        fail(where, "empty name");
    }
    control.id = read_int(object["id"], where + ".id");
    if (control.id <= 0) {
        fail(where, "ids are positive");
    }
    const QString kind_name = read_string(object["kind"], where + ".kind");
    const auto kind = control_kind_from_name(utf8(kind_name));
    // `window` is a control kind too, but a window is described by the form section and cannot
    // stand in the list.
    if (!kind || *kind == ControlKind::window) {
        fail(where, "unknown control kind \"" + utf8(kind_name) + "\"");
    }
    control.kind = *kind;
    if (object.contains("parent")) {
        // Kept as a name: the parent may come later in the list or from another part.
        control.parent = gbk(read_string(object["parent"], where + ".parent"));
    }
    if (object.contains("page")) {
        // No range check yet. validate_form takes a negative page as no page and compares the
        // others with the parent's page count.
        control.page = read_int(object["page"], where + ".page");
    }
    if (object.contains("place")) {
        control.place = read_place(object["place"], where + ".place");
    } else if (kind_has_widget(control.kind)) {
        // Kinds without a widget may leave the place out.
        fail(where, "a place is needed");
    }
    if (object.contains("text")) {
        control.text = gbk(read_string(object["text"], where + ".text"));
    }
    if (object.contains("pages")) {
        if (control.kind != ControlKind::page_container || !object["pages"].isArray()) {
            fail(where, "pages belong to a page container, as a list of texts");
        }
        // The number of texts sets the number of pages: three texts let child controls use pages 0
        // to 2.
        for (const QJsonValue page : object["pages"].toArray()) {
            control.pages.push_back(gbk(read_string(page, where + ".pages")));
        }
    }
    // Each key is paired with the field it fills, so one loop reads the six flags. An absent key
    // leaves its field at the default. A new flag needs a row here and its key in the list above.
    const std::pair<const char*, bool*> flags[] = {
        {"visible", &control.visible},       {"disabled", &control.disabled}, {"password", &control.password},
        {"multi_line", &control.multi_line}, {"checked", &control.checked},   {"bold", &control.bold},
    };
    for (const auto& [key, target] : flags) {
        if (object.contains(key)) {
            *target = read_bool(object[key], where + "." + key);
        }
    }
    // Tests the value and not the key, so "password": false is accepted on any kind.
    if ((control.password || control.multi_line) && control.kind != ControlKind::edit_box) {
        fail(where, "password and multi_line belong to edit boxes");
    }
    if (object.contains("tag")) {
        control.tag = gbk(read_string(object["tag"], where + ".tag"));
    }
    const std::pair<const char*, int*> numbers[] = {
        {"font_size", &control.font_size}, {"period", &control.period},   {"pointer", &control.pointer},
        {"value", &control.value},         {"maximum", &control.maximum}, {"line_pitch", &control.line_pitch},
    };
    for (const auto& [key, target] : numbers) {
        if (object.contains(key)) {
            *target = read_int(object[key], where + "." + key);
        }
    }
    // `pointer`, `value` and `maximum` are left out of this check and may be negative.
    if (control.font_size < 0 || control.period < 0 || control.line_pitch < 0) {
        fail(where, "font sizes, periods and line pitches are not negative");
    }
    // A pitch of 0 passes on any kind; a positive one needs one of the two label kinds.
    if (control.line_pitch > 0 && control.kind != ControlKind::label &&
        control.kind != ControlKind::transparent_label) {
        fail(where, "line_pitch belongs to labels");
    }
    if (object.contains("align")) {
        const QString align = read_string(object["align"], where + ".align");
        if (align == QLatin1String("left")) {
            control.align = TextAlign::left;
        } else if (align == QLatin1String("centre")) {
            control.align = TextAlign::centre;
        } else if (align == QLatin1String("right")) {
            // On a kind other than the two labels, "columns" fails this test and falls through to
            // the error.
            control.align = TextAlign::right;
        } else if (align == QLatin1String("columns") &&
                   (control.kind == ControlKind::label || control.kind == ControlKind::transparent_label)) {
            control.align = TextAlign::columns;
        } else {
            fail(where + ".align", "expected left, centre or right (or columns, for labels)");
        }
    }
    if (object.contains("back_colour")) {
        control.back_colour = read_colour(object["back_colour"], where + ".back_colour");
    }
    if (object.contains("text_colour")) {
        control.text_colour = read_colour(object["text_colour"], where + ".text_colour");
    }
    if (object.contains("events")) {
        control.events = read_events(object["events"], where + ".events");
        for (const auto& [event, handler] : control.events) {
            if (event == EventKind::created || event == EventKind::can_close ||
                event == EventKind::position_changed || event == EventKind::tray) {
                fail(where + ".events", "\"" + std::string(event_kind_name(event)) + "\" is a window event");
            }
            // The two sides must agree. A timer with "periodic" passes (true and true), as does a
            // button with "clicked" (false and false); a timer with "clicked" or a button with
            // "periodic" fails.
            if ((event == EventKind::periodic) != (control.kind == ControlKind::timer)) {
                fail(where + ".events", "only timers are periodic, and timers are only periodic");
            }
        }
    }
    return control;
}

// The kinds that may be named as a parent. A new kind is refused as one by validate_form until it
// is listed here.
bool is_container(ControlKind kind) {
    switch (kind) {
    case ControlKind::page_container:
    case ControlKind::shape_box:
    case ControlKind::group_box:
    case ControlKind::picture_box:
    case ControlKind::sprite_canvas:
        return true;
    default:
        return false;
    }
}

} // namespace

FormFileResult parse_form_file(std::string_view json_utf8) {
    FormFileResult result;
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(json_utf8.data(), static_cast<qsizetype>(json_utf8.size())), &parse_error);
    if (parse_error.error != QJsonParseError::NoError) {
        result.error = "JSON error at offset " + std::to_string(parse_error.offset) + ": " +
                       utf8(parse_error.errorString());
        return result;
    }
    // A JSON list at the top level parses without an error, so the type is checked separately.
    if (!document.isObject()) {
        result.error = "a form file is a JSON object";
        return result;
    }
    try {
        const QJsonObject root = document.object();
        // "comment" is accepted but not read, which leaves room for a note in a format that has no
        // comments.
        check_keys(root, {"window", "form", "controls", "comment"}, "file");
        const QString name = read_string(root["window"], "window");
        if (name.isEmpty()) {
            fail("window", "empty window name");
        }
        result.window_name = utf8(name);
        // The section is optional, because a form may be spread over several files. has_window
        // tells the merge whether this part brings it.
        if (root.contains("form")) {
            if (!root["form"].isObject()) {
                fail("form", "expected an object");
            }
            result.part.has_window = true;
            result.part.window = read_window(root["form"].toObject(), result.window_name);
        }
        if (root.contains("controls")) {
            if (!root["controls"].isArray()) {
                fail("controls", "expected a list");
            }
            const QJsonArray controls = root["controls"].toArray();
            result.part.controls.reserve(static_cast<std::size_t>(controls.size()));
            for (int i = 0; i < controls.size(); ++i) {
                // The index counts from 0 and serves to name the entry in error messages.
                result.part.controls.push_back(read_control(controls[i], i));
            }
        }
    } catch (const FormError& error) {
        // The part may be half filled at this point, so callers should look at `ok` before using
        // it.
        result.error = error.text;
        return result;
    }
    result.ok = true;
    return result;
}

// Adds one part to the form. The controls are moved over after the last check, so a clash of ids
// or names leaves the form's control list as it was.
bool merge_form_part(FormSpec& form, FormSpec part, std::string& error) {
    if (part.has_window) {
        if (form.has_window) {
            error = "the window section is given twice";
            return false;
        }
        form.has_window = true;
        form.window = std::move(part.window);
    }
    std::set<int> ids;
    std::set<std::string> names;
    // The sets start with the controls merged so far and then take in the new ones one by one, so
    // a repeat inside the part is found as well as one across parts.
    for (const auto& control : form.controls) {
        ids.insert(control.id);
        names.insert(control.name);
    }
    for (const auto& control : part.controls) {
        if (!ids.insert(control.id).second) {
            error = "control id " + std::to_string(control.id) + " is used twice";
            return false;
        }
        if (!names.insert(control.name).second) {
            error = "control name \"" + gbk_to_utf8(control.name) + "\" is used twice";
            return false;
        }
    }
    form.controls.insert(form.controls.end(), std::make_move_iterator(part.controls.begin()),
                         std::make_move_iterator(part.controls.end()));
    return true;
}

// Checks the joined form and stops at the first fault. It relies on merge_form_part having kept
// control names unique, because parents are looked up by name.
bool validate_form(const FormSpec& form, std::string& error) {
    if (!form.has_window) {
        error = "no file gives the window section";
        return false;
    }
    std::map<std::string, const ControlSpec*> by_name;
    // A pass of its own fills the map first, so a control may come before its parent in the list.
    // The map holds pointers into form.controls, which stays unchanged here.
    for (const auto& control : form.controls) {
        // The merge compares control ids with each other but not with the window's, which may
        // arrive in a later part than the control.
        if (control.id == form.window.id) {
            error = "control \"" + gbk_to_utf8(control.name) + "\" has the window's id";
            return false;
        }
        by_name.emplace(control.name, &control);
    }
    for (const auto& control : form.controls) {
        const std::string where = "control \"" + gbk_to_utf8(control.name) + "\"";
        // No parent means that the control sits directly on the window, where a page number has no
        // meaning.
        if (control.parent.empty()) {
            if (control.page >= 0) {
                error = where + ": a page is given but no page container";
                return false;
            }
            continue;
        }
        const auto parent = by_name.find(control.parent);
        if (parent == by_name.end()) {
            error = where + ": no parent \"" + gbk_to_utf8(control.parent) + "\"";
            return false;
        }
        if (!is_container(parent->second->kind)) {
            error = where + ": the parent is no container";
            return false;
        }
        const bool on_pages = parent->second->kind == ControlKind::page_container;
        const auto page_count = static_cast<int>(parent->second->pages.size());
        // In a page container the page must exist: with two pages, 0 and 1 pass while -1 and 2
        // fail, and a container without pages takes no children. Any other parent allows no page
        // at all.
        if (on_pages ? (control.page < 0 || control.page >= page_count) : control.page >= 0) {
            error = where + ": page out of range";
            return false;
        }
        // A parent chain that comes back to the control would never be built.
        const ControlSpec* step = parent->second;
        // Climbs from parent to parent until one has none. If A and B name each other, the climb
        // from A comes back to A and stops. A control C hanging below that pair would never meet
        // itself again, so the depth limit ends its climb: with three controls, at depth 4.
        for (std::size_t depth = 0; step && !step->parent.empty(); ++depth) {
            if (step == &control || depth > form.controls.size()) {
                error = where + ": its parents form a loop";
                return false;
            }
            const auto next = by_name.find(step->parent);
            // An unknown name further up ends the climb without an error here; the control that
            // names it gets its own "no parent" check in the outer loop.
            step = next == by_name.end() ? nullptr : next->second;
        }
    }
    return true;
}

} // namespace platform
