#include "platform/rtf_reader.h"

#include "platform/codepage.h"
#include "platform/text_util.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

std::string escape_rtf_text(std::string_view gbk) {
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(gbk.size() + gbk.size() / 8 + 8);
    std::size_t pos = 0;
    while (pos < gbk.size()) {
        if (is_gbk_pair_at(gbk, pos)) {
            out.append(gbk, pos, 2);
            pos += 2;
            continue;
        }
        const auto byte = static_cast<unsigned char>(gbk[pos]);
        if (byte == '\\' || byte == '{' || byte == '}') {
            out.push_back('\\');
            out.push_back(static_cast<char>(byte));
        } else if (byte >= 0x81 && byte <= 0xFE) {
            out += "\\'";
            out.push_back(k_hex[byte >> 4]);
            out.push_back(k_hex[byte & 0x0F]);
        } else {
            out.push_back(static_cast<char>(byte));
        }
        ++pos;
    }
    return out;
}

namespace {

// Bounds that keep hostile input cheap: nesting, table sizes, and the
// numbers a control word may carry.
constexpr std::size_t k_max_depth = 64;
constexpr std::size_t k_max_word_letters = 32;
constexpr std::size_t k_max_table_entries = 256;
constexpr std::size_t k_max_font_name = 256;
constexpr int k_max_param = 1000000;
constexpr int k_max_half_points = 3276; // 1638 points
constexpr int k_max_twips = 31680;      // 22 inches

enum class Destination { text, font_table, colour_table, skip };

struct ReaderState {
    // Characters.
    bool bold = false;
    bool underline = false;
    int colour = -1;     // index into the colour table; -1 is the box's own colour
    int half_points = 0; // 0 is the box's own size
    int font = -1;       // index into the font table; -1 is the default font
    // Paragraph.
    Qt::Alignment alignment = Qt::AlignLeft;
    int space_after_twips = 0;
    Destination destination = Destination::text;

    bool operator==(const ReaderState&) const = default;
};

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_gbk_lead(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x81 && byte <= 0xFE;
}

// Destinations this reader has no use for: their text is never shown.
bool is_skipped_destination(std::string_view word) {
    static constexpr std::string_view k_words[] = {"stylesheet",
                                                   "info",
                                                   "pict",
                                                   "object",
                                                   "header",
                                                   "footer",
                                                   "footnote",
                                                   "fldinst",
                                                   "listtable",
                                                   "rsidtbl",
                                                   "generator",
                                                   "themedata",
                                                   "listoverridetable",
                                                   "colorschememapping",
                                                   "latentstyles",
                                                   "datastore"};
    for (const auto candidate : k_words) {
        if (candidate == word) {
            return true;
        }
    }
    return false;
}

// One control word: "\" letters, an optional signed number, and the blank
// that may end it.
struct ControlWord {
    std::string_view word;
    bool has_param = false;
    int param = 0;
    std::size_t end = 0; // just past the word and its blank
    bool open = false;   // the input ended inside it: more input could change it
};

// `pos` is at the first letter.
ControlWord parse_control_word(std::string_view in, std::size_t pos) {
    ControlWord w;
    const std::size_t start = pos;
    while (pos < in.size() && is_ascii_letter(in[pos])) {
        ++pos;
    }
    w.word = in.substr(start, std::min(pos - start, k_max_word_letters));
    bool negative = false;
    if (pos < in.size() && in[pos] == '-' && pos + 1 < in.size() && is_digit(in[pos + 1])) {
        negative = true;
        ++pos;
    }
    while (pos < in.size() && is_digit(in[pos])) {
        w.has_param = true;
        w.param = std::min(k_max_param, w.param * 10 + (in[pos] - '0'));
        ++pos;
    }
    if (negative) {
        w.param = -w.param;
    }
    w.open = pos == in.size() || (in[pos] == '-' && pos + 1 == in.size());
    if (pos < in.size() && in[pos] == ' ') {
        ++pos; // the delimiting blank belongs to the word
    }
    w.end = pos;
    return w;
}

// Paragraph words: they change the state and show nothing by themselves.
bool apply_paragraph_word(ReaderState& s, std::string_view word, int param) {
    if (word == "pard") {
        const ReaderState defaults;
        s.alignment = defaults.alignment;
        s.space_after_twips = defaults.space_after_twips;
        return true;
    }
    if (word == "ql" || word == "qc" || word == "qr" || word == "qj") {
        s.alignment = word == "ql"   ? Qt::AlignLeft
                      : word == "qc" ? Qt::AlignHCenter
                      : word == "qr" ? Qt::AlignRight
                                     : Qt::AlignJustify;
        return true;
    }
    if (word == "sa") {
        s.space_after_twips = std::clamp(param, 0, k_max_twips);
        return true;
    }
    return false;
}

// Character words: the text before them keeps the old properties.
bool is_character_word(std::string_view word) {
    return word == "b" || word == "ul" || word == "ulnone" || word == "cf" || word == "fs" || word == "f" ||
           word == "plain";
}

void apply_character_word(ReaderState& s, std::string_view word, bool has_param, int param) {
    const bool on = !has_param || param != 0;
    if (word == "b") {
        s.bold = on;
    } else if (word == "ul") {
        s.underline = on;
    } else if (word == "ulnone") {
        s.underline = false;
    } else if (word == "cf") {
        s.colour = has_param ? param : 0;
    } else if (word == "fs") {
        s.half_points = has_param ? (param > 0 ? std::min(param, k_max_half_points) : s.half_points) : 24;
    } else if (word == "f") {
        s.font = param;
    } else if (word == "plain") {
        const ReaderState defaults;
        s.bold = defaults.bold;
        s.underline = defaults.underline;
        s.colour = defaults.colour;
        s.half_points = defaults.half_points;
        s.font = defaults.font;
    }
}

// Words that neither show anything nor touch the tables or the document:
// \rtf1, \ansi, \lang ... and the property words. \u is left out on purpose
// everywhere: the writer's fallback characters then show instead.
bool is_state_word(std::string_view word) {
    return word != "fonttbl" && word != "colortbl" && !is_skipped_destination(word) && word != "deff" &&
           word != "par" && word != "line" && word != "tab";
}

} // namespace

