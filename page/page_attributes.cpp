/*
 * Decides what an element's attribute is written with, or that it is dropped, which an empty
 * optional means. clean_attribute first handles the keys that do not depend on one element, then
 * branches on the element's name, and a branch for an element ends with none for keys it does not
 * know. Numbers are clamped and written anew, and keywords must match a short list. Lengths and
 * links go through length_attribute and link, and no state is kept between calls.
 */
#include "page/page_attributes.h"

#include "page/page_elements.h"
#include "page/page_tables.h"
#include "platform/text_util.h"
#include "platform/web_address.h"

#include <QString>
#include <algorithm>
#include <initializer_list>

namespace page::html {

using page_style::is_ident;
using page_style::lowered;
using page_style::trimmed;
using platform::is_web_url;
using platform::split_text;

std::optional<std::string> clean_attribute(const xmlNode* element, std::string_view name,
                                           std::string_view key, const std::string& value,
                                           const AttributeRules& rules) {
    // Returns the trimmed, lower-case word rather than the value as written: " CENTER " comes out
    // as "center".
    const auto keyword =
        [&value](std::initializer_list<std::string_view> allowed) -> std::optional<std::string> {
        const std::string word = lowered(trimmed(value));
        return is_one_of(word, allowed) ? std::optional<std::string>(word) : std::nullopt;
    };
    const auto length = [&rules, &value](bool percent) {
        return length_attribute(value, percent, rules.max_length);
    };
    // A number outside the range is moved to its nearest end, not dropped: a list start of 2000000
    // becomes 1000000. Only a value without a readable number gives none.
    const auto number = [&value](long low, long high) -> std::optional<std::string> {
        const std::optional<long> read = leading_integer(value);
        return read ? std::optional<std::string>(std::to_string(std::clamp(*read, low, high))) : std::nullopt;
    };
    // Tables, rows and cells are left out because their own branches below handle align; a table,
    // for one, may not have "justify".
    const bool block = is_block(name) && name != "table" && !is_cell(name) && name != "tr";
    if (key == "class") {
        std::string classes;
        std::size_t kept = 0;
        for (const std::string_view each : split_text(value, " ")) {
            // is_ident is tested first, so words that are no identifiers do not use up the limit.
            // With nine valid names, kept is 0 to 7 for the first eight and 8 for the ninth, which
            // is dropped.
            if (is_ident(each) && kept++ < kMaxClasses) {
                classes += classes.empty() ? std::string(each) : " " + std::string(each);
            }
        }
        return classes.empty() ? std::nullopt : std::optional<std::string>(classes);
    }
    if (key == "id") {
        // An id is an anchor's name too ("method.new"), which no selector
        // the style reader keeps asks for.
        return anchor_name(value);
    }
    if (key == "dir") {
        return keyword({"ltr", "rtl"});
    }
    if (key == "align" && block) {
        return keyword({"left", "right", "center", "justify"});
    }
    if (name == "a") {
        if (key == "href") {
            return link(value, rules.base);
        }
        if (key == "name") {
            return anchor_name(value);
        }
        return std::nullopt;
    }
    // This and the background test must stand before the table, row and cell branches, which
    // return none for keys they do not list.
    if (key == "bgcolor" && is_one_of(name, {"body", "table", "tr", "td", "th"})) {
        return page_style::colour(value);
    }
    if (key == "background" && is_one_of(name, {"body", "table", "tr", "td", "th"})) {
        return rules.background(value);
    }
    if (name == "font") {
        if (key == "color") {
            return page_style::colour(value);
        }
        if (key == "size") {
            const std::string_view text = trimmed(value);
            const std::optional<long> read = leading_integer(text);
            if (!read) {
                return std::nullopt;
            }
            // A sign makes the size a step from the current one, with a range of its own: "+9"
            // becomes "+6", while a plain "9" becomes "7".
            const bool relative = !text.empty() && (text.front() == '+' || text.front() == '-');
            const long size = relative ? std::clamp(*read, -6L, 6L) : std::clamp(*read, 1L, 7L);
            // std::to_string writes a minus but no plus; without adding it back, "+2" would turn
            // into the absolute size 2.
            return relative && size >= 0 ? "+" + std::to_string(size) : std::to_string(size);
        }
        if (key == "face") {
            return page_style::font_families(value, false);
        }
        return std::nullopt;
    }
    if (name == "img") {
        if (key == "width" || key == "height") {
            return length(true);
        }
        if (key == "align") {
            return keyword({"left", "right", "middle", "top", "bottom"});
        }
        return std::nullopt;
    }
    if (name == "table") {
        if (key == "border") {
            return number(0, kMaxBorder);
        }
        if (key == "cellspacing" || key == "cellpadding") {
            return number(0, kMaxCellSpacing);
        }
        if (key == "width" || key == "height") {
            // A percentage is accepted for the width only; a height of "50%" is dropped. Cells
            // follow the same rule below, while pictures may have both in percent.
            return length(key == "width");
        }
        if (key == "align") {
            return keyword({"left", "right", "center"});
        }
        return std::nullopt;
    }
    if (is_cell(name) || name == "tr") {
        if (key == "align") {
            return keyword({"left", "right", "center", "justify"});
        }
        if (key == "valign") {
            return keyword({"top", "middle", "bottom", "baseline"});
        }
        if (is_cell(name) && (key == "colspan" || key == "rowspan")) {
            // The value passed in is not used; span_of reads the span from the element itself.
            return std::to_string(span_of(element, key == "colspan" ? "colspan" : "rowspan"));
        }
        if (is_cell(name) && (key == "width" || key == "height")) {
            return length(key == "width");
        }
        if (is_cell(name) && key == "nowrap") {
            // The attribute's presence is what counts, so whatever its value, even an empty one,
            // it is written as "nowrap".
            return std::string("nowrap");
        }
        return std::nullopt;
    }
    if (name == "ol" || name == "ul") {
        if (key == "type") {
            // Compared without lowering the case, unlike keyword(), because "a" and "A", or "i"
            // and "I", are different numberings. "Disc" therefore gives none.
            const std::string_view type = trimmed(value);
            return is_one_of(type, {"1", "a", "A", "i", "I", "disc", "circle", "square"})
                       ? std::optional<std::string>(type)
                       : std::nullopt;
        }
        if (key == "start") {
            return number(0, 1'000'000);
        }
        return std::nullopt;
    }
    if (name == "hr" && key == "width") {
        return length(true);
    }
    return std::nullopt;
}

// A percentage is kept within 0 to 100, so "150%" becomes "100%"; a length in px is kept within 0
// to most. std::clamp needs most to be at least 0, and a most of 0 turns every px length into 0.
std::optional<std::string> length_attribute(std::string_view value, bool percent, double most) {
    const std::optional<page_style::Length> read = page_style::length(value);
    if (!read || (read->percent && !percent)) {
        return std::nullopt;
    }
    if (read->percent) {
        return page_style::number_text(std::clamp(read->value, 0.0, 100.0)) + "%";
    }
    return page_style::number_text(std::clamp(read->value, 0.0, most));
}

std::optional<std::string> link(std::string_view reference, const QUrl& base) {
    reference = trimmed(reference);
    // Counted in bytes after trimming. A longer link is dropped whole, since a shortened one would
    // lead somewhere else.
    if (reference.size() > kMaxAnchor) {
        return std::nullopt;
    }
    const QUrl parsed(QString::fromUtf8(reference.data(), static_cast<qsizetype>(reference.size())),
                      QUrl::TolerantMode);
    // The resolved address serves only for this test. A bare "#part" takes the base's scheme and
    // passes when the base is a web address; a reference with its own scheme is judged by that
    // scheme.
    if (!parsed.isValid() || !is_web_url(base.resolved(parsed))) {
        return std::nullopt;
    }
    // The reference is returned as parsed, so a relative one stays relative; encoding turns a
    // blank inside it into "%20".
    return parsed.toEncoded().toStdString();
}

} // namespace page::html
