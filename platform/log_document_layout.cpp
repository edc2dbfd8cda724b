/*
 * Lays a text document out as one column of paragraphs and keeps a Row of measurements for each,
 * so that an edit remeasures only the touched ones. documentChanged drives it: lay_out breaks a
 * paragraph into lines, lay_out_all does so for the whole document, and place_rows stacks the
 * rows. Sizes, hit tests and drawing then read the rows and the positions stored in the
 * paragraphs' own layouts. Rows are indexed by block number, so they must stay in step with the
 * document's blocks.
 */
#include "platform/log_document_layout.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>

namespace platform {
namespace {

// Lengths in 1/64 pixel, cut as the toolkit's layout cuts them, so that
// every place comes out to the same bit.
int fixed(qreal value) {
    // Truncates: 1.99 pixels become 127 units, and real(127) gives 1.984375 back.
    return static_cast<int>(value * qreal(64));
}

qreal real(int value) {
    return qreal(value) / qreal(64);
}

// The paint device's vertical resolution against the screen's, which scales
// paragraph margins and line heights.
qreal device_scale(const QPaintDevice* device) {
    if (!device) {
        return 1;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screen_dpi = screen ? qRound(screen->logicalDotsPerInchY()) : 100;
    // A 600 dpi printer against a 96 dpi screen gives 6.25; equal resolutions give exactly 1.
    return device->logicalDpiY() != screen_dpi ? qreal(device->logicalDpiY()) / qreal(screen_dpi) : 1;
}

// `adjustment` is how far a line is moved up from its nominal place, `height` the step to the next
// line, and `bottom` how far down the line counts for the paragraph's end.
struct LineHeights {
    int adjustment = 0;
    int height = 0;
    int bottom = 0;
};

LineHeights line_heights(const QTextBlockFormat& format, const QTextLine& line, qreal scaling) {
    const qreal raw_height = std::ceil(line.ascent() + line.descent() + line.leading());
    LineHeights h;
    h.height = fixed(format.lineHeight(raw_height, scaling));
    h.bottom = fixed(format.lineHeight(line.height(), scaling));
    if (format.lineHeightType() == QTextBlockFormat::FixedHeight) {
        // Puts the baseline at four fifths of the fixed height: with a height of 20 and no
        // leading, an ascent of 16 needs no shift, while one of 24 moves the line up by 8 pixels.
        h.adjustment = fixed(line.ascent() + std::max(line.leading(), qreal(0))) - ((h.height * 4) / 5);
    } else if (format.lineHeightType() == QTextBlockFormat::MinimumHeight) {
        // Negative when the minimum is larger than the line, which moves the text down: a line of
        // 15 with a minimum of 20 gives -5 pixels, so the spare room lies above it.
        h.adjustment = fixed(line.height()) - h.height;
    }
    return h;
}

} // namespace

LogDocumentLayout::LogDocumentLayout(QTextDocument* document) : QAbstractTextDocumentLayout(document) {}

// Breaks one paragraph into lines and measures it. Lines are placed relative to the paragraph's
// own corner, so place_rows can move a paragraph later without breaking it again. m_x_left and
// m_x_right must be current before the call. Though const, it rewrites the line layout held by the
// block.
LogDocumentLayout::Row LogDocumentLayout::lay_out(const QTextBlock& block) const {
    Row row;
    const QTextBlockFormat format = block.blockFormat();
    row.top_margin = format.topMargin();
    row.bottom_margin = format.bottomMargin();
    row.visible = block.isVisible();
    if (!row.visible) {
        // A hidden paragraph gets no lines; its margins are still recorded, because place_rows
        // reads the bottom one for the paragraph after it.
        return row;
    }
    const QTextDocument* doc = document();
    QTextLayout* layout = block.layout();
    const Qt::LayoutDirection direction = block.textDirection();
    const qreal scaling = device_scale(paintDevice());

    int extra_margin = 0;
    // Room for the return mark, kept on the side where the text ends; the indent goes on the side
    // where it begins. Right-to-left text swaps the two.
    if (doc->defaultTextOption().flags() & QTextOption::AddSpaceForLineAndParagraphSeparators) {
        const QFontMetricsF metrics(block.charFormat().font());
        extra_margin = fixed(metrics.horizontalAdvance(QChar(0x21B5)));
    }
    const int indent =
        qFuzzyIsNull(qreal(format.indent())) ? 0 : fixed(format.indent() * scaling * doc->indentWidth());
    const bool rtl = direction == Qt::RightToLeft;
    const int total_left = fixed(format.leftMargin()) + (rtl ? extra_margin : indent);
    const int total_right = fixed(format.rightMargin()) + (rtl ? indent : extra_margin);

    QTextOption option = doc->defaultTextOption();
    option.setTextDirection(direction);
    option.setTabs(format.tabPositions());
    Qt::Alignment alignment = doc->defaultTextOption().alignment();
    // The document's alignment holds unless the paragraph sets one itself. The property is asked
    // for because alignment() answers left even when nothing was set.
    if (format.hasProperty(QTextFormat::BlockAlignment)) {
        alignment = format.alignment();
    }
    option.setAlignment(QStyle::visualAlignment(direction, alignment));
    // A negative page width means no wrapping: lines then break only at separators within the
    // text.
    if (format.nonBreakableLines() || doc->pageSize().width() < 0) {
        option.setWrapMode(QTextOption::ManualWrap);
    }
    layout->setTextOption(option);
    // Read before the loop, which changes the option's wrap mode while it deals with long words.
    const bool word_or_anywhere = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;

    const int l = m_x_left + total_left;
    const int r = m_x_right - total_right;
    int y = 0;
    int bottom = 0;
    layout->beginLayout();
    bool first_line = true;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) {
            break;
        }
        // Needed before the line is measured: line.height() counts the leading only with this set,
        // and line_heights relies on that.
        line.setLeadingIncluded(true);
        int left = l;
        int right = r;
        int text_indent = 0;
        // The text indent belongs to the first line alone and narrows it from the side where
        // reading starts.
        if (first_line) {
            text_indent = fixed(format.textIndent());
            if (rtl) {
                right -= text_indent;
            } else {
                left += text_indent;
            }
            first_line = false;
        }
        line.setLineWidth(real(right - left));
        left = l + (rtl ? 0 : text_indent);
        right = r - (rtl ? text_indent : 0);
        if (fixed(line.naturalTextWidth()) > right - left) {
            line.setLineWidth(real(right - left));
            if (fixed(line.naturalTextWidth()) > right - left) {
                // A word longer than the line: broken anywhere, as the toolkit does.
                if (word_or_anywhere) {
                    option.setWrapMode(QTextOption::WrapAnywhere);
                    layout->setTextOption(option);
                }
                line.setLineWidth(std::max<qreal>(line.naturalTextWidth(), real(right - left)));
                if (word_or_anywhere) {
                    option.setWrapMode(QTextOption::WordWrap);
                    layout->setTextOption(option);
                }
            }
        }
        const LineHeights h = line_heights(format, line, scaling);
        // x is counted from m_x_left, since place_rows puts the paragraph's origin there; adding
        // it here too would shift the text twice.
        line.setPosition(QPointF(real(left - m_x_left), real(y - h.adjustment)));
        bottom = y + h.bottom;
        y += h.height;
        // Margins are counted in, so size_now can compare this directly with the width of the text
        // column.
        row.contents_width =
            std::max(row.contents_width, fixed(line.x() + line.naturalTextWidth()) + total_right);
    }
    // y is where a further line would start, `bottom` where the last one ends. The larger counts,
    // so a last line that reaches below its step still gets its room.
    row.height = std::max(y, bottom);
    layout->endLayout();
    return row;
}

