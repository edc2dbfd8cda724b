#pragma once
// A control's font: the fields of the game's font record.

#include <string>

namespace platform {

struct FontStyle {
    int angle = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike_out = false;
    int size = 9;              // points at 96 dots per inch
    std::string name = "宋体"; // GBK

    friend bool operator==(const FontStyle&, const FontStyle&) = default;
};

} // namespace platform
