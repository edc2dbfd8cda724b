#pragma once
// The page's pictures: the addresses it names, each once, the size each is
// laid out at, and what the pictures of a paragraph and the floating ones
// of the page cost.

#include "page/page_price.h"
#include "page/page_resources.h"

#include <libxml/tree.h>

#include <QUrl>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace page::html {

class PagePictures {
public:
    // The box a picture may be laid out in, and the longest length a page
    // may give one.
    struct Room {
        double view_width = 0;
        double max_length = 0;
    };
    // A picture's size as laid out, in px, where known.
    struct Sized {
        std::optional<double> wide;
        std::optional<double> tall;
    };
    // The width and height attributes a picture is written with, and the
    // height written, in px.
    struct Written {
        std::optional<std::string> width;
        std::optional<std::string> height;
        double height_px = 0;
    };

    PagePictures(const QUrl& base, const PageResources& resources, Room room, PagePrice& price);

    // The picture a reference names, numbered in the order the page names
    // them; none past the pictures a page may fetch.
    std::optional<std::size_t> picture_for(std::string_view reference);
    // The name a background picture is shown by, when the page may pay for
    // one more.
    std::optional<std::string> background(std::string_view reference);
    std::size_t count() const { return m_pictures.size(); }
    std::vector<std::string> take() { return std::move(m_pictures); }

    // Picture `picture` with the width and height the page gives it, in a
    // line `line_width` px wide, `in_table` or not.
    Sized box(std::size_t picture, const std::optional<std::string>& width,
              const std::optional<std::string>& height, double line_width, bool in_table) const;
    // Whether the <img> `element` is wider than the narrowest line it may
    // stand in.
    bool wider_than_line(const xmlNode* element, double line_width, bool in_table) const;
    Written written_size(std::size_t picture, const std::optional<std::string>& width,
                         const std::optional<std::string>& height, double line_width, bool in_table);

    void new_block();
    // Characters written in the paragraph; where they end a preformatted
    // line, only those of the line after it, a paragraph of its own.
    void add_text(double characters, bool after_line) {
        m_block_characters = (after_line ? 0 : m_block_characters) + characters;
    }
    // A picture in the paragraph, and a floating one, paid for.
    void pay_picture();
    void pay_float();
    // Floating pictures written on the page, wherever they stand.
    double page_floats() const { return m_page_floats; }

private:
    QUrl m_base;
    const PageResources& m_resources;
    Room m_room;
    PagePrice& m_price;
    std::vector<std::string> m_pictures;
    double m_block_pictures = 0;
    // The paragraph's characters so far, a picture one.
    double m_block_characters = 0;
    double m_block_floats = 0;
    double m_page_floats = 0;
    // The width by the height of the picture written last, in px, where
    // both are known.
    double m_area = 0;
};

} // namespace page::html