// The reader keeps all its state between reads, so a read of more input
// goes on exactly where the last one stopped.
class RtfReader {
public:
    // The reader's state at one place of the source.
    struct Mark {
        std::size_t offset = 0;
        ReaderState state;
        std::size_t depth = 0;
        std::size_t ignored_opens = 0;
        std::uint64_t structure = 0; // groups and table changes up to here
        bool group_start = false;
        std::size_t characters = 0; // put into the document before here
    };

    // The document gets at most `most_characters` characters of the text,
    // then the mark of the cut; the reading stops there.
    RtfReader(QTextDocument& document, std::size_t most_characters)
        : m_cursor(&document), m_most_characters(most_characters) {}

    // Reads `in` from `from` to its end; a cut names `whole_bytes` (the
    // size of `in` for kSourceBytes).
    void read(std::string_view in, std::size_t from, std::size_t whole_bytes);

    // Whether more input read later gives what a read of all of it at once
    // gives: the input did not end inside a token, nor after the document.
    bool can_go_on() const { return !m_open_end && !m_cut_token && !m_finished && !m_cut; }
    bool cut() const { return m_cut; }
    std::size_t most_characters() const { return m_most_characters; }

    // Before the first token that adds to the document and the words that
    // only set the state for it.
    const std::optional<Mark>& first_mark() const { return m_first; }
    // Where that first token is.
    std::size_t first_change() const { return m_first_change; }
    void moved_first_change(std::size_t offset) { m_first_change = offset; }
    // Just after each paragraph end, in order.
    std::deque<Mark>& paragraph_marks() { return m_paragraphs; }
    // The paragraphs up to `mark` left the document.
    void dropped_up_to(const Mark& mark) { m_characters -= mark.characters; }

private:
    void open_group();
    bool close_group(); // false once the outermost group has closed
    void read_control();
    void control_word(std::string_view word, bool has_param, int param);
    void text_bytes(std::string_view bytes);
    void note_document_change();
    bool take_character();
    Mark mark_at(std::size_t offset) const;
    void flush_text();
    void end_paragraph();
    void finish_colour_entry();
    void finish_font_entry();
    QTextCharFormat char_format() const;
    QTextBlockFormat block_format() const;