// Rebuilds everything from the frame format and the page width. The edges come first because
// lay_out reads them. With a page 400 wide, side margins of 4 and no border, padding or frame
// width of its own, the column runs from 4 to 396, and m_margin_width is 8.
void LogDocumentLayout::lay_out_all() {
    QTextDocument* doc = document();
    const QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    const int border_and_padding = fixed(frame.border()) + fixed(frame.padding());
    // Resolves the frame's width against the page; a negative page width counts as 0, and the
    // widest row then decides the document's width.
    const int frame_width = fixed(frame.width().value(std::max<qreal>(0, doc->pageSize().width())));
    m_left_margin = frame.leftMargin();
    m_right_margin = frame.rightMargin();
    m_x_left = fixed(m_left_margin) + border_and_padding;
    m_x_right =
        m_x_left + frame_width - 2 * border_and_padding - fixed(m_left_margin) - fixed(m_right_margin);
    m_margin_width = 2 * border_and_padding + fixed(m_left_margin) + fixed(m_right_margin);
    m_frame_top = fixed(frame.topMargin()) + border_and_padding;
    m_frame_bottom = border_and_padding + fixed(frame.bottomMargin());
    // Remembered with the frame format so that documentChanged can tell when the kept rows no
    // longer fit.
    m_page_width = doc->pageSize().width();
    m_frame_format = frame;

    m_rows.clear();
    m_rows.reserve(static_cast<std::size_t>(doc->blockCount()));
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        m_rows.push_back(lay_out(block));
    }
    place_rows(0);
}

