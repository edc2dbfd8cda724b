#pragma once
// What the page writer keeps of a parsed page, element by element: the
// elements the toolkit's rich text knows, and what is read of a node (its
// name, its attributes, whether it shows anything).

#include <libxml/tree.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace page::html {

std::string_view name_of(const xmlNode* node);
bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names);

// The elements the toolkit's rich text knows.
bool is_known(std::string_view name);
// Left out with their text.
bool is_dropped(std::string_view name);
bool is_void(std::string_view name);
// Elements that begin a paragraph of their own.
bool is_block(std::string_view name);
bool is_section(std::string_view name);
bool is_cell(std::string_view name);

std::string attribute_value(const xmlAttr* attribute);
std::optional<std::string> attribute(const xmlNode* node, const char* name);
// A whole number at the start of an attribute's value, in no locale.
std::optional<long> leading_integer(std::string_view text);

// Each element child of `node`, with its name.
template <typename Visit> void for_children(const xmlNode* node, Visit visit) {
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            visit(child, name_of(child));
        }
    }
}

bool is_blank_text(const xmlNode* node);
// Whether an element holds anything shown.
bool holds_content(const xmlNode* element);
// Whether the first thing an element shows is a picture.
bool starts_with_picture(const xmlNode* element);

// An anchor's name, when it is one the page may give.
std::optional<std::string> anchor_name(std::string_view name);

} // namespace page::html
