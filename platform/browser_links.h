#pragma once
// The browser box's link and anchor map: the links on the screens held, the
// page's anchors, the fragment landed on, and the address of the link under
// the pointer.

#include "platform/page_messages.h"

#include <QRect>
#include <QString>
#include <utility>
#include <vector>

class QLabel;
class QPoint;
class QSize;
class QUrl;
class QWidget;

namespace platform {

class BrowserLinks {
public:
    // The hovered link's address shows in a line of `viewport`'s own.
    explicit BrowserLinks(QWidget* viewport);

    // The links of one screen held, where the screen starts on the page.
    struct Screen {
        int top = 0, left = 0; // layout pixels
        bool stale = false;
        const std::vector<page::Link>* links = nullptr;
    };
    struct ShownLink {
        QRect rect; // in the viewport
        const page::Link* link = nullptr;
    };
    // `screens` in the order they came; `scrolled` is the view's place on
    // the page and `view` the viewport's size.
    static std::vector<ShownLink> shown_links(const std::vector<Screen>& screens, const QPoint& scrolled,
                                              const QSize& view);
    static const page::Link* link_at(const std::vector<ShownLink>& shown, const QPoint& point);

    // The top of the anchor named `name` among `anchors`, or `otherwise`.
    static int anchor_top(const std::vector<page::Anchor>& anchors, const QString& name, int otherwise);

    void set_anchors(std::vector<page::Anchor> anchors) { m_anchors = std::move(anchors); }
    void clear_anchors() { m_anchors.clear(); }
    const QString& landed() const { return m_landed; }
    void land(const QString& fragment) { m_landed = fragment; }
    void clear_landed() { m_landed.clear(); }
    int landing_top(int otherwise) const;

    void show_link_address(const page::Link* link, const QUrl& base);

private:
    std::vector<page::Anchor> m_anchors;
    // The fragment landed on: its target stays at the top of the view while
    // pictures and sheets that come lay the page out again, until the
    // player scrolls, as browsers keep it.
    QString m_landed;
    QLabel* m_hovered;
};

} // namespace platform
