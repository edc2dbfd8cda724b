#pragma once
// The one value type for everything that comes from or goes into JSON.
//
// A value behaves as if its children were kept as serialized images: every
// read of a member or an element gives an independent value, and storing a
// value into a parent copies it. Inside, children are shared copy-on-write:
// a decoded object or array reads its children straight from the image bytes
// through a small table of their positions, and only a change turns them into
// separately held slots. Copies are cheap and nothing is encoded or decoded
// before it is needed. A parsed tree comes with the position tables of all
// its containers, so reading it decodes no parent twice.
//
// No operation fails loudly: a missing member, a position out of range or a
// read of the wrong kind gives null, 0, an empty text or false.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The kind codes are part of the image format.
enum JsonType : std::int32_t {
    json_text = 0,
    json_int64 = 1,
    json_double = 2,
    json_object = 3,
    json_array = 4,
    json_bool = 5,
    json_null = 6,
    // A word of the JSON text that is neither a literal, a number nor a
    // quoted string; only the parser makes it.
    json_bare_word = 7,
};

// Serialized bytes of a value: int32 kind, then per kind its payload
// (little-endian; object members in member-table order).
using JsonImage = std::string;

struct JsonChildren;

class JsonValue {
public:
    // Inline: a read of a tree makes and drops one value per child.
    JsonValue() = default;
    JsonValue(const JsonValue& other) = default;
    JsonValue(JsonValue&& other) noexcept = default;
    JsonValue& operator=(const JsonValue& other) = default;
    JsonValue& operator=(JsonValue&& other) noexcept = default;
    ~JsonValue() = default;

    // Back to null; the value stays usable.
    void release();
    // The same value, keeping alive at most about twice its own storage: a
    // plain copy of a member or an element shares the whole tree it was read
    // from, so a holder that keeps a part of an answer stores this instead.
    // A part that is most of its tree (at least half of what the tree keeps
    // allocated) shares it, as the whole of a parse does; any other part is
    // written anew in the form a parse writes, a few bytes a value.
    JsonValue copy() const;
    // The heap bytes this value keeps alive, shared blocks included whole:
    // what dropping every other value would leave allocated for it.
    std::size_t retained_bytes() const;
    void clear();

    std::int32_t type() const { return m_type; }
    // Stores the kind exactly as given; nothing is cleared.
    std::int32_t type(std::int32_t kind);

    // Number of elements of an array, 0 for every other kind.
    std::int32_t count() const;

    JsonValue member(std::string_view key) const;
    // Positions count from 1.
    JsonValue element(std::int32_t position) const;
    bool set_member(std::string_view key, JsonValue value);
    bool append(JsonValue value);
    bool remove_member(std::string_view key);
    bool remove_element(std::int32_t position);
    bool has_member(std::string_view key) const;
    // Names in member-table order: by byte length, then bytes as unsigned.
    std::int32_t member_names(std::vector<std::string>& names) const;

    bool is_null() const { return m_type == json_null; }
    std::int64_t as_int64() const;
    std::string as_text() const;
    std::string text_value() const { return as_text(); }
    double as_double() const;
    bool as_bool() const { return !m_number_only && m_text == "true"; }

    bool set_element(std::int32_t position, JsonValue value);
    void set_int64(std::int64_t value);
    bool replace_element(std::int32_t position, JsonValue value);
    void set_double(double value);
    void set_text(std::string value);
    void set_bool(bool value);
    void set_null() { clear(); }
    std::string empty_text() const { return {}; }

    std::int32_t element_images(std::vector<JsonImage>& images) const;
    JsonImage member_image(std::string_view key) const;
    // The two image setters change the kind without clearing and store the
    // bytes as they are.
    void append_image(std::string_view image);
    void set_member_image(std::string_view key, std::string_view image);

    static JsonImage to_image(const JsonValue& value);
    // Decodes one level; a truncated or inconsistent image decodes as far as
    // its bytes go.
    static JsonValue from_image(std::string_view image);
    // The same without copying the bytes: the children stay slices of `image`.
    static JsonValue from_shared_image(std::shared_ptr<const std::string> image);

private:
    friend struct JsonImageAccess;

    JsonChildren& mutable_children();

    std::int32_t m_type = json_null;
    // Which container of the shared children this value is, while they are
    // read in place.
    std::uint32_t m_table = 0;
    std::string m_text;
    // An int64 keeps its number and makes the decimal text when asked, so an
    // integer read needs no text round trip.
    std::int64_t m_number = 0;
    bool m_number_only = false;
    // Shared between copies; cloned before a change when shared.
    std::shared_ptr<JsonChildren> m_children;
};

// Kept only for the one global that has its own type; behaves as JsonValue.
class DerivedJsonValue : public JsonValue {
public:
    using JsonValue::JsonValue;
    DerivedJsonValue() = default;
    DerivedJsonValue(const JsonValue& value) : JsonValue(value) {}
    DerivedJsonValue(JsonValue&& value) noexcept : JsonValue(std::move(value)) {}
};

} // namespace core
