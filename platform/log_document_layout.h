#pragma once
// The layout of a log box's document: paragraphs of text in the root frame
// (no tables, lists, frames or inline objects), placed and drawn as the
// toolkit's own document layout places and draws them. The toolkit's layout
// keeps every paragraph at an absolute place, so taking out the first
// paragraph moves every later one and costs a pass over the whole log per
// line; here a paragraph keeps its height, the places follow from the
// heights, and only the paragraphs an edit touched are laid out again.

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextFormat>
#include <vector>

class QTextDocument;

namespace platform {

class LogDocumentLayout final : public QAbstractTextDocumentLayout {
    Q_OBJECT
    // Read and written by the text control under these names, as on the
    // toolkit's layout.
    Q_PROPERTY(int cursorWidth READ cursor_width WRITE set_cursor_width)

public:
    explicit LogDocumentLayout(QTextDocument* document);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    int cursor_width() const { return m_cursor_width; }
    void set_cursor_width(int width) { m_cursor_width = width; }

protected:
    void documentChanged(int from, int chars_removed, int chars_added) override;

private:
    // One paragraph; lengths in 1/64 pixel, as the toolkit's layout counts.
    struct Row {
        int top = 0;    // the layout's place, from the document's top
        int height = 0; // from its first line's top to its last line's bottom
        int contents_width = 0;
        qreal top_margin = 0;
        qreal bottom_margin = 0;
        bool visible = true;
        bool placed = false; // its layout stands at `top`
    };

    Row lay_out(const QTextBlock& block) const;
    void lay_out_all();
    // Places the rows from `first` on; moves the layouts whose place changed.
    void place_rows(int first);
    QSizeF size_now() const;

    std::vector<Row> m_rows;
    int m_x_left = 0;
    int m_x_right = 0;
    int m_margin_width = 0;
    int m_frame_top = 0;
    int m_frame_bottom = 0;
    qreal m_left_margin = 0;
    qreal m_right_margin = 0;
    int m_contents_end = 0; // after the last paragraph
    qreal m_page_width = -1;
    QTextFrameFormat m_frame_format;
    QSizeF m_reported_size;
    int m_cursor_width = 1;
};

} // namespace platform