// Stacks the rows from `first` on. The rows before it must already be placed, as the start is the
// end of the row above.
void LogDocumentLayout::place_rows(int first) {
    const qreal scaling = paintDevice() ? device_scale(paintDevice()) : 1;
    int y = m_frame_top;
    if (first > 0) {
        const Row& before = m_rows[static_cast<std::size_t>(first - 1)];
        y = before.top + before.height;
    }
    QTextBlock block = document()->findBlockByNumber(first);
    for (std::size_t i = static_cast<std::size_t>(first); i < m_rows.size() && block.isValid();
         ++i, block = block.next()) {
        Row& row = m_rows[i];
        // Adjoining margins overlap instead of adding up: 10 below one paragraph and 6 above the
        // next leave 10. The first paragraph gets no margin above it, and a hidden one adds none.
        if (row.visible && i > 0) {
            qreal margin = std::max(row.top_margin, m_rows[i - 1].bottom_margin);
            if (margin > 0 && paintDevice()) {
                margin *= scaling;
            }
            y += fixed(margin);
        }
        // Only moved or new rows are written. The x needs no test, since m_x_left changes only in
        // lay_out_all, which makes new rows.
        if (row.visible && (row.top != y || !row.placed)) {
            block.layout()->setPosition(QPointF(real(m_x_left), real(y)));
        }
        row.top = y;
        row.placed = true;
        y += row.height;
    }
    m_contents_end = y;
}

// Brings the rows in step after an edit. `from` and `chars_added` describe the text as it is now,
// while m_rows still has the count from before; the difference tells how many old rows to replace.
void LogDocumentLayout::documentChanged(int from, int chars_removed, int chars_added) {
    QTextDocument* doc = document();
    // The toolkit's layout drops the lines of the touched paragraphs first.
    const QTextBlock start = doc->findBlock(from);
    // The paragraph of the last added character is the last one cleared; the lower bound covers an
    // edit at 0 that adds nothing.
    QTextBlock end = doc->findBlock(std::max(0, from + chars_added - 1));
    if (end.isValid()) {
        end = end.next();
    }
    for (QTextBlock block = start; block.isValid() && block != end; block = block.next()) {
        block.clearLayout();
    }
    // Without a page size there is nothing to lay out against. The emptied rows make the next
    // change with a size a full layout.
    if (doc->pageSize().isNull()) {
        m_rows.clear();
        return;
    }

    const int count = doc->blockCount();
    // A full layout is due when the whole text is new, when no rows are kept, or when the page
    // width or frame format changed, as either can move each line break.
    const bool whole = (chars_removed == 0 && chars_added == doc->characterCount()) || m_rows.empty() ||
                       doc->pageSize().width() != m_page_width ||
                       doc->rootFrame()->frameFormat() != m_frame_format;
    const int first = start.blockNumber();
    const int last = doc->findBlock(std::min(from + chars_added, doc->characterCount() - 1)).blockNumber();
    // With 10 rows kept, 12 blocks now and a change that covers blocks 3 to 6, this gives 6 - (12
    // - 10) = 4: old rows 3 and 4 make way for four new ones, and the count is 12 again.
    const int old_last = last - (count - static_cast<int>(m_rows.size()));
    // Ranges that do not fit the kept rows fall back to a full layout, so the erase below stays
    // within bounds.
    if (whole || first < 0 || last < first || old_last < first ||
        old_last >= static_cast<int>(m_rows.size())) {
        lay_out_all();
    } else {
        std::vector<Row> touched;
        touched.reserve(static_cast<std::size_t>(last - first + 1));
        QTextBlock block = start;
        for (int n = first; n <= last && block.isValid(); ++n, block = block.next()) {
            touched.push_back(lay_out(block));
        }
        const auto at = m_rows.begin() + first;
        m_rows.erase(at, m_rows.begin() + old_last + 1);
        m_rows.insert(m_rows.begin() + first, touched.begin(), touched.end());
        // Paragraphs below the edit are not broken again, only moved when the height above them
        // changed.
        place_rows(first);
    }

    const QSizeF size = size_now();
    if (size != m_reported_size) {
        m_reported_size = size;
        emit documentSizeChanged(size);
    }
    // Covers everything, since paragraphs below the edit may have moved as well.
    emit update(QRectF(QPointF(0, 0), QSizeF(qreal(INT_MAX), qreal(INT_MAX))));
}

