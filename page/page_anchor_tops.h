#pragma once
// Where a link to a table, a row or a cell lands on the laid-out page: the
// element's top, as a browser scrolls it to the top of the view, found
// from its first content, where the writer put its name.

#include "page/page_anchors.h"

#include <map>
#include <optional>
#include <utility>

class QTextBlock;
class QTextDocument;
class QTextTable;

namespace page {

class ElementTops {
public:
    explicit ElementTops(const QTextDocument& document) : m_document(document) {}

    // The top of the element `anchor` names, whose name the text starting
    // in `block` carries; none where the block lies in no such element.
    std::optional<double> top(const QTextBlock& block, const html::ElementAnchor& anchor);

private:
    double row_top(const QTextTable& table, int row);

    const QTextDocument& m_document;
    std::map<std::pair<const QTextTable*, int>, double> m_rows;
};

} // namespace page
