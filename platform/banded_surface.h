#pragma once
// A drawing surface kept as bands of rows across its whole width, each made
// when something is first drawn on it: the bars and frames drawn on a large
// canvas hold only the bands they cross. Pixels read and drawn are those of
// one surface of the same extent that only grows.

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>
#include <map>

class QPainter;

namespace platform::detail {

class BandedSurface {
public:
    // Rows of a band: a multiple of the toolkit's 8-pixel brush patterns,
    // so a pattern lines up across bands as on one surface.
    static constexpr int kBandRows = 8;

    // The surface only grows: what was drawn stays where it was.
    void grow_to(QSize extent);
    QSize extent() const { return m_extent; }
    bool drawn_on() const { return !m_bands.empty(); }

    // Runs `draw` with a painter set up in surface coordinates on every band
    // the rows `top` to `bottom` (inclusive) cross inside the extent; bands
    // not made yet are made first when `make` is set, and left out when not
    // (they are transparent).
    void paint(std::int64_t top, std::int64_t bottom, bool make, const std::function<void(QPainter&)>& draw);
    // The pixel as QImage::pixel reads it; transparent where nothing was drawn.
    QRgb pixel(int x, int y) const;
    // Draws the bands that cross the rows of `within` (surface coordinates)
    // with the surface's top-left corner at the painter's origin: a repaint
    // of a small place leaves the other bands out.
    void draw_into(QPainter& painter, const QRect& within) const;
    // Pixels held, for the tests.
    std::size_t held_bytes() const;

private:
    QSize m_extent;
    // By the band's first row.
    std::map<int, QImage> m_bands;
};

} // namespace platform::detail
