#include "page/page_anchors.h"

#include "platform/text_util.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace page::html {

using platform::escape_markup;

namespace {

std::size_t anchors_key(std::size_t around, const std::string& name) {
    return std::hash<std::string>{}(std::to_string(around) + ' ' + name);
}

} // namespace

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
    if (m_waiting.size() < kMaxWaitingAnchors && !m_price.text_only() &&
        std::find(m_waiting.begin(), m_waiting.end(), name) == m_waiting.end()) {
        m_waiting.push_back(std::move(name));
    }
}

// Written inside the content's paragraph. A picture takes no anchor name,
// and an empty anchor first after a block joins what follows to the block:
// a zero-width space takes the name there.
void PageAnchors::place(std::string& out, std::size_t around, bool with_character) {
    for (const std::string& name : m_waiting) {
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
