#include "page/page_anchor_tops.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>
#include <limits>

namespace page {
namespace {

// A row's top is read from this many of its cells at most: a page's
// widest table has far fewer columns.
constexpr int kMostCellsARow = 64;

// The room above a cell's content: its own top padding, or its table's.
double padding_above(const QTextTable& table, const QTextTableCell& cell) {
    const QTextTableCellFormat format = cell.format().toTableCellFormat();
    return format.hasProperty(QTextFormat::TableCellTopPadding) ? format.topPadding()
                                                                : table.format().cellPadding();
}

} // namespace

std::optional<double> ElementTops::top(const QTextBlock& block, const html::ElementAnchor& anchor) {
    const auto* table = qobject_cast<const QTextTable*>(m_document.frameAt(block.position()));
    for (int out = 0; table != nullptr && out < anchor.tables_out; ++out) {
        table = qobject_cast<const QTextTable*>(table->parentFrame());
    }
    if (table == nullptr) {
        return std::nullopt;
    }
    const QTextTableCell cell = table->cellAt(block.position());
    if (!cell.isValid()) {
        return std::nullopt;
    }
    if (anchor.element != html::AnchorElement::table) {
        return row_top(*table, cell.row());
    }
    // The table's border box: its first row less the spacing, border and
    // padding above it.
    const QTextTableFormat format = table->format();
    return row_top(*table, 0) - format.cellSpacing() - format.border() - format.padding();
}

// The cells of a row start at its top; the content of one aligned lower
// starts lower, so the row's top is the highest a cell of it starts.
double ElementTops::row_top(const QTextTable& table, int row) {
    const auto known = m_rows.find({&table, row});
    if (known != m_rows.end()) {
        return known->second;
    }
    double top = std::numeric_limits<double>::max();
    const QAbstractTextDocumentLayout* layout = m_document.documentLayout();
    for (int column = 0; column < std::min(table.columns(), kMostCellsARow); ++column) {
        const QTextTableCell cell = table.cellAt(row, column);
        // A cell spanning from a row above starts there.
        if (!cell.isValid() || cell.row() != row || cell.column() != column) {
            continue;
        }
        const QTextBlock first = m_document.findBlock(cell.firstPosition());
        top = std::min(top, layout->blockBoundingRect(first).top() - padding_above(table, cell));
    }
    if (top == std::numeric_limits<double>::max()) {
        top = 0;
    }
    m_rows.emplace(std::make_pair(&table, row), top);
    return top;
}

} // namespace page
