/*
 * Takes CSS text apart and writes back only the properties, words and ranges it knows, in a
 * spelling the toolkit reads. read_sheet() cuts a sheet into rules and imports and hands them to
 * its callbacks; a rule's two halves are in the form selectors() and declarations() take.
 * declarations() passes each name and value to declaration(), which collects in an Out both the
 * rewritten text and bounds on the room and font sizes it can take. What cannot be read is left
 * out and the rest goes on. Nothing is kept between calls.
 */
#include "page/page_style.h"

#include <QColor>
#include <QString>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>

namespace page::page_style {
// Takes no byte above ASCII, so a selector with an accented name is refused whole, while
// font_families() admits such bytes by a test of its own.
bool ident_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

namespace {

// A font-size relative to the font it is in multiplies down nested
// elements: it stays within this.
constexpr double kMaxRelativeFont = 3;
// In px, for one side; add_border_width() counts it twice, for left and right.
constexpr double kMaxBorder = 16;
// In bytes, for the whole list as written back, quotes and commas included.
constexpr std::size_t kMaxFamily = 128;
constexpr std::size_t kMaxSelector = 256;
// Parts are what blanks or ">" separate: "ul li a.x" has three.
constexpr int kMaxSelectorParts = 8;

// Changes ASCII letters only, whatever the locale, and keeps the length. declarations() relies on
// that when it uses an offset found in a lowered copy to cut the text itself.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Blank-separated words, outside parentheses.
std::vector<std::string_view> words_of(std::string_view text) {
    // The words are views into `text`, which has to outlive them.
    std::vector<std::string_view> words;
    std::size_t start = std::string_view::npos;
    int depth = 0;
    // Runs one step past the end with a blank made up for it, so that the last word is closed like
    // the others. With a parenthesis still open there, the last word is dropped.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        // A stray ")" does not take the depth below zero, where no later blank would count as a
        // separator.
        depth += c == '(' ? 1 : c == ')' && depth > 0 ? -1 : 0;
        if (blank(c) && depth == 0) {
            if (start != std::string_view::npos) {
                words.push_back(text.substr(start, i - start));
                start = std::string_view::npos;
            }
        } else if (start == std::string_view::npos) {
            start = i;
        }
        // Stops at nine words, still more than callers that count them accept, so a value that is
        // too long is refused and not taken for a shorter one.
        if (words.size() > 8) {
            break;
        }
    }
    return words;
}

// Reads the number `text` starts with; `used` gets the count of characters it took, a leading "+"
// included, so that the caller finds the unit behind it. For "1.5em" that is 3: an "e" without
// digits after it is no exponent.
std::optional<double> number(std::string_view text, std::size_t* used = nullptr) {
    double value = 0;
    const char* begin = text.data();
    // from_chars takes a minus sign but no plus.
    if (!text.empty() && text.front() == '+') {
        ++begin;
    }
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which would slip through the clamping and adding done
    // by the callers.
    if (error != std::errc() || end == begin || !std::isfinite(value)) {
        return std::nullopt;
    }
    if (used != nullptr) {
        *used = static_cast<std::size_t>(end - text.data());
    }
    return value;
}

// One of red, green and blue, as 0 to 255 or a percentage: "20%" gives 51. What cannot be read
// counts as 0, so the colour stays usable.
int channel(std::string_view text) {
    text = trimmed(text);
    const bool percent = !text.empty() && text.back() == '%';
    const std::optional<double> value = number(percent ? text.substr(0, text.size() - 1) : text);
    const double shade = value ? (percent ? *value * 2.55 : *value) : 0;
    return static_cast<int>(std::clamp(shade, 0.0, 255.0) + 0.5);
}

// "#rrggbb", or "#aarrggbb" (the toolkit's order) with an alpha below 255.
std::string hex(int red, int green, int blue, int alpha = 255) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "#";
    const std::array<int, 4> parts = {alpha, red, green, blue};
    // Opaque colours start at index 1 and leave the alpha out: red is "#ff0000", and with an alpha
    // of 128 it is "#80ff0000".
    for (std::size_t i = alpha == 255 ? 1 : 0; i < parts.size(); ++i) {
        out += digits[(parts[i] >> 4) & 15];
        out += digits[parts[i] & 15];
    }
    return out;
}

// An alpha as a share of one or a percentage.
int alpha_channel(std::string_view text) {
    text = trimmed(text);
    const bool percent = !text.empty() && text.back() == '%';
    const std::optional<double> value = number(percent ? text.substr(0, text.size() - 1) : text);
    // An unreadable alpha counts as opaque, where an unreadable colour channel counts as 0.
    const double share = value ? (percent ? *value / 100 : *value) : 1;
    return static_cast<int>(std::clamp(share, 0.0, 1.0) * 255 + 0.5);
}

