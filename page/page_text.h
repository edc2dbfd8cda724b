#pragma once
// What the writer reads of a text's characters as it prices its lines.

#include <string_view>

namespace page::html {

// The characters of a UTF-8 text.
double characters(std::string_view text);
// Whether a line may break before or after this character.
bool breaks_line(char32_t c, bool blanks_break);

} // namespace page::html
