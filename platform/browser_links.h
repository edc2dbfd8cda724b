#pragma once
// The browser box's link and anchor map: the links on the screens held, the
// page's anchors, the fragment landed on, and the address of the link under
// the pointer.

#include "platform/page_messages.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QUrl;
class QWidget;

namespace platform {

// An address as the player reads it, the way a browser's status line shows
// one: UTF-8 in percent escapes is shown as its characters. What could pass
// for something else or for nothing stays escaped: every ASCII byte (the
// controls, the space, and the delimiters among them), controls beyond
// ASCII, blanks, format and bidi characters, private and unassigned code
// points, and bytes that are no UTF-8. For reading only: the address
// followed or copied is `url.toEncoded()`.
QString readable_address(const QUrl& url);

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

    // The links a view shows, each once, topmost-leftmost first, and the one
    // under a point found without walking them all: the pointer asks on
    // every move, and a screen may hold thousands.
    class Index {
    public:
        Index() = default;
        // `screens` in the order they came; `scrolled` is the view's place
        // on the page and `view` the viewport's size.
        Index(const std::vector<Screen>& screens, const QPoint& scrolled, const QSize& view);
        const std::vector<ShownLink>& shown() const { return m_shown; }
        // The first link shown that holds `point`, or nullptr.
        const page::Link* at(const QPoint& point) const;

    private:
        std::vector<ShownLink> m_shown;
        QRect m_view;
        // The viewport cut in bands across: each lists the links shown that
        // reach into it, in the order shown. A link taller than a few bands
        // is listed once, in m_tall, so a band holds a link at most
        // kBandsALink times.
        int m_band_height = 1;
        std::vector<std::vector<std::uint32_t>> m_bands;
        std::vector<std::uint32_t> m_tall;
    };

    // What an index was made for: the screens held (by the count of their
    // changes), the view's place on the page and the viewport's size.
    struct View {
        std::uint64_t screens = 0;
        QPoint scrolled;
        QSize size;
        bool operator==(const View&) const = default;
    };
    // The index of `view`, made from `screens()` only when the view is not
    // the one the index was made for.
    const Index& index(const View& view, const std::function<std::vector<Screen>()>& screens) const;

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
    mutable Index m_index;
    mutable std::optional<View> m_indexed;
};

} // namespace platform
