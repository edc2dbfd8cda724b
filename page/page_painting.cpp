// The renderer's painting: a screen of the laid-out page drawn into the
// memory the box shares or into the answer, the links on it, and what is
// selected on the page.

#include "page/page_renderer.h"

#include "page/page_decoding.h"
#include "page/page_faces.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

namespace page {
namespace {

// What a page tells the box of itself: the links of a screen as far as this.
constexpr std::size_t kMaxLinks = 1024;

} // namespace

void PageRenderer::draw_ahead() {
    if (!std::exchange(m_ahead_wanted, false) || !m_laid) {
        return;
    }
    // Out of memory while painting is the caller's: the toolkit was left
    // half way.
    try {
        const ScreenSize size = screen_size(m_view);
        m_ahead_pixels.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) *
                              4);
    } catch (const std::bad_alloc&) {
        m_ahead.reset();
        return;
    }
    m_ahead = paint(DrawScreen{0, 0, kNoSlot}, reinterpret_cast<uchar*>(m_ahead_pixels.data()));
}

void PageRenderer::set_screen_memory(unsigned char* memory, std::size_t bytes) {
    m_screens = memory;
    m_screens_bytes = bytes;
}

Answer PageRenderer::draw(const DrawScreen& draw) {
    // A screen asked: the box has the answer, and the top is drawn now or
    // was drawn already.
    m_ahead_wanted = false;
    if (!m_laid) {
        return Failed{"no page is laid out"};
    }
    // Exactly the size the box takes for this view.
    const ScreenSize size = screen_size(m_view);
    const int width = size.width;
    const int height = size.height;
    const bool in_slot = draw.slot != kNoSlot;
    if (in_slot && (m_screens == nullptr || draw.slot < 0 || draw.slot >= kScreenSlots || !fits_slot(size) ||
                    (static_cast<std::uint64_t>(draw.slot) + 1) * kScreenSlotBytes > m_screens_bytes)) {
        return Failed{"no shared slot for the screen"};
    }
    // The top drawn ahead serves the first screen asked, or none.
    if (std::optional<Screen> ahead = std::exchange(m_ahead, std::nullopt);
        ahead && ahead->top == draw.top && ahead->left == draw.left) {
        if (in_slot) {
            std::memcpy(m_screens + static_cast<std::size_t>(draw.slot) * kScreenSlotBytes,
                        m_ahead_pixels.data(), m_ahead_pixels.size());
        } else {
            ahead->pixels = m_ahead_pixels;
        }
        ahead->slot = draw.slot;
        return std::move(*ahead);
    }
    // Drawn straight into the slot the box named, or into the answer's own
    // pixels.
    std::string pixels;
    if (!in_slot) {
        pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    }
    uchar* bits = in_slot ? m_screens + static_cast<std::size_t>(draw.slot) * kScreenSlotBytes
                          : reinterpret_cast<uchar*>(pixels.data());
    std::optional<Screen> drawn = paint(draw, bits);
    if (!drawn) {
        return Failed{"no memory for the screen"};
    }
    drawn->slot = draw.slot;
    drawn->pixels = std::move(pixels);
    return std::move(*drawn);
}

