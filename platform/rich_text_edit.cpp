#include "platform/rich_text_edit.h"

#include "platform/codepage.h"
#include "platform/log_document_layout.h"
#include "platform/qt_text.h"
#include "platform/rtf_reader.h"
#include "platform/text_util.h"
#include "platform/widget_text.h"

#include <QTextDocument>
#include <QTextOption>

namespace platform {

RichTextEdit::RichTextEdit(QWidget* parent) : QTextEdit(parent), m_loader(*document()) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAcceptRichText(false);
    // Nobody undoes a read-only box; an undo history would only grow with every line.
    document()->setUndoRedoEnabled(false);
    // Game text is GBK, which holds no right-to-left script: saying so spares
    // the layout a scan of every paragraph for its direction on every change.
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    document()->setDefaultTextOption(option);
    // A change by other hands (a paragraph format set through the box) must
    // not be carried on by the next load.
    connect(document(), &QTextDocument::contentsChange, this, [this] {
        if (!m_loading) {
            m_loader.forget();
            m_plain_source.reset();
            follow_box(false);
        }
    });
}

std::size_t RichTextEdit::box_characters() const {
    return static_cast<std::size_t>(
        visible_characters(font(), detail::scrolling_width(*this), kScrolledLines));
}

std::size_t RichTextEdit::shown_characters() const {
    return m_plain_source || !qobject_cast<LogDocumentLayout*>(document()->documentLayout())
               ? box_characters()
               : kAllCharacters;
}

void RichTextEdit::follow_box(bool follow) {
    if (m_following != follow) {
        m_following = follow;
        detail::follow_box(*this, follow);
    }
}

void RichTextEdit::set_rtf(std::string_view rtf_gbk, std::size_t text_bytes) {
    m_plain_source.reset();
    m_cut_at = shown_characters();
    m_loading = true;
    m_loader.load(rtf_gbk, m_cut_at, text_bytes);
    m_loading = false;
    follow_box(m_loader.cut());
}

void RichTextEdit::fit_to_box() {
    const std::size_t most = shown_characters();
    if (most == m_cut_at) {
        return;
    }
    if (m_plain_source) {
        const std::string whole = std::move(*m_plain_source);
        set_plain(whole);
    } else if (m_loader.cut()) {
        m_cut_at = most;
        m_loading = true;
        m_loader.reload(most);
        m_loading = false;
        follow_box(m_loader.cut());
    }
}

void RichTextEdit::use_log_layout() {
    if (qobject_cast<LogDocumentLayout*>(document()->documentLayout())) {
        return;
    }
    auto* layout = new LogDocumentLayout(document());
    // Fonts resolve against the paint device: the same one as before.
    layout->setPaintDevice(document()->documentLayout()->paintDevice());
    // The content stays: the loader may go on from where it is.
    m_loading = true;
    document()->setDocumentLayout(layout);
    m_loading = false;
}

void RichTextEdit::set_plain(std::string_view text_gbk) {
    m_loader.clear();
    m_cut_at = box_characters();
    const std::string_view shown = text_gbk.substr(0, gbk_leading_length(text_gbk, m_cut_at));
    m_loading = true;
    if (shown.size() < text_gbk.size()) {
        setPlainText(to_qstring(shown) + to_qstring(cut_mark(text_gbk.size())));
        m_plain_source.emplace(text_gbk);
    } else {
        setPlainText(to_qstring(text_gbk));
        m_plain_source.reset();
    }
    m_loading = false;
    follow_box(m_plain_source.has_value());
}

const std::optional<std::string>& RichTextEdit::plain_source() const {
    return m_plain_source;
}

} // namespace platform