    std::string_view m_in;
    std::size_t m_pos = 0;
    std::size_t m_token_start = 0;
    bool m_open_end = false;  // the last token may go on in more input
    bool m_cut_token = false; // a token near the end may go on in more input
    bool m_finished = false;
    bool m_cut = false;
    QTextCursor m_cursor;
    std::size_t m_most_characters;
    std::size_t m_characters = 0; // counted as GBK characters and paragraph ends
    ReaderState m_state;
    std::vector<ReaderState> m_saved;
    std::size_t m_ignored_opens = 0; // groups opened beyond the depth bound
    bool m_group_start = false;      // nothing but "\*" read since the last "{"
    std::string m_pending;           // GBK text not yet put into the document
    std::uint64_t m_structure = 0;

    std::optional<Mark> m_first;
    std::size_t m_first_change = 0;
    std::deque<Mark> m_paragraphs;
    Mark m_run_start;            // where the words that only set the state began
    bool m_in_state_run = false; // the last token was such a word

    std::vector<std::optional<QColor>> m_colours; // nullopt: the automatic colour
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    bool m_colour_given = false;

    std::map<int, QString> m_fonts;
    int m_font_entry = -1;
    std::string m_font_name;
    int m_default_font = -1;
};

void RtfReader::read(std::string_view in, std::size_t from, std::size_t whole_bytes) {
    m_in = in;
    m_pos = from;
    while (!m_finished && !m_cut && m_pos < m_in.size()) {
        m_token_start = m_pos;
        m_open_end = false;
        if (!std::exchange(m_in_state_run, false)) {
            m_run_start = mark_at(m_pos);
        }
        const char c = m_in[m_pos];
        if (is_gbk_pair_at(m_in, m_pos)) {
            // Before any syntax: the trail byte may be "\", "{" or "}".
            text_bytes(m_in.substr(m_pos, 2));
            m_pos += 2;
        } else if (c == '{') {
            ++m_pos;
            open_group();
        } else if (c == '}') {
            ++m_pos;
            if (!close_group()) {
                m_finished = true;
            }
        } else if (c == '\\') {
            read_control();
        } else {
            ++m_pos;
            // A lead byte at the very end may pair with what comes next.
            m_open_end = m_pos == m_in.size() && is_gbk_lead(c);
            const auto byte = static_cast<unsigned char>(c);
            // Line ends are layout of the RTF file, not text; other control
            // characters have no place in a rich-text box either.
            if (byte >= 0x20 || c == '\t') {
                text_bytes(std::string_view(&m_in[m_pos - 1], 1));
            }
        }
    }
    if (m_cut) {
        flush_text();
        const std::string mark =
            gbk_to_utf8(cut_mark(whole_bytes == kSourceBytes ? m_in.size() : whole_bytes));
        m_cursor.insertText(QString::fromUtf8(mark.data(), static_cast<qsizetype>(mark.size())),
                            char_format());
    }
    if (!m_finished) {
        flush_text();
        m_cursor.setBlockFormat(block_format());
    }
}

void RtfReader::open_group() {
    ++m_structure;
    m_group_start = true;
    if (m_saved.size() >= k_max_depth) {
        ++m_ignored_opens;
        return;
    }
    m_saved.push_back(m_state);
}

bool RtfReader::close_group() {
    ++m_structure;
    m_group_start = false;
    if (m_ignored_opens > 0) {
        --m_ignored_opens;
        return true;
    }
    if (m_saved.empty()) {
        return true; // a stray "}" outside every group
    }
    if (m_state.destination == Destination::colour_table && m_colour_given) {
        finish_colour_entry();
    }
    if (m_state.destination == Destination::font_table && m_font_entry >= 0 && !m_font_name.empty()) {
        finish_font_entry();
    }
    flush_text();
    if (m_saved.size() == 1) {
        // The document ends here, under the paragraph properties of its last words.
        m_cursor.setBlockFormat(block_format());
        return false;
    }
    m_state = m_saved.back();
    m_saved.pop_back();
    return true;
}

