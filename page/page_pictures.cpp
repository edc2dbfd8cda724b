#include "page/page_pictures.h"

#include "page/page_attributes.h"
#include "page/page_elements.h"
#include "page/page_style.h"
#include "page/page_style_writer.h"
#include "page/safe_page.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace page::html {

using page_style::trimmed;

PagePictures::PagePictures(const QUrl& base, const PageResources& resources, Room room, PagePrice& price)
    : m_base(base), m_resources(resources), m_room(room), m_price(price) {}

// A picture is laid out at its own size, or the size the page gives it,
// kept in proportion and within the longest length a page may give; the
// size is written whenever it is known, as the picture may be held smaller.
PagePictures::Sized PagePictures::box(std::size_t picture, const std::optional<std::string>& width,
                                      const std::optional<std::string>& height, double line_width,
                                      bool in_table) const {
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
            const double most = m_room.max_length;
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
    const double share = std::max(line_width, m_room.view_width / 4);
    if (in_table && wide && *wide > share) {
        tall = tall ? std::optional<double>(*tall * share / *wide) : std::nullopt;
        wide = share;
    }
    return {wide, tall};
}

bool PagePictures::wider_than_line(const xmlNode* element, double line_width, bool in_table) const {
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
        return value ? length_attribute(*value, true, m_room.max_length) : std::nullopt;
    };
    const std::optional<double> wide = box(index, given("width"), given("height"), line_width, in_table).wide;
    return wide && *wide > line_width;
}

PagePictures::Written PagePictures::written_size(std::size_t picture, const std::optional<std::string>& width,
                                                 const std::optional<std::string>& height, double line_width,
                                                 bool in_table) {
    auto [wide, tall] = box(picture, width, height, line_width, in_table);
    const auto written = [](const std::optional<std::string>& given, const std::optional<double>& read) {
        return read ? std::optional<std::string>(std::to_string(std::max(1L, std::lround(*read)))) : given;
    };
    Written out{written(width, wide), written(height, tall)};
    m_area = 0;
    if (!out.height) {
        return out;
    }
    const std::optional<page_style::Length> read = page_style::length(*out.height);
    m_area = wide && tall ? *wide * *tall : 0;
    out.height_px = read && !read->percent ? read->value : 0;
    return out;
}

std::optional<std::size_t> PagePictures::picture_for(std::string_view reference) {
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

std::optional<std::string> PagePictures::background(std::string_view reference) {
    const std::optional<std::size_t> shown = picture_for(reference);
    return shown && m_price.pay_background_picture() ? std::optional<std::string>(picture_name(*shown))
                                                     : std::nullopt;
}

void PagePictures::new_block() {
    m_block_pictures = 0;
    m_block_floats = 0;
    m_block_characters = 0;
}

// A picture stands on a line of its own height at most.
void PagePictures::pay_picture() {
    ++m_block_pictures;
    m_price.pay(price::picture(m_block_pictures) + price::picture_after_text(m_block_characters));
    m_block_characters += 1;
}

void PagePictures::pay_float() {
    ++m_block_floats;
    ++m_page_floats;
    m_price.pay(price::floating_picture(m_block_floats, m_page_floats, m_area));
}

} // namespace page::html
