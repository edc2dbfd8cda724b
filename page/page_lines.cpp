#include "page/page_lines.h"

#include "page/page_text.h"

#include <algorithm>
#include <cmath>

namespace page::html {

using price::kCharPx;
using price::kLinePx;
using price::kMaxFontPx;
using price::kMaxRun;
using price::kMaxWidth;

PageLines::PageLines(PagePrice& price) : m_price(price) {}

void PageLines::new_block() {
    m_block_lines = 0;
    m_run = 0;
    m_word = 0;
    m_line_px = 0;
    m_owed = true;
}

bool PageLines::pay_line(double page_floats) {
    if (!m_owed) {
        return !m_price.stopped();
    }
    m_owed = false;
    m_price.pay(price::beside_floats(page_floats));
    return m_price.pay_height(kLinePx);
}

void PageLines::pay_break() {
    ++m_block_lines;
    m_price.pay(price::line_break(m_block_lines));
}

void PageLines::end_line() {
    m_run = 0;
    m_word = 0;
    m_line_px = 0;
}

std::string PageLines::with_breaks(std::string_view text, bool blanks_break, bool lines_kept, double width) {
    // In preformatted text and where the page keeps lines whole, the
    // toolkit breaks a line too long for the box anywhere, in the same time.
    // A word that may fit a line at the narrowest width stays whole: a run
    // longer than that is given its break after a blank, at the end of a
    // word, and only a word too long for any line is given one inside.
    const double longest = std::max(kMaxRun, std::floor(width / price::kMinCharPx));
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

// A line that is not wrapped grows as wide as its text, each character as
// wide as it is reckoned for the height: past the width, as much of it as
// fits, and no more of the page.
void PageLines::fit_line(std::string& shown, bool wrapped, bool preformatted, double font) {
    if (wrapped) {
        m_line_px = 0;
        return;
    }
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
