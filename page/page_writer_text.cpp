#include "page/page_writer.h"

#include "page/page_price.h"
#include "page/page_text.h"
#include "platform/text_util.h"

#include <algorithm>
#include <cmath>

namespace page::html {

using price::kCharPx;
using price::kLinePx;
using price::kMaxRun;
using price::kMaxWidth;

using platform::escape_markup;

void Writer::separate(std::string_view with) {
    const std::string_view out(m_out);
    const bool separated = out.size() >= 4 && out.substr(out.size() - 4) == "<br>";
    if (!separated && !(with == " " && !out.empty() && out.back() == ' ')) {
        m_out += with;
        m_after_block = m_after_block && with != "<br>";
    }
    m_line_content = m_line_content && with != "<br>";
}

std::string Writer::with_breaks(std::string_view text) {
    // In preformatted text and where the page keeps lines whole, the
    // toolkit breaks a line too long for the box anywhere, in the same time.
    const bool blanks_break = m_pre == 0 && (m_open.empty() || !m_open.back().no_wrap);
    const bool lines_kept = keeps_breaks();
    // A word that may fit a line at the narrowest width stays whole: a run
    // longer than that is given its break after a blank, at the end of a
    // word, and only a word too long for any line is given one inside.
    const double longest = std::max(kMaxRun, std::floor(text_width() / price::kMinCharPx));
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 1;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
            c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        }
        // A word joiner would keep the ideographs around it from breaking,
        // however many: it is left out, as it shows nothing.
        if (c == 0x2060 || c == 0xFEFF) {
            at += length;
            continue;
        }
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
        bool break_after = false;
        // A preformatted line ends at its line break.
        if (breaks_line(c, blanks_break) || (lines_kept && c == '\n')) {
            m_run = 0;
            m_word = 0;
        } else if (blank) {
            m_word = 0;
            break_after = ++m_run > longest;
        } else if (++m_word > longest) {
            out += "\xE2\x80\x8B"; // a zero-width space, in UTF-8
            m_run = 1;
            m_word = 1;
        } else {
            ++m_run;
        }
        out += text.substr(at, std::min(length, text.size() - at));
        if (break_after) {
            out += "\xE2\x80\x8B";
            m_run = 0;
        }
        at += length;
    }
    return out;
}

void Writer::text(std::string_view text) {
    const bool blank = std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    });
    const bool preformatted = keeps_breaks();
    if ((!blank || preformatted) && !pay_line()) {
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
    if (m_pre > 0 || (!m_open.empty() && m_open.back().no_wrap)) {
        fit_line(shown, preformatted);
    } else {
        m_line_px = 0;
    }
    if (!m_price.text_only()) {
        m_price.pay(price::text(static_cast<double>(shown.size())));
    }
    if (!m_waiting_anchors.empty() && (!blank || preformatted) && !shown.empty()) {
        place_anchors(m_after_block);
    }
    m_after_block = m_after_block && (blank || shown.empty());
    m_line_content = m_line_content || (!blank && !shown.empty());
    m_out += escape_markup(with_breaks(shown));
    m_nodes += 1;
}

// A line that is not wrapped grows as wide as its text, each character as
// wide as it is reckoned for the height: past the width, as much of it as
// fits, and no more of the page.
void Writer::fit_line(std::string& shown, bool preformatted) {
    const double font = font_px();
    for (std::size_t at = 0; at < shown.size(); ++at) {
        const auto c = static_cast<unsigned char>(shown[at]);
        if (preformatted && c == '\n') {
            m_line_px = 0;
            continue;
        }
        m_line_px += c < 0x80 ? font : kCharPx * font / kMaxFontPx;
        if (m_line_px > kMaxWidth) {
            while (at > 0 && (static_cast<unsigned char>(shown[at]) & 0xC0) == 0x80) {
                --at;
            }
            shown.resize(at);
            m_price.stop();
            return;
        }
    }
}

} // namespace page::html
