#include "page/page_writer.h"

#include "page/page_elements.h"
#include "page/page_style.h"
#include "page/page_style_writer.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <libxml/tree.h>

namespace page::html {

using page_style::lowered;
using page_style::trimmed;

// A table written flat as the only content of a written cell: the cell
// takes the table's colour, so the colour of a table around it (a border
// drawn as a dark table around a light one) does not show between the flat
// table's paragraphs.
void Writer::colour_cell_under(const std::string& panel) {
    if (panel.empty() || m_open.empty()) {
        return;
    }
    const Open& cell = m_open.back();
    if (cell.mode != Mode::written || !cell.tag_end || !is_cell(lowered(name_of(cell.node)))) {
        return;
    }
    const std::string_view since = std::string_view(m_out).substr(*cell.tag_end + 1);
    const bool nothing_since = std::all_of(since.begin(), since.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    });
    if (nothing_since) {
        m_out.insert(*cell.tag_end, " bgcolor=\"" + panel + "\"");
    }
}

// The colour of a table's first cell that has one: what a dark table drawn
// as a border around a light cell shows most of.
std::optional<std::string> Writer::first_cell_colour(const xmlNode* table) const {
    std::optional<std::string> found;
    const auto in_row = [&](const xmlNode* row) {
        for_children(row, [&](const xmlNode* cell, std::string_view name) {
            if (!found && is_cell(name)) {
                const std::string colour = background_of(cell);
                if (!colour.empty()) {
                    found = colour;
                }
            }
        });
    };
    for_children(table, [&](const xmlNode* child, std::string_view name) {
        if (name == "tr") {
            in_row(child);
        } else if (is_one_of(name, {"thead", "tbody", "tfoot"})) {
            for_children(child, [&](const xmlNode* row, std::string_view row_name) {
                if (row_name == "tr") {
                    in_row(row);
                }
            });
        }
    });
    return found;
}

std::string Writer::background_of(const xmlNode* element) const {
    if (const std::optional<std::string> colour = attribute(element, "bgcolor")) {
        if (const std::optional<std::string> read = page_style::colour(*colour)) {
            return *read;
        }
    }
    if (const std::optional<std::string> style = attribute(element, "style")) {
        const page_style::Declarations read =
            page_style::declarations(*style, m_limits, [](std::string_view) { return std::nullopt; });
        const std::size_t at = read.text.find("background-color: ");
        if (at != std::string::npos) {
            const std::size_t end = read.text.find(';', at);
            return read.text.substr(at + 18, end - at - 18);
        }
    }
    return {};
}

// A picture is laid out at its own size, or the size the page gives it,
// kept in proportion and within the longest length a page may give; the
// size is written whenever it is known, as the picture may be held smaller.
// Gives the height written, in px.
Writer::Sized Writer::picture_box(std::size_t picture, const std::optional<std::string>& width,
                                  const std::optional<std::string>& height) const {
    const PictureSize own =
        picture < m_resources.picture_sizes.size() ? m_resources.picture_sizes[picture] : PictureSize{};
    const auto px = [](const std::optional<std::string>& text) -> std::optional<double> {
        const std::optional<page_style::Length> read = text ? page_style::length(*text) : std::nullopt;
        return read && !read->percent && read->value > 0 ? std::optional<double>(read->value) : std::nullopt;
    };
    std::optional<double> wide = px(width);
    std::optional<double> tall = px(height);
    if (own.width > 0 && own.height > 0) {
        const double aspect = static_cast<double>(own.width) / own.height;
        if (!wide && !tall && !width && !height) {
            wide = own.width;
            tall = own.height;
        } else if (wide && !height) {
            tall = *wide / aspect;
        } else if (tall && !width) {
            wide = *tall * aspect;
        }
        if (wide && tall) {
            const double most = m_limits.max_length;
            const double scale = std::min({1.0, most / *wide, most / *tall});
            wide = *wide * scale;
            tall = *tall * scale;
        }
    }
    // In a table a picture wider than its cell's share would take the room
    // of the cells beside it, down to a character a line: it is made no
    // wider than the share, in proportion, but never narrower than a
    // quarter of the box, which leaves the cells beside it room enough; an
    // icon in a narrow cell widens it, as a browser's does.
    const double share = std::max(text_width(), m_view_width / 4);
    if (!m_tables.empty() && wide && *wide > share) {
        tall = tall ? std::optional<double>(*tall * share / *wide) : std::nullopt;
        wide = share;
    }
    return {wide, tall};
}

// Whether a picture is wider than the narrowest line it may stand in.
bool Writer::picture_wider_than_line(const xmlNode* element) {
    std::optional<std::string> source = attribute(element, "src");
    source = source ? source : attribute(element, "source");
    const std::optional<std::string> address = source ? web_address(trimmed(*source), m_base) : std::nullopt;
    if (!address) {
        return false;
    }
    const auto known = std::find(m_pictures.begin(), m_pictures.end(), *address);
    const auto index = static_cast<std::size_t>(known - m_pictures.begin());
    const auto given = [&](const char* key) -> std::optional<std::string> {
        const std::optional<std::string> value = attribute(element, key);
        return value ? clean_attribute(element, "img", key, *value) : std::nullopt;
    };
    const std::optional<double> wide = picture_box(index, given("width"), given("height")).wide;
    return wide && *wide > text_width();
}

double Writer::write_picture_size(std::size_t picture, const std::optional<std::string>& width,
                                  const std::optional<std::string>& height) {
    auto [wide, tall] = picture_box(picture, width, height);
    const auto written = [](const std::optional<std::string>& given, const std::optional<double>& read) {
        return read ? std::optional<std::string>(std::to_string(std::max(1L, std::lround(*read)))) : given;
    };
    if (const std::optional<std::string> text = written(width, wide)) {
        write_attribute("width", *text);
    }
    const std::optional<std::string> written_height = written(height, tall);
    m_picture_area = 0;
    if (!written_height) {
        return 0;
    }
    write_attribute("height", *written_height);
    const std::optional<page_style::Length> read = page_style::length(*written_height);
    m_picture_area = wide && tall ? *wide * *tall : 0;
    return read && !read->percent ? read->value : 0;
}

std::optional<std::size_t> Writer::picture_for(std::string_view reference) {
    const std::optional<std::string> address = web_address(trimmed(reference), m_base);
    if (!address) {
        return std::nullopt;
    }
    const auto known = std::find(m_pictures.begin(), m_pictures.end(), *address);
    if (known != m_pictures.end()) {
        return static_cast<std::size_t>(known - m_pictures.begin());
    }
    if (m_pictures.size() >= kMaxPageResources) {
        return std::nullopt;
    }
    m_pictures.push_back(*address);
    return m_pictures.size() - 1;
}

} // namespace page::html