void RtfReader::read_control() {
    // m_in[m_pos] is the backslash.
    if (m_pos + 1 >= m_in.size()) {
        m_pos = m_in.size();
        m_open_end = true;
        return;
    }
    const char c = m_in[m_pos + 1];
    if (is_ascii_letter(c)) {
        const ControlWord w = parse_control_word(m_in, m_pos + 1);
        m_in_state_run = m_state.destination == Destination::text && !m_group_start && is_state_word(w.word);
        m_pos = w.end;
        // "\fs-" at the end leaves its "-" to be read as text.
        m_cut_token = m_cut_token || w.open;
        control_word(w.word, w.has_param, w.param);
        return;
    }
    m_pos += 2;
    switch (c) {
    case '\\':
    case '{':
    case '}':
        text_bytes(std::string_view(&m_in[m_pos - 1], 1));
        break;
    case '\'': {
        const std::size_t left = m_in.size() - m_pos;
        if (left >= 2) {
            const int high = hex_digit_value(m_in[m_pos]);
            const int low = hex_digit_value(m_in[m_pos + 1]);
            if (high >= 0 && low >= 0) {
                m_pos += 2;
                const char byte = static_cast<char>(high * 16 + low);
                text_bytes(std::string_view(&byte, 1));
            }
        } else {
            // The escape's digits may follow: whatever is read after it
            // here is read differently then.
            m_cut_token = true;
        }
        break;
    }
    case '*':
        // Marks a destination to skip when unknown; none of those is ours.
        if (m_group_start) {
            m_state.destination = Destination::skip;
        }
        break;
    case '~':
        text_bytes(" ");
        break;
    case '_':
        text_bytes("-");
        break;
    case '\r':
    case '\n':
        control_word("par", false, 0);
        break;
    default:
        break; // "\-", "\:", "\|" and the unknown symbols show nothing
    }
}

void RtfReader::control_word(std::string_view word, bool has_param, int param) {
    ReaderState& s = m_state;
    // A destination word counts only right after the "{" of its group.
    const bool at_group_start = std::exchange(m_group_start, false);
    if (at_group_start && word == "fonttbl") {
        s.destination = Destination::font_table;
        return;
    }
    if (at_group_start && word == "colortbl") {
        s.destination = Destination::colour_table;
        return;
    }
    if (at_group_start && is_skipped_destination(word)) {
        s.destination = Destination::skip;
        return;
    }
    if (s.destination == Destination::skip) {
        return;
    }
    if (s.destination == Destination::colour_table) {
        const int component = std::clamp(param, 0, 255);
        if (word == "red") {
            m_red = component;
            m_colour_given = true;
        } else if (word == "green") {
            m_green = component;
            m_colour_given = true;
        } else if (word == "blue") {
            m_blue = component;
            m_colour_given = true;
        }
        return;
    }
    if (s.destination == Destination::font_table) {
        if (word == "f" && has_param) {
            m_font_entry = param;
            m_font_name.clear();
        }
        return;
    }

    if (word == "deff") {
        ++m_structure;
        m_default_font = param;
        return;
    }
    if (word == "par") {
        end_paragraph();
        return;
    }
    if (word == "line") {
        note_document_change();
        if (!take_character()) {
            return;
        }
        flush_text();
        m_cursor.insertText(QString(QChar::LineSeparator), char_format());
        return;
    }
    if (word == "tab") {
        text_bytes("\t");
        return;
    }
    if (apply_paragraph_word(s, word, param)) {
        return;
    }
    if (is_character_word(word)) {
        flush_text();
        apply_character_word(s, word, has_param, param);
    }
}

void RtfReader::text_bytes(std::string_view bytes) {
    m_group_start = false;
    switch (m_state.destination) {
    case Destination::text:
        note_document_change();
        if (take_character()) {
            m_pending.append(bytes);
        }
        break;
    case Destination::font_table:
        for (const char c : bytes) {
            if (c == ';') {
                finish_font_entry();
            } else if (m_font_name.size() < k_max_font_name) {
                m_font_name.push_back(c);
            }
        }
        break;
    case Destination::colour_table:
        for (const char c : bytes) {
            if (c == ';') {
                finish_colour_entry();
            }
        }
        break;
    case Destination::skip:
        break;
    }
}

void RtfReader::note_document_change() {
    if (!m_first) {
        m_first = m_run_start;
        m_first_change = m_token_start;
    }
}

// Room for one more character (a GBK character or the end of a line or
// paragraph), or the cut, where the reading stops.
bool RtfReader::take_character() {
    if (m_characters >= m_most_characters) {
        m_cut = true;
        return false;
    }
    ++m_characters;
    return true;
}

RtfReader::Mark RtfReader::mark_at(std::size_t offset) const {
    return Mark{offset, m_state, m_saved.size(), m_ignored_opens, m_structure, m_group_start, m_characters};
}

void RtfReader::finish_colour_entry() {
    if (m_colours.size() < k_max_table_entries) {
        if (m_colour_given) {
            m_colours.emplace_back(QColor(m_red, m_green, m_blue));
        } else {
            m_colours.emplace_back(std::nullopt);
        }
    }
    m_red = m_green = m_blue = 0;
    m_colour_given = false;
}

