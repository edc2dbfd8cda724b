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

// The start of a GBK text that `lines` lines of `width` pixels can show in
// `font`, found without laying the text out: no character is narrower than
// the font's narrowest, so the characters past what fits at that width
// cannot show. A text that could fit comes back whole, so it is drawn
// exactly as it would be without the bound. Interface thread only.
std::string_view visible_part(std::string_view gbk, const QFont& font, std::int64_t width,
                              std::int64_t lines = 1);

} // namespace platform
