#include "platform/browser_links.h"

#include "platform/qt_text.h"
#include "platform/text_util.h"

#include <QByteArray>
#include <QChar>
#include <QLabel>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {

// The viewport's bands for the link under the pointer: about a line of text
// each, and so many at most however tall the view.
constexpr int kBandPixels = 16;
constexpr int kMostBands = 256;
// A link reaching into more bands than this is tried at every point.
constexpr int kBandsALink = 4;

// The byte a percent escape at `at` of `text` spells, or -1.
int escaped_byte(const QByteArray& text, qsizetype at) {
    if (at < 0 || at + 2 >= text.size() || text[at] != '%') {
        return -1;
    }
    const int high = hex_digit_value(text[at + 1]);
    const int low = hex_digit_value(text[at + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Whether a character beyond ASCII may show as itself in an address: not
// one that draws as nothing or as a blank, or turns the text around it.
bool readable(char32_t code) {
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format: // the bidi controls among them
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        break;
    }
    // Letters and marks that draw as nothing.
    switch (code) {
    case 0x034F: // combining grapheme joiner
    case 0x115F: // the Hangul fillers
    case 0x1160:
    case 0x3164:
    case 0xFFA0:
    case 0x17B4: // Khmer inherent vowels
    case 0x17B5:
    case 0x2800: // the blank Braille pattern
        return false;
    default:
        return true;
    }
}

// The UTF-8 sequence spelled in escapes at `at`: its code point and how
// many escapes it takes, or 0 escapes when there is none (a byte that
// starts nothing, an overlong form, a surrogate, past U+10FFFF, or cut).
std::pair<char32_t, int> escaped_character(const QByteArray& text, qsizetype at) {
    const int lead = escaped_byte(text, at);
    int length = 0;
    char32_t code = 0;
    // The second byte's range, which rules out overlong forms and surrogates.
    int low = 0x80;
    int high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = static_cast<char32_t>(lead & 0x1F);
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = static_cast<char32_t>(lead & 0x0F);
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = static_cast<char32_t>(lead & 0x07);
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0, 0};
    }
    for (int i = 1; i < length; ++i) {
        const int next = escaped_byte(text, at + 3 * i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return {0, 0};
        }
        code = (code << 6) | static_cast<char32_t>(next & 0x3F);
    }
    return {code, length};
}

} // namespace

QString readable_address(const QUrl& url) {
    // Encoded whole, the host in its ASCII form: nothing of it is decoded,
    // so a host cannot pass for another.
    const QByteArray encoded = url.toEncoded();
    QString shown;
    shown.reserve(encoded.size());
    qsizetype at = 0;
    while (at < encoded.size()) {
        const auto [code, escapes] = escaped_character(encoded, at);
        if (escapes > 0 && readable(code)) {
            shown += QString::fromUcs4(&code, 1);
            at += 3 * escapes;
            continue;
        }
        // As it is: a character of the address, an escape of ASCII, or the
        // first of a sequence kept escaped (the rest follow one by one).
        const qsizetype kept = escaped_byte(encoded, at) >= 0 ? 3 * std::max(1, escapes) : 1;
        shown += QString::fromLatin1(encoded.mid(at, kept));
        at += kept;
    }
    return shown;
}

BrowserLinks::BrowserLinks(QWidget* viewport) : m_hovered(new QLabel(viewport)) {
    // The address of the link under the pointer, as the page names it:
    // plain text, and never in the pointer's way.
    m_hovered->setTextFormat(Qt::PlainText);
    m_hovered->setAutoFillBackground(true);
    m_hovered->setMargin(2);
    m_hovered->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hovered->hide();
}

