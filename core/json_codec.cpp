#include "core/json_codec.h"

#include "core/json_tables.h"

#include "platform/codepage.h"
#include "platform/text_number.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace core {
namespace {

// The parser recurses once per nested object or array.
constexpr int max_depth = 512;

// What a parse may put into its buffer, against hostile answers. The buffer
// holds texts, names and doubles: at most 4 times their text (a double of one
// byte and its comma take 8), and only written-out exponents grow beyond
// that. Real answers stay below their text.
constexpr std::size_t image_bytes_per_text_byte = 8;
constexpr std::size_t image_slack_bytes = 64 * 1024;
// An exponent may move the point this many places: enough to write out any
// finite double, so no real number is refused.
constexpr double max_exponent_shift = 400;

constexpr std::string_view error_no_answer = "与服务器通信失败";
constexpr std::string_view error_bad_format = "解析出错，JSON格式不正确";
constexpr std::string_view error_no_separator = "解析出错，未找到分割符 \":\"";

std::string unknown_symbol_error(std::string_view token) {
    std::string error = "未知的符号“";
    error += token;
    error += "”";
    return error;
}

enum ByteClass : std::uint8_t {
    byte_other = 0,
    byte_blank = 1,
    byte_structural = 2,
    byte_number = 4,
    byte_quote = 8,
};

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned char c : {0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) {
        classes[c] = byte_blank;
    }
    for (unsigned char c : std::string_view("{[]},:")) {
        classes[c] = byte_structural;
    }
    for (unsigned char c : std::string_view("e+-0123456789.")) {
        classes[c] = byte_number;
    }
    classes['"'] = byte_quote;
    return classes;
}

constexpr std::array<std::uint8_t, 256> byte_classes = make_byte_classes();

std::uint8_t class_of(char c) {
    return byte_classes[static_cast<unsigned char>(c)];
}

bool key_less(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    // Member names are short: a byte loop beats a call into the C library.
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) {
            return x < y;
        }
    }
    return false;
}

// A number token of at most 9 bytes without a point or an exponent, read
// as platform::text_to_int64 reads it: one optional sign, then the digits up
// to the first other byte.
std::int64_t short_token_to_int64(std::string_view token) {
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        value = value * 10 + (token[i] - '0');
    }
    return negative ? -value : value;
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

