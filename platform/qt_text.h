#pragma once
// GBK game text at the edge of Qt: every text handed to a widget or read
// from one passes through here.

#include <QString>
#include <string>
#include <string_view>

namespace platform {

QString to_qstring(std::string_view gbk);
std::string to_gbk(const QString& text);

} // namespace platform