// Walks all rows for the widest one. With a column of 392 and margins of 8 the width is 400; a row
// of 450 that could not be wrapped makes it 458.
QSizeF LogDocumentLayout::size_now() const {
    if (m_rows.empty()) {
        return {};
    }
    int widest = 0;
    for (const Row& row : m_rows) {
        widest = std::max(widest, row.contents_width);
    }
    const int width = std::max(m_x_right - m_x_left, widest) + m_margin_width;
    return {real(width), real(m_contents_end + m_frame_bottom)};
}

QSizeF LogDocumentLayout::documentSize() const {
    return size_now();
}

int LogDocumentLayout::pageCount() const {
    return static_cast<int>(size_now().height() / document()->pageSize().height()) + 1;
}

QRectF LogDocumentLayout::frameBoundingRect(QTextFrame* frame) const {
    // Only the root frame is laid out here, so another frame has no place to report.
    if (frame != document()->rootFrame()) {
        return {};
    }
    return {QPointF(0, 0), size_now()};
}

QRectF LogDocumentLayout::blockBoundingRect(const QTextBlock& block) const {
    if (document()->pageSize().isNull() || !block.isValid() || !block.isVisible() || m_rows.empty()) {
        return {};
    }
    const QTextLayout* layout = block.layout();
    QRectF rect = layout->boundingRect();
    rect.moveTopLeft(layout->position());
    return rect;
}

// Goes down the paragraphs until one reaches the point's height, then finds the line and the
// character in it. A point in the space above a paragraph falls on that paragraph's start.
int LogDocumentLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const {
    const QTextDocument* doc = document();
    int position = 0;
    bool inside = false;
    bool exact = false;
    if (!m_rows.empty()) {
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            QRectF text_rect = layout->boundingRect();
            text_rect.translate(layout->position());
            if (point.y() < text_rect.top() - block.blockFormat().topMargin()) {
                break; // above this paragraph and every later one: the answer so far stands
            }
            if (point.y() > text_rect.bottom()) {
                // The point is below this paragraph, so the answer so far is the start of the
                // next. After the last paragraph that lies past the end, and the clamp at the
                // bottom brings it back.
                position = std::max(position, block.position() + block.length());
                continue;
            }
            const QPointF pos = point - layout->position();
            int offset = 0;
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const QRectF line_rect = line.naturalTextRect();
                // Between two lines the nearer text boundary is kept: the end of the line above,
                // never beyond the start of this one.
                if (line_rect.top() > pos.y()) {
                    offset = std::min(offset, line.textStart());
                } else if (line_rect.bottom() <= pos.y()) {
                    offset = std::max(offset, line.textStart() + line.textLength());
                } else {
                    exact = line_rect.left() <= pos.x() && line_rect.right() >= pos.x();
                    offset = line.xToCursor(pos.x(), accuracy == Qt::ExactHit
                                                         ? QTextLine::CursorOnCharacter
                                                         : QTextLine::CursorBetweenCharacters);
                    break;
                }
            }
            position = block.position() + offset;
            inside = true;
            break;
        }
    }
    // An exact hit needs the point on the line's text itself; beside or between lines the answer
    // is -1.
    if (accuracy == Qt::ExactHit && !(inside && exact)) {
        return -1;
    }
    const int last = doc->rootFrame()->lastPosition();
    return std::clamp(position, 0, last);
}

