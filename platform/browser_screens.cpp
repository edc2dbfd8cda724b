#include "platform/browser_screens.h"

#include <QColor>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform {
namespace {

// Screens asked for one view, until it changes (a scroll, a layout, a
// redraw): the view and the strips above and below take three, and no
// answer makes the box ask on without end.
constexpr int kScreensAView = page::kScreenSlots;
// A page wider than the view by this many pixels at most (a rounding, a
// border) gets no horizontal bar: what it hides is nothing a reader misses.
constexpr int kWidthUnbarred = 2;

} // namespace

QRect BrowserScreens::device_rect(double ratio, int left, int top, page::ScreenSize size) {
    return QRect(static_cast<int>(std::lround(left * ratio)), static_cast<int>(std::lround(top * ratio)),
                 size.width, size.height);
}

BrowserScreens::Bars BrowserScreens::bars(const QSize& area, const QSize& bar, int content_width,
                                          int document_height) {
    const int bar_width = bar.width();
    const int bar_height = bar.height();
    const auto wider = [&](bool beside_bar) {
        return content_width > area.width() - (beside_bar ? bar_width : 0) + kWidthUnbarred;
    };
    bool down = document_height > area.height();
    bool across = wider(down);
    down = down || document_height > area.height() - (across ? bar_height : 0);
    across = across || wider(down);
    const int shown_width = area.width() - (down ? bar_width : 0);
    const int shown_height = area.height() - (across ? bar_height : 0);
    Bars bars;
    bars.down_range = std::max(0, document_height - shown_height);
    bars.down_step = shown_height;
    bars.across_range = across ? std::max(0, content_width - shown_width) : 0;
    bars.across_step = shown_width;
    return bars;
}

bool BrowserScreens::may_ask() const {
    return m_drawing_slot == page::kNoSlot && m_screens_asked < kScreensAView;
}

void BrowserScreens::mark_stale() {
    ++m_epoch;
    ++m_changes;
    m_screens_asked = 0;
    for (Held& held : m_held) {
        held.stale = true;
    }
}

// A new page, or none: its program was started afresh, so no slot is
// being drawn in.
void BrowserScreens::drop() {
    m_held.clear();
    ++m_changes;
    m_drawing_slot = page::kNoSlot;
    ++m_epoch;
    m_screens_asked = 0;
}

QRegion BrowserScreens::covered(bool stale_too) const {
    QRegion region;
    for (const Held& held : m_held) {
        if (stale_too || !held.stale) {
            region += held.rect;
        }
    }
    return region;
}

// The next screen the program draws, once it is free: the view's own while
// fresh screens do not cover it, then the strip below the view, then the
// one above, each from where the fresh screens stop. A place where a fresh
// screen was drawn already is not asked again. The slot is the lowest one
// nothing holds; the screen held farthest from the view gives its slot up
// when none is free.
std::optional<page::DrawScreen> BrowserScreens::to_ask(const Place& place) {
    const double ratio = place.ratio;
    const page::ScreenSize size = place.size;
    const QRect view = place.view;
    const QRegion fresh = covered(false);
    const int page_bottom = place.page_bottom;
    const int left = place.scrolled.x();
    // Where each is missing, in that order; a place drawn fresh already
    // gives nothing more (the program's view may be narrower than the box's
    // for a moment), and the next is asked.
    std::vector<int> tops;
    if (!(QRegion(view) - fresh).isEmpty()) {
        tops.push_back(place.scrolled.y());
    }
    const QRect below(view.left(), view.bottom() + 1, view.width(),
                      std::min(view.height(), page_bottom - view.bottom() - 1));
    if (!place.view_only && below.isValid() && !(QRegion(below) - fresh).isEmpty()) {
        tops.push_back(static_cast<int>(std::floor((QRegion(below) - fresh).boundingRect().top() / ratio)));
    }
    const int above_top = std::max(0, view.top() - view.height());
    const QRect above(view.left(), above_top, view.width(), view.top() - above_top);
    if (!place.view_only && above.isValid() && !(QRegion(above) - fresh).isEmpty()) {
        const int missing_bottom = (QRegion(above) - fresh).boundingRect().bottom();
        tops.push_back(std::max(0, static_cast<int>(std::ceil((missing_bottom + 1 - size.height) / ratio))));
    }
    std::optional<int> top;
    for (const int each : tops) {
        const bool drawn = std::any_of(m_held.begin(), m_held.end(), [&](const Held& held) {
            return !held.stale && held.top == each && held.left == left;
        });
        if (!drawn) {
            top = each;
            break;
        }
    }
    if (!top) {
        return std::nullopt;
    }
    // What lies beyond the strips is let go: the slots in use stay few, and
    // so do the pages of shared memory they touch.
    const QRect kept = view.adjusted(0, -view.height(), 0, view.height());
    if (std::erase_if(m_held, [&kept](const Held& held) { return !held.rect.intersects(kept); }) > 0) {
        ++m_changes;
    }
    page::DrawScreen draw{*top, left, page::kNoSlot};
    const bool in_answer = place.in_answer;
    for (;;) {
        const bool room = m_held.size() < static_cast<std::size_t>(page::kScreenSlots);
        if (in_answer && room) {
            return draw;
        }
        std::vector<bool> used(page::kScreenSlots, false);
        for (const Held& held : m_held) {
            if (held.slot != page::kNoSlot) {
                used[static_cast<std::size_t>(held.slot)] = true;
            }
        }
        const auto free = std::find(used.begin(), used.end(), false);
        if (!in_answer && room && free != used.end()) {
            draw.slot = static_cast<int>(free - used.begin());
            return draw;
        }
        // The screen held farthest from the view, stale ones first, never
        // one the view shows.
        auto farthest = m_held.end();
        long long farthest_by = -1;
        for (auto it = m_held.begin(); it != m_held.end(); ++it) {
            if (it->rect.intersects(view) && !it->stale) {
                continue;
            }
            const long long by =
                std::llabs(static_cast<long long>(it->rect.center().y()) - view.center().y()) +
                (it->stale ? (1ll << 40) : 0);
            if (by > farthest_by) {
                farthest_by = by;
                farthest = it;
            }
        }
        if (farthest == m_held.end()) {
            return std::nullopt;
        }
        m_held.erase(farthest);
        ++m_changes;
    }
}

