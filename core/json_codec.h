#pragma once
// JSON text to `JsonValue` and back.
//
// The parser is lenient the way the server's answers need it: member names
// need no quotes, a "," before "}" or "]" is accepted, null, true and false
// count in any letter case, and text after the root value is ignored. Number
// tokens become int64, double or text values by a length and character rule,
// and "\u" escapes become GBK. Its error texts are shown to the player.

#include "core/json_value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

class JsonCodec {
public:
    JsonCodec() = default;

    // The text written once per level by the pretty printer ("    ").
    void set_indent(std::string indent) { m_indent = std::move(indent); }

    // Parses `text` up to its first zero byte. On failure `ok` is false,
    // `error` holds the text for the player and the value is null.
    JsonValue parse(std::string_view text, bool& ok, std::string& error) const;

    // True for a non-empty text made only of the bytes "e+-0123456789.".
    static bool is_number_text(std::string_view text);

    std::string print(const JsonValue& value, bool pretty = true, bool sort = true,
                      std::int32_t level = 0) const;
    // Writes into `stream` when given (and returns an empty text), else into
    // a new text that starts with the indent of the level and is returned.
    std::string print_value(const JsonValue& value, bool pretty, bool sort, std::int32_t level,
                            std::string* stream = nullptr) const;
    std::string indent(bool pretty, std::int32_t level) const;
    std::string newline(bool pretty) const { return pretty ? "\r\n" : ""; }

    static JsonValue make_int64(std::int64_t value);
    static JsonValue make_double(double value);
    static JsonValue make_text(std::string value);
    static JsonValue make_bool(bool value);
    static JsonValue make_null() { return {}; }

private:
    std::string m_indent = "    ";
};

// The content of a quoted JSON string (without its quotes) as GBK text:
// escapes resolved, "\u" code units converted one by one, GBK pairs copied
// untouched; the text ends at the first zero byte.
std::string unescape_json_text(std::string_view raw);

// Four hexadecimal digits (either case) as a number; -1 for anything else.
int decode_hex4(std::string_view four);

// A number token with "e+" or "e-" written out without its exponent
// ("1.5e+3" gives "1500", "5e-3" gives "0.005"); other tokens, and shifts of
// more than 400 places, stay as they are.
std::string expand_exponent(std::string_view token);

// A text as a quoted JSON string; GBK pairs are copied as they are.
std::string escape_json_text(std::string_view text);

// Ascending, comparing GBK characters as units, letter case counting.
void sort_names(std::vector<std::string>& names);

} // namespace core
