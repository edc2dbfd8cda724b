#pragma once
// The rich text of our rich-text boxes: GBK text under the small RTF our
// own converters write, read into a Qt text document. Qt has no RTF reader.

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

class QTextDocument;

namespace platform {

// True when the bytes at `pos` form one two-byte GBK character: a lead byte
// 0x81..0xFE followed by a trail byte 0x40..0xFE other than 0x7F. A trail
// byte can be "\", "{" or "}", so writers and the reader both step over such
// pairs before they look for RTF syntax.
inline bool is_gbk_pair_at(std::string_view text, std::size_t pos) {
    if (pos + 1 >= text.size()) {
        return false;
    }
    const auto lead = static_cast<unsigned char>(text[pos]);
    const auto trail = static_cast<unsigned char>(text[pos + 1]);
    return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

// GBK text made safe to put into an RTF body: "\", "{" and "}" get a
// backslash, GBK pairs pass unchanged, and a lone lead byte (one that no
// trail byte follows) becomes a "\'hh" escape so it cannot pair with the
// next control word's backslash.
std::string escape_rtf_text(std::string_view gbk);

// Replaces the content of `document` with the rich text `rtf_gbk`: font and
// colour tables, colours, bold, sizes, underline, paragraphs, alignment and
// space after. Broken input gives what could be read, never a crash.
void load_rtf_into_document(std::string_view rtf_gbk, QTextDocument& document);

class RtfReader;

// A load that shows the whole text.
inline constexpr std::size_t kAllCharacters = std::numeric_limits<std::size_t>::max();
// The mark of a cut names the size of the RTF source itself.
inline constexpr std::size_t kSourceBytes = std::numeric_limits<std::size_t>::max();

// Keeps a document in step with rich text that grows at its end and loses
// whole paragraphs after its head, as the log boxes do line by line. When
// the new source is the old one with leading paragraphs taken out and text
// added at its end, only that change is read: the paragraphs are removed
// from the document and the reading goes on where it stopped. The document
// is then what a fresh read of the new source gives; where that cannot be
// shown from the reader's state at both ends of the removed paragraphs (a
// removed paragraph leaves bold on, say), the source is read afresh.
//
// A load may show only the start of the text: at most so many characters
// (GBK characters and line and paragraph ends), then the mark of the cut
// (`cut_mark` of the size of the text the source was made from, by default
// the source's own). The reading stops there, so the rest of the source
// costs nothing but its copy.
class RtfDocumentLoader {
public:
    explicit RtfDocumentLoader(QTextDocument& document);
    ~RtfDocumentLoader();
    RtfDocumentLoader(const RtfDocumentLoader&) = delete;
    RtfDocumentLoader& operator=(const RtfDocumentLoader&) = delete;

    // `text_bytes`: the size of the text `rtf_gbk` was made from, which the
    // mark of a cut names.
    void load(std::string_view rtf_gbk, std::size_t most_characters = kAllCharacters,
              std::size_t text_bytes = kSourceBytes);
    // The source of the last load, read afresh under another bound.
    void reload(std::size_t most_characters);
    // The source of the last load, whole also where the document shows its start.
    const std::string& source() const { return m_source; }
    // The document shows only the start of the source.
    bool cut() const;
    // The document was changed by other hands: the next load reads afresh.
    void forget();
    // No source any more (the document now shows something else).
    void clear();

private:
    void read_afresh(std::size_t most_characters);
    bool drop_paragraphs_and_append(std::string_view rtf_gbk);
    void drop_paragraphs(std::size_t count);

    QTextDocument& m_document;
    std::string m_source;
    std::size_t m_text_bytes = kSourceBytes; // of the last load
    std::unique_ptr<RtfReader> m_reader;     // none when the next load reads afresh
};

} // namespace platform