// The address inside "url(...)", without blanks or a matching pair of quotes around it and with
// its letter case kept. "url()" gives an empty address, not nullopt.
std::optional<std::string> url_of(std::string_view value) {
    value = trimmed(value);
    if (value.size() < 5 || lowered(value.substr(0, 4)) != "url(" || value.back() != ')') {
        return std::nullopt;
    }
    std::string_view inner = trimmed(value.substr(4, value.size() - 5));
    // The size test keeps a lone quote from being taken as both the opening and the closing one.
    if (inner.size() >= 2 && (inner.front() == '"' || inner.front() == '\'') &&
        inner.back() == inner.front()) {
        inner = inner.substr(1, inner.size() - 2);
    }
    return std::string(inner);
}

// Collects the declarations of one block: the text to write, and beside it what that text can take
// from the content. The amounts only grow and the flags are only set, so a property given twice
// counts twice and a later "normal" takes nothing back. That makes them bounds, not the exact
// outcome. Only the width follows the last one given.
class Out {
public:
    explicit Out(const Limits& limits) : m_limits(limits) {}
    void add(std::string_view name, std::string_view value) {
        m_text += name;
        m_text += ": ";
        m_text += value;
        m_text += "; ";
    }
    // A length in px or a percentage, within [low, high] px.
    // `side`: what the length takes from the content's height or width.
    enum class Side { none, vertical, horizontal };
    bool add_length(std::string_view name, std::string_view value, double low, double high,
                    bool percent_allowed, Side side) {
        // Returns false, with nothing written, for a value that is no length or is a percentage
        // where none is allowed. The property is then absent, not zero.
        const std::optional<Length> read = length(value);
        if (!read || (read->percent && !percent_allowed)) {
            return false;
        }
        if (read->percent) {
            // A percentage is held to 0 to 100 whatever `low` and `high` say, as those are in px.
            // It adds nothing to the vertical or horizontal sum, since what it is a share of is
            // not known here.
            const double share = std::clamp(read->value, 0.0, 100.0);
            add(name, number_text(share) + "%");
            if (name == "width") {
                m_width = Length{share, true};
            }
            return true;
        }
        // A length out of range is moved to the nearer limit and still written: with a `high` of
        // 100, "500px" becomes "100px".
        const double px = std::clamp(read->value, low, high);
        add(name, number_text(px) + "px");
        // A negative length adds nothing, so it cannot offset what other lengths take.
        m_vertical += side == Side::vertical ? std::max(0.0, px) : 0;
        m_horizontal += side == Side::horizontal ? std::max(0.0, px) : 0;
        if (name == "width") {
            m_width = Length{px, false};
        }
        return true;
    }
    void narrow(double px) { m_horizontal += px; }
    void no_wrap(bool keeps_lines) {
        m_no_wrap = true;
        m_keeps_lines = m_keeps_lines || keeps_lines;
    }
    void keep_breaks() { m_keeps_breaks = true; }
    void set_float() { m_floats = true; }
    void font(const FontBound& bound) { m_font.add(bound); }
    void line(const LineBound& bound) { m_line.add(bound); }
    const Limits& limits() const { return m_limits; }
    // Moves the text out, so it is the last call on an Out. The values go in the order of the
    // fields of Declarations.
    Declarations take() {
        return {std::move(m_text), m_vertical,     m_horizontal, m_width, m_no_wrap,
                m_keeps_lines,     m_keeps_breaks, m_floats,     m_font,  m_line};
    }

private:
    // Held by reference: the caller's limits must outlive the Out, as they do within
    // declarations().
    const Limits& m_limits;
    std::string m_text;
    // Sums in px over the block, of heights, margins and paddings.
    double m_vertical = 0;
    double m_horizontal = 0;
    std::optional<Length> m_width;
    bool m_no_wrap = false;
    // Set by "pre" alone: "nowrap" also stops wrapping, but joins the source's lines.
    bool m_keeps_lines = false;
    // Set by "pre", "pre-wrap" and "pre-line", the values under which a line break in the source
    // shows.
    bool m_keeps_breaks = false;
    bool m_floats = false;
    FontBound m_font;
    LineBound m_line;
};

using Side = Out::Side;

// Writes the value, lowered, only when it is one of `allowed`, and tells whether it did. border()
// uses the answer to go on to the next meaning, and white-space and float to record their effects
// only for a value that was written.
bool keyword(Out& out, std::string_view name, std::string_view value,
             std::initializer_list<std::string_view> allowed) {
    const std::string word = lowered(trimmed(value));
    if (!is_one_of(word, allowed)) {
        return false;
    }
    out.add(name, word);
    return true;
}