void LogDocumentLayout::draw(QPainter* painter, const PaintContext& context) {
    if (m_rows.empty()) {
        return;
    }
    const QSizeF size = size_now();
    const QRectF& clip = context.clip;
    // An invalid clip means that no limit was given and everything is drawn.
    if (clip.isValid() &&
        (0 > clip.bottom() || size.height() < clip.top() || 0 > clip.right() || size.width() < clip.left())) {
        return;
    }
    // Text is kept out of the side margins, but not cut at the top or bottom of the frame.
    const QRectF frame_clip = QRectF(QPointF(0, 0), size).adjusted(m_left_margin, 0, -m_right_margin, 0);
    const QRectF text_clip = clip.isValid() ? (clip & frame_clip) : frame_clip;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        QRectF rect = layout->boundingRect();
        rect.translate(layout->position());
        if (!block.isVisible() ||
            (clip.isValid() && (rect.bottom() < clip.y() || rect.top() > clip.bottom()))) {
            continue;
        }
        const QTextBlockFormat format = block.blockFormat();
        const QBrush background = format.background();
        if (background != Qt::NoBrush) {
            // Anchors a patterned background to the paragraph's corner, so the pattern moves with
            // the text; the old origin is put back for later painting.
            const QPointF origin = painter->brushOrigin();
            painter->setBrushOrigin(rect.topLeft());
            painter->fillRect(rect, background);
            painter->setBrushOrigin(origin);
        }

        QList<QTextLayout::FormatRange> selections;
        const int block_position = block.position();
        const int block_length = block.length();
        for (const Selection& range : context.selections) {
            // Counted from the paragraph's start and possibly outside it: for a paragraph at 100
            // with length 30, a selection from 50 to 120 becomes start -50 and length 70.
            const int start = range.cursor.selectionStart() - block_position;
            const int end = range.cursor.selectionEnd() - block_position;
            if (start < block_length && end > 0 && end > start) {
                selections.append({start, end - start, range.format});
            } else if (!range.cursor.hasSelection() &&
                       range.format.hasProperty(QTextFormat::FullWidthSelection) &&
                       block.contains(range.cursor.position())) {
                const QTextLine line = layout->lineForTextPosition(range.cursor.position() - block_position);
                QTextLayout::FormatRange whole_line{line.textStart(), line.textLength(), range.format};
                if (whole_line.start + whole_line.length == block_length - 1) {
                    ++whole_line.length; // the paragraph end too
                }
                selections.append(whole_line);
            }
        }

        const QPen pen = painter->pen();
        // Text without a colour of its own is drawn with the painter's pen; the caller's pen is
        // restored afterwards.
        painter->setPen(context.palette.color(QPalette::Text));
        // No offset is passed because the layouts already carry their places in the document.
        layout->draw(painter, QPointF(), selections, text_clip);
        // -1 means no cursor. Values below it count within the text an input method is composing:
        // -2 is its start, and -5 is 3 characters in, as -(-5 + 2) = 3.
        if ((context.cursorPosition >= block_position &&
             context.cursorPosition < block_position + block_length) ||
            (context.cursorPosition < -1 && !layout->preeditAreaText().isEmpty())) {
            const int cursor = context.cursorPosition < -1
                                   ? layout->preeditAreaPosition() - (context.cursorPosition + 2)
                                   : context.cursorPosition - block_position;
            layout->drawCursor(painter, QPointF(), cursor, m_cursor_width);
        }
        painter->setPen(pen);
    }
}

} // namespace platform
