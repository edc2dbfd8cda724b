/*
 * Keeps the bands in a map keyed by their first row, a multiple of kBandRows, so that integer
 * division and multiplication lead from a row to its band. Each band is as wide as the extent:
 * grow_to widens the ones held, and paint makes new ones at the current width. Growth in height
 * touches no band, as each has its full rows from the start.
 */
#include "platform/banded_surface.h"

#include <QPainter>
#include <algorithm>

namespace platform::detail {

void BandedSurface::grow_to(QSize extent) {
    const QSize grown = m_extent.expandedTo(extent);
    if (grown.width() != m_extent.width()) {
        for (auto& [top, band] : m_bands) {
            QImage wider(grown.width(), kBandRows, QImage::Format_ARGB32_Premultiplied);
            wider.fill(Qt::transparent);
            QPainter painter(&wider);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(0, 0, band);
            painter.end();
            band = std::move(wider);
        }
    }
    m_extent = grown;
}

void BandedSurface::paint(std::int64_t from_row, std::int64_t to_row, bool make,
                          const std::function<void(QPainter&)>& draw) {
    if (m_extent.isEmpty()) {
        return;
    }
    const int top = static_cast<int>(std::max<std::int64_t>(from_row, 0));
    const int bottom = static_cast<int>(std::min<std::int64_t>(to_row, m_extent.height() - 1));
    if (top > bottom) {
        return;
    }
    const QRect inside(QPoint(0, 0), m_extent);
    // Rows 10 to 17 start at 10 / 8 * 8 = 8 and visit the bands at 8 and 16.
    for (int band_top = top / kBandRows * kBandRows; band_top <= bottom; band_top += kBandRows) {
        auto it = m_bands.find(band_top);
        if (it == m_bands.end()) {
            if (!make) {
                continue;
            }
            QImage band(m_extent.width(), kBandRows, QImage::Format_ARGB32_Premultiplied);
            band.fill(Qt::transparent);
            it = m_bands.emplace(band_top, std::move(band)).first;
        }
        // `draw` runs once for each band visited, so it must draw the same picture on every call;
        // the shift puts surface row band_top on the band's row 0.
        QPainter painter(&it->second);
        painter.translate(0, -band_top);
        if (band_top + kBandRows > m_extent.height()) {
            // The rows below the extent stay as a surface of that extent
            // would leave them: undrawn.
            painter.setClipRect(inside);
        }
        draw(painter);
    }
}

QRgb BandedSurface::pixel(int x, int y) const {
    // Checked before the division, which rounds towards zero and would put row -3 in band 0.
    if (!QRect(QPoint(0, 0), m_extent).contains(x, y)) {
        return 0;
    }
    const auto it = m_bands.find(y / kBandRows * kBandRows);
    return it == m_bands.end() ? 0 : it->second.pixel(x, y - it->first);
}

void BandedSurface::draw_into(QPainter& painter, const QRect& within) const {
    if (within.isEmpty()) {
        return;
    }
    // Rounded down to a band's start: from row 13, lower_bound(13) would skip the band at 8 and
    // lose rows 13 to 15.
    const int first = std::max(within.top(), 0) / kBandRows * kBandRows;
    for (auto it = m_bands.lower_bound(first); it != m_bands.end() && it->first <= within.bottom(); ++it) {
        painter.drawImage(0, it->first, it->second);
    }
}

std::size_t BandedSurface::held_bytes() const {
    std::size_t bytes = 0;
    for (const auto& [top, band] : m_bands) {
        bytes += static_cast<std::size_t>(band.sizeInBytes());
    }
    return bytes;
}

} // namespace platform::detail