// Writes the size within its range and records how large it can make the font: in px, as a
// multiple of the font around it, or as a multiple of the page's font, in that order in FontBound.
// Which one applies depends on the unit.
void font_size(Out& out, std::string_view value) {
    const std::string word = lowered(trimmed(value));
    if (is_one_of(word, {"xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large", "smaller",
                         "larger"})) {
        out.add("font-size", word);
        // "larger" grows from the font around it and so adds up when nested; the other words are
        // bounded by the page's font.
        out.font(word == "larger" ? FontBound{0, kMaxRelativeFont, 0} : FontBound{0, 0, kMostAdjustedFont});
        return;
    }
    const std::string_view text = trimmed(value);
    std::size_t used = 0;
    const std::optional<double> size = number(text, &used);
    if (!size) {
        return;
    }
    const std::string unit = lowered(trimmed(text.substr(used)));
    if (unit == "em" || unit == "ex") {
        // "5em" is written as "3em". An "ex" is bounded as if it were a whole em, which errs on
        // the large side.
        const double share = std::clamp(*size, 0.1, kMaxRelativeFont);
        out.add("font-size", number_text(share) + unit);
        out.font({0, share, 0});
    } else if (unit == "%") {
        const double share = std::clamp(*size, 10.0, kMaxRelativeFont * 100);
        out.add("font-size", number_text(share) + "%");
        out.font({0, share / 100, 0});
    } else if (unit == "pt") {
        // A point is 4/3 px, so the px limit times 0.75 is the limit in points, and "12pt" is
        // recorded as 16 px.
        const double points = std::clamp(*size, 1.0, out.limits().max_font * 0.75);
        out.add("font-size", number_text(points) + "pt");
        out.font({points / 0.75, 0, 0});
    } else if (unit == "px" || unit.empty()) {
        const double px = std::clamp(*size, 1.0, out.limits().max_font);
        out.add("font-size", number_text(px) + "px");
        out.font({px, 0, 0});
    }
}

void line_height(Out& out, std::string_view value) {
    const std::string_view text = trimmed(value);
    if (lowered(text) == "normal") {
        out.add("line-height", "normal");
        return;
    }
    std::size_t used = 0;
    const std::optional<double> factor = number(text, &used);
    // A bare number is a multiple of the font's size and has to be tried before length(), which
    // would read "2" as 2 px. Text left after the number, as in "2em", makes it a length or a
    // percentage instead.
    if (factor && used == text.size()) {
        const double share = std::clamp(*factor, 0.0, kMaxLineFactor);
        out.add("line-height", number_text(share));
        out.line({share, 0});
        return;
    }
    const std::optional<Length> read = length(text);
    if (read && read->percent) {
        // "150%" is written as a percentage but recorded as the factor 1.5, the same as a bare
        // "1.5".
        const double percent = std::clamp(read->value, 0.0, kMaxLineFactor * 100);
        out.add("line-height", number_text(percent) + "%");
        out.line({percent / 100, 0});
    } else if (read) {
        const double most = out.limits().max_font * kMaxLineFactor;
        if (out.add_length("line-height", text, 0, most, false, Side::none)) {
            // Clamped again with the limits add_length() used, so that the bound matches the
            // length that was written.
            out.line({0, std::clamp(read->value, 0.0, most)});
        }
    }
}

