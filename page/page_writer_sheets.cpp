/*
 * Walks the parsed tree in document order and hands the style sheets it meets to m_style, so they
 * are added in the order the page has them. A style element's own text goes in with true, a linked
 * sheet's resolved address with false.
 */
#include "page/page_writer.h"

#include "page/page_elements.h"
#include "page/page_style.h"
#include "page/page_style_writer.h"

#include <libxml/tree.h>
#include <utility>

namespace page::html {

using page_style::lowered;

void Writer::note_sheet(const xmlNode* element, std::string_view name) {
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
        // A missing or empty media attribute lets the sheet in; "Screen, print" is lowered and
        // matches, "print" alone does not.
        if (!media || shown.empty() || shown.find("screen") != std::string::npos ||
            shown.find("all") != std::string::npos) {
            m_style.add_sheet(true, std::move(text));
        }
    } else if (name == "link") {
        const std::string rel = lowered(attribute(element, "rel").value_or(""));
        const std::optional<std::string> href = attribute(element, "href");
        // A rel of "alternate stylesheet" holds both words and is passed over.
        if (href && rel.find("stylesheet") != std::string::npos &&
            rel.find("alternate") == std::string::npos) {
            if (const std::optional<std::string> address = web_address(*href, m_base)) {
                m_style.add_sheet(false, *address);
            }
        }
    }
}

void Writer::note_sheets(const xmlNode* top) {
    const xmlNode* node = top->children;
    while (node != nullptr) {
        if (node->type == XML_ELEMENT_NODE) {
            note_sheet(node, lowered(name_of(node)));
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
        }
        // Climbs to the nearest ancestor with a next sibling; stopping at top keeps the walk
        // inside its subtree, and parent links spare the stack on deep nesting.
        while (node != top && node->next == nullptr) {
            node = node->parent;
        }
        node = node != top ? node->next : nullptr;
    }
}

} // namespace page::html
