#pragma once
// The lines of the paragraph being written: what its text is given as
// breaks, how wide a line that is not wrapped grows, and what each line
// and break costs.

#include "page/page_price.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace page::html {

class PageLines {
public:
    explicit PageLines(PagePrice& price);

    // A paragraph starts: its first line is paid when something stands in it.
    void new_block();
    // The line something now stands in, `line_px` tall where it stands
    // (price::line()), beside the page's floating pictures `page_floats`:
    // the paragraph's first line is paid with its margins, at that height;
    // false when nothing more is written.
    bool pay_line(double page_floats, double line_px);
    // A line break of the paragraph's own, paid as the paragraph's next.
    void pay_break();
    // What `lines` lines of a text `line_px` a line take of the paragraph's
    // height, in px. A line is as tall as the tallest text in it: a text
    // taller than the paragraph's first line may raise the lines it shares
    // with the rest, the first and the last it stands in.
    double text_px(double lines, double line_px) const;
    // What a break in a line `line_px` tall takes: the line it ends, raised
    // to that, or the next line, as tall as the paragraph's first.
    double break_px(double line_px) const { return std::max(line_px, m_line_px); }
    // The lines `text` may take at `width` px, in a font of `font` px whose
    // characters take `char_px` each on average: a line holds whole
    // characters, one at least, and where it wraps it may end short of the
    // next run of characters the toolkit does not break.
    double lines_of(std::string_view text, double font, double char_px, double width);
    // The line ends: the text after it starts a run of its own.
    void end_line();
    // `text` with a break after a blank or within a word where a run would
    // be longer than a line of `width` px can hold; `blanks_break` where a
    // blank is a break, `lines_kept` where a line break is one.
    std::string with_breaks(std::string_view text, bool blanks_break, bool lines_kept, double width);
    // `shown` laid out in a line that is `wrapped` or not, in a font of
    // `font` px: past the widest line, as much of it as fits, and no more
    // of the page.
    void fit_line(std::string& shown, bool wrapped, bool preformatted, double font);

    // Something stands in the line being written.
    bool has_content() const { return m_content; }
    void set_content(bool content) { m_content = content; }

private:
    PagePrice& m_price;
    double m_block_lines = 0;
    // The height the paragraph's first line was paid at; 0 before it is.
    double m_line_px = 0;
    // The paragraph's longest run without a break so far, within half a
    // line, and its last run so far, in px; whether it holds a text yet.
    double m_longest_px = 0;
    double m_last_run_px = 0;
    bool m_has_text = false;
    bool m_longest_raised = false;
    // The first line is owed from the page's top, before any paragraph.
    bool m_owed = true;
    bool m_content = false;
    // Characters since the last break in the paragraph, and since the last
    // blank.
    double m_run = 0;
    double m_word = 0;
    // How wide the paragraph's last line is where it is not wrapped, in px.
    double m_line_width = 0;
};

} // namespace page::html
