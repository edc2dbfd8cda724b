#pragma once
// What the toolkit's layout of a written page costs, and the budget a page
// spends as it is written. Every weight is here, one line each, with what
// was measured for it: the toolkit laying out generated pages at the help
// box's width (docs/measurements.md, "What the help page's layout costs").
// Where the toolkit's work grows with the square of a thing's number, the
// n-th costs a share of n.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_set>

namespace page {

namespace price {

// The layout's cost one request of the page program may take, in units of
// one element laid out once (some 30 microseconds on a loaded machine): a
// page of 25,000 ordinary elements. A long page may take a few such budgets
// (page/page_bound.h), laid out a request at a time.
inline constexpr double kBudget = 32768;
// Text written past the budget, as the page's text only, is laid out as one
// paragraph: as much as this (512 KB), and nothing more of the page.
inline constexpr double kTextPastBudget = 16384;

// An element, a flat table's row or coloured cell, a table's grid cell:
// 16,000 paragraphs of four elements in 2.0 s.
constexpr double element() {
    return 1.0;
}
// Text, by its bytes.
constexpr double text(double bytes) {
    return bytes / 32;
}
// Each line of preformatted text is a paragraph of its own (20,000 lines in
// a plain <pre>: 0.32 s).
constexpr double preformatted_lines(double lines) {
    return lines;
}
// The n-th block of one list (an item, or a line of preformatted text in
// an item, wherever the lines are kept) as much again: the toolkit reads a
// list in time that grows with the square of its blocks (10,000 items or
// lines: 3.7 s, 5,000: 0.8 s; the same in ten lists 0.4 s).
constexpr double list_block(double nth) {
    return nth / 128;
}
// The n-th set of anchor names (an anchor's name, an id, with those of the
// elements around it) the page's text is given: the toolkit reads a page in
// time that grows with the square of their number (10,000 distinct names or
// ids: 2.1 s, 20,000: 9.2 s; one name 10,000 times: 0.05 s).
constexpr double anchor(double nth) {
    return nth / 256;
}
// The n-th picture of a paragraph: the paragraph is itemized again for
// each (1,000: 80 ms, 3,000: 1.5 s).
constexpr double picture(double nth) {
    return nth / 16;
}
// A picture after text in its paragraph: the toolkit reads the paragraph's
// characters before it once more as it places the picture (750 pictures
// after 150,000 characters: 2.2 s, after 50,000: 0.7 s; the same pictures
// before the text: 0.1 s).
constexpr double picture_after_text(double characters_before) {
    return characters_before / 256;
}
// The n-th picture floating beside a paragraph's text as much again: the
// toolkit places each float against those before it (500, 1,000 in one
// paragraph: 0.44, 3.8 s). The n-th of the page n/256 more: it places each
// against every float of the page before it, wherever they stand (4,000
// in paragraphs of their own: 1.4 s more than the same pictures in line,
// 2,000: 0.25 s). And each floating picture by its size:
// floats in paragraphs of nothing else lie over each other on the first
// screen, which draws every one (1,000 of 746 x 560 px: 0.84 s).
constexpr double floating_picture(double nth_of_paragraph, double nth_of_page, double area_px) {
    return nth_of_paragraph / 4 + nth_of_page / 256 + area_px / 8192;
}
// A paragraph is laid out beside every float of the page before it (500
// floats, then 20,000 paragraphs of a line: 0.54 s more than without).
constexpr double beside_floats(double floats) {
    return floats / 512;
}
// The n-th line break of a paragraph (10,000: 0.33 s, 100,000: 6.0 s).
constexpr double line_break(double nth) {
    return 1 + nth / 8192;
}
// Elements with a background picture, `count` more after `before`: the
// toolkit's layout takes time that grows with the square of their number
// on the page (4,000 paragraphs: 1.6 s, 8,000: 7.2 s), the n-th n/64.
constexpr double background_pictures(double before, double count) {
    return count * (2 * before + count + 1) / 128;
}
// A cell spanning rows is laid out again for each row it spans (a table in
// a cell spanning 1, 8, 32, 64 rows: 0.12, 0.49, 1.7, 3.7 s).
constexpr double row_span(double rows) {
    return rows;
}
// A table's content is laid out once more for each table it lies in (about
// twice the time a level: 800 elements 6 levels deep 0.8 s, 8 levels 3.1 s).
inline double table(double content, int tables_around) {
    return content * std::ldexp(1.0, tables_around);
}
// Reading a rule, even when nothing of it is kept.
constexpr double rule_read() {
    return 1.0 / 16;
}
// A rule written, which the toolkit parses again (4.3 MB of rules: 0.47 s).
constexpr double rule_text(double bytes) {
    return bytes / 32;
}
// A selector: the nodes it styles (each node of a matched element's
// content, styled again: 0.9 µs a pair), the nodes it is only tested
// against (0.2 µs), and for a part for any ancestor, the ancestors walked
// up from each node it styles (46 ns each).
constexpr double selector(double styled, double tested, double ancestors) {
    return styled / 32 + tested / 256 + ancestors / 256;
}

// The toolkit's layout does not finish for a document taller than about
// 8.4 million pixels. The page's height is reckoned from above and stays
// within this: for every line the text may need at the narrowest width the
// page gives it (line()), each paragraph's margins, and every length the
// page gives. A paragraph's line counts once something stands in it: the
// toolkit lays out no empty paragraph.
inline constexpr double kMaxHeight = 3'500'000;
// A line that is not wrapped (preformatted, or kept whole by its style) is
// as wide as its text, reckoned the same way: 800,000 letters of 48 px in
// one such line are laid out 19 million pixels wide.
inline constexpr double kMaxWidth = 3'500'000;
// A line of text in a font of `font_px`, under the most line-height factor
// and length in force where it stands. The toolkit lays a line out as tall
// as its face's ascent, descent and leading, rounded up to whole pixels,
// times a proportional line-height, or as tall as a line-height length
// where that is more; a line holding text of several fonts as tall as the
// tallest. Measured at 1-48 px, the faces here (DejaVu, WenQuanYi Micro
// Hei, the fallbacks for Chinese text) take 1.16-1.23 times the font and a
// pixel or two (2 px at 1 px, 8 at 6, 19 at 16, 57-59 at 48): the line is
// reckoned 1.25 times the font and 3 px. 48 px in double lines is laid out
// 114-118 px a line, reckoned 126. A face with a taller line (Noto Sans
// CJK's takes 1.45 times) stays within what the toolkit finishes.
inline constexpr double kLineEm = 1.25;
inline constexpr double kLineRoundingPx = 3;
inline double line(double font_px, double factor, double length_px) {
    return std::max(std::max(1.0, factor) * (font_px * kLineEm + kLineRoundingPx), length_px);
}
// What the toolkit's own margins add to a paragraph at most, counted once
// a paragraph: a heading's 18 px above and 12 below (a paragraph's, a
// list's, a quotation's 12 and 12). A margin the page sets is counted with
// its element.
inline constexpr double kParagraphMarginPx = 30;
// The largest font the page's text is laid out in, in px.
inline constexpr double kMaxFontPx = 48;
// What a byte of a character of several bytes may take of a line, in that
// font.
inline constexpr double kCharPx = 24;
// A run of characters without a break is laid out in time that grows with
// its square (one word of 200,000 letters: 1.1 s, of 590,000: 24 s): one
// longer than a line at the narrowest width it is laid out at, each
// character this wide at the least, or than kMaxRun where that is less, is
// given a break (a zero-width space) at a blank, or inside a word as long:
// a run stays within twice that.
inline constexpr double kMaxRun = 64;
inline constexpr double kMinCharPx = 1;

} // namespace price

// The budget of one page and its height, spent as the page is written.
// Past the budget only text is written; past the height nothing.
class PagePrice {
public:
    explicit PagePrice(double budget = price::kBudget) : m_budget(budget), m_left(budget) {}
    // Takes `units`, or, past the budget, what is left: the page goes on
    // as text only and is marked cut.
    bool pay(double units);
    // Takes a share up front only where it leaves room for an element
    // more; otherwise takes nothing and the page goes on.
    bool pay_ahead(double units);
    bool pay_height(double pixels);
    // Text written past the budget; past its own share the page stops.
    bool pay_text_only(double units);
    // Nothing more is written: the page is marked cut.
    void stop();
    // An element more with a background picture; what `count` more cost,
    // and their note once paid, for a rule that gives them theirs.
    bool pay_background_picture();
    double background_pictures(double count) const;
    void add_background_pictures(double count) { m_background_pictures += count; }
    // Text given the set of anchor names `key`: priced the first time.
    bool pay_anchors(std::size_t key);

    double left() const { return m_left; }
    double spent() const { return m_budget - m_left; }
    double height_left() const { return m_height_left; }
    // The height paid, or all of it once a height was past what was left.
    double height() const { return price::kMaxHeight - m_height_left; }
    bool text_only() const { return m_text_only; }
    bool stopped() const { return m_stopped; }
    bool cut() const { return m_cut; }
    // What a style sheet cut by the budget leaves as it was: the page's
    // text stays whole.
    void set_stopped(bool stopped) { m_stopped = stopped; }
    void set_cut(bool cut) { m_cut = cut; }

private:
    double m_budget;
    double m_left;
    double m_text_only_left = price::kTextPastBudget;
    double m_height_left = price::kMaxHeight;
    // Elements written with a background picture, by their style, their
    // attribute or a rule.
    double m_background_pictures = 0;
    std::unordered_set<std::size_t> m_anchor_sets;
    bool m_text_only = false;
    bool m_stopped = false;
    bool m_cut = false;
};

} // namespace page
