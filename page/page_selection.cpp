#include "page/page_selection.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>

namespace page {
namespace {

// The pieces a selection is drawn in: each table an end lies in takes a
// few, so only a page's nesting bounds them; this is far past any page the
// writer keeps.
constexpr int kMostSteps = 1024;

// Where a place lies: its frame, and in a table its cell.
struct Holder {
    QTextFrame* frame = nullptr;
    QTextTableCell cell;
    int first() const { return cell.isValid() ? cell.firstPosition() : frame->firstPosition(); }
    int last() const { return cell.isValid() ? cell.lastPosition() : frame->lastPosition(); }
    // A cell that is none compares by what it holds, which nothing sets.
    bool operator==(const Holder& other) const {
        return frame == other.frame && cell.isValid() == other.cell.isValid() &&
               (!cell.isValid() || cell == other.cell);
    }
};

Holder holder_at(const QTextDocument& document, int at) {
    Holder holder{document.frameAt(at), {}};
    if (auto* table = qobject_cast<QTextTable*>(holder.frame)) {
        holder.cell = table->cellAt(at);
    }
    return holder;
}

// The pieces of the stretch from `from` to `to`, within a frame or one
// table's cells, each laid out so that the toolkit draws it as it is.
class Pieces {
public:
    explicit Pieces(QTextDocument& document) : m_document(document) {}

    // Characters within one frame or cell.
    void stretch(int from, int to) {
        if (from < to) {
            QTextCursor cursor(&m_document);
            cursor.setPosition(from);
            cursor.setPosition(to, QTextCursor::KeepAnchor);
            m_cursors.push_back(cursor);
        }
    }
    // The cells of `table` from row `top`, column `left` to row `bottom`,
    // column `right`: a cursor from one cell into another takes the block
    // of cells between them.
    void cells(const QTextTable& table, int top, int left, int bottom, int right) {
        if (top > bottom || left > right || top < 0 || left < 0 || bottom >= table.rows() ||
            right >= table.columns()) {
            return;
        }
        const QTextTableCell first = table.cellAt(top, left);
        const QTextTableCell last = table.cellAt(bottom, right);
        if (!first.isValid() || !last.isValid()) {
            return;
        }
        if (first == last) {
            stretch(first.firstPosition(), first.lastPosition());
            return;
        }
        QTextCursor cursor(&m_document);
        cursor.setPosition(first.firstPosition());
        cursor.setPosition(last.firstPosition(), QTextCursor::KeepAnchor);
        m_cursors.push_back(cursor);
    }
    // The rows of `table` after `cell`, to the cell before `until` or, when
    // it is not valid, to the table's end.
    void cells_after(const QTextTable& table, const QTextTableCell& cell, const QTextTableCell& until) {
        const int row = cell.row();
        const int next = cell.column() + cell.columnSpan();
        const int last_column = table.columns() - 1;
        if (until.isValid() && until.row() == row) {
            cells(table, row, next, row, until.column() - 1);
            return;
        }
        cells(table, row, next, row, last_column);
        const int end_row = until.isValid() ? until.row() : table.rows();
        cells(table, row + 1, 0, end_row - 1, last_column);
        if (until.isValid()) {
            cells(table, until.row(), 0, until.row(), until.column() - 1);
        }
    }

