#include "page/page_writer.h"

#include "page/page_attributes.h"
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
using price::kMaxFontPx;

using page_style::lowered;
using platform::escape_markup;

void Writer::write_start(const xmlNode* element, std::string_view name) {
    if (is_block(name)) {
        new_block();
    }
    if (name == "br" || name == "img" || name == "hr") {
        m_lines.pay_line(m_pictures.page_floats());
    }
    if (name == "br") {
        m_lines.end_line();
        m_lines.pay_break();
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
    if (name == "img" && m_lines.has_content() &&
        m_pictures.wider_than_line(element, text_width(), !m_tables.empty())) {
        m_lines.pay_break();
        if (m_price.pay_height(kLinePx)) {
            m_out += "<br>";
        }
    }
    m_lines.set_content(!is_block(name) && name != "br" && (m_lines.has_content() || name == "img"));
    if (name == "img" && m_anchors.waiting()) {
        m_anchors.place(m_out, anchors_around(), true);
    }
    // The element shows a picture first, which the toolkit gives no anchor
    // name: its anchor names wait for the picture.
    const bool anchors_wait = !is_void(name) && (attribute(element, "id") || attribute(element, "name")) &&
                              starts_with_picture(element);
    m_anchors.after_block_while(!is_block(name) && !is_void(name));
    m_out += '<';
    m_out += name;
    std::optional<std::size_t> picture;
    std::optional<std::string> width;
    std::optional<std::string> height;
    double vertical = 0;
    page_style::Declarations box;
    std::string style_text;
    const page_style::Reference background = [this](std::string_view reference) {
        return background_picture(reference);
    };
    const AttributeRules rules{m_base, m_limits.max_length, background};
    for (const xmlAttr* a = element->properties; a != nullptr; a = a->next) {
        const std::string key = a->name != nullptr ? lowered(reinterpret_cast<const char*>(a->name)) : "";
        const std::string value = attribute_value(a);
        if (name == "img" && (key == "src" || key == "source")) {
            if (!picture) {
                picture = m_pictures.picture_for(value);
                if (picture) {
                    write_attribute("src", picture_name(*picture));
                }
            }
            continue;
        }
        if (key == "style") {
            const page_style::Declarations style = page_style::declarations(value, m_limits, background);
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
        const std::optional<std::string> clean = clean_attribute(element, name, key, value, rules);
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
            if (anchors_wait) {
                m_anchors.wait(*clean);
                continue;
            }
            if (!m_anchors.pay(*clean)) {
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
        m_pictures.pay_picture(m_price);
        const PagePictures::Written size = m_pictures.written_size(
            picture.value_or(m_pictures.count()), width, height, text_width(), !m_tables.empty());
        if (size.width) {
            write_attribute("width", *size.width);
        }
        if (size.height) {
            write_attribute("height", *size.height);
        }
        // Whatever height is written counts, the page's or the picture's own.
        vertical += size.height_px;
        if (box.floats || m_style.box(name, m_start_classes, m_start_id).floats) {
            m_pictures.pay_float(m_price);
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

} // namespace page::html
