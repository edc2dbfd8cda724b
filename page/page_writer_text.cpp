#include "page/page_writer.h"

#include "page/page_price.h"
#include "page/page_text.h"
#include "platform/text_util.h"

#include <algorithm>
#include <cmath>

namespace page::html {

using price::kCharPx;
using price::kLinePx;
using price::kMaxFontPx;

using platform::escape_markup;

void Writer::separate(std::string_view with) {
    const std::string_view out(m_out);
    const bool separated = out.size() >= 4 && out.substr(out.size() - 4) == "<br>";
    if (!separated && !(with == " " && !out.empty() && out.back() == ' ')) {
        m_out += with;
        m_anchors.after_block_while(with != "<br>");
    }
    m_lines.set_content(m_lines.has_content() && with != "<br>");
}

void Writer::text(std::string_view text) {
    const bool blank = std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    });
    const bool preformatted = keeps_breaks();
    if ((!blank || preformatted) && !m_lines.pay_line(m_pictures.page_floats())) {
        return;
    }
    std::string shown(text);
    double breaks = 0;
    if (preformatted) {
        // Each line of preformatted text is a paragraph of its own, in a
        // list one of the list's blocks.
        breaks = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
        Open* const list = list_around();
        const double listed = list != nullptr ? list->list_blocks : 0;
        double paid = 0;
        double cost = 0;
        while (!m_price.text_only() && paid < breaks) {
            const double line =
                price::preformatted_lines(1) + (list != nullptr ? price::list_block(listed + paid + 1) : 0);
            if (cost + line > m_price.left()) {
                break;
            }
            cost += line;
            ++paid;
        }
        if (list != nullptr) {
            list->list_blocks += paid;
        }
        m_price.pay(cost);
        if (paid < breaks) {
            // The block ends at the last line the budget lays out, and the
            // page with it: its lines past the cut would run on as one.
            double seen = 0;
            const auto cut =
                std::find_if(shown.begin(), shown.end(), [&](char c) { return c == '\n' && ++seen > paid; });
            shown.erase(cut, shown.end());
            m_price.stop();
            breaks = paid;
        }
    }
    // A character is as wide as the font it may be in at most (a "W"
    // nearly), and a line holds whole characters, one at least. Text runs
    // on in the line before it: a paragraph's own line is reckoned apart.
    const double font = font_px();
    const double chars = characters(shown);
    const auto ascii = static_cast<double>(std::count_if(
        shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    const double text_px =
        font * ascii + kCharPx * font / kMaxFontPx * (static_cast<double>(shown.size()) - ascii);
    const double char_px = chars > 0 ? text_px / chars : font;
    const double lines = chars / std::max(1.0, std::floor(text_width() / char_px));
    const double height = (lines + breaks) * kLinePx;
    if (height > m_price.height_left()) {
        // As much of it as fits, and no more of the page.
        std::size_t fits =
            static_cast<std::size_t>(static_cast<double>(shown.size()) * m_price.height_left() / height);
        while (fits > 0 && fits < shown.size() && (static_cast<unsigned char>(shown[fits]) & 0xC0) == 0x80) {
            --fits;
        }
        shown.resize(fits);
        m_price.pay_height(height);
    } else {
        m_price.pay_height(height);
    }
    m_lines.fit_line(shown, wraps(), preformatted, font);
    if (!m_price.text_only()) {
        m_price.pay(price::text(static_cast<double>(shown.size())));
    }
    if (m_anchors.waiting() && (!blank || preformatted) && !shown.empty()) {
        m_anchors.place(m_out, anchors_around(), m_anchors.after_block());
    }
    m_anchors.after_block_while(blank || shown.empty());
    m_lines.set_content(m_lines.has_content() || (!blank && !shown.empty()));
    m_out += escape_markup(m_lines.with_breaks(shown, wraps(), preformatted, text_width()));
    m_nodes += 1;
}

} // namespace page::html
