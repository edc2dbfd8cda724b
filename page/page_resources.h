#pragma once
// What has been fetched for a page, apart from the writer that asks for it:
// the style writer reads the sheets without knowing the rest of the writer.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace page {

// Pictures and style sheets fetched for one page; a page asking for more
// shows the rest without them.
inline constexpr std::size_t kMaxPageResources = 32;

struct PictureSize {
    int width = 0;
    int height = 0;
};

// What has been fetched for a page.
struct PageResources {
    // Picture i's own size, where known; it is laid out at that size, as
    // far as the page's lengths reach, whatever size it is held at.
    std::vector<PictureSize> picture_sizes;
    // Style sheets' texts by their encoded address.
    std::map<std::string, std::string> sheets;
};

} // namespace page