void RtfReader::finish_font_entry() {
    if (m_font_entry >= 0 && (m_fonts.size() < k_max_table_entries || m_fonts.count(m_font_entry) > 0)) {
        const std::string name = gbk_to_utf8(m_font_name);
        m_fonts[m_font_entry] = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).trimmed();
    }
    m_font_entry = -1;
    m_font_name.clear();
}

void RtfReader::flush_text() {
    if (m_pending.empty()) {
        return;
    }
    const std::string utf8 = gbk_to_utf8(m_pending);
    m_pending.clear();
    m_cursor.insertText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), char_format());
}

void RtfReader::end_paragraph() {
    note_document_change();
    if (!take_character()) {
        return;
    }
    flush_text();
    m_cursor.setBlockFormat(block_format());
    m_cursor.insertBlock(block_format(), char_format());
    m_paragraphs.push_back(mark_at(m_pos));
}

QTextCharFormat RtfReader::char_format() const {
    QTextCharFormat format;
    format.setFontWeight(m_state.bold ? QFont::Bold : QFont::Normal);
    format.setFontUnderline(m_state.underline);
    if (m_state.half_points > 0) {
        format.setFontPointSize(m_state.half_points / 2.0);
    }
    if (m_state.colour >= 0 && static_cast<std::size_t>(m_state.colour) < m_colours.size() &&
        m_colours[static_cast<std::size_t>(m_state.colour)]) {
        format.setForeground(*m_colours[static_cast<std::size_t>(m_state.colour)]);
    }
    const int font = m_state.font >= 0 ? m_state.font : m_default_font;
    if (const auto found = m_fonts.find(font); found != m_fonts.end() && !found->second.isEmpty()) {
        format.setFontFamilies(QStringList{found->second});
    }
    return format;
}

QTextBlockFormat RtfReader::block_format() const {
    QTextBlockFormat format;
    format.setAlignment(m_state.alignment);
    // Twips to pixels at the 96 dpi the toolkit draws at (no Qt scaling).
    format.setBottomMargin(m_state.space_after_twips / 15.0);
    return format;
}

void load_rtf_into_document(std::string_view rtf_gbk, QTextDocument& document) {
    document.clear();
    RtfReader reader(document, kAllCharacters);
    reader.read(rtf_gbk, 0, kSourceBytes);
}

namespace {

// Steps over one word at `pos` that only changes the state, if one is there.
bool step_over_state_word(std::string_view in, std::size_t& pos, ReaderState& state) {
    if (state.destination != Destination::text || pos + 1 >= in.size() || in[pos] != '\\' ||
        !is_ascii_letter(in[pos + 1])) {
        return false;
    }
    const ControlWord w = parse_control_word(in, pos + 1);
    if (w.open || !is_state_word(w.word)) {
        return false;
    }
    if (!apply_paragraph_word(state, w.word, w.param)) {
        apply_character_word(state, w.word, w.has_param, w.param);
    }
    pos = w.end;
    return true;
}

} // namespace

RtfDocumentLoader::RtfDocumentLoader(QTextDocument& document) : m_document(document) {}

RtfDocumentLoader::~RtfDocumentLoader() = default;

void RtfDocumentLoader::forget() {
    m_reader.reset();
}

void RtfDocumentLoader::clear() {
    m_reader.reset();
    m_source.clear();
    m_text_bytes = kSourceBytes;
}

bool RtfDocumentLoader::cut() const {
    return m_reader && m_reader->cut();
}

void RtfDocumentLoader::load(std::string_view rtf_gbk, std::size_t most_characters, std::size_t text_bytes) {
    m_text_bytes = text_bytes;
    // The same source again is read afresh, as it always was: some boxes
    // are set again to start over at their top.
    if (m_reader && m_reader->can_go_on() && m_reader->most_characters() == most_characters &&
        rtf_gbk != m_source) {
        if (rtf_gbk.starts_with(m_source)) {
            const std::size_t old_size = m_source.size();
            m_source.append(rtf_gbk.substr(old_size));
            // One edit block: the layout follows once, not after every run of text.
            QTextCursor edit(&m_document);
            edit.beginEditBlock();
            m_reader->read(m_source, old_size, m_text_bytes);
            edit.endEditBlock();
            return;
        }
        if (drop_paragraphs_and_append(rtf_gbk)) {
            return;
        }
    }
    m_source.assign(rtf_gbk);
    read_afresh(most_characters);
}

