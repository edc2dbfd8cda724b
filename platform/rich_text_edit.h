#pragma once
// The widget of a rich-text box: shows RTF (through the RTF reader) and keeps
// the source it was given, since Qt cannot write RTF back. Like every box
// that scrolls, it shows a text as far as 200 lines of its width can show
// it, then the mark of the cut, and shows more or less of a cut text when
// its width or font changes; a box in log layout shows all it is given,
// since a log keeps its own bound.

#include "platform/rtf_reader.h"

#include <QTextEdit>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class RichTextEdit final : public QTextEdit {
    Q_OBJECT
public:
    explicit RichTextEdit(QWidget* parent = nullptr);

    bool plain_format() const { return m_plain_format; }
    void set_plain_format(bool plain) { m_plain_format = plain; }

    // A source that differs from the last one only by paragraphs taken from
    // its start and text added at its end costs only that change. The
    // source reads back whole, also where the box shows only its start.
    // `text_bytes`: the size of the text the source was made from, which the
    // mark of a cut names.
    void set_rtf(std::string_view rtf_gbk, std::size_t text_bytes = kSourceBytes);
    const std::string& rtf_source() const { return m_loader.source(); }
    // A plain text is shown as far as a box that scrolls shows it; the
    // whole of a text that was cut stays readable until the content changes.
    void set_plain(std::string_view text_gbk);
    const std::optional<std::string>& plain_source() const;
    // The box shows a log (paragraphs of text that come at its end and go
    // from its start): its document gets the layout made for that.
    void use_log_layout();

    // Shows as much of a cut text as the box's size and font now allow.
    void fit_to_box();

private:
    // As many characters as 200 lines of the box's width show.
    std::size_t box_characters() const;
    // The bound of the next load: a log's box shows all its text.
    std::size_t shown_characters() const;
    void follow_box(bool follow);

    RtfDocumentLoader m_loader;
    bool m_loading = false;
    bool m_plain_format = false;
    bool m_following = false;
    std::optional<std::string> m_plain_source; // a plain text longer than shown
    std::size_t m_cut_at = 0;                  // the bound the shown cut was made under
};

} // namespace platform
