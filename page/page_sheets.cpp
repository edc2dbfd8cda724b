/*
 * Hands a page's style sheets to the style writer in the order they stand in the tree.
 * note_sheets() walks the nodes and offers each element to note_sheet(), which picks out the text
 * of a style element or the resolved address of a linked sheet. Both go to add_sheet(), whose
 * first argument tells text from address.
 */
#include "page/page_sheets.h"

#include "page/page_elements.h"
#include "page/page_style.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace page::html {
namespace {

using page_style::lowered;

void note_sheet(const xmlNode* element, std::string_view name, const QUrl& base, PageStyleWriter& style) {
    if (name == "style") {
        std::string text;
        for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
            if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) &&
                child->content != nullptr) {
                text += reinterpret_cast<const char*>(child->content);
            }
        }
        const std::optional<std::string> media = attribute(element, "media");
        const std::string shown = media ? lowered(*media) : "";
        // A missing or empty media counts as shown. The words are looked for anywhere in the
        // value, so "screen, print" passes and "print" does not.
        if (!media || shown.empty() || shown.find("screen") != std::string::npos ||
            shown.find("all") != std::string::npos) {
            style.add_sheet(true, std::move(text));
        }
    } else if (name == "link") {
        const std::string rel = lowered(attribute(element, "rel").value_or(""));
        const std::optional<std::string> href = attribute(element, "href");
        if (href && rel.find("stylesheet") != std::string::npos &&
            rel.find("alternate") == std::string::npos) {
            if (const std::optional<std::string> address = web_address(*href, base)) {
                style.add_sheet(false, *address);
            }
        }
    }
}

} // namespace

void note_sheets(const xmlNode* top, const QUrl& base, PageStyleWriter& style) {
    const xmlNode* node = top->children;
    while (node != nullptr) {
        if (node->type == XML_ELEMENT_NODE) {
            note_sheet(node, lowered(name_of(node)), base, style);
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
        }
        // Climbs by parent links to the nearest node with a next sibling; without recursion, deep
        // nesting costs no stack. Stopping at `top` keeps the walk from going on to its siblings.
        while (node != top && node->next == nullptr) {
            node = node->parent;
        }
        node = node != top ? node->next : nullptr;
    }
}

} // namespace page::html