// Names and most texts are a few bytes long: copied in place rather than
// through a call into the C library.
void copy_bytes(char* to, const char* from, std::size_t n) {
    if (n > 32) {
        std::memcpy(to, from, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        to[i] = from[i];
    }
}

// Writes the image through a pointer into a std::string that is grown in
// steps ahead of the writing; the string's own size is set at the end.
class ImageWriter {
public:
    explicit ImageWriter(std::string& out) : m_out(out) { m_out.clear(); }

    std::size_t size() const { return m_size; }
    const char* data() const { return m_out.data(); }

    // Room for n more bytes, counted as written.
    char* take(std::size_t n) {
        if (m_out.size() - m_size < n) {
            grow(n);
        }
        char* p = m_out.data() + m_size;
        m_size += n;
        return p;
    }
    void put_u32(std::uint32_t v) { store_u32(take(4), v); }
    void put_u64(std::uint64_t v) {
        char* p = take(8);
        store_u32(p, static_cast<std::uint32_t>(v));
        store_u32(p + 4, static_cast<std::uint32_t>(v >> 32));
    }
    void append(std::string_view bytes) { copy_bytes(take(bytes.size()), bytes.data(), bytes.size()); }
    void patch_u32(std::size_t at, std::uint32_t v) { store_u32(m_out.data() + at, v); }
    // The length field at `at` gets the number of bytes written after it.
    void patch_length(std::size_t at) { patch_u32(at, static_cast<std::uint32_t>(m_size - at - 4)); }
    void truncate(std::size_t size) { m_size = size; }
    void finish() { m_out.resize(m_size); }

    static void store_u32(char* p, std::uint32_t v) {
        p[0] = static_cast<char>(v);
        p[1] = static_cast<char>(v >> 8);
        p[2] = static_cast<char>(v >> 16);
        p[3] = static_cast<char>(v >> 24);
    }

private:
    // Out of line: the common path of take() is a compare and an add.
    [[gnu::noinline]] void grow(std::size_t n) {
        // Within the reserved capacity this only zero-fills the next stretch,
        // and it stays within it while what is asked for fits.
        std::size_t size = std::max(m_out.size() + std::max<std::size_t>(n, 64 * 1024),
                                    std::min(m_out.capacity(), m_out.size() + 1024 * 1024));
        if (m_size + n <= m_out.capacity()) {
            size = std::min(size, m_out.capacity());
        }
        m_out.resize(size);
    }

    std::string& m_out;
    std::size_t m_size = 0;
};

// Writes the decoded content of a quoted string to `out`, which has room for
// raw.size() bytes (no escape decodes longer than itself), and returns the
// length. The text ends at the first zero byte it would hold; `may_hold_zero`
// false says `raw` has none itself.
std::size_t unescape_into(std::string_view raw, char* out, bool has_escapes, bool may_hold_zero = true) {
    const std::size_t n = raw.size();
    if (!has_escapes && !may_hold_zero) {
        copy_bytes(out, raw.data(), n);
        return n;
    }
    if (!has_escapes) {
        const void* zero = std::memchr(raw.data(), '\0', n);
        const std::size_t length = zero == nullptr ? n : static_cast<const char*>(zero) - raw.data();
        std::memcpy(out, raw.data(), length);
        return length;
    }
    std::size_t w = 0;
    std::size_t i = 0;
    const auto put = [&](char c) {
        if (c == '\0') {
            return false;
        }
        out[w++] = c;
        return true;
    };
    while (i < n) {
        const char c = raw[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // A GBK pair goes through untouched (its second byte may be a
            // backslash); a lead byte at the very end stands alone.
            if (!put(c) || (i + 1 < n && !put(raw[i + 1]))) {
                return w;
            }
            i += 2;
            continue;
        }
        if (c != '\\' || i + 1 >= n) {
            // Also a backslash with nothing after it.
            if (!put(c)) {
                return w;
            }
            ++i;
            continue;
        }
        const char escaped = raw[i + 1];
        i += 2;
        char single = escaped;
        switch (escaped) {
        case 't':
            single = '\t';
            break;
        case 'b':
            single = '\b';
            break;
        case 'n':
            single = '\n';
            break;
        case 'r':
            single = '\r';
            break;
        case 'f':
            single = '\f';
            break;
        case 'u': {
            const std::size_t digits = std::min<std::size_t>(4, n - i);
            const int unit = digits == 4 ? decode_hex4(raw.substr(i, 4)) : -1;
            i += digits;
            if (unit >= 0) {
                // At most two bytes for the six of the escape.
                const std::string bytes = platform::utf16_unit_to_gbk(static_cast<std::uint16_t>(unit));
                for (std::size_t k = 0; k < bytes.size() && k < 6; ++k) {
                    if (!put(bytes[k])) {
                        return w;
                    }
                }
            }
            continue;
        }
        default:
            break;
        }
        if (!put(single)) {
            return w;
        }
    }
    return w;
}

enum class TokenKind { empty, structural, quoted, number, word };

struct Token {
    TokenKind kind = TokenKind::empty;
    std::string_view text;
    bool has_escapes = false; // a quoted token with a backslash inside

    bool is(char structural) const { return kind == TokenKind::structural && text[0] == structural; }
};

// Parses in two passes over the text. The first counts the children of
// every container and the bytes the buffer will hold; the second writes each
// container's children straight into a run of entries of its own, and into
// the buffer only texts, names and doubles. Nothing is grown or copied on
// the way, and a value costs its entry and its bytes.
class Parser {
public:
    Parser(std::string_view text, std::string& out, JsonParsedImage& parsed)
        : m_data(text.data()), m_size(text.size()),
          m_max_image(text.size() * image_bytes_per_text_byte + image_slack_bytes), m_buffer(out), m_out(out),
          m_parsed(parsed) {}

    bool parse_root() {
        m_counting = true;
        if (!parse_top()) {
            return false;
        }
        if (m_buffer_bytes > UINT32_MAX || m_table_count >= k_first_mark || m_element_cells > UINT32_MAX ||
            m_member_cells > UINT32_MAX) {
            // Positions are 32-bit; no real answer comes near.
            return fail(error_bad_format);
        }
        m_counting = false;
        m_pos = 0;
        m_buffer.reserve(m_buffer_bytes);
        m_parsed.tables.reserve(m_table_count);
        m_parsed.elements.resize(m_element_cells);
        m_parsed.members.resize(m_member_cells);
        if (!parse_top()) {
            return false;
        }
        m_out.finish();
        return true;
    }

    const std::string& error() const { return m_error; }

private:
    // Where a container writes its children: its place among the counts in
    // the first pass, its run of entries in the second.
    struct Run {
        std::size_t index;
        std::uint32_t first;
        std::uint32_t capacity;
    };

    bool fail(std::string_view error) {
        m_error = error;
        return false;
    }

    bool parse_top() {
        std::int32_t kind = json_null;
        JsonEntryAt entry{};
        if (!parse_value(0, kind, entry)) {
            return false;
        }
        if (kind != json_object && kind != json_array) {
            return fail(error_no_answer);
        }
        return true;
    }

    // Takes the structural byte `c` when it is the next token; else leaves
    // the token to next_token().
    bool take(char c) {
        while (m_pos < m_size && class_of(m_data[m_pos]) == byte_blank) {
            ++m_pos;
        }
        if (m_pos < m_size && m_data[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    Token next_token() {
        while (m_pos < m_size && class_of(m_data[m_pos]) == byte_blank) {
            ++m_pos;
        }
        if (m_pos >= m_size) {
            return {};
        }
        const std::size_t start = m_pos;
        const std::uint8_t first = class_of(m_data[m_pos++]);
        if (first == byte_structural) {
            return {TokenKind::structural, std::string_view(m_data + start, 1)};
        }
        if (first == byte_quote) {
            bool escapes = false;
            for (;;) {
                skip_plain_text();
                if (m_pos >= m_size) {
                    return {}; // not closed
                }
                const char c = m_data[m_pos++];
                if (c == '"') {
                    return {TokenKind::quoted, std::string_view(m_data + start, m_pos - start), escapes};
                }
                if (c != '\\' || m_pos >= m_size) {
                    return {}; // a line end, or not closed
                }
                escapes = true;
                ++m_pos; // taken whatever it is
            }
        }
        if (first == byte_number) {
            while (m_pos < m_size && class_of(m_data[m_pos]) == byte_number) {
                ++m_pos;
            }
            return {TokenKind::number, std::string_view(m_data + start, m_pos - start)};
        }
        // A word runs to the next structural byte; blanks inside are dropped.
        bool blanks = false;
        std::size_t end = m_pos;
        for (; end < m_size; ++end) {
            const std::uint8_t cls = class_of(m_data[end]);
            if (cls == byte_structural) {
                break;
            }
            blanks = blanks || cls == byte_blank;
        }
        m_pos = end;
        if (!blanks) {
            return {TokenKind::word, std::string_view(m_data + start, end - start)};
        }
        m_word.clear();
        for (std::size_t i = start; i < end; ++i) {
            if (class_of(m_data[i]) != byte_blank) {
                m_word.push_back(m_data[i]);
            }
        }
        return {TokenKind::word, m_word};
    }

    // Steps over the bytes of a quoted text up to the next '"', '\\', CR or
    // LF, eight at a time where it can.
    void skip_plain_text() {
        constexpr std::uint64_t ones = 0x0101010101010101;
        constexpr std::uint64_t highs = 0x8080808080808080;
        const auto holds = [](std::uint64_t bytes, unsigned char c) {
            const std::uint64_t x = bytes ^ (ones * c);
            return (x - ones) & ~x & highs;
        };
        while (m_size - m_pos >= 8) {
            std::uint64_t bytes = 0;
            std::memcpy(&bytes, m_data + m_pos, 8);
            if ((holds(bytes, '"') | holds(bytes, '\\') | holds(bytes, '\r') | holds(bytes, '\n')) != 0) {
                break;
            }
            m_pos += 8;
        }
        while (m_pos < m_size) {
            const char c = m_data[m_pos];
            if (c == '"' || c == '\\' || c == '\r' || c == '\n') {
                return;
            }
            ++m_pos;
        }
    }

    // The content of a quoted token: with its length first (a text), or
    // only its bytes (a name). Gives where it starts.
    std::uint32_t write_quoted(const Token& token, bool with_length, std::uint32_t& length) {
        const std::string_view raw = token.text.substr(1, token.text.size() - 2);
        const std::size_t field = with_length ? 4 : 0;
        if (m_counting) {
            m_buffer_bytes += field + raw.size();
            length = static_cast<std::uint32_t>(raw.size());
            return 0;
        }
        const std::size_t at = m_out.size();
        char* p = m_out.take(field + raw.size());
        // The text was cut at its first zero byte before the parse.
        length = static_cast<std::uint32_t>(unescape_into(raw, p + field, token.has_escapes, false));
        if (with_length) {
            ImageWriter::store_u32(p, length);
        }
        m_out.truncate(at + field + length);
        return static_cast<std::uint32_t>(at);
    }

    std::uint32_t write_text(std::string_view text) {
        if (m_counting) {
            m_buffer_bytes += 4 + text.size();
            return 0;
        }
        const auto at = static_cast<std::uint32_t>(m_out.size());
        m_out.put_u32(static_cast<std::uint32_t>(text.size()));
        m_out.append(text);
        return at;
    }

    // Parses one value into `entry`; `kind` tells what it was.
    bool parse_value(int depth, std::int32_t& kind, JsonEntryAt& entry) {
        // Checked per value while counting: one value writes at most its
        // token's bytes and a bounded expansion, so the buffer cannot run far
        // past the bound.
        if (m_counting && m_buffer_bytes > m_max_image) {
            return fail(error_bad_format);
        }
        const Token token = next_token();
        switch (token.kind) {
        case TokenKind::empty:
            return fail(error_no_answer);
        case TokenKind::structural:
            if (token.is('{') || token.is('[')) {
                if (depth >= max_depth) {
                    return fail(error_bad_format);
                }
                kind = token.is('{') ? json_object : json_array;
                // An empty container below the root needs no run and no table.
                if (depth > 0 && take(kind == json_object ? '}' : ']')) {
                    entry = {0, kind == json_object ? k_empty_object_entry : k_empty_array_entry};
                    return true;
                }
                return kind == json_object ? parse_object(depth + 1, entry) : parse_array(depth + 1, entry);
            }
            break;
        case TokenKind::number:
            return write_number(token.text, kind, entry);
        case TokenKind::quoted: {
            kind = json_text;
            std::uint32_t length = 0;
            entry = {write_quoted(token, true, length), k_text_entry};
            return true;
        }
        case TokenKind::word:
            if (equals_ignoring_case(token.text, "null")) {
                kind = json_null;
                entry = {0, k_null_entry};
                return true;
            }
            if (equals_ignoring_case(token.text, "true") || equals_ignoring_case(token.text, "false")) {
                kind = json_bool;
                entry = {0, token.text.size() == 4 ? k_true_entry : k_false_entry};
                return true;
            }
            break;
        }
        // Anything else is a bare word; its text is not kept but the array
        // code needs it.
        kind = json_bare_word;
        m_bare_word.assign(token.text);
        entry = {0, k_bare_word_entry};
        return true;
    }

    bool write_number(std::string_view token, std::int32_t& kind, JsonEntryAt& entry) {
        bool exponent = false;
        bool point = false;
        for (char c : token) {
            exponent = exponent || c == 'e';
            point = point || c == '.';
        }
        if (token.size() > 9 || exponent) {
            const double shift = exponent ? exponent_shift(token) : 0;
            if (shift > max_exponent_shift) {
                return fail(error_bad_format);
            }
            kind = json_text;
            if (m_counting) {
                // The written-out form adds at most the shift, a sign and "0.".
                m_buffer_bytes += 4 + token.size() + (shift > 0 ? static_cast<std::size_t>(shift) : 0) + 3;
                return true;
            }
            entry = {exponent ? write_text(expand_exponent(token)) : write_text(token), k_text_entry};
            return true;
        }
        if (point) {
            // At most 8 significant digits: the "%.13g" text of this double
            // reads back as the same double, so it is stored directly.
            kind = json_double;
            if (m_counting) {
                m_buffer_bytes += 8;
                return true;
            }
            entry = {static_cast<std::uint32_t>(m_out.size()), k_double_entry};
            m_out.put_u64(std::bit_cast<std::uint64_t>(platform::text_to_double(token)));
            return true;
        }
        // Nine characters at most: the value always fits 32 bits.
        kind = json_int64;
        entry = {static_cast<std::uint32_t>(static_cast<std::int32_t>(short_token_to_int64(token))),
                 k_small_int_entry};
        return true;
    }

    // How many places the exponent of a token moves the point (as the
    // written-out form reads it); 0 when it moves nothing.
    static double exponent_shift(std::string_view token) {
        auto at = token.find("e+");
        if (at == std::string_view::npos) {
            at = token.find("e-");
        }
        return at == std::string_view::npos ? 0 : platform::text_to_double(token.substr(at + 2));
    }

    Run open_run(bool object) {
        if (m_counting) {
            m_counts.push_back(0);
            return {m_counts.size() - 1, 0, 0};
        }
        const std::uint32_t capacity = m_next_run < m_counts.size() ? m_counts[m_next_run] : 0;
        ++m_next_run;
        std::uint32_t& used = object ? m_members_used : m_elements_used;
        const Run run{0, used, capacity};
        used += capacity;
        return run;
    }

    // The container closes with `count` children: counted in the first
    // pass, given its table in the second (or a mark, when all its members
    // were dropped and it is not the root).
    void close_run(const Run& run, std::uint32_t count, bool object, int depth, JsonEntryAt& self) {
        if (m_counting) {
            m_counts[run.index] = count;
            (object ? m_member_cells : m_element_cells) += count;
            ++m_table_count;
            return;
        }
        if (count == 0 && depth > 1) {
            self = {0, object ? k_empty_object_entry : k_empty_array_entry};
            return;
        }
        self = {0, static_cast<std::uint32_t>(m_parsed.tables.size())};
        m_parsed.tables.push_back(JsonTableAt{run.first, count, object});
    }

    // A child that does not fit its run would mean the passes read the text
    // differently; it is refused rather than written elsewhere.
    bool has_room(const Run& run, std::uint32_t count) {
        return m_counting || count < run.capacity || fail(error_bad_format);
    }

    std::string_view key_of(const JsonMemberAt& m) const {
        return std::string_view(m_out.data() + m.key_at, m.key_size);
    }

    bool parse_object(int depth, JsonEntryAt& self) {
        const Run run = open_run(true);
        std::uint32_t count = 0;
        bool ordered = true;

        Token token = next_token();
        while (!token.is('}') && token.kind != TokenKind::empty) {
            const std::size_t start = m_out.size();
            std::uint32_t key_size = 0;
            std::uint32_t key_at = 0;
            if (token.kind == TokenKind::quoted) {
                key_at = write_quoted(token, false, key_size);
            } else if (m_counting) {
                m_buffer_bytes += token.text.size();
                key_size = static_cast<std::uint32_t>(token.text.size());
            } else {
                key_at = static_cast<std::uint32_t>(m_out.size());
                key_size = static_cast<std::uint32_t>(token.text.size());
                m_out.append(token.text);
            }

            if (!take(':')) {
                return fail(error_no_separator);
            }
            std::int32_t kind = json_null;
            JsonEntryAt value{};
            if (!parse_value(depth, kind, value)) {
                return false;
            }

            if (key_size == 0) {
                m_out.truncate(start); // a member without a name is dropped
            } else if (!has_room(run, count)) {
                return false;
            } else if (!m_counting) {
                const JsonMemberAt member{key_at, key_size, value};
                JsonMemberAt* run_members = m_parsed.members.data() + run.first;
                if (count > 0 && !key_less(key_of(run_members[count - 1]), key_of(member))) {
                    ordered = false;
                }
                run_members[count++] = member;
            } else {
                ++count;
            }

            if (!take(',')) {
                token = next_token();
                break;
            }
            token = next_token();
        }
        if (!token.is('}')) {
            return fail(error_bad_format);
        }
        if (!ordered) {
            count = put_in_order(m_parsed.members.data() + run.first, count);
        }
        close_run(run, count, true, depth, self);
        return true;
    }

    // Sorts a run of members into member-table order in place and keeps the
    // last of equal names; gives how many stay. Names are written in the
    // order they came, so where a name sits breaks the ties.
    std::uint32_t put_in_order(JsonMemberAt* members, std::uint32_t count) const {
        std::sort(members, members + count, [&](const JsonMemberAt& a, const JsonMemberAt& b) {
            const std::string_view x = key_of(a);
            const std::string_view y = key_of(b);
            return key_less(x, y) || (x == y && a.key_at < b.key_at);
        });
        std::uint32_t kept = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (i + 1 < count && key_of(members[i + 1]) == key_of(members[i])) {
                continue;
            }
            members[kept++] = members[i];
        }
        return kept;
    }

    bool parse_array(int depth, JsonEntryAt& self) {
        const Run run = open_run(false);
        std::uint32_t count = 0;
        std::int32_t kind = json_null;
        JsonEntryAt entry{};
        bool ok = parse_value(depth, kind, entry);
        while (ok && kind != json_bare_word) {
            if (!has_room(run, count)) {
                return false;
            }
            if (!m_counting) {
                m_parsed.elements[run.first + count] = entry;
            }
            ++count;
            if (take(']')) {
                close_run(run, count, false, depth, self);
                return true;
            }
            if (!take(',')) {
                const Token token = next_token();
                return fail(token.kind == TokenKind::empty ? std::string(error_bad_format)
                                                           : unknown_symbol_error(token.text));
            }
            ok = parse_value(depth, kind, entry);
        }
        if (!ok) {
            return false;
        }
        // A bare word stands in for the token after the last element: "]"
        // closes the array (so "[]" and "[1,]" parse).
        if (m_bare_word != "]") {
            return fail(unknown_symbol_error(m_bare_word));
        }
        close_run(run, count, false, depth, self);
        return true;
    }

    const char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::size_t m_max_image;
    std::string& m_buffer;
    ImageWriter m_out;
    JsonParsedImage& m_parsed;
    std::string m_error;
    std::string m_word;
    std::string m_bare_word;
    bool m_counting = true;
    // The first pass: each container's children in the order the containers
    // open, and what the second pass needs in all.
    std::vector<std::uint32_t> m_counts;
    std::size_t m_buffer_bytes = 0;
    std::size_t m_element_cells = 0;
    std::size_t m_member_cells = 0;
    std::size_t m_table_count = 0;
    // The second pass: the next container's place among the counts, and
    // the entries handed out so far.
    std::size_t m_next_run = 0;
    std::uint32_t m_elements_used = 0;
    std::uint32_t m_members_used = 0;
};

std::string repeat_zeros(std::string text, std::size_t zeros) {
    text.append(zeros, '0');
    return text;
}

} // namespace

JsonValue JsonCodec::parse(std::string_view text, bool& ok, std::string& error) const {
    const auto zero = text.find('\0');
    if (zero != std::string_view::npos) {
        text = text.substr(0, zero);
    }
    auto image = std::make_shared<std::string>();
    JsonParsedImage parsed;
    Parser parser(text, *image, parsed);
    if (!parser.parse_root()) {
        ok = false;
        error = parser.error();
        return {};
    }
    ok = true;
    error.clear();
    parsed.image = std::move(image);
    parsed.root = static_cast<std::uint32_t>(parsed.tables.size() - 1);
    return json_value_from_parse(std::move(parsed));
}

bool JsonCodec::is_number_text(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) { return class_of(c) == byte_number; });
}

