#pragma once
// GBK game text at the edge of Qt: every text handed to a widget or read
// from one passes through here.

#include "platform/font_style.h"

#include <QFont>
#include <QString>
#include <string>
#include <string_view>

namespace platform {

QString to_qstring(std::string_view gbk);
std::string to_gbk(const QString& text);

// Sizes are points at 96 dots per inch whatever the screen says: the display
// percent is the only scale.
QFont qfont_of(const FontStyle& style);

} // namespace platform
