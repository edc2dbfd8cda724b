#pragma once
// A page's source made fit for the parser before it reads it.

#include <optional>
#include <string>
#include <string_view>

namespace page::html {

// The page with the text of every element the parser reads as text cut to
// a bound the parser keeps; none when nothing is cut.
std::optional<std::string> with_long_texts_cut(std::string_view source);

} // namespace page::html