    std::vector<QTextCursor> take() { return std::move(m_cursors); }

private:
    QTextDocument& m_document;
    std::vector<QTextCursor> m_cursors;
};

} // namespace

void PageSelection::keep_within(int last) {
    if (started()) {
        m_anchor = std::clamp(m_anchor, 0, std::max(0, last));
        m_position = std::clamp(m_position, 0, std::max(0, last));
    }
}

// Walks from the selection's start to its end: through the rest of each
// frame or cell, past the rest of its table's cells (whole rows at once),
// and into each table that holds the end, past the cells before it.
std::vector<QTextCursor> PageSelection::drawn(QTextDocument& document) const {
    if (!has_selection()) {
        return {};
    }
    const int last = document.characterCount() - 1;
    const int end = std::clamp(std::max(m_anchor, m_position), 0, last);
    int at = std::clamp(std::min(m_anchor, m_position), 0, last);
    Pieces pieces(document);
    for (int step = 0; at < end && step < kMostSteps; ++step) {
        const Holder here = holder_at(document, at);
        int next = at;
        if (end <= here.last()) {
            const Holder there = holder_at(document, end);
            if (there == here) {
                pieces.stretch(at, end);
                break;
            }
            // The end lies in a table within this frame or cell.
            QTextFrame* inner = there.frame;
            while (inner != nullptr && inner->parentFrame() != here.frame) {
                inner = inner->parentFrame();
            }
            if (inner == nullptr) {
                break;
            }
            pieces.stretch(at, inner->firstPosition() - 1);
            next = inner->firstPosition();
            if (const auto* table = qobject_cast<const QTextTable*>(inner)) {
                const QTextTableCell target = table->cellAt(end);
                pieces.cells(*table, 0, 0, target.row() - 1, table->columns() - 1);
                pieces.cells(*table, target.row(), 0, target.row(), target.column() - 1);
                next = target.firstPosition();
            }
        } else {
            // The end lies past this frame or cell.
            pieces.stretch(at, here.last());
            next = here.frame->lastPosition() + 1;
            if (const auto* table = qobject_cast<const QTextTable*>(here.frame)) {
                const bool ends_inside = end <= table->lastPosition();
                const QTextTableCell target = ends_inside ? table->cellAt(end) : QTextTableCell();
                pieces.cells_after(*table, here.cell, target);
                if (ends_inside) {
                    next = target.firstPosition();
                }
            }
        }
        if (next <= at) {
            break;
        }
        at = next;
    }
    return pieces.take();
}

// A line for each paragraph, table row and frame edge, a tab between the
// cells of a row, blanks for no-break spaces, and neither the pictures'
// places nor the break opportunities the writer added. Never half a
// character.
QString PageSelection::text(const QTextDocument& document, qsizetype most) const {
    if (!has_selection()) {
        return {};
    }
    const int last = document.characterCount() - 1;
    const int from = std::clamp(std::min(m_anchor, m_position), 0, last);
    const int to = std::clamp(std::max(m_anchor, m_position), 0, last);
    // Whether a frame's start at `at` starts a table's cell after another
    // of its row.
    const auto next_cell = [&document](int at) {
        const auto* table = qobject_cast<const QTextTable*>(document.frameAt(at + 1));
        return table != nullptr && table->cellAt(at + 1).column() > 0;
    };
    QString text;
    // A frame's edge starts a line where none starts already; the paragraph
    // the toolkit keeps after a table's end is no line of the page.
    const auto edge = [&text] {
        if (!text.isEmpty() && !text.endsWith(u'\n')) {
            text += u'\n';
        }
    };
    QChar before;
    for (QTextBlock block = document.findBlock(from);
         block.isValid() && block.position() < to && text.size() < most; block = block.next()) {
        // A block's text leaves out the character that ends it: a
        // paragraph's end, or a frame's start or end.
        const QString own = block.text();
        const int start = block.position();
        for (int at = std::max(from, start); at < std::min(to, start + block.length()) && text.size() < most;
             ++at) {
            const QChar c = at - start < own.size() ? own[at - start] : document.characterAt(at);
            switch (c.unicode()) {
            case 0xFDD0: // a frame's start, or a table cell's
                if (next_cell(at)) {
                    text += u'\t';
                } else {
                    edge();
                }
                break;
            case 0xFDD1: // a frame's end
                edge();
                break;
            case QChar::ParagraphSeparator:
                if (before != QChar(0xFDD1)) {
                    text += u'\n';
                }
                break;
            case QChar::LineSeparator:
                text += u'\n';
                break;
            case QChar::Nbsp:
                text += u' ';
                break;
            case QChar::ObjectReplacementCharacter:
            case 0x200B:
                break;
            default:
                text += c;
            }
            before = c;
        }
    }
    if (!text.isEmpty() && text.back().isHighSurrogate()) {
        text.chop(1);
    }
    return text;
}

} // namespace page
