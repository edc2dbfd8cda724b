#pragma once
// What is selected on a laid-out page, as a browser selects it: the
// characters from where the drag started to where it is now, in the page's
// order, whatever table cells lie between. The toolkit's own cursor takes a
// selection that crosses cells as a block of whole cells, or as the whole
// table where one end lies outside it; here the two ends are kept as they
// were put, and the toolkit is handed pieces it draws as they are.

#include <QString>
#include <QTextCursor>
#include <vector>

class QTextDocument;

namespace page {

class PageSelection {
public:
    // Nothing selected, and no place a drag started from.
    void clear() { m_anchor = m_position = -1; }
    bool started() const { return m_anchor >= 0; }
    bool has_selection() const { return started() && m_anchor != m_position; }
    void start(int at) { m_anchor = m_position = at; }
    void extend(int at) { m_position = at; }
    void set(int anchor, int position) {
        m_anchor = anchor;
        m_position = position;
    }
    // On a page laid out again: the same places, as far as its end.
    void keep_within(int last);

    // The selection as pieces the toolkit draws without widening them: a
    // stretch within one frame or cell, or a block of whole cells of one
    // table. A few for each table an end lies in.
    std::vector<QTextCursor> drawn(QTextDocument& document) const;
    // The selection as a page's text is copied, at most `most` characters.
    QString text(const QTextDocument& document, qsizetype most) const;

private:
    int m_anchor = -1;
    int m_position = -1;
};

} // namespace page