void RtfDocumentLoader::reload(std::size_t most_characters) {
    read_afresh(most_characters);
}

void RtfDocumentLoader::read_afresh(std::size_t most_characters) {
    m_document.clear();
    m_reader = std::make_unique<RtfReader>(m_document, most_characters);
    QTextCursor edit(&m_document);
    edit.beginEditBlock();
    m_reader->read(m_source, 0, m_text_bytes);
    edit.endEditBlock();
}

// The new source is the old one with a piece cut out that holds the first
// paragraphs whole (from the words before their first text to the words
// after a paragraph end), plus text at its end; and the reader's state at
// the first text after the cut is the same whether the piece was read or
// not. Then the document loses those paragraphs and reads on.
bool RtfDocumentLoader::drop_paragraphs_and_append(std::string_view rtf_gbk) {
    const auto& first = m_reader->first_mark();
    auto& marks = m_reader->paragraph_marks();
    if (!first || first->group_start) {
        return false;
    }
    const std::string_view old_source = m_source;

    // The cut starts where the two sources part, at a word boundary no later
    // than the first text.
    const std::size_t limit = std::min({m_reader->first_change(), old_source.size(), rtf_gbk.size()});
    std::size_t common = 0;
    while (common < limit && old_source[common] == rtf_gbk[common]) {
        ++common;
    }
    if (common < first->offset) {
        return false;
    }
    std::size_t cut_from = first->offset;
    ReaderState at_cut_from = first->state;
    for (;;) {
        std::size_t next = cut_from;
        ReaderState state = at_cut_from;
        if (!step_over_state_word(old_source, next, state) || next > common) {
            break;
        }
        cut_from = next;
        at_cut_from = state;
    }
    const std::string_view new_rest = rtf_gbk.substr(cut_from);

    for (std::size_t k = 0; k < marks.size(); ++k) {
        const RtfReader::Mark& mark = marks[k];
        if (mark.structure != first->structure || mark.depth != first->depth ||
            mark.ignored_opens != first->ignored_opens || mark.group_start) {
            continue;
        }
        std::size_t cut_to = mark.offset;
        ReaderState at_cut_to = mark.state;
        do {
            if (!new_rest.starts_with(old_source.substr(cut_to))) {
                continue;
            }
            // Both readings go on over the same words to the same text.
            ReaderState without = at_cut_from;
            ReaderState with = at_cut_to;
            std::size_t pos_without = cut_to;
            std::size_t pos_with = cut_to;
            while (step_over_state_word(old_source, pos_without, without)) {
            }
            while (step_over_state_word(old_source, pos_with, with)) {
            }
            if (pos_without != pos_with || !(without == with)) {
                continue;
            }
            drop_paragraphs(k + 1);
            m_reader->dropped_up_to(mark);
            const std::size_t removed = cut_to - cut_from;
            const std::size_t read_up_to = old_source.size() - removed;
            const std::size_t removed_characters = mark.characters;
            marks.erase(marks.begin(), marks.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            for (auto& later : marks) {
                later.offset -= removed;
                later.characters -= removed_characters;
            }
            m_reader->moved_first_change(pos_with - removed);
            m_source.assign(rtf_gbk);
            QTextCursor edit(&m_document);
            edit.beginEditBlock();
            m_reader->read(m_source, read_up_to, m_text_bytes);
            edit.endEditBlock();
            return true;
        } while (step_over_state_word(old_source, cut_to, at_cut_to));
    }
    return false;
}

// The first `count` paragraphs go; the next becomes the first, with the
// block format it has and the character format a fresh first block has.
void RtfDocumentLoader::drop_paragraphs(std::size_t count) {
    const QTextBlock keep = m_document.findBlockByNumber(static_cast<int>(count));
    const QTextBlockFormat keep_format = keep.blockFormat();
    QTextCursor edit(&m_document);
    edit.beginEditBlock();
    edit.setPosition(keep.position(), QTextCursor::KeepAnchor);
    edit.removeSelectedText();
    // Most often they are the same already; an unneeded change costs a layout.
    if (edit.blockFormat() != keep_format) {
        edit.setBlockFormat(keep_format);
    }
    if (edit.blockCharFormat() != QTextCharFormat()) {
        edit.setBlockCharFormat(QTextCharFormat());
    }
    edit.endEditBlock();
}

} // namespace platform
