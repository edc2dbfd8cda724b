#include "page/page_writer.h"

#include "page/page_elements.h"
#include "page/page_price.h"
#include "page/page_style.h"
#include "page/page_style_writer.h"
#include "page/page_tables.h"
#include "platform/text_util.h"

#include <algorithm>
#include <initializer_list>
#include <libxml/tree.h>

namespace page::html {

using price::kLinePx;

using page_style::is_ident;
using page_style::lowered;
using page_style::trimmed;
using platform::escape_markup;
using platform::split_text;

void Writer::write_start(const xmlNode* element, std::string_view name) {
    if (is_block(name)) {
        new_block();
    }
    if (name == "br" || name == "img" || name == "hr") {
        pay_line();
    }
    if (name == "br") {
        m_run = 0;
        m_word = 0;
        m_line_px = 0;
        ++m_block_lines;
        m_price.pay(price::line_break(m_block_lines));
        if (m_price.stopped() || !m_price.pay_height(kLinePx) || m_price.text_only()) {
            // Past the budget a break is a blank.
            m_out += ' ';
            return;
        }
    }
    if (m_price.stopped()) {
        return;
    }
    if (name == "li") {
        // An item is one of its list's blocks.
        if (Open* const list = list_around()) {
            list->list_blocks += 1;
            m_price.pay(price::list_block(list->list_blocks));
        }
    }
    m_body_written = m_body_written || name == "body";
    m_start_written = true;
    // A picture wider than the line is laid out on a line of its own, but
    // the toolkit gives the line before it the picture's height, which
    // pushes a caption before it down by half the picture: it is given a
    // line of its own first. The toolkit lays out what follows a paragraph
    // in the paragraph's last line.
    if (name == "img" && m_line_content && picture_wider_than_line(element)) {
        ++m_block_lines;
        m_price.pay(price::line_break(m_block_lines));
        if (m_price.pay_height(kLinePx)) {
            m_out += "<br>";
        }
    }
    m_line_content = !is_block(name) && name != "br" && (m_line_content || name == "img");
    if (name == "img" && !m_waiting_anchors.empty()) {
        place_anchors(true);
    }
    m_start_anchors_wait = !is_void(name) && (attribute(element, "id") || attribute(element, "name")) &&
                           starts_with_picture(element);
    m_after_block = m_after_block && !is_block(name) && !is_void(name);
    m_out += '<';
    m_out += name;
    std::optional<std::size_t> picture;
    std::optional<std::string> width;
    std::optional<std::string> height;
    double vertical = 0;
    page_style::Declarations box;
    std::string style_text;
    for (const xmlAttr* a = element->properties; a != nullptr; a = a->next) {
        const std::string key = a->name != nullptr ? lowered(reinterpret_cast<const char*>(a->name)) : "";
        const std::string value = attribute_value(a);
        if (name == "img" && (key == "src" || key == "source")) {
            if (!picture) {
                picture = picture_for(value);
                if (picture) {
                    write_attribute("src", picture_name(*picture));
                }
            }
            continue;
        }
        if (key == "style") {
            const page_style::Declarations style = page_style::declarations(
                value, m_limits, [this](std::string_view reference) -> std::optional<std::string> {
                    const std::optional<std::size_t> shown = picture_for(reference);
                    return shown && m_price.pay_background_picture()
                               ? std::optional<std::string>(picture_name(*shown))
                               : std::nullopt;
                });
            vertical += style.vertical_px;
            box.horizontal_px += style.horizontal_px;
            box.width = style.width ? style.width : box.width;
            box.no_wrap = box.no_wrap || style.no_wrap;
            box.keeps_lines = box.keeps_lines || style.keeps_lines;
            box.keeps_breaks = box.keeps_breaks || style.keeps_breaks;
            box.floats = box.floats || style.floats;
            box.font.add(style.font);
            style_text = style.text;
            continue;
        }
        const std::optional<std::string> clean = clean_attribute(element, name, key, value);
        if (!clean) {
            continue;
        }
        if (key == "width" && name == "img") {
            width = clean;
            continue;
        }
        if (key == "height") {
            if (name == "img") {
                height = clean;
                continue;
            }
            vertical += page_style::length(*clean).value_or(page_style::Length{}).value;
        }
        if (key == "id" || (key == "name" && name == "a")) {
            if (m_start_anchors_wait) {
                wait_anchor(*clean);
                continue;
            }
            if (!pay_anchor(*clean)) {
                continue;
            }
        }
        if (name == "img" && key == "align" && (*clean == "left" || *clean == "right")) {
            box.floats = true;
        }
        if (key == "class") {
            m_start_classes = *clean;
        } else if (key == "id") {
            m_start_id = *clean;
        }
        write_attribute(key, *clean);
    }
    // In a table a preformatted line too long for its cell's share would
    // take the room of the cells beside it: it wraps where it may break.
    if (!m_tables.empty() &&
        (name == "pre" || box.keeps_lines || m_style.box(name, m_start_classes, m_start_id).keeps_lines)) {
        style_text += "white-space: pre-wrap; ";
    }
    // A rule's line given a proportional height of nothing takes none, and
    // the toolkit draws every such rule of the page on its first screen.
    if (name == "hr") {
        style_text += "line-height: normal; ";
    }
    if (!style_text.empty()) {
        write_attribute("style", style_text);
    }
    if (name == "img") {
        // A picture stands on a line of its own height at most.
        ++m_block_pictures;
        m_price.pay(price::picture(m_block_pictures));
        // Whatever height is written counts, the page's or the picture's own.
        vertical += write_picture_size(picture.value_or(m_pictures.size()), width, height);
        if (box.floats || m_style.box(name, m_start_classes, m_start_id).floats) {
            ++m_block_floats;
            ++m_page_floats;
            m_price.pay(price::floating_picture(m_block_floats, m_page_floats, m_picture_area));
        }
    }
    if (name == "table") {
        const Grid grid = grid_of(element);
        const auto number = [element](const char* key, long most) {
            return table_number(element, key, most);
        };
        // Each row takes its cells' spacing, padding and borders.
        vertical += static_cast<double>(grid.rows) *
                    (number("cellspacing", kMaxCellSpacing) + 2 * number("cellpadding", kMaxCellSpacing) +
                     2 * number("border", kMaxBorder));
        ++m_table_depth;
    }
    m_start_width = content_width(element, name, box);
    const SheetBox sheet = m_style.box(name, m_start_classes, m_start_id);
    // The toolkit sizes the headings, <big> and <font size> from the
    // page's font; the page's sizes are taken as if each applied.
    page_style::FontBound font = box.font;
    font.add(sheet.font);
    if (is_one_of(name, {"h1", "h2", "h3", "h4", "h5", "h6", "big"}) ||
        (name == "font" && attribute(element, "size"))) {
        font.add({0, 0, page_style::kMostAdjustedFont});
    }
    m_start_font_px = std::min(kMaxFontPx, font.most(m_start_font_px, m_page_font_px));
    m_start_no_wrap =
        name == "nobr" || (is_cell(name) && attribute(element, "nowrap")) || box.no_wrap || sheet.no_wrap;
    m_start_keeps_breaks = name == "pre" || box.keeps_breaks || sheet.keeps_breaks;
    m_pre += name == "pre" ? 1 : 0;
    m_nodes += 1;
    m_price.pay_height(vertical);
    // Closed in the tag, as the toolkit reads a void element.
    m_out += is_void(name) ? " />" : ">";
}

void Writer::write_attribute(std::string_view key, std::string_view value) {
    m_out += ' ';
    m_out += key;
    m_out += "=\"";
    m_out += escape_markup(value);
    m_out += '"';
}

std::optional<std::string> Writer::clean_attribute(const xmlNode* element, std::string_view name,
                                                   std::string_view key, const std::string& value) {
    const auto keyword =
        [&value](std::initializer_list<std::string_view> allowed) -> std::optional<std::string> {
        const std::string word = lowered(trimmed(value));
        return is_one_of(word, allowed) ? std::optional<std::string>(word) : std::nullopt;
    };
    const auto length = [this, &value](bool percent) -> std::optional<std::string> {
        const std::optional<page_style::Length> read = page_style::length(value);
        if (!read || (read->percent && !percent)) {
            return std::nullopt;
        }
        if (read->percent) {
            return page_style::number_text(std::clamp(read->value, 0.0, 100.0)) + "%";
        }
        return page_style::number_text(std::clamp(read->value, 0.0, m_limits.max_length));
    };
    const auto number = [&value](long low, long high) -> std::optional<std::string> {
        const std::optional<long> read = leading_integer(value);
        return read ? std::optional<std::string>(std::to_string(std::clamp(*read, low, high))) : std::nullopt;
    };
    const bool block = is_block(name) && name != "table" && !is_cell(name) && name != "tr";
    if (key == "class") {
        std::string classes;
        std::size_t kept = 0;
        for (const std::string_view each : split_text(value, " ")) {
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
            return link(value);
        }
        if (key == "name") {
            return anchor_name(value);
        }
        return std::nullopt;
    }
    if (key == "bgcolor" && is_one_of(name, {"body", "table", "tr", "td", "th"})) {
        return page_style::colour(value);
    }
    if (key == "background" && is_one_of(name, {"body", "table", "tr", "td", "th"})) {
        const std::optional<std::size_t> picture = picture_for(value);
        return picture && m_price.pay_background_picture()
                   ? std::optional<std::string>(picture_name(*picture))
                   : std::nullopt;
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
            const bool relative = !text.empty() && (text.front() == '+' || text.front() == '-');
            const long size = relative ? std::clamp(*read, -6L, 6L) : std::clamp(*read, 1L, 7L);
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
            return std::to_string(span_of(element, key == "colspan" ? "colspan" : "rowspan"));
        }
        if (is_cell(name) && (key == "width" || key == "height")) {
            return length(key == "width");
        }
        if (is_cell(name) && key == "nowrap") {
            return std::string("nowrap");
        }
        return std::nullopt;
    }
    if (name == "ol" || name == "ul") {
        if (key == "type") {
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

} // namespace page::html