// "margin: 1px 2px" and its like: each of up to four lengths in range.
void box_sides(Out& out, std::string_view name, std::string_view value) {
    // Written out side by side, so that one value that cannot be kept costs only its own sides: "0
    // auto" gives a top and bottom of 0px and no left or right.
    const std::vector<std::string_view> parts = words_of(value);
    if (parts.empty() || parts.size() > 4) {
        return;
    }
    static constexpr std::array<std::string_view, 4> sides = {"-top", "-right", "-bottom", "-left"};
    // Which of the values each side takes, for one to four values.
    static constexpr int taken[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    for (std::size_t side = 0; side < 4; ++side) {
        // For "1px 2px 3px" the third row applies: top 1, right 2, bottom 3, and left takes the
        // right's 2.
        const std::string_view part = parts[static_cast<std::size_t>(taken[parts.size() - 1][side])];
        // Even sides are top and bottom, odd ones right and left; each pair has its own limit and
        // its own sum.
        const double most = side % 2 == 0 ? out.limits().max_length : out.limits().max_side;
        out.add_length(std::string(name) + std::string(sides[side]), part, 0, most, false,
                       side % 2 == 0 ? Side::vertical : Side::horizontal);
    }
}

// A border takes its width from each side of the content.
void add_border_width(Out& out, std::string_view value) {
    const std::optional<Length> read = length(value);
    if (out.add_length("border-width", value, 0, kMaxBorder, false, Side::none) && read) {
        // A width of 3px narrows the content by 6. The value is clamped as it was in add_length(),
        // so "40px" counts as 32, not 80.
        out.narrow(2 * std::clamp(read->value, 0.0, kMaxBorder));
    }
}

void border(Out& out, std::string_view value) {
    // The words may come in any order, so each is tried as a colour, then as a style, then as a
    // width: "1px solid #ccc" gives a width of 1px, the style solid and the colour #cccccc. A word
    // that is none of these is dropped alone.
    for (const std::string_view part : words_of(value)) {
        if (const std::optional<std::string> shade = colour(part)) {
            out.add("border-color", *shade);
        } else if (!keyword(out, "border-style", part,
                            {"none", "dotted", "dashed", "solid", "double", "groove", "ridge", "inset",
                             "outset"})) {
            add_border_width(out, part);
        }
    }
}

void background(Out& out, std::string_view value, const Reference& reference) {
    // words_of() keeps "rgb(1, 2, 3)" in one piece. Words other than a colour or an address, such
    // as "no-repeat", are left out.
    for (const std::string_view part : words_of(value)) {
        if (const std::optional<std::string> shade = colour(part)) {
            out.add("background-color", *shade);
        } else if (const std::optional<std::string> address = url_of(part)) {
            // `reference` decides what stands in the output for an address; when it gives nothing,
            // no image is written. The page's own address is not copied here.
            if (const std::optional<std::string> written = reference(*address)) {
                out.add("background-image", "url(" + *written + ")");
            }
        }
    }
}

void font_family(Out& out, std::string_view value) {
    if (const std::optional<std::string> families = font_families(value, true)) {
        out.add("font-family", *families);
    }
}

void text_decoration(Out& out, std::string_view value) {
    std::string written;
    for (const std::string_view part : words_of(value)) {
        const std::string word = lowered(part);
        if (!is_one_of(word, {"none", "underline", "overline", "line-through"})) {
            // One unknown word drops the whole declaration, unlike in border() and background(),
            // where the known words are kept.
            return;
        }
        written += written.empty() ? word : " " + word;
    }
    if (!written.empty()) {
        out.add("text-decoration", written);
    }
}

// The list of what may pass: a name with no branch here writes nothing. Shorthands are taken apart
// into the properties they stand for, so that each value meets its own limits. `name` has to come
// lowered, as declarations() gives it.
void declaration(Out& out, const std::string& name, std::string_view value, const Reference& reference) {
    const double most = out.limits().max_length;
    if (name == "color" || name == "background-color" || name == "border-color") {
        if (const std::optional<std::string> shade = colour(value)) {
            out.add(name, *shade);
        }
    } else if (name == "background") {
        background(out, value, reference);
    } else if (name == "background-image") {
        if (const std::optional<std::string> address = url_of(value)) {
            if (const std::optional<std::string> written = reference(*address)) {
                out.add(name, "url(" + *written + ")");
            }
        }
    } else if (name == "font-family") {
        font_family(out, value);
    } else if (name == "font-size") {
        font_size(out, value);
    } else if (name == "font-style") {
        keyword(out, name, value, {"normal", "italic", "oblique"});
    } else if (name == "font-weight") {
        keyword(out, name, value,
                {"normal", "bold", "bolder", "lighter", "100", "200", "300", "400", "500", "600", "700",
                 "800", "900"});
    } else if (name == "font-variant") {
        keyword(out, name, value, {"normal", "small-caps"});
    } else if (name == "text-decoration") {
        text_decoration(out, value);
    } else if (name == "text-transform") {
        keyword(out, name, value, {"none", "uppercase", "lowercase", "capitalize"});
    } else if (name == "text-align") {
        keyword(out, name, value, {"left", "right", "center", "justify"});
    } else if (name == "text-indent") {
        // The one length here that may be negative, for a hanging indent; it counts towards
        // neither sum.
        out.add_length(name, value, -out.limits().max_side, out.limits().max_side, false, Side::none);
    } else if (name == "white-space") {
        const std::string word = lowered(trimmed(value));
        if (keyword(out, name, value, {"normal", "pre", "nowrap", "pre-wrap", "pre-line"})) {
            // Only "pre" and "nowrap" forbid wrapping. "pre" falls under both tests, as it keeps
            // the source's breaks too.
            if (is_one_of(word, {"pre", "nowrap"})) {
                out.no_wrap(word == "pre");
            }
            if (is_one_of(word, {"pre", "pre-wrap", "pre-line"})) {
                out.keep_breaks();
            }
        }
    } else if (name == "vertical-align") {
        keyword(out, name, value,
                {"baseline", "sub", "super", "middle", "top", "bottom", "text-top", "text-bottom"});
    } else if (name == "margin" || name == "padding") {
        box_sides(out, name, value);
    } else if (name == "margin-top" || name == "margin-bottom" || name == "padding-top" ||
               name == "padding-bottom") {
        out.add_length(name, value, 0, most, false, Side::vertical);
    } else if (name == "margin-left" || name == "margin-right" || name == "padding-left" ||
               name == "padding-right") {
        out.add_length(name, value, 0, out.limits().max_side, false, Side::horizontal);
    } else if (name == "width") {
        // The only property that may be a percentage. Its value is also kept apart in the result,
        // by the name test in add_length().
        out.add_length(name, value, 0, most, true, Side::none);
    } else if (name == "height") {
        out.add_length(name, value, 0, most, false, Side::vertical);
    } else if (name == "line-height") {
        line_height(out, value);
    } else if (name == "list-style-type" || name == "list-style") {
        // Both names are written as list-style-type, and the whole value has to be one known word:
        // "square inside" writes nothing.
        keyword(out, "list-style-type", value,
                {"none", "disc", "circle", "square", "decimal", "lower-alpha", "upper-alpha", "lower-roman",
                 "upper-roman"});
    } else if (name == "border-style") {
        keyword(out, name, value,
                {"none", "dotted", "dashed", "solid", "double", "groove", "ridge", "inset", "outset"});
    } else if (name == "border-width") {
        add_border_width(out, value);
    } else if (name == "border") {
        border(out, value);
    } else if (name == "border-collapse") {
        keyword(out, name, value, {"collapse", "separate"});
    } else if (name == "float") {
        if (keyword(out, name, value, {"left", "right", "none"}) && lowered(trimmed(value)) != "none") {
            out.set_float();
        }
    }
}

// Skips a quoted string or a comment at `at`; false when there is none.
bool skip_quoted(std::string_view text, std::size_t& at) {
    // Needs `at` to be within the text. When it returns true, `at` has moved at least one
    // character, so the loops that call it always get on.
    if (text[at] == '"' || text[at] == '\'') {
        const char quote = text[at];
        // A string also ends at a line break, so a quote left open costs one line and not the rest
        // of the sheet.
        for (++at; at < text.size() && text[at] != quote && text[at] != '\n'; ++at) {
            // Steps over the character after a backslash, so that an escaped quote does not end
            // the string. This may go past the end, which the std::min below brings back.
            at += text[at] == '\\' ? 1 : 0;
        }
        at = std::min(at + 1, text.size());
        return true;
    }
    if (text.substr(at, 2) == "/*") {
        const std::size_t end = text.find("*/", at + 2);
        at = end == std::string_view::npos ? text.size() : end + 2;
        return true;
    }
    return false;
}

// The position of the first of `stops` at the top level from `at`, or the
// end; a `{` counts only when it is one of the stops.
std::size_t find_top(std::string_view text, std::size_t at, std::string_view stops) {
    int depth = 0;
    while (at < text.size()) {
        if (skip_quoted(text, at)) {
            continue;
        }
        const char c = text[at];
        // Stops inside parentheses do not count: the ";" in "url(data:image/png;base64,...)" does
        // not end the declaration.
        if (depth == 0 && stops.find(c) != std::string_view::npos) {
            return at;
        }
        depth += c == '(' ? 1 : c == ')' && depth > 0 ? -1 : 0;
        ++at;
    }
    return text.size();
}

// The end of the block opening at `open` (just past its `}`).
std::size_t block_end(std::string_view text, std::size_t open) {
    // Expects a "{" at `open`, which brings the depth to 1; on any other character the depth would
    // be 0 after one step and the search over. Braces in strings and comments are not counted, and
    // a block left open ends with the text.
    int depth = 0;
    std::size_t at = open;
    while (at < text.size()) {
        if (skip_quoted(text, at)) {
            continue;
        }
        depth += text[at] == '{' ? 1 : text[at] == '}' ? -1 : 0;
        ++at;
        if (depth == 0) {
            return at;
        }
    }
    return text.size();
}

std::string without_comments(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t from = at;
        if (skip_quoted(text, at)) {
            if (text[from] != '/') {
                out += text.substr(from, at - from);
            } else {
                out += ' ';
            }
            continue;
        }
        out += text[at++];
    }
    return out;
}

