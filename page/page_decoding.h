#pragma once
// A page's bytes read as text, in the character set it names or the one the
// game's servers write, and its text without its markup, as the second try
// shows it.

#include <QString>
#include <cstddef>
#include <string>

namespace page {

// Pages name their character set in a meta line; the game's servers write
// GBK pages, so text that is not valid UTF-8 is read as GBK too. `utf8`
// tells which it was read as.
QString decode_page(const std::string& bytes, bool* utf8_read = nullptr);
// A style sheet's text as UTF-8; a sheet that is not is read as GBK, as
// pages are.
std::string sheet_text(const std::string& bytes);
std::string utf8_of(const QString& text);
// `text` as UTF-8, as far as `most` bytes hold whole characters.
std::string utf8_within(const QString& text, std::size_t most);

// A page's text without its markup, as the second try shows it: tags and
// what scripts and styles hold left out, character references read as the
// writer's parser reads them (what shows nothing left out), and runs of
// text without a place to break given one every so many characters, so any
// text lays out in time that grows with its length.
QString text_of_page(const QString& page);
QString with_break_opportunities(const QString& text);
// A text shown as a page, a text page or the second try, as far as the box
// shows one (page_bound.h): its characters, and its lines at `width` px in
// a font of `font_px`, reckoned from above. Past either it ends at the cut
// mark of `whole_bytes`, and `cut` says so.
QString text_within_bound(const QString& text, std::size_t whole_bytes, double font_px, int width, bool& cut);

} // namespace page
