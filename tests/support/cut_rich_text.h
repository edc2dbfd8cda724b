#pragma once
// What a rich-text box holds of a text longer than it shows: the start of
// the text, then the mark of the cut with the size of the text the program
// set (`text_bytes`, its GBK bytes as given, not the size of the RTF made
// from it), and no more characters than 200 lines of the box's width hold
// at one pixel a character (no character is narrower).

#include "platform/controls.h"

#include <QString>
#include <QTextDocument>
#include <QTextEdit>
#include <cstddef>
#include <gtest/gtest.h>

namespace test_support {

inline void expect_cut_to_its_box(const platform::RichTextBox& box, const QString& start,
                                  std::size_t text_bytes) {
    auto* edit = qobject_cast<QTextEdit*>(box.widget());
    ASSERT_NE(edit, nullptr);
    const QString shown = edit->toPlainText();
    EXPECT_TRUE(shown.startsWith(start)) << shown.left(40).toStdString();
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8(u8"……（共") + QString::number(text_bytes) +
                               QString::fromUtf8(u8"字节）")))
        << shown.right(40).toStdString();
    EXPECT_LE(edit->document()->characterCount(), (edit->contentsRect().width() + 2) * 200 + 20);
}

} // namespace test_support