// Goes through the sheet in order, calling `on_import` and `on_rule` as it meets them. False from
// either stops the reading at once, through an enclosing @media too. `depth` is 0 for the sheet
// and 1 within a @media block, so the recursion goes no deeper than that.
bool read_rules(std::string_view sheet, int depth, const std::function<bool(std::string_view)>& on_import,
                const std::function<bool(std::string_view, std::string_view)>& on_rule) {
    std::size_t at = 0;
    while (at < sheet.size()) {
        // A closing brace between rules is skipped, so one too many does not swallow the rule
        // after it.
        if (blank(sheet[at]) || sheet[at] == ';' || sheet[at] == '}') {
            ++at;
            continue;
        }
        if (sheet.substr(at, 2) == "/*" || sheet.substr(at, 4) == "<!--" || sheet.substr(at, 3) == "-->") {
            // A comment is skipped whole. Of "<!--" and "-->", which old pages put around a sheet,
            // only the marks themselves are, and what stands between them is read as rules.
            if (!skip_quoted(sheet, at)) {
                at += sheet[at] == '<' ? 4 : 3;
            }
            continue;
        }
        if (sheet[at] == '@') {
            // What comes first tells the two kinds of at-rule apart: a "{" opens a block, a ";" or
            // the sheet's end closes a statement such as @import.
            const std::size_t stop = find_top(sheet, at, ";{");
            const std::string prelude = lowered(trimmed(sheet.substr(at, stop - at)));
            if (stop < sheet.size() && sheet[stop] == '{') {
                const std::size_t end = block_end(sheet, stop);
                // Blocks of other at-rules, and a @media within a @media, are skipped whole with
                // the rules they hold.
                if (depth == 0 && prelude.rfind("@media", 0) == 0) {
                    const std::vector<std::string_view> media = words_of(std::string_view(prelude).substr(6));
                    const bool shown = std::any_of(media.begin(), media.end(), [](std::string_view word) {
                        // Compares the start of a word, as a comma may follow it directly:
                        // "screen,print" is one word here.
                        return word.rfind("screen", 0) == 0 || word.rfind("all", 0) == 0;
                    });
                    // Leaves out the closing brace; a block cut off by the end of the sheet may
                    // have none.
                    const std::size_t inner_end = end > stop + 1 && sheet[end - 1] == '}' ? end - 1 : end;
                    if (shown && !read_rules(sheet.substr(stop + 1, inner_end - stop - 1), depth + 1,
                                             on_import, on_rule)) {
                        return false;
                    }
                }
                at = end;
                continue;
            }
            if (prelude.rfind("@import", 0) == 0) {
                // Cut from the sheet and not from the lowered prelude, as the letter case of an
                // address matters. The 7 is the length of "@import".
                const std::string_view rest = trimmed(sheet.substr(at + 7, stop - at - 7));
                std::optional<std::string> address =
                    url_of(words_of(rest).empty() ? rest : words_of(rest)[0]);
                // The other form, a quoted string without "url(", is read up to its own closing
                // quote, as the address may hold blanks.
                if (!address && !rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
                    const std::size_t close = rest.find(rest.front(), 1);
                    if (close != std::string_view::npos) {
                        address = std::string(rest.substr(1, close - 1));
                    }
                }
                if (address && !on_import(*address)) {
                    return false;
                }
            }
            at = stop + 1;
            continue;
        }
        const std::size_t open = find_top(sheet, at, "{}");
        // Text that meets a "}" or the end before any "{" is no rule and is dropped up to there.
        if (open >= sheet.size() || sheet[open] == '}') {
            at = open + 1;
            continue;
        }
        const std::size_t end = block_end(sheet, open);
        const std::size_t body_end = end > open + 1 && sheet[end - 1] == '}' ? end - 1 : end;
        if (!on_rule(trimmed(sheet.substr(at, open - at)), sheet.substr(open + 1, body_end - open - 1))) {
            return false;
        }
        at = end;
    }
    return true;
}

