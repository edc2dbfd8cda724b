#pragma once
// A server's page rewritten before the toolkit's rich text lays it out. The
// page is read with a maintained HTML parser and written out again as
// markup of our own: its text escaped, its elements and attributes kept,
// but every resource it names resolved against the page's own address and
// kept only as an http or https address the client fetches itself (a
// <base> is not followed), pictures under names of the client's own, and
// its cost bounded: nesting, tables within tables, table grids, spans and
// the number of elements.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Pictures and style sheets fetched for one page; a page asking for more
// shows the rest without them.
inline constexpr std::size_t kMaxPageResources = 32;

struct PictureSize {
    int width = 0;
    int height = 0;
};

struct SafePage {
    std::string html; // UTF-8
    // The web addresses (encoded) of the page's pictures, each once, in the
    // order the page names them; picture i is named picture_name(i).
    std::vector<std::string> pictures;
    // Elements past the page's bound were left out (their text stays).
    bool cut = false;
};

// `source` is the page's text (UTF-8) and `address` its own address.
// `layout_sizes[i]`, where given and not empty, is the size picture i is
// laid out at because it is held smaller than it is: an element that does
// not give its size gets it written.
SafePage safe_page(std::string_view source, std::string_view address,
                   const std::vector<PictureSize>& layout_sizes = {});

// The name a written page gives its picture `index`, and back.
std::string picture_name(std::size_t index);
std::optional<std::size_t> picture_index(std::string_view name);

} // namespace platform
