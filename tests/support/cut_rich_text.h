#pragma once
// What a rich-text box holds of a text longer than it shows: the start of
// the text, then the mark of the cut with the size of the whole source, and
// no more characters than 200 lines of the box's width hold at one pixel a
// character (no character is narrower).

#include "platform/controls.h"

#include <QString>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace test_support {

inline void expect_cut_to_its_box(const platform::RichTextBox& box, const QString& start) {
    auto* edit = qobject_cast<QTextEdit*>(box.widget());
    ASSERT_NE(edit, nullptr);
    const QString shown = edit->toPlainText();
    EXPECT_TRUE(shown.startsWith(start)) << shown.left(40).toStdString();
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8(u8"……（共") + QString::number(box.content().size()) +
                               QString::fromUtf8(u8"字节）")))
        << shown.right(40).toStdString();
    EXPECT_LE(edit->document()->characterCount(), (edit->contentsRect().width() + 2) * 200 + 20);
}

} // namespace test_support
