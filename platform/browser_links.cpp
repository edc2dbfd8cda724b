#include "platform/browser_links.h"

#include "platform/qt_text.h"

#include <QLabel>
#include <QPoint>
#include <QSize>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace platform {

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
std::vector<BrowserLinks::ShownLink> BrowserLinks::shown_links(const std::vector<Screen>& screens,
                                                               const QPoint& scrolled, const QSize& size) {
    std::vector<ShownLink> shown;
    const QPoint at = scrolled;
    const QRect view(QPoint(0, 0), size);
    for (auto held = screens.rbegin(); held != screens.rend(); ++held) {
        if (held->stale) {
            continue;
        }
        for (const page::Link& link : *held->links) {
            const QRect rect(link.x + held->left - at.x(), link.y + held->top - at.y(), link.width,
                             link.height);
            if (!rect.intersects(view)) {
                continue;
            }
            // Each screen cuts a link to itself: a piece within the whole
            // another screen holds is that link.
            const auto same = [&link](const ShownLink& other) { return other.link->href == link.href; };
            const bool known = std::any_of(shown.begin(), shown.end(), [&](const ShownLink& other) {
                return same(other) && other.rect.contains(rect);
            });
            if (!known) {
                std::erase_if(
                    shown, [&](const ShownLink& other) { return same(other) && rect.contains(other.rect); });
                shown.push_back({rect, &link});
            }
        }
    }
    std::sort(shown.begin(), shown.end(), [](const ShownLink& a, const ShownLink& b) {
        return std::pair(a.rect.top(), a.rect.left()) < std::pair(b.rect.top(), b.rect.left());
    });
    return shown;
}

const page::Link* BrowserLinks::link_at(const std::vector<ShownLink>& shown_links, const QPoint& point) {
    for (const ShownLink& shown : shown_links) {
        if (shown.rect.contains(point)) {
            return shown.link;
        }
    }
    return nullptr;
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
// copies it).
void BrowserLinks::show_link_address(const page::Link* link, const QUrl& base) {
    if (link == nullptr) {
        m_hovered->hide();
        return;
    }
    const QWidget* viewport = m_hovered->parentWidget();
    const QUrl target = base.resolved(QUrl(QString::fromStdString(link->href), QUrl::TolerantMode));
    const QString address = QString::fromLatin1(target.toEncoded());
    const int room = std::max(0, viewport->width() - 2 * m_hovered->margin());
    m_hovered->setText(elided_text(address, m_hovered->font(), room));
    m_hovered->adjustSize();
    m_hovered->move(0, std::max(0, viewport->height() - m_hovered->height()));
    m_hovered->raise();
    m_hovered->show();
}

} // namespace platform