// Paints the screen at the draw's place into `bits`, which hold the screen
// the view takes, and finds its links.
std::optional<Screen> PageRenderer::paint(const DrawScreen& draw, uchar* bits) {
    const double ratio = m_view.pixel_ratio;
    const ScreenSize size = screen_size(m_view);
    const int width = size.width;
    const int height = size.height;
    Screen answer;
    answer.top = draw.top;
    answer.left = draw.left;
    answer.width = width;
    answer.height = height;
    QImage image(bits, width, height, width * 4, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return std::nullopt;
    }
    image.setDevicePixelRatio(ratio);
    image.fill(colour_of(m_view.base_colour));
    // The screen starts at a whole device pixel, as the box places it: the
    // screens it holds meet without a seam at any scale.
    const double device_top = std::round(draw.top * ratio) / ratio;
    const double device_left = std::round(draw.left * ratio) / ratio;
    const QRectF screen(draw.left, draw.top, m_view.width, m_view.height);
    {
        QPainter painter(&image);
        painter.translate(-device_left, -device_top);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(device_left, device_top, m_view.width, m_view.height);
        context.palette = QGuiApplication::palette();
        for (const QTextCursor& piece : m_selection.drawn(*m_document)) {
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = piece;
            selection.format.setBackground(context.palette.color(QPalette::Highlight));
            selection.format.setForeground(context.palette.color(QPalette::HighlightedText));
            context.selections.push_back(selection);
        }
        m_document->documentLayout()->draw(&painter, context);
    }

    // The links on the screen, a rectangle for each line a link's text takes.
    std::size_t links_bytes = 0;
    for (QTextBlock block = m_document->begin(); block.isValid() && answer.links.size() < kMaxLinks;
         block = block.next()) {
        const QTextLayout* text = block.layout();
        // Blocks not laid out yet are past the screen: asking their place
        // would lay them out.
        if (text == nullptr || text->lineCount() == 0) {
            continue;
        }
        const QRectF box = block_rect(block);
        if (!box.intersects(screen)) {
            continue;
        }
        for (auto it = block.begin(); !it.atEnd();) {
            // A link is its text with the address, whether or not the toolkit
            // marks it an anchor: where anchor names are given to a link's
            // first character, the toolkit marks only that one, and the rest
            // keeps the address alone. Its fragments in a row are one link.
            const QString href = it.fragment().charFormat().anchorHref();
            const int start = it.fragment().position() - block.position();
            int end = start;
            for (; !it.atEnd() && it.fragment().charFormat().anchorHref() == href; ++it) {
                end = it.fragment().position() - block.position() + it.fragment().length();
            }
            if (href.isEmpty()) {
                continue;
            }
            for (int i = 0; i < text->lineCount() && answer.links.size() < kMaxLinks; ++i) {
                const QTextLine line = text->lineAt(i);
                const int from = std::max(start, line.textStart());
                const int to = std::min(end, line.textStart() + line.textLength());
                if (from >= to) {
                    continue;
                }
                const double left = line.cursorToX(from);
                const double right = line.cursorToX(to);
                const QRectF rect(box.left() + std::min(left, right), box.top() + line.y(),
                                  std::abs(right - left), line.height());
                if (rect.intersects(screen)) {
                    Link link{static_cast<int>(rect.left() - draw.left),
                              static_cast<int>(rect.top() - draw.top),
                              static_cast<int>(std::ceil(rect.width())),
                              static_cast<int>(std::ceil(rect.height())), utf8_of(href)};
                    // A screen's links take a bounded share of its answer.
                    links_bytes += link_bytes(link);
                    if (links_bytes > kMostLinkBytes) {
                        return answer;
                    }
                    answer.links.push_back(std::move(link));
                }
            }
        }
    }
    return answer;
}

Answer PageRenderer::select(const Select& select) {
    forget_ahead();
    if (!m_laid) {
        return Selected{}; // nothing is shown, so nothing is selected
    }
    // A point is clamped to the document: the nearest place to one above it
    // is the page's start, to one below it the page's end.
    const QSizeF size = laid_size();
    const QPointF point(std::clamp<double>(select.x, 0, size.width()),
                        std::clamp<double>(select.y, 0, size.height()));
    const auto at = [&] { return std::max(0, m_document->documentLayout()->hitTest(point, Qt::FuzzyHit)); };
    switch (select.how) {
    case Select::How::start:
        m_selection.start(at());
        break;
    case Select::How::extend:
        if (!m_selection.started()) {
            m_selection.start(at());
        }
        m_selection.extend(at());
        break;
    case Select::How::word: {
        QTextCursor word(m_document.get());
        word.setPosition(at());
        word.select(QTextCursor::WordUnderCursor);
        m_selection.set(word.anchor(), word.position());
        break;
    }
    case Select::How::all:
        m_selection.set(0, m_document->characterCount() - 1);
        break;
    case Select::How::clear:
        m_selection.clear();
        break;
    }
    return Selected{
        utf8_within(m_selection.text(*m_document, static_cast<qsizetype>(kMostTextBytes)), kMostTextBytes)};
}

// A block's place is its layout's within its frame, or its table cell:
// each frame's and cell's own place is asked of the layout once.
QRectF PageRenderer::block_rect(const QTextBlock& block) {
    QTextFrame* frame = m_document->frameAt(block.position());
    int row = -1;
    int column = -1;
    if (const auto* table = qobject_cast<const QTextTable*>(frame)) {
        const QTextTableCell cell = table->cellAt(block.position());
        row = cell.row();
        column = cell.column();
    }
    const Place key{frame, row, column};
    auto found = m_places.find(key);
    if (found == m_places.end()) {
        const QRectF first = m_document->documentLayout()->blockBoundingRect(block);
        found = m_places.emplace(key, first.topLeft() - block.layout()->position()).first;
    }
    return QRectF(block.layout()->position() + found->second, block.layout()->boundingRect().size());
}

} // namespace page
