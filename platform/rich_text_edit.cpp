#include "platform/rich_text_edit.h"

#include "platform/qt_text.h"
#include "platform/rtf_reader.h"

#include <QTextDocument>

namespace platform {

RichTextEdit::RichTextEdit(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAcceptRichText(false);
}

void RichTextEdit::set_rtf(std::string_view rtf_gbk) {
    m_rtf_source.assign(rtf_gbk);
    load_rtf_into_document(rtf_gbk, *document());
}

void RichTextEdit::set_plain(std::string_view text_gbk) {
    m_rtf_source.clear();
    setPlainText(to_qstring(text_gbk));
}

} // namespace platform
