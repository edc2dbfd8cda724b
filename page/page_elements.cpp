#include "page/page_elements.h"

#include "page/page_style.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace page::html {
namespace {

constexpr std::size_t kMaxAnchorName = 128;

} // namespace

using page_style::lowered;
using page_style::trimmed;

std::string_view name_of(const xmlNode* node) {
    return node->name != nullptr ? std::string_view(reinterpret_cast<const char*>(node->name))
                                 : std::string_view();
}

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The elements the toolkit's rich text knows; any other is left out and its
// text kept, as the toolkit itself treats it.
bool is_known(std::string_view name) {
    return is_one_of(
        name, {"a",     "address", "b",     "big",  "blockquote", "body", "br",     "center", "cite", "code",
               "dd",    "dfn",     "div",   "dl",   "dt",         "em",   "font",   "h1",     "h2",   "h3",
               "h4",    "h5",      "h6",    "hr",   "i",          "img",  "kbd",    "li",     "nobr", "ol",
               "p",     "pre",     "s",     "samp", "small",      "span", "strong", "sub",    "sup",  "table",
               "tbody", "td",      "tfoot", "th",   "thead",      "tr",   "tt",     "u",      "ul",   "var"});
}

// Left out with their text: what the toolkit does not show, a page's code,
// and style sheets, which are read on their own.
bool is_dropped(std::string_view name) {
    return is_one_of(name, {"head", "title", "style", "script", "link", "meta", "base"});
}

bool is_void(std::string_view name) {
    return is_one_of(name, {"br", "hr", "img"});
}

// Elements that begin a paragraph of their own.
bool is_block(std::string_view name) {
    return is_one_of(name, {"address", "blockquote", "body", "center", "dd", "div", "dl", "dt",
                            "h1",      "h2",         "h3",   "h4",     "h5", "h6",  "hr", "li",
                            "ol",      "p",          "pre",  "table",  "td", "th",  "tr", "ul"});
}

bool is_section(std::string_view name) {
    return is_one_of(name, {"thead", "tbody", "tfoot"});
}

bool is_cell(std::string_view name) {
    return name == "td" || name == "th";
}

std::string attribute_value(const xmlAttr* attribute) {
    xmlChar* value = xmlNodeListGetString(attribute->doc, attribute->children, 1);
    std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

std::optional<std::string> attribute(const xmlNode* node, const char* name) {
    for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
        if (a->name != nullptr && std::strcmp(reinterpret_cast<const char*>(a->name), name) == 0) {
            return attribute_value(a);
        }
    }
    return std::nullopt;
}

// A whole number at the start of an attribute's value, read in no locale:
// the process's is the desktop's.
std::optional<long> leading_integer(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end != text.data() ? std::optional<long>(value) : std::nullopt;
}

bool is_blank_text(const xmlNode* node) {
    if (node->type != XML_TEXT_NODE || node->content == nullptr) {
        return node->type == XML_COMMENT_NODE;
    }
    const auto* c = reinterpret_cast<const char*>(node->content);
    return std::all_of(c, c + std::strlen(c), [](char each) {
        return each == ' ' || each == '\t' || each == '\n' || each == '\r' || each == '\f';
    });
}

// Whether an element holds anything shown: text other than blanks, or an
// element (a picture, a break, anything that may hold text).
bool holds_content(const xmlNode* element) {
    for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE || !is_blank_text(child)) {
            return true;
        }
    }
    return false;
}

// Whether the first thing an element shows is a picture, looked for among
// its first nodes only.
constexpr int kPictureLookahead = 64;
bool starts_with_picture(const xmlNode* element) {
    int seen = 0;
    const xmlNode* node = element->children;
    while (node != nullptr && ++seen <= kPictureLookahead) {
        if (node->type == XML_ELEMENT_NODE) {
            const std::string_view name = name_of(node);
            if (name.size() == 3 && lowered(name) == "img") {
                return true;
            }
            if (!is_dropped(lowered(name)) && node->children != nullptr) {
                node = node->children;
                continue;
            }
        } else if (!is_blank_text(node)) {
            return false;
        }
        while (node != element && node->next == nullptr) {
            node = node->parent;
        }
        node = node != element ? node->next : nullptr;
    }
    return false;
}

// An anchor's name: letters, digits, "-", "_", ".", ":" and UTF-8.
std::optional<std::string> anchor_name(std::string_view name) {
    name = trimmed(name);
    const bool plain =
        !name.empty() && name.size() <= kMaxAnchorName && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '_' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
        });
    return plain ? std::optional<std::string>(name) : std::nullopt;
}

} // namespace page::html