// Reads one selector without commas, in full or not at all: leaving out only the piece it cannot
// read would make the rule match more than the page meant. On return `read` holds the last part,
// the one the styled element itself has to match, and `before` the parts to its left.
std::optional<Selector> selector(std::string_view text) {
    text = trimmed(text);
    if (text.empty() || text.size() > kMaxSelector) {
        return std::nullopt;
    }
    Selector read;
    std::vector<Selector::Part> before;
    std::string written;
    // Whether a blank stands between two parts, so that a match may have to look at every
    // ancestor: true for "div p", false for "div > p", where the parent alone decides.
    bool walks = false;
    int parts = 0;
    std::size_t at = 0;
    bool joined = true; // the next part follows a blank or ">"
    while (at < text.size()) {
        const char c = text[at];
        if (blank(c) || c == '>') {
            std::size_t next = at;
            bool child = false;
            // Takes blanks and ">" together, so that "a>b" and "a  >  b" are both written "a > b".
            while (next < text.size() && (blank(text[next]) || text[next] == '>')) {
                child = child || text[next] == '>';
                ++next;
            }
            // Refuses a ">" at the start or at the end, where it has no part on one side.
            if (joined || next >= text.size()) {
                return std::nullopt;
            }
            written += child ? " > " : " ";
            walks = walks || !child;
            at = next;
            joined = true;
            continue;
        }
        if (joined) {
            if (++parts > kMaxSelectorParts) {
                return std::nullopt;
            }
            // The part just finished moves to `before` and `read` starts empty. For the first part
            // there is nothing to move.
            if (parts > 1) {
                before.push_back({std::move(read.name), std::move(read.id), std::move(read.klass)});
            }
            read = Selector{};
            joined = false;
        }
        const char kind = c == '.' || c == '#' || c == ':' ? c : '\0';
        std::size_t end = at + (kind != '\0' ? 1 : 0);
        if (kind == '\0' && c == '*') {
            ++end;
        } else {
            while (end < text.size() && ident_char(text[end])) {
                ++end;
            }
        }
        const std::string_view word =
            text.substr(at + (kind != '\0' ? 1 : 0), end - at - (kind != '\0' ? 1 : 0));
        // An empty word means a character that is not handled, such as "[" or "+", or a mark
        // without a name, as in "::before". Refusing it also keeps the loop from standing still.
        if (word.empty() || (word != "*" && !is_ident(word))) {
            return std::nullopt;
        }
        if (kind == '\0') {
            // A name can only open a part: it is refused after a class, an id or another name.
            if (!read.name.empty() || !read.id.empty() || !read.klass.empty()) {
                return std::nullopt;
            }
            read.name = word == "*" ? "*" : lowered(word);
            written += read.name;
        } else if (kind == '.') {
            // Only the first class is kept for matching, but each one goes into the text: ".a.b"
            // gives the class "a" and the text ".a.b".
            read.klass = read.klass.empty() ? std::string(word) : read.klass;
            written += "." + std::string(word);
        } else if (kind == '#') {
            read.id = std::string(word);
            written += "#" + std::string(word);
        } else {
            const std::string pseudo = lowered(word);
            // Of the pseudo-classes only the two kinds of link pass; a rule for ":hover" is
            // dropped, not applied to the element at all times.
            if (pseudo != "link" && pseudo != "visited") {
                return std::nullopt;
            }
            written += ":" + pseudo;
        }
        at = end;
    }
    if (parts == 0) {
        return std::nullopt;
    }
    read.text = std::move(written);
    read.before = std::move(before);
    read.walks_ancestors = walks;
    return read;
}

} // namespace

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// Returns a view into `text`, to be used only while that stands; a text of blanks gives an empty
// one.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_ident(std::string_view text) {
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), ident_char);
}

