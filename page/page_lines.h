#pragma once
// The lines of the paragraph being written: what its text is given as
// breaks, how wide a line that is not wrapped grows, and what each line
// and break costs.

#include "page/page_price.h"

#include <string>
#include <string_view>

namespace page::html {

class PageLines {
public:
    explicit PageLines(PagePrice& price);

    // A paragraph starts: its first line is paid when something stands in it.
    void new_block();
    // The line something now stands in, beside the page's floating
    // pictures `page_floats`; false when nothing more is written.
    bool pay_line(double page_floats);
    // A line break of the paragraph's own, paid as the paragraph's next.
    void pay_break();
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
    bool m_owed = false;
    bool m_content = false;
    // Characters since the last break in the paragraph, and since the last
    // blank.
    double m_run = 0;
    double m_word = 0;
    // How wide the paragraph's last line is where it is not wrapped, in px.
    double m_line_px = 0;
};

} // namespace page::html
