#include "page/page_writer.h"

#include "page/page_price.h"
#include "page/page_style.h"
#include "platform/text_util.h"
#include "platform/web_address.h"

#include <QString>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <utility>

namespace page::html {

using page_style::trimmed;
using platform::escape_markup;
using platform::is_web_url;

// An element's anchor name joins those of the elements around it: the set
// is new to the page, or paid for already.
bool Writer::pay_anchor(const std::string& name) {
    const std::size_t key = std::hash<std::string>{}(std::to_string(m_start_anchors) + ' ' + name);
    if (!m_price.pay_anchors(key)) {
        return false;
    }
    m_start_anchors = key;
    return true;
}

// An anchor without content of its own (an empty <a name>, an element that
// holds nothing, one whose element is left out) is where the content after
// it starts: the toolkit gives an empty one to no text before a block, or
// at a paragraph's end, to none at all.
void Writer::wait_anchor(std::string name) {
    if (m_waiting_anchors.size() < kMaxWaitingAnchors && !m_price.text_only() &&
        std::find(m_waiting_anchors.begin(), m_waiting_anchors.end(), name) == m_waiting_anchors.end()) {
        m_waiting_anchors.push_back(std::move(name));
    }
}

// The waiting anchors, written just before the content now written, inside
// its paragraph. A picture takes no anchor name, and an empty anchor first
// after a block joins what follows to the block: a zero-width space takes
// the name there.
void Writer::place_anchors(bool with_character) {
    const std::size_t around = m_open.empty() ? 0 : m_open.back().anchors;
    for (const std::string& name : m_waiting_anchors) {
        const std::size_t key = std::hash<std::string>{}(std::to_string(around) + ' ' + name);
        if (m_price.text_only() || !m_price.pay(price::element()) || !m_price.pay_anchors(key)) {
            break;
        }
        m_out += "<a name=\"" + escape_markup(name) + "\">";
        m_out += with_character ? "\xE2\x80\x8B" : "";
        m_out += "</a>";
    }
    m_waiting_anchors.clear();
}

// A link as the page wrote it, parsed and encoded, when it leads to a web
// address or a place in the page; the box resolves it against the page's
// address as the writer did.
std::optional<std::string> Writer::link(std::string_view reference) const {
    reference = trimmed(reference);
    if (reference.size() > kMaxAnchor) {
        return std::nullopt;
    }
    const QUrl parsed(QString::fromUtf8(reference.data(), static_cast<qsizetype>(reference.size())),
                      QUrl::TolerantMode);
    if (!parsed.isValid() || !is_web_url(m_base.resolved(parsed))) {
        return std::nullopt;
    }
    return parsed.toEncoded().toStdString();
}

} // namespace page::html