// The links the viewport shows, from the fresh screens held, each once.
BrowserLinks::Index::Index(const std::vector<Screen>& screens, const QPoint& scrolled, const QSize& size)
    : m_view(QPoint(0, 0), size) {
    std::vector<ShownLink> found;
    std::vector<bool> dropped;
    // The links found so far and not dropped, by address, so a link meets
    // only the pieces of its own address.
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> by_href;
    const QPoint at = scrolled;
    for (auto held = screens.rbegin(); held != screens.rend(); ++held) {
        if (held->stale || held->links == nullptr) {
            continue;
        }
        for (const page::Link& link : *held->links) {
            const QRect rect(link.x + held->left - at.x(), link.y + held->top - at.y(), link.width,
                             link.height);
            if (!rect.intersects(m_view)) {
                continue;
            }
            // Each screen cuts a link to itself: a piece within the whole
            // another screen holds is that link. A later screen's comes
            // first.
            std::vector<std::uint32_t>& same = by_href[link.href];
            const bool known = std::any_of(same.begin(), same.end(), [&](std::uint32_t other) {
                return found[other].rect.contains(rect);
            });
            if (known) {
                continue;
            }
            std::erase_if(same, [&](std::uint32_t other) {
                const bool within = rect.contains(found[other].rect);
                if (within) {
                    dropped[other] = true;
                }
                return within;
            });
            same.push_back(static_cast<std::uint32_t>(found.size()));
            found.push_back({rect, &link});
            dropped.push_back(false);
        }
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!dropped[i]) {
            m_shown.push_back(found[i]);
        }
    }
    // Stable: of two links at one place, the later screen's comes first.
    std::stable_sort(m_shown.begin(), m_shown.end(), [](const ShownLink& a, const ShownLink& b) {
        return std::pair(a.rect.top(), a.rect.left()) < std::pair(b.rect.top(), b.rect.left());
    });
    if (m_view.isEmpty()) {
        return;
    }
    const int height = m_view.height();
    m_band_height = std::max(kBandPixels, (height + kMostBands - 1) / kMostBands);
    m_bands.resize(static_cast<std::size_t>((height + m_band_height - 1) / m_band_height));
    for (std::size_t i = 0; i < m_shown.size(); ++i) {
        const QRect& rect = m_shown[i].rect;
        const int first = std::max(0, rect.top()) / m_band_height;
        const int last = std::min(height - 1, rect.bottom()) / m_band_height;
        if (last - first >= kBandsALink) {
            m_tall.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        for (int band = first; band <= last; ++band) {
            m_bands[static_cast<std::size_t>(band)].push_back(static_cast<std::uint32_t>(i));
        }
    }
}

const page::Link* BrowserLinks::Index::at(const QPoint& point) const {
    const auto holds = [&](std::uint32_t i) { return m_shown[i].rect.contains(point); };
    if (!m_view.contains(point)) {
        // Beside the view (a press carried outside it): rare, walked.
        for (const ShownLink& shown : m_shown) {
            if (shown.rect.contains(point)) {
                return shown.link;
            }
        }
        return nullptr;
    }
    // The first in the order shown, of the point's band and the tall links.
    const std::vector<std::uint32_t>& band = m_bands[static_cast<std::size_t>(point.y() / m_band_height)];
    const auto in_band = std::find_if(band.begin(), band.end(), holds);
    const auto tall = std::find_if(m_tall.begin(), m_tall.end(), holds);
    std::uint32_t first = static_cast<std::uint32_t>(m_shown.size());
    if (in_band != band.end()) {
        first = *in_band;
    }
    if (tall != m_tall.end()) {
        first = std::min(first, *tall);
    }
    return first < m_shown.size() ? m_shown[first].link : nullptr;
}

const BrowserLinks::Index& BrowserLinks::index(const View& view,
                                               const std::function<std::vector<Screen>()>& screens) const {
    if (m_indexed != view) {
        m_index = Index(screens(), view.scrolled, view.size);
        m_indexed = view;
    }
    return m_index;
}

int BrowserLinks::anchor_top(const std::vector<page::Anchor>& anchors, const QString& name, int otherwise) {
    for (const page::Anchor& anchor : anchors) {
        if (QString::fromStdString(anchor.name) == name) {
            return anchor.top;
        }
    }
    return otherwise;
}

int BrowserLinks::landing_top(int otherwise) const {
    if (!m_landed.isEmpty()) {
        return anchor_top(m_anchors, m_landed, otherwise);
    }
    return otherwise;
}

// The address a link leads to shows in the box's lower corner while the
// pointer is on the link, as the box would follow it (and as its menu
// copies it), its escaped characters shown as they read.
void BrowserLinks::show_link_address(const page::Link* link, const QUrl& base) {
    if (link == nullptr) {
        m_hovered->hide();
        return;
    }
    const QWidget* viewport = m_hovered->parentWidget();
    const QUrl target = base.resolved(QUrl(QString::fromStdString(link->href), QUrl::TolerantMode));
    const QString address = readable_address(target);
    const int room = std::max(0, viewport->width() - 2 * m_hovered->margin());
    m_hovered->setText(elided_text(address, m_hovered->font(), room));
    m_hovered->adjustSize();
    m_hovered->move(0, std::max(0, viewport->height() - m_hovered->height()));
    m_hovered->raise();
    m_hovered->show();
}

} // namespace platform