// Each kind of bound keeps its own largest value, as which of them wins is known only in most(),
// once there are fonts to measure them by.
void FontBound::add(const FontBound& more) {
    px = std::max(px, more.px);
    of_around = std::max(of_around, more.of_around);
    of_page = std::max(of_page, more.of_page);
}

// The largest font in px that the declarations can lead to, never below the one around it. With 16
// around, a page font of 16 and an `of_around` of 1.5, it is 24.
double FontBound::most(double around, double page) const {
    return std::max({around, px, around * of_around, page * of_page});
}

void LineBound::add(const LineBound& more) {
    factor = std::max(factor, more.factor);
    px = std::max(px, more.px);
}

// One family that cannot be read refuses the whole list, as does a ninth. "Arial, 'Open Sans'"
// comes back with both names in double quotes where `quoted`, and with none otherwise.
std::optional<std::string> font_families(std::string_view value, bool quoted) {
    // Each family is a quoted name or words of name letters; a name is
    // written back in quotes for a sheet, so none can close the value.
    std::string written;
    std::size_t families = 0;
    for (std::string_view rest = value; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        std::string_view family = trimmed(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (family.size() >= 2 && (family.front() == '"' || family.front() == '\'') &&
            family.back() == family.front()) {
            family = trimmed(family.substr(1, family.size() - 2));
        }
        // Bytes from 0x80 up are let through, so that names in other scripts work as UTF-8.
        // Quotes, backslashes, semicolons and parentheses are not.
        const bool plain = !family.empty() && std::all_of(family.begin(), family.end(), [](char c) {
            return ident_char(c) || c == ' ' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
        });
        if (!plain || ++families > 8) {
            return std::nullopt;
        }
        written += written.empty() ? "" : ", ";
        written += quoted ? "\"" + std::string(family) + "\"" : std::string(family);
    }
    if (written.empty() || written.size() > kMaxFamily) {
        return std::nullopt;
    }
    return written;
}

// Gives "transparent" or a hex colour, whatever form the page used: "red" gives "#ff0000" and
// "rgba(255, 0, 0, 0.5)" gives "#80ff0000". Callers can write the result into a sheet as it is.
std::optional<std::string> colour(std::string_view value) {
    const std::string text = lowered(trimmed(value));
    if (text == "transparent") {
        return text;
    }
    if (text.rfind("rgb", 0) == 0) {
        const std::size_t open = text.find('(');
        const std::size_t close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open || close > 64) {
            return std::nullopt;
        }
        // "r, g, b[, a]" or "r g b[ / a]".
        std::string inner = text.substr(open + 1, close - open - 1);
        // With commas and the slash made blanks, both ways of writing come apart into the same
        // three or four words.
        std::replace(inner.begin(), inner.end(), ',', ' ');
        std::replace(inner.begin(), inner.end(), '/', ' ');
        const std::vector<std::string_view> parts = words_of(inner);
        if (parts.size() != 3 && parts.size() != 4) {
            return std::nullopt;
        }
        return hex(channel(parts[0]), channel(parts[1]), channel(parts[2]),
                   parts.size() == 4 ? alpha_channel(parts[3]) : 255);
    }
    const bool plain =
        !text.empty() && text.size() <= 32 && std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '#';
        });
    if (!plain) {
        return std::nullopt;
    }
    const auto is_hex = [](std::string_view digits) {
        return std::all_of(digits.begin(), digits.end(),
                           [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    };
    // A page writes the alpha last, the toolkit first.
    if ((text.size() == 9 || text.size() == 5) && text.front() == '#' && is_hex(text.substr(1))) {
        const std::size_t width = text.size() == 9 ? 2 : 1;
        std::array<int, 4> parts{};
        for (std::size_t i = 0; i < 4; ++i) {
            const int read = std::stoi(text.substr(1 + i * width, width), nullptr, 16);
            // A single digit stands for itself doubled, which is times 17: "#f008" has the alpha
            // 8, so 136 or 88 in hex, and gives "#88ff0000".
            parts[i] = width == 1 ? read * 17 : read;
        }
        return hex(parts[0], parts[1], parts[2], parts[3]);
    }
    // Without the "#" that browsers forgive.
    const bool bare_hex = (text.size() == 6 || text.size() == 3) && is_hex(text);
    const QColor read(QString::fromLatin1((bare_hex ? "#" + text : text).c_str()));
    if (!read.isValid()) {
        return std::nullopt;
    }
    return hex(read.red(), read.green(), read.blue());
}

// Gives px, or the bare share for a percentage. No range is applied, so callers clamp it
// themselves. An "em" is measured by the `em` passed in, and an "ex" is taken as half of it;
// "12pt" gives 16 and "1in" gives 96.
std::optional<Length> length(std::string_view value, double em) {
    const std::string_view text = trimmed(value);
    std::size_t used = 0;
    const std::optional<double> read = number(text, &used);
    if (!read) {
        return std::nullopt;
    }
    const std::string unit = lowered(trimmed(text.substr(used)));
    if (unit == "%") {
        return Length{*read, true};
    }
    double px = 0;
    if (unit.empty() || unit == "px") {
        px = *read;
    } else if (unit == "pt") {
        px = *read * 4 / 3;
    } else if (unit == "em") {
        px = *read * em;
    } else if (unit == "ex") {
        px = *read * em / 2;
    } else if (unit == "in") {
        px = *read * 96;
    } else if (unit == "cm") {
        px = *read * 96 / 2.54;
    } else if (unit == "mm") {
        px = *read * 96 / 25.4;
    } else {
        return std::nullopt;
    }
    return Length{px, false};
}

// At most two decimals, with no zeros at the end: 12.5 gives "12.5" and 10 gives "10". to_chars
// always writes a point, whatever the locale.
std::string number_text(double value) {
    const double rounded = std::round(value * 100) / 100;
    std::array<char, 32> buffer{};
    // Testing for zero turns a rounded -0.001 into plain 0, which would otherwise be written with
    // a minus sign.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                            rounded == 0 ? 0.0 : rounded, std::chars_format::fixed, 2);
    // A number too long for the buffer leaves the text empty, and "0" is returned for it.
    std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
    while (text.find('.') != std::string::npos && (text.back() == '0' || text.back() == '.')) {
        const bool dot = text.back() == '.';
        text.pop_back();
        if (dot) {
            break;
        }
    }
    return text.empty() ? "0" : text;
}

Declarations declarations(std::string_view text, const Limits& limits, const Reference& reference) {
    Out out(limits);
    // Comments go first, so that a ";" or ":" within one cannot split a declaration. `all` and the
    // views cut from it point into `clean`, which lives until the return.
    const std::string clean = without_comments(text);
    const std::string_view all(clean);
    std::size_t at = 0;
    int kept = 0;
    while (at < all.size() && kept < 64) {
        const std::size_t end = find_top(all, at, ";");
        const std::string_view item = all.substr(at, end - at);
        at = end + 1;
        // The first colon divides name from value, so an address such as "https:" within the value
        // stays whole.
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        std::string_view value = trimmed(item.substr(colon + 1));
        const std::size_t important = lowered(value).rfind("!important");
        // "!important" is cut off, as the value tests would refuse it; its weight is not recorded.
        if (important != std::string::npos) {
            value = trimmed(value.substr(0, important));
        }
        const std::string name = lowered(trimmed(item.substr(0, colon)));
        if (is_ident(name) && !value.empty() && value.size() <= 1024) {
            declaration(out, name, value, reference);
            // Counts each pair handed on, written or not, so the limit of 64 bounds the work as
            // well as the output.
            ++kept;
        }
    }
    return out.take();
}

std::vector<Selector> selectors(std::string_view text) {
    std::vector<Selector> read;
    std::size_t at = 0;
    while (at <= text.size() && read.size() < 32) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        // A selector that cannot be read is left out and the others of its list stay: "a:hover, b"
        // gives "b" alone.
        if (std::optional<Selector> one = selector(text.substr(at, comma - at))) {
            read.push_back(std::move(*one));
        }
        // After the last piece `comma` is the text's size, so this goes one past it and ends the
        // loop.
        at = comma + 1;
    }
    return read;
}

void read_sheet(std::string_view sheet, const std::function<bool(std::string_view address)>& on_import,
                const std::function<bool(std::string_view selectors, std::string_view body)>& on_rule) {
    // The result only tells whether a callback stopped the reading, which the caller's own
    // callbacks know already.
    read_rules(sheet, 0, on_import, on_rule);
}

} // namespace page::page_style
