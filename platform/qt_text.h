#pragma once
// GBK game text at the edge of Qt: every text handed to a widget or read
// from one passes through here.

#include "platform/font_style.h"

#include <QFont>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

QString to_qstring(std::string_view gbk);
std::string to_gbk(const QString& text);

// Sizes are points at 96 dots per inch whatever the screen says: the display
// percent is the only scale.
QFont qfont_of(const FontStyle& style);

// How many characters `lines` lines of `width` pixels can show in `font` at
// most: no character is narrower than the font's narrowest, so the
// characters past that cannot show. Interface thread only.
std::int64_t visible_characters(const QFont& font, std::int64_t width, std::int64_t lines = 1);

// The start of a text that `lines` lines of `width` pixels can show in
// `font`, found without laying the text out. A text that could fit comes
// back whole, so it is drawn exactly as it would be without the bound.
// Every text the toolkit hands to Qt to lay out is bounded here.
std::string_view visible_part(std::string_view gbk, const QFont& font, std::int64_t width,
                              std::int64_t lines = 1);
QString visible_text(const QString& text, const QFont& font, std::int64_t width, std::int64_t lines = 1);

// One line of `width` pixels of a text, cut in its middle with an ellipsis
// where it does not fit (an address shows its host and its end). Only as
// much of either end as the line can show is laid out.
QString elided_text(const QString& text, const QFont& font, std::int64_t width);

// A box that scrolls can show any part of its text; it holds as many
// characters as this many lines of its width show, then the mark of the cut
// (`cut_mark`).
inline constexpr std::int64_t kScrolledLines = 200;
QString scrolled_text(const QString& text, std::size_t whole_bytes, const QFont& font, std::int64_t width);

// What the screen can show of a text in `font`: one line of its width (a
// title bar), or as many lines as its height holds (a tip, a message box).
std::string_view screen_part(std::string_view gbk, const QFont& font, bool one_line);

// A tip shown as plain text: Qt guesses markup in tips and has no plain
// format for them.
QString plain_tip(const QString& text);

} // namespace platform
