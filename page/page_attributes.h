#pragma once
// An element's attributes as the writer keeps them: known keys for known
// elements, every value parsed and put in a range, none trusted as written.

#include "page/page_style.h"

#include <libxml/tree.h>

#include <QUrl>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace page::html {

inline constexpr std::size_t kMaxAnchor = 4096;
inline constexpr std::size_t kMaxClasses = 8;

// What an attribute's value is read against: the page's address for its
// links, the longest length, and a background picture's name, when the
// page may show it.
struct AttributeRules {
    const QUrl& base;
    double max_length = 0;
    page_style::Reference background;
};

// The value `key` of element `name` is written with, or none when the
// element keeps no such attribute or the value is not one it may have.
std::optional<std::string> clean_attribute(const xmlNode* element, std::string_view name,
                                           std::string_view key, const std::string& value,
                                           const AttributeRules& rules);

// A length as an attribute's value: in px up to `most`, or a percentage
// where `percent` allows one.
std::optional<std::string> length_attribute(std::string_view value, bool percent, double most);

// A link as the page wrote it, parsed and encoded, when it leads to a web
// address or a place in the page; the box resolves it against the page's
// address as the writer did.
std::optional<std::string> link(std::string_view reference, const QUrl& base);

} // namespace page::html
