#include "page/page_anchors.h"

#include "platform/text_util.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

namespace page::html {

using platform::escape_markup;

namespace {

std::size_t anchors_key(std::size_t around, const std::string& name) {
    return std::hash<std::string>{}(std::to_string(around) + ' ' + name);
}

constexpr std::string_view kElementWords[] = {"table", "row", "cell"};
// A page nests tables far less deep than this.
constexpr int kMostTablesOut = 999;

} // namespace

std::string written_name(const ElementAnchor& anchor) {
    return std::string(kElementWords[static_cast<std::size_t>(anchor.element)]) + ' ' +
           std::to_string(anchor.tables_out) + ' ' + anchor.name;
}

std::optional<ElementAnchor> element_anchor(std::string_view written) {
    for (std::size_t kind = 0; kind < std::size(kElementWords); ++kind) {
        const std::string_view word = kElementWords[kind];
        if (written.size() <= word.size() || !written.starts_with(word) || written[word.size()] != ' ') {
            continue;
        }
        const std::string_view rest = written.substr(word.size() + 1);
        const std::size_t blank = rest.find(' ');
        if (blank == 0 || blank == std::string_view::npos || blank > 3 || blank + 1 == rest.size()) {
            return std::nullopt;
        }
        int tables_out = 0;
        for (const char digit : rest.substr(0, blank)) {
            if (digit < '0' || digit > '9') {
                return std::nullopt;
            }
            tables_out = tables_out * 10 + (digit - '0');
        }
        return ElementAnchor{static_cast<AnchorElement>(kind), tables_out,
                             std::string(rest.substr(blank + 1))};
    }
    return std::nullopt;
}

std::optional<AnchorElement> anchor_element(std::string_view name) {
    if (name == "table") {
        return AnchorElement::table;
    }
    if (name == "tr" || name == "thead" || name == "tbody" || name == "tfoot") {
        return AnchorElement::row;
    }
    if (name == "td" || name == "th") {
        return AnchorElement::cell;
    }
    return std::nullopt;
}

PageAnchors::PageAnchors(PagePrice& price) : m_price(price) {}

void PageAnchors::start(std::size_t around) {
    m_started = around;
}

// An element's anchor name joins those of the elements around it: the set
// is new to the page, or paid for already.
bool PageAnchors::pay(const std::string& name) {
    const std::size_t key = anchors_key(m_started, name);
    if (!m_price.pay_anchors(key)) {
        return false;
    }
    m_started = key;
    return true;
}

// An anchor without content of its own (an empty <a name>, an element that
// holds nothing, one whose element is left out) is where the content after
// it starts: the toolkit gives an empty one to no text before a block, or
// at a paragraph's end, to none at all.
void PageAnchors::wait(std::string name) {
    add_waiting({std::move(name), std::nullopt, 0});
}

void PageAnchors::wait(AnchorElement element, std::string name, int tables) {
    add_waiting({std::move(name), element, tables});
}

void PageAnchors::add_waiting(Waiting waiting) {
    const auto same = [&waiting](const Waiting& other) {
        return other.name == waiting.name && other.element == waiting.element;
    };
    if (m_waiting.size() < kMaxWaitingAnchors && !m_price.text_only() &&
        std::none_of(m_waiting.begin(), m_waiting.end(), same)) {
        m_waiting.push_back(std::move(waiting));
    }
}

// Written inside the content's paragraph. A picture takes no anchor name,
// and an empty anchor first after a block joins what follows to the block:
// a zero-width space takes the name there. A table's element whose content
// came after it (an empty table) lands at that content, as any name does.
void PageAnchors::place(std::string& out, std::size_t around, bool with_character, int tables) {
    for (const Waiting& waiting : m_waiting) {
        const int tables_out = tables - waiting.tables;
        const std::string name = waiting.element && tables_out >= 0 && tables_out <= kMostTablesOut
                                     ? written_name({*waiting.element, tables_out, waiting.name})
                                     : waiting.name;
        if (m_price.text_only() || !m_price.pay(price::element()) ||
            !m_price.pay_anchors(anchors_key(around, name))) {
            break;
        }
        out += "<a name=\"" + escape_markup(name) + "\">";
        out += with_character ? "\xE2\x80\x8B" : "";
        out += "</a>";
    }
    m_waiting.clear();
}

} // namespace page::html