std::string JsonCodec::print(const JsonValue& value, bool pretty, bool sort, std::int32_t level) const {
    return print_value(value, pretty, sort, level);
}

std::string JsonCodec::print_value(const JsonValue& value, bool pretty, bool sort, std::int32_t level,
                                   std::string* stream) const {
    std::string own;
    std::string& out = stream != nullptr ? *stream : own;
    if (stream == nullptr) {
        out += indent(pretty, level);
    }
    switch (value.type()) {
    case json_int64:
        out += platform::int64_to_text(value.as_int64());
        break;
    case json_double:
        out += platform::double_to_text(value.as_double());
        break;
    case json_text:
        out += escape_json_text(value.as_text());
        break;
    case json_bool:
        out += value.as_bool() ? "true" : "false";
        break;
    case json_null:
        out += "null";
        break;
    case json_array:
        out += "[";
        out += newline(pretty);
        for (std::int32_t i = 1; i <= value.count(); ++i) {
            if (i > 1) {
                out += ",";
                out += newline(pretty);
            }
            out += indent(pretty, level + 1);
            print_value(value.element(i), pretty, sort, level + 1, &out);
        }
        out += newline(pretty);
        out += indent(pretty, level);
        out += "]";
        break;
    case json_object: {
        std::vector<std::string> names;
        value.member_names(names);
        if (sort) {
            sort_names(names);
        }
        out += "{";
        out += newline(pretty);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) {
                out += ",";
                out += newline(pretty);
            }
            out += indent(pretty, level + 1);
            out += escape_json_text(names[i]);
            out += pretty ? " : " : ":";
            print_value(value.member(names[i]), pretty, sort, level + 1, &out);
        }
        out += newline(pretty);
        out += indent(pretty, level);
        out += "}";
        break;
    }
    default:
        break; // a bare word writes nothing
    }
    return stream != nullptr ? std::string() : own;
}

