#pragma once
// Inside the JSON value: where the children of the containers of one buffer
// sit and what they are. The parser writes these tables and, into the
// buffer, only the bytes that need a place of their own (texts, names,
// doubles); a number, a literal or an empty container is kept in its entry.
// Reading a parsed tree so finds every child without decoding its parent,
// and an answer costs a few bytes a value. A copy of a part of a tree
// (`JsonValue::copy`) is written in the same form. An image from elsewhere
// gets the table of one level when it is decoded, whose children are its
// images.

#include "core/json_value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace core {

// What an entry holds besides a child container's own table (any `kind`
// below k_first_mark is the number of that table).
enum JsonEntryMark : std::uint32_t {
    k_first_mark = UINT32_MAX - 16,
    // An image of the child at `at`, its length the 32 bits before it (cut
    // at the end of the decoded image).
    k_image_entry = k_first_mark,
    // A text: its 32-bit length at `at`, then its bytes.
    k_text_entry,
    // An int64 that fits 32 bits: `at` is its value.
    k_small_int_entry,
    // A double: its 8 bytes at `at`.
    k_double_entry,
    k_true_entry,
    k_false_entry,
    k_null_entry,
    k_empty_object_entry,
    k_empty_array_entry,
    // A word the parser did not know, as a member's value.
    k_bare_word_entry,
};

// One child value; offsets count from the children's base.
struct JsonEntryAt {
    std::uint32_t at;
    std::uint32_t kind;
};

// One member: its name's bytes (cut at a zero byte) and its value.
struct JsonMemberAt {
    std::uint32_t key_at;
    std::uint32_t key_size;
    JsonEntryAt value;
};

// One container: its run of members (in member-table order) or elements.
struct JsonTableAt {
    std::uint32_t first;
    std::uint32_t count;
    bool object;
};

// Everything the parser hands over: the buffer and the tables, the root's
// last.
struct JsonParsedImage {
    std::shared_ptr<const std::string> image;
    std::vector<JsonTableAt> tables;
    std::vector<JsonEntryAt> elements;
    std::vector<JsonMemberAt> members;
    std::uint32_t root = 0;
};

JsonValue json_value_from_parse(JsonParsedImage parsed);

} // namespace core
