#include "platform/rtf_reader.h"

#include "platform/codepage.h"
#include "platform/text_util.h"

#include <QColor>
#include <QFont>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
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
};

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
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

class RtfReader {
public:
    RtfReader(std::string_view rtf, QTextDocument& document) : m_in(rtf), m_cursor(&document) {}

    void run();

private:
    void open_group();
    bool close_group(); // false once the outermost group has closed
    void read_control();
    void read_control_word();
    void control_word(std::string_view word, bool has_param, int param);
    void text_bytes(std::string_view bytes);
    void flush_text();
    void end_paragraph();
    void finish_colour_entry();
    void finish_font_entry();
    QTextCharFormat char_format() const;
    QTextBlockFormat block_format() const;

    std::string_view m_in;
    std::size_t m_pos = 0;
    QTextCursor m_cursor;
    ReaderState m_state;
    std::vector<ReaderState> m_saved;
    std::size_t m_ignored_opens = 0; // groups opened beyond the depth bound
    bool m_group_start = false;      // nothing but "\*" read since the last "{"
    std::string m_pending;           // GBK text not yet put into the document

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

void RtfReader::run() {
    while (m_pos < m_in.size()) {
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
                return;
            }
        } else if (c == '\\') {
            read_control();
        } else {
            ++m_pos;
            const auto byte = static_cast<unsigned char>(c);
            // Line ends are layout of the RTF file, not text; other control
            // characters have no place in a rich-text box either.
            if (byte >= 0x20 || c == '\t') {
                text_bytes(std::string_view(&m_in[m_pos - 1], 1));
            }
        }
    }
    flush_text();
    m_cursor.setBlockFormat(block_format());
}

void RtfReader::open_group() {
    m_group_start = true;
    if (m_saved.size() >= k_max_depth) {
        ++m_ignored_opens;
        return;
    }
    m_saved.push_back(m_state);
}

bool RtfReader::close_group() {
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
        return;
    }
    const char c = m_in[m_pos + 1];
    if (is_ascii_letter(c)) {
        ++m_pos;
        read_control_word();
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
        if (m_pos + 1 < m_in.size()) {
            const int high = hex_digit_value(m_in[m_pos]);
            const int low = hex_digit_value(m_in[m_pos + 1]);
            if (high >= 0 && low >= 0) {
                m_pos += 2;
                const char byte = static_cast<char>(high * 16 + low);
                text_bytes(std::string_view(&byte, 1));
            }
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

void RtfReader::read_control_word() {
    const std::size_t start = m_pos;
    while (m_pos < m_in.size() && is_ascii_letter(m_in[m_pos])) {
        ++m_pos;
    }
    const std::string_view word = m_in.substr(start, std::min(m_pos - start, k_max_word_letters));

    bool has_param = false;
    bool negative = false;
    int param = 0;
    if (m_pos < m_in.size() && m_in[m_pos] == '-' && m_pos + 1 < m_in.size() && is_digit(m_in[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    while (m_pos < m_in.size() && is_digit(m_in[m_pos])) {
        has_param = true;
        param = std::min(k_max_param, param * 10 + (m_in[m_pos] - '0'));
        ++m_pos;
    }
    if (negative) {
        param = -param;
    }
    if (m_pos < m_in.size() && m_in[m_pos] == ' ') {
        ++m_pos; // the delimiting blank belongs to the word
    }
    control_word(word, has_param, param);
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
        m_default_font = param;
        return;
    }
    if (word == "par") {
        end_paragraph();
        return;
    }
    if (word == "line") {
        flush_text();
        m_cursor.insertText(QString(QChar::LineSeparator), char_format());
        return;
    }
    if (word == "tab") {
        text_bytes("\t");
        return;
    }
    if (word == "pard") {
        const ReaderState defaults;
        s.alignment = defaults.alignment;
        s.space_after_twips = defaults.space_after_twips;
        return;
    }
    if (word == "ql" || word == "qc" || word == "qr" || word == "qj") {
        s.alignment = word == "ql"   ? Qt::AlignLeft
                      : word == "qc" ? Qt::AlignHCenter
                      : word == "qr" ? Qt::AlignRight
                                     : Qt::AlignJustify;
        return;
    }
    if (word == "sa") {
        s.space_after_twips = std::clamp(param, 0, k_max_twips);
        return;
    }

    // Character properties: the text so far keeps the old ones.
    const bool on = !has_param || param != 0;
    if (word == "b") {
        flush_text();
        s.bold = on;
    } else if (word == "ul") {
        flush_text();
        s.underline = on;
    } else if (word == "ulnone") {
        flush_text();
        s.underline = false;
    } else if (word == "cf") {
        flush_text();
        s.colour = has_param ? param : 0;
    } else if (word == "fs") {
        flush_text();
        s.half_points = has_param ? (param > 0 ? std::min(param, k_max_half_points) : s.half_points) : 24;
    } else if (word == "f") {
        flush_text();
        s.font = param;
    } else if (word == "plain") {
        flush_text();
        const ReaderState defaults;
        s.bold = defaults.bold;
        s.underline = defaults.underline;
        s.colour = defaults.colour;
        s.half_points = defaults.half_points;
        s.font = defaults.font;
    }
    // Everything else (\rtf1, \ansi, \ansicpg, \deflang, \viewkind, \uc,
    // \lang, \u ...) changes nothing that is shown. \u is left out on
    // purpose: the writer's fallback characters then show instead.
}

void RtfReader::text_bytes(std::string_view bytes) {
    m_group_start = false;
    switch (m_state.destination) {
    case Destination::text:
        m_pending.append(bytes);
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
    flush_text();
    m_cursor.setBlockFormat(block_format());
    m_cursor.insertBlock(block_format(), char_format());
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

} // namespace

void load_rtf_into_document(std::string_view rtf_gbk, QTextDocument& document) {
    document.clear();
    RtfReader reader(rtf_gbk, document);
    reader.run();
}

} // namespace platform
