#pragma once
// Style text of a server's page, read as the page rewriter reads its markup:
// only the properties and values the toolkit's rich text lays out are
// written back, each value parsed and put in a range the help box can lay
// out; everything else is dropped. Selectors and sheets are read rule by
// rule, so a sheet can be cut anywhere between rules.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace page::page_style {

// ASCII letters lowered; the text without the blanks around it; a CSS
// name of up to 64 letters, digits, "-" and "_", and one of its characters.
std::string lowered(std::string_view text);
std::string_view trimmed(std::string_view text);
bool is_ident(std::string_view text);
bool ident_char(char c);

// The ranges values are written in.
struct Limits {
    double max_length = 2048; // px: lengths, widths, heights, margins
    double max_font = 64;     // px: a font's size
    double max_side = 2048;   // px: margins, padding and indents to a side
};

// "#rrggbb", "#aarrggbb" (the toolkit's order, for an alpha below 255) or
// "transparent" for a colour in any form the toolkit reads (#rgb, #rgba,
// #rrggbb, #rrggbbaa, a name, rgb()/rgba() with numbers or percentages,
// parted by commas or blanks).
std::optional<std::string> colour(std::string_view value);

// A font-family value or a font's face: a list of family names, each
// written in quotes when `quoted` (for a sheet). None when a name holds
// anything but name letters, blanks and dots, or a quote is left open.
std::optional<std::string> font_families(std::string_view value, bool quoted);

// A length ("12", "12px", "1.5em", "50%", "9pt") in px, with an optional
// share of the box width: a percentage. None for anything else.
struct Length {
    double value = 0;
    bool percent = false;
};
std::optional<Length> length(std::string_view value, double em = 16);

// A number for an attribute, written in no locale with up to two decimals.
std::string number_text(double value);

// Writes a reference a property names (background-image) as the page may
// name it: none when it is left out.
using Reference = std::function<std::optional<std::string>(std::string_view address)>;

// What a font-size may make an element's font at most: a size of its own,
// a share of the font around it (which the toolkit may also leave as it
// is), or a share of the page's own font (keywords: the toolkit sizes them
// from the page's font, as it does <big> and the headings). 0: not given.
struct FontBound {
    double px = 0;
    double of_around = 0;
    double of_page = 0;
    void add(const FontBound& more);
    // The most the font may be, in `around` px on a page of `page` px.
    double most(double around, double page) const;
};
// The share of the page's font the toolkit's largest adjusted size takes
// (<font size=7>: 29 px on a page of 12 px).
inline constexpr double kMostAdjustedFont = 2.5;

// The most a line-height may make a line: a share of the line its font
// gives it (a number or a percentage: the toolkit's proportional height),
// or a length in px (the toolkit's least height of a line). 0: not given.
// The toolkit's child blocks take their parent's.
struct LineBound {
    double factor = 0;
    double px = 0;
    void add(const LineBound& more);
};
// What a line-height is written within: a share up to this, a length up to
// this many times the largest font.
inline constexpr double kMaxLineFactor = 2;

struct Declarations {
    std::string text;         // "name: value; ..." of the properties kept
    double vertical_px = 0;   // what they add to an element's height at most
    double horizontal_px = 0; // what they take from its content's width at most
    std::optional<Length> width;
    bool no_wrap = false;     // white-space: nowrap or pre, where a blank is no break
    bool keeps_lines = false; // white-space: pre, where nothing breaks a line
    // white-space: pre, pre-wrap or pre-line, where each line of the text
    // is a paragraph of its own.
    bool keeps_breaks = false;
    bool floats = false; // float: left or right
    FontBound font;
    LineBound line;
};

// A style attribute's or a rule's declarations.
Declarations declarations(std::string_view text, const Limits& limits, const Reference& reference);

// One selector of a rule, as the toolkit matches it: the element name, id
// or class its last part asks for (the toolkit checks a rule with a name or
// an id only on elements of that name or id; any other on every element).
struct Selector {
    // What one part of a selector asks of its element.
    struct Part {
        std::string name;  // "" or "*": any element
        std::string id;    // "" when none
        std::string klass; // the first class asked for, "" when none
    };
    std::string text;
    std::string name; // of the last part, the element styled
    std::string id;
    std::string klass;
    // The parts before the last, of its ancestors or its parent.
    std::vector<Part> before;
    // A part before the last is joined by a blank: the toolkit looks for it
    // among every ancestor of the element.
    bool walks_ancestors = false;
};

// A selector list split into the selectors the toolkit takes whole: names,
// "*", classes, ids, ":link"/":visited", joined by blanks or ">". Others
// are dropped.
std::vector<Selector> selectors(std::string_view text);

// Reads a style sheet from its start: `on_import` gets each address an
// @import names, `on_rule` each rule's selector text and declaration text;
// either returns false to stop the reading. Rules inside "@media" for the
// screen or for all media are read as rules; other at-rules are skipped.
void read_sheet(std::string_view sheet, const std::function<bool(std::string_view address)>& on_import,
                const std::function<bool(std::string_view selectors, std::string_view body)>& on_rule);

} // namespace page::page_style