std::string JsonCodec::indent(bool pretty, std::int32_t level) const {
    std::string out;
    if (pretty) {
        for (std::int32_t i = 0; i < level; ++i) {
            out += m_indent;
        }
    }
    return out;
}

JsonValue JsonCodec::make_int64(std::int64_t value) {
    JsonValue v;
    v.set_int64(value);
    return v;
}

JsonValue JsonCodec::make_double(double value) {
    JsonValue v;
    v.set_double(value);
    return v;
}

JsonValue JsonCodec::make_text(std::string value) {
    JsonValue v;
    v.set_text(std::move(value));
    return v;
}

JsonValue JsonCodec::make_bool(bool value) {
    JsonValue v;
    v.set_bool(value);
    return v;
}

std::string unescape_json_text(std::string_view raw) {
    std::string out(raw.size(), '\0');
    const bool escapes = std::memchr(raw.data(), '\\', raw.size()) != nullptr;
    out.resize(unescape_into(raw, out.data(), escapes));
    return out;
}

int decode_hex4(std::string_view four) {
    if (four.size() != 4) {
        return -1;
    }
    int value = 0;
    for (char c : four) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

std::string expand_exponent(std::string_view token) {
    // Beyond this the digits would only bloat the text: no double or int64
    // reads them any differently from the token itself.
    constexpr double max_shift = 400;

    bool up = true;
    std::size_t at = token.find("e+");
    if (at == std::string_view::npos) {
        up = false;
        at = token.find("e-");
        if (at == std::string_view::npos) {
            return std::string(token);
        }
    }
    const std::string_view mantissa = token.substr(0, at);
    const double exponent = platform::text_to_double(token.substr(at + 2));
    if (!(exponent >= 0 && exponent <= max_shift)) {
        return std::string(token);
    }
    const auto n = static_cast<std::size_t>(exponent);
    const std::size_t point = mantissa.find('.');

    if (up) {
        if (point == std::string_view::npos) {
            return repeat_zeros(std::string(mantissa), n);
        }
        const std::string_view before = mantissa.substr(0, point);
        const std::string_view after = mantissa.substr(point + 1);
        if (n >= after.size()) {
            return repeat_zeros(std::string(before) + std::string(after), n - after.size());
        }
        // The point moves inside the digits.
        return std::string(before) + std::string(after.substr(0, n)) + "." + std::string(after.substr(n));
    }

    if (n == 0) {
        return std::string(mantissa);
    }
    // Move the point n places left; a sign stays in front.
    std::string_view body = mantissa;
    std::string sign;
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        if (body[0] == '-') {
            sign = "-";
        }
        body.remove_prefix(1);
    }
    const std::size_t body_point = body.find('.');
    const std::string_view int_part = body.substr(0, body_point);
    const std::string_view frac_part =
        body_point == std::string_view::npos ? std::string_view() : body.substr(body_point + 1);
    const auto is_digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!is_digits(int_part) || !is_digits(frac_part)) {
        return std::string(token);
    }
    const std::string digits = std::string(int_part) + std::string(frac_part);
    if (int_part.size() > n) {
        const std::size_t cut = int_part.size() - n;
        return sign + digits.substr(0, cut) + "." + digits.substr(cut);
    }
    return sign + "0." + std::string(n - int_part.size(), '0') + digits;
}

std::string escape_json_text(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            out.push_back(c);
            if (i + 1 < text.size()) {
                out.push_back(text[++i]);
            }
            continue;
        }
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out.push_back('\\');
            out.push_back(c);
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out.push_back(hex[byte >> 4]);
                out.push_back(hex[byte & 0x0F]);
            } else {
                out.push_back(c);
            }
            break;
        }
    }
    out.push_back('"');
    return out;
}

void sort_names(std::vector<std::string>& names) {
    // A GBK pair is one unit worth lead * 256 + trail, above every single byte.
    const auto unit_at = [](const std::string& s, std::size_t& i) {
        const std::size_t length = platform::gbk_char_length(s, i);
        unsigned value = static_cast<unsigned char>(s[i]);
        if (length == 2) {
            value = value << 8 | static_cast<unsigned char>(s[i + 1]);
        }
        i += length;
        return value;
    };
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < a.size() && j < b.size()) {
            const unsigned ua = unit_at(a, i);
            const unsigned ub = unit_at(b, j);
            if (ua != ub) {
                return ua < ub;
            }
        }
        return i >= a.size() && j < b.size();
    });
}

} // namespace core
