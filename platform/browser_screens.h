#pragma once
// The browser box's screens: those the page program drew, held while they
// show the view or the strip above or below it, and which one it is asked
// to draw next; and the view's geometry, in device pixels and in the
// scroll bars' ranges.

#include "platform/page_messages.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QColor;

namespace platform {

class BrowserScreens {
public:
    // The program fills each screen with the view's base colour before it
    // draws the page on it, so the screens, and the view's picture made of
    // them, are opaque: held without alpha, they are copied where they are
    // painted instead of blended.
    static constexpr QImage::Format kFormat = QImage::Format_RGB32;

    // A screen the program drew, held while it shows the view or the strip
    // above or below it: in a shared slot, or in the pixels of its answer.
    struct Held {
        QRect rect; // on the page, device pixels
        int slot = page::kNoSlot;
        std::shared_ptr<const std::string> pixels;
        QImage image; // the slot's or the pixels' bytes, not a copy
        std::vector<page::Link> links;
        int top = 0, left = 0; // layout pixels, as asked
        // Drawn before the page was laid out again, or before redraw():
        // shown until a fresh screen covers it.
        bool stale = false;
    };
    // Where the view is, as the next screen is chosen.
    struct Place {
        QRect view; // device pixels
        double ratio = 1;
        page::ScreenSize size;
        int page_bottom = 0; // device pixels
        QPoint scrolled;     // layout pixels
        // Without shared memory, or for a view larger than a slot, the
        // pixels come in the answer: as many are held as there are slots.
        bool in_answer = false;
        // Only a screen for the view itself, not the strips beside it.
        bool view_only = false;
    };

    // The page's rectangle at a layout point, in device pixels: a screen
    // starts at a whole device pixel, as the program draws it.
    static QRect device_rect(double ratio, int left, int top, page::ScreenSize size);
    // The scroll bars' ranges and page steps: the page's height and its
    // widest content against what a viewport of `area` shows of them, each
    // bar (`bar`: the vertical one's width, the horizontal one's height)
    // taking room from the other's view when it shows.
    struct Bars {
        int down_range = 0, down_step = 0;
        int across_range = 0, across_step = 0;
    };
    static Bars bars(const QSize& area, const QSize& bar, int content_width, int document_height);

    const std::vector<Held>& held() const { return m_held; }
    std::uint64_t epoch() const { return m_epoch; }
    // Counts the changes of the screens held: what is kept of them (the
    // links shown) is made again after one.
    std::uint64_t changes() const { return m_changes; }
    // Whether another screen may be asked for the view now.
    bool may_ask() const;
    void view_changed() { m_screens_asked = 0; }
    // The screen asked was answered, or the request dropped.
    void drawn() { m_drawing_slot = page::kNoSlot; }
    // Every screen held is to be drawn again.
    void mark_stale();
    void drop();
    QRegion covered(bool stale_too) const;
    std::optional<page::DrawScreen> to_ask(const Place& place);
    void ask(const page::DrawScreen& draw);
    // The lowest slot nothing holds or is drawn in, or kNoSlot; and all of them.
    int free_slot() const;
    std::vector<int> free_slots() const;
    // Holds `held`; true when it shows in `view`.
    bool take(Held held, const QRect& view);
    // Paints `view` (device pixels; `scrolled`, layout pixels) from the
    // screens held into `painted`, or leaves it as it was. The picture lies
    // in `room`'s memory, which grows only: a fresh picture's first fill
    // costs a fault a page of memory, so a view that changes its size (a
    // scroll bar shown) keeps the memory it had.
    void paint(QImage& painted, QImage& room, const QRect& view, const QPoint& scrolled,
               const QColor& base) const;
    // Room for the view's picture at `size`, its memory touched.
    static QImage room(const QSize& size, const QColor& base);

private:
    // The screens held, in the order they came, and the slot the program
    // draws in now. A slot is never named again while it is shown or held.
    std::vector<Held> m_held;
    int m_drawing_slot = page::kNoSlot;
    int m_screens_asked = 0; // since the view changed
    // Counts layouts and redraws: a screen asked before the last one comes
    // stale.
    std::uint64_t m_epoch = 0;
    std::uint64_t m_changes = 0;
};

} // namespace platform