int BrowserScreens::free_slot() const {
    const std::vector<int> unused = free_slots();
    return unused.empty() ? page::kNoSlot : unused.front();
}

std::vector<int> BrowserScreens::free_slots() const {
    std::vector<int> unused;
    for (int slot = 0; slot < page::kScreenSlots; ++slot) {
        if (slot != m_drawing_slot && std::none_of(m_held.begin(), m_held.end(),
                                                   [slot](const Held& held) { return held.slot == slot; })) {
            unused.push_back(slot);
        }
    }
    return unused;
}

void BrowserScreens::ask(const page::DrawScreen& draw) {
    ++m_screens_asked;
    m_drawing_slot = draw.slot == page::kNoSlot ? m_drawing_slot : draw.slot;
}

// A fresh screen replaces what it covers of the screens drawn before.
bool BrowserScreens::take(Held held, const QRect& view) {
    if (!held.stale) {
        std::erase_if(m_held, [&held](const Held& other) {
            return other.rect == held.rect || (other.stale && held.rect.contains(other.rect));
        });
    }
    ++m_changes;
    // A strip drawn beyond the view changes nothing shown: no paint for it.
    const bool shown = held.rect.intersects(view);
    m_held.push_back(std::move(held));
    return shown;
}

QImage BrowserScreens::room(const QSize& size, const QColor& base) {
    QImage room(size, kFormat);
    room.fill(base);
    return room;
}

void BrowserScreens::paint(QImage& painted, QImage& room, const QRect& view, const QPoint& scrolled,
                           const QColor& base) const {
    // The view is painted from the screens held when they cover it, or
    // when the program has drawn all it will for it; otherwise the
    // picture painted last stays, as it was, until they do.
    const bool view_drawn = std::any_of(m_held.begin(), m_held.end(), [&scrolled](const Held& held) {
        return !held.stale && held.left == scrolled.x() && held.top == scrolled.y();
    });
    const QRegion bare = QRegion(view) - covered(true);
    if (bare.isEmpty() || view_drawn || painted.isNull()) {
        if (painted.size() != view.size()) {
            const qsizetype bytes = static_cast<qsizetype>(view.width()) * view.height() * 4;
            painted = QImage();
            if (room.sizeInBytes() < bytes) {
                room = QImage(view.size(), kFormat);
            }
            if (!room.isNull()) {
                painted = QImage(room.bits(), view.width(), view.height(), view.width() * 4, kFormat);
            }
        }
        QPainter composer(&painted);
        composer.setCompositionMode(QPainter::CompositionMode_Source);
        // The screens replace what they cover; only the rest is filled.
        for (const QRect& rect : bare) {
            composer.fillRect(rect.translated(-view.topLeft()), base);
        }
        for (const bool stale : {true, false}) {
            for (const Held& held : m_held) {
                if (held.stale == stale && held.rect.intersects(view)) {
                    composer.drawImage(held.rect.topLeft() - view.topLeft(), held.image);
                }
            }
        }
    }
}

} // namespace platform
