#include "page/page_lines.h"

#include "page/page_text.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace page::html {

using price::kCharPx;
using price::kMaxFontPx;
using price::kMaxRun;
using price::kMaxWidth;

namespace {

// The character at `at` of UTF-8 text, and its length in bytes; a stray
// continuation byte is a character of its own.
std::pair<char32_t, std::size_t> character_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
        c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    return {c, length};
}

} // namespace

PageLines::PageLines(PagePrice& price) : m_price(price) {}

void PageLines::new_block() {
    m_block_lines = 0;
    m_line_px = 0;
    m_longest_px = 0;
    m_last_run_px = 0;
    m_has_text = false;
    m_longest_raised = false;
    m_run = 0;
    m_word = 0;
    m_line_width = 0;
    m_owed = true;
}

bool PageLines::pay_line(double page_floats, double line_px) {
    if (!m_owed) {
        return !m_price.stopped();
    }
    m_owed = false;
    m_line_px = line_px;
    m_price.pay(price::beside_floats(page_floats));
    return m_price.pay_height(line_px + price::kParagraphMarginPx);
}

double PageLines::text_px(double lines, double line_px) const {
    // Before the paragraph's first line is paid, the text is its first:
    // blanks the toolkit lays out in no line of their own.
    const double first = m_line_px > 0 ? m_line_px : line_px;
    return lines * std::max(line_px, first) + 2 * std::max(0.0, line_px - first);
}

void PageLines::pay_break() {
    ++m_block_lines;
    m_price.pay(price::line_break(m_block_lines));
}

void PageLines::end_line() {
    m_last_run_px = 0;
    m_run = 0;
    m_word = 0;
    m_line_width = 0;
}

// A wrapped line ends where the next run would not fit: each line but the
// last holds a line's width less the run after it, and two lines together
// more than one line's width. The runs are taken as long as the longest of
// the paragraph so far, within half a line. A text whose run is longer than
// every one before it in the paragraph leaves the line before it shorter
// than the texts before it were reckoned at: by less than a line in all,
// counted once.
double PageLines::lines_of(std::string_view text, double font, double char_px, double width) {
    double run = m_last_run_px;
    double longest = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = character_at(text, at);
        const double px = length == 1 ? font : static_cast<double>(length) * kCharPx * font / kMaxFontPx;
        if (breaks_line(c, true)) {
            // A blank ends a run; an ideograph is a run of its own.
            const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
            longest = std::max({longest, run, blank ? 0.0 : px});
            run = 0;
        } else {
            run += px;
        }
        at += length;
    }
    longest = std::max(longest, run);
    m_last_run_px = run;
    const double most = std::min(longest, width / 2);
    double owed = 0;
    if (most > m_longest_px) {
        if (m_has_text && !m_longest_raised) {
            owed = 1;
            m_longest_raised = true;
        }
        m_longest_px = most;
    }
    m_has_text = true;
    return owed + characters(text) / std::max(1.0, std::floor((width - m_longest_px) / char_px));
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
        const auto [c, length] = character_at(text, at);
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
        m_line_width = 0;
        return;
    }
    for (std::size_t at = 0; at < shown.size(); ++at) {
        const auto c = static_cast<unsigned char>(shown[at]);
        if (preformatted && c == '\n') {
            m_line_width = 0;
            continue;
        }
        m_line_width += c < 0x80 ? font : kCharPx * font / kMaxFontPx;
        if (m_line_width > kMaxWidth) {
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
