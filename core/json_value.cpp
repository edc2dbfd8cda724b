#include "core/json_value.h"

#include "core/json_tables.h"

#include "platform/text_number.h"
#include "platform/text_util.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>

namespace core {

// One child. Either a slice of a shared image buffer, exactly as it was
// decoded, handed in or encoded, or a stored object or array that is encoded
// only when an image of it is asked for. A stored value is kept in the form
// its image decodes to, so both forms read back alike.
struct JsonSlot {
    std::shared_ptr<const std::string> buffer;
    std::size_t offset = 0;
    std::size_t length = 0;
    std::shared_ptr<const JsonValue> value;
};

struct JsonMember {
    std::string key;
    JsonSlot slot;
};

std::uint32_t load_u32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(u[0]) | static_cast<std::uint32_t>(u[1]) << 8 |
           static_cast<std::uint32_t>(u[2]) << 16 | static_cast<std::uint32_t>(u[3]) << 24;
}

struct JsonChildren {
    // Read in place: the children are found through the tables and read
    // from `image`; a value names its own container by its table number. A
    // parse hands over the tables of every container, a decoded image has
    // the one table of its own level (`single`). A change first turns the
    // children into the slots below.
    std::shared_ptr<const std::string> image;
    std::vector<JsonTableAt> tables;
    // The table of the whole parsed text: its value is all the image holds.
    std::uint32_t root = 0;
    // Where the decoded image starts in `image`, and its length; entries
    // count from there. A parse starts at 0.
    std::size_t base = 0;
    std::size_t size = 0;
    JsonTableAt single{0, 0, false};
    std::vector<JsonEntryAt> element_table;
    std::vector<JsonMemberAt> member_table;

    std::vector<JsonSlot> elements;
    std::vector<JsonMember> members; // in member-table order

    bool in_place() const { return image != nullptr; }
    // True when the container of table `t` is all that these children hold:
    // the root of a parse, or a decoded image that starts with it (a decoded
    // child's image starts inside its parent's).
    bool whole(std::uint32_t t) const { return in_place() && (tables.empty() ? base == 0 : t == root); }
    const JsonTableAt& table(std::uint32_t t) const { return tables.empty() ? single : tables[t]; }
    const JsonEntryAt* first_element(const JsonTableAt& t) const { return element_table.data() + t.first; }
    const JsonMemberAt* first_member(const JsonTableAt& t) const { return member_table.data() + t.first; }
    const char* at(std::uint32_t offset) const { return image->data() + base + offset; }
    std::string_view key(const JsonMemberAt& m) const { return std::string_view(at(m.key_at), m.key_size); }
    // The image of a k_image_entry, as far as the decoded image reaches.
    std::string_view image_bytes(const JsonEntryAt& e) const {
        return std::string_view(at(e.at), std::min<std::size_t>(load_u32(at(e.at) - 4), size - e.at));
    }
    // The bytes of a k_text_entry.
    std::string_view text(const JsonEntryAt& e) const {
        return std::string_view(at(e.at) + 4, load_u32(at(e.at)));
    }
    std::size_t element_count(std::uint32_t t) const {
        if (!in_place()) {
            return elements.size();
        }
        const JsonTableAt& at = table(t);
        return at.object ? 0 : at.count;
    }
    std::size_t member_count(std::uint32_t t) const {
        if (!in_place()) {
            return members.size();
        }
        const JsonTableAt& at = table(t);
        return at.object ? at.count : 0;
    }
};

namespace {

// Member-table order: shorter keys first, then bytes as unsigned numbers.
// Negative, zero or positive as `a` comes before, is or comes after `b`.
int key_compare(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    // Member names are short: a byte loop beats a call into the C library.
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

bool key_less(std::string_view a, std::string_view b) {
    return key_compare(a, b) < 0;
}

std::vector<JsonMember>::const_iterator find_member(const std::vector<JsonMember>& members,
                                                    std::string_view key) {
    const auto it =
        std::lower_bound(members.begin(), members.end(), key,
                         [](const JsonMember& m, std::string_view k) { return key_less(m.key, k); });
    if (it != members.end() && it->key == key) {
        return it;
    }
    return members.end();
}

// The member of a container read in place, by name; null when it has none
// (also when the container is an array).
const JsonMemberAt* find_member_at(const JsonChildren& children, std::uint32_t table_index,
                                   std::string_view key) {
    const JsonTableAt& t = children.table(table_index);
    if (!t.object) {
        return nullptr;
    }
    const JsonMemberAt* table = children.first_member(t);
    std::size_t low = 0;
    std::size_t high = t.count;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const JsonMemberAt& m = table[middle];
        const int order = key_compare(children.key(m), key);
        if (order == 0) {
            return &m;
        }
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return nullptr;
}

// Puts the members of a decoded object in member-table order, once, in
// n log n whatever order the image holds them in; of equal names the later
// one stays, as storing them one by one would leave it.
void order_members(const char* data, std::vector<JsonMemberAt>& table) {
    const auto key = [data](const JsonMemberAt& m) { return std::string_view(data + m.key_at, m.key_size); };
    std::stable_sort(table.begin(), table.end(),
                     [&](const JsonMemberAt& a, const JsonMemberAt& b) { return key_less(key(a), key(b)); });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i + 1 < table.size() && key(table[i + 1]) == key(table[i])) {
            continue;
        }
        table[kept++] = table[i];
    }
    table.resize(kept);
}

void insert_member(std::vector<JsonMember>& members, std::string_view key, JsonSlot slot) {
    // Images and the parser deliver members in order: appending is the
    // common case.
    if (members.empty() || key_less(members.back().key, key)) {
        members.push_back(JsonMember{std::string(key), std::move(slot)});
        return;
    }
    const auto it =
        std::lower_bound(members.begin(), members.end(), key,
                         [](const JsonMember& m, std::string_view k) { return key_less(m.key, k); });
    if (it != members.end() && it->key == key) {
        it->slot = std::move(slot);
        return;
    }
    members.insert(it, JsonMember{std::string(key), std::move(slot)});
}

std::string_view cut_at_zero(std::string_view text) {
    const auto zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}
template <platform::TemporaryString Text> std::string_view cut_at_zero(Text&& text) = delete;

bool equals_true_ignoring_case(std::string_view text) {
    if (text.size() != 4) {
        return false;
    }
    static constexpr char lower[] = "true";
    for (std::size_t i = 0; i < 4; ++i) {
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

void put_u32(std::string& out, std::uint32_t v) {
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    out.append(bytes, 4);
}

void put_u64(std::string& out, std::uint64_t v) {
    put_u32(out, static_cast<std::uint32_t>(v));
    put_u32(out, static_cast<std::uint32_t>(v >> 32));
}

void put_block(std::string& out, std::string_view bytes) {
    put_u32(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes);
}

void patch_u32(std::string& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<char>(v);
    out[at + 1] = static_cast<char>(v >> 8);
    out[at + 2] = static_cast<char>(v >> 16);
    out[at + 3] = static_cast<char>(v >> 24);
}

// Reads an image without ever going past its end.
class ImageReader {
public:
    ImageReader(const char* data, std::size_t size) : m_data(data), m_size(size) {}

    bool read_u32(std::uint32_t& v) {
        if (m_size - m_pos < 4) {
            return false;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(m_data + m_pos);
        v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        m_pos += 4;
        return true;
    }

    bool read_i32(std::int32_t& v) {
        std::uint32_t u = 0;
        if (!read_u32(u)) {
            return false;
        }
        v = static_cast<std::int32_t>(u);
        return true;
    }

    bool read_u64(std::uint64_t& v) {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        if (m_size - m_pos < 8) {
            return false;
        }
        read_u32(low);
        read_u32(high);
        v = static_cast<std::uint64_t>(high) << 32 | low;
        return true;
    }

    // A length and that many bytes; a length beyond the end takes what is
    // left, as a short read would. A negative length stops the reading.
    bool read_block(std::size_t& offset, std::size_t& length) {
        std::int32_t n = 0;
        if (!read_i32(n) || n < 0) {
            return false;
        }
        offset = m_pos;
        length = std::min(static_cast<std::size_t>(n), m_size - m_pos);
        m_pos += length;
        return true;
    }

    std::size_t left() const { return m_size - m_pos; }

private:
    const char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

} // namespace

// The parts of the value the image code works on directly.
struct JsonImageAccess {
    static void encode(const JsonValue& value, std::string& out);
    static void encode_slot(const JsonSlot& slot, std::string& out);
    static JsonValue decode(const std::shared_ptr<const std::string>& buffer, std::size_t offset,
                            std::size_t length);
    static JsonValue slot_value(const JsonSlot& slot);
    static JsonImage slot_image(const JsonSlot& slot);
    static JsonSlot make_slot(JsonValue value);
    static JsonSlot make_image_slot(std::string_view image);
    static JsonValue child_value(const JsonValue& parent, const JsonEntryAt& e);
    static void write_entry_image(const JsonChildren& children, const JsonEntryAt& e, std::string& out);
    static void encode_entry(const JsonChildren& children, const JsonEntryAt& e, std::string& out);
    static void encode_table_children(const JsonChildren& children, const JsonTableAt& t, std::string& out);
    static void encode_table(const JsonChildren& children, std::uint32_t table, std::string& out);
    static void encode_in_place(const JsonChildren& children, std::uint32_t table, bool object,
                                std::string& out);
    static void entry_image(const JsonChildren& children, const JsonEntryAt& e, std::string& out);
    static JsonValue from_parse(JsonParsedImage parsed);
    static JsonValue copy_part(const JsonValue& value);
    static JsonValue copy_through_image(const JsonValue& value);
    static void add_retained(const JsonValue& value, std::unordered_set<const void*>& seen,
                             std::size_t& bytes);
    class CompactWriter;
};

// The heap blocks a value reaches, each counted once however many values
// share it: its text, its children with their tables, and the image buffers
// and held values of their slots.
void JsonImageAccess::add_retained(const JsonValue& value, std::unordered_set<const void*>& seen,
                                   std::size_t& bytes) {
    bytes += value.m_text.capacity();
    const JsonChildren* children = value.m_children.get();
    if (children == nullptr || !seen.insert(children).second) {
        return;
    }
    bytes += sizeof(JsonChildren) + children->tables.capacity() * sizeof(JsonTableAt) +
             children->element_table.capacity() * sizeof(JsonEntryAt) +
             children->member_table.capacity() * sizeof(JsonMemberAt) +
             children->elements.capacity() * sizeof(JsonSlot) +
             children->members.capacity() * sizeof(JsonMember);
    const auto add_buffer = [&](const std::shared_ptr<const std::string>& buffer) {
        if (buffer && seen.insert(buffer.get()).second) {
            bytes += buffer->capacity();
        }
    };
    const auto add_slot = [&](const JsonSlot& slot) {
        add_buffer(slot.buffer);
        if (slot.value && seen.insert(slot.value.get()).second) {
            bytes += sizeof(JsonValue);
            add_retained(*slot.value, seen, bytes);
        }
    };
    add_buffer(children->image);
    for (const JsonSlot& slot : children->elements) {
        add_slot(slot);
    }
    for (const JsonMember& member : children->members) {
        bytes += member.key.capacity();
        add_slot(member.slot);
    }
}

void JsonImageAccess::encode_slot(const JsonSlot& slot, std::string& out) {
    if (slot.value) {
        const std::size_t at = out.size();
        put_u32(out, 0);
        encode(*slot.value, out);
        patch_u32(out, at, static_cast<std::uint32_t>(out.size() - at - 4));
        return;
    }
    put_block(out, std::string_view(slot.buffer->data() + slot.offset, slot.length));
}

// The image of a child read in place. A child with a table of its own is
// written from that table: the buffer holds only its children's bytes.
void JsonImageAccess::write_entry_image(const JsonChildren& children, const JsonEntryAt& e,
                                        std::string& out) {
    switch (e.kind) {
    case k_image_entry:
        out.append(children.image_bytes(e));
        break;
    case k_text_entry:
        put_u32(out, json_text);
        put_block(out, children.text(e));
        break;
    case k_small_int_entry:
        put_u32(out, json_int64);
        put_u64(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(e.at))));
        break;
    case k_double_entry:
        put_u32(out, json_double);
        out.append(children.at(e.at), 8);
        break;
    case k_true_entry:
    case k_false_entry:
        put_u32(out, json_bool);
        put_block(out, e.kind == k_true_entry ? "true" : "false");
        break;
    case k_null_entry:
        put_u32(out, json_null);
        break;
    case k_bare_word_entry:
        put_u32(out, json_bare_word);
        break;
    case k_empty_object_entry:
    case k_empty_array_entry:
        put_u32(out, e.kind == k_empty_object_entry ? json_object : json_array);
        put_u32(out, 0);
        break;
    default:
        encode_table(children, e.kind, out);
        break;
    }
}

// A child read in place, as a length and its image.
void JsonImageAccess::encode_entry(const JsonChildren& children, const JsonEntryAt& e, std::string& out) {
    const std::size_t at = out.size();
    put_u32(out, 0);
    write_entry_image(children, e, out);
    patch_u32(out, at, static_cast<std::uint32_t>(out.size() - at - 4));
}

// The count and the children of a container read in place.
void JsonImageAccess::encode_table_children(const JsonChildren& children, const JsonTableAt& t,
                                            std::string& out) {
    put_u32(out, t.count);
    if (t.object) {
        const JsonMemberAt* m = children.first_member(t);
        for (std::uint32_t i = 0; i < t.count; ++i) {
            put_block(out, children.key(m[i]));
            encode_entry(children, m[i].value, out);
        }
        return;
    }
    const JsonEntryAt* e = children.first_element(t);
    for (std::uint32_t i = 0; i < t.count; ++i) {
        encode_entry(children, e[i], out);
    }
}

void JsonImageAccess::encode_table(const JsonChildren& children, std::uint32_t table, std::string& out) {
    const JsonTableAt& t = children.table(table);
    put_u32(out, static_cast<std::uint32_t>(t.object ? json_object : json_array));
    encode_table_children(children, t, out);
}

// A value's container read in place; a value whose kind was set to the
// other kind of container holds none of its children.
void JsonImageAccess::encode_in_place(const JsonChildren& children, std::uint32_t table, bool object,
                                      std::string& out) {
    const JsonTableAt& t = children.table(table);
    if (t.object != object) {
        put_u32(out, 0);
        return;
    }
    encode_table_children(children, t, out);
}

void JsonImageAccess::entry_image(const JsonChildren& children, const JsonEntryAt& e, std::string& out) {
    out.clear();
    write_entry_image(children, e, out);
}

void JsonImageAccess::encode(const JsonValue& value, std::string& out) {
    put_u32(out, static_cast<std::uint32_t>(value.m_type));
    const JsonChildren* children = value.m_children.get();
    switch (value.m_type) {
    case json_int64:
        put_u64(out, static_cast<std::uint64_t>(value.as_int64()));
        break;
    case json_double:
        put_u64(out, std::bit_cast<std::uint64_t>(value.as_double()));
        break;
    case json_text:
        put_block(out, value.m_text);
        break;
    case json_array:
        if (children == nullptr) {
            put_u32(out, 0);
            break;
        }
        if (children->in_place()) {
            encode_in_place(*children, value.m_table, false, out);
            break;
        }
        put_u32(out, static_cast<std::uint32_t>(children->elements.size()));
        for (const JsonSlot& slot : children->elements) {
            encode_slot(slot, out);
        }
        break;
    case json_object:
        if (children == nullptr) {
            put_u32(out, 0);
            break;
        }
        if (children->in_place()) {
            encode_in_place(*children, value.m_table, true, out);
            break;
        }
        put_u32(out, static_cast<std::uint32_t>(children->members.size()));
        for (const JsonMember& member : children->members) {
            put_block(out, member.key);
            encode_slot(member.slot, out);
        }
        break;
    case json_bool:
        put_block(out, value.as_bool() ? "true" : "false");
        break;
    default:
        break;
    }
}

namespace {

// The children of one decoded level: its entries count from `offset`.
std::shared_ptr<JsonChildren> decoded_children(const std::shared_ptr<const std::string>& buffer,
                                               std::size_t offset, std::size_t length) {
    auto children = std::make_shared<JsonChildren>();
    children->image = buffer;
    children->base = offset;
    children->size = length;
    return children;
}

} // namespace

JsonValue JsonImageAccess::decode(const std::shared_ptr<const std::string>& buffer, std::size_t offset,
                                  std::size_t length) {
    JsonValue value;
    const char* base = buffer->data() + offset;
    // Positions are kept in 32 bits; an image beyond that decodes as far as
    // they reach.
    length = std::min<std::size_t>(length, UINT32_MAX);
    ImageReader reader(base, length);
    std::int32_t kind = 0;
    if (!reader.read_i32(kind)) {
        return value;
    }
    value.type(kind);
    std::size_t at = 0;
    std::size_t size = 0;
    switch (kind) {
    case json_int64: {
        std::uint64_t bits = 0;
        if (reader.read_u64(bits)) {
            value.set_int64(static_cast<std::int64_t>(bits));
        }
        break;
    }
    case json_double: {
        std::uint64_t bits = 0;
        if (reader.read_u64(bits)) {
            value.set_double(std::bit_cast<double>(bits));
        }
        break;
    }
    case json_text:
        if (reader.read_block(at, size)) {
            value.set_text(std::string(cut_at_zero(std::string_view(base + at, size))));
        }
        break;
    case json_array: {
        std::int32_t count = 0;
        if (!reader.read_i32(count) || count <= 0) {
            break;
        }
        auto children = decoded_children(buffer, offset, length);
        auto& table = children->element_table;
        table.reserve(std::min(static_cast<std::size_t>(count), reader.left() / 4));
        for (std::int32_t i = 0; i < count && reader.read_block(at, size); ++i) {
            table.push_back(JsonEntryAt{static_cast<std::uint32_t>(at), k_image_entry});
        }
        children->single = JsonTableAt{0, static_cast<std::uint32_t>(table.size()), false};
        value.m_children = std::move(children);
        break;
    }
    case json_object: {
        std::int32_t count = 0;
        if (!reader.read_i32(count) || count <= 0) {
            break;
        }
        auto children = decoded_children(buffer, offset, length);
        auto& table = children->member_table;
        table.reserve(std::min(static_cast<std::size_t>(count), reader.left() / 8));
        bool ordered = true;
        std::string_view last_key;
        for (std::int32_t i = 0; i < count; ++i) {
            std::size_t key_at = 0;
            std::size_t key_size = 0;
            if (!reader.read_block(key_at, key_size) || !reader.read_block(at, size)) {
                break;
            }
            const auto key = cut_at_zero(std::string_view(base + key_at, key_size));
            if (!table.empty() && !key_less(last_key, key)) {
                ordered = false;
            }
            last_key = key;
            table.push_back(JsonMemberAt{static_cast<std::uint32_t>(key_at),
                                         static_cast<std::uint32_t>(key.size()),
                                         {static_cast<std::uint32_t>(at), k_image_entry}});
        }
        if (!ordered) {
            order_members(base, table);
        }
        children->single = JsonTableAt{0, static_cast<std::uint32_t>(table.size()), true};
        value.m_children = std::move(children);
        break;
    }
    case json_bool:
        if (reader.read_block(at, size)) {
            value.set_bool(equals_true_ignoring_case(std::string_view(base + at, size)));
        }
        break;
    default:
        break;
    }
    return value;
}

JsonValue JsonImageAccess::slot_value(const JsonSlot& slot) {
    if (slot.value) {
        return *slot.value;
    }
    return decode(slot.buffer, slot.offset, slot.length);
}

JsonImage JsonImageAccess::slot_image(const JsonSlot& slot) {
    if (!slot.value) {
        return JsonImage(slot.buffer->data() + slot.offset, slot.length);
    }
    JsonImage out;
    encode(*slot.value, out);
    return out;
}

// Scalars are stored as their images: what a reader gets back is then by
// construction what the image decodes to, and the parent's image holds the
// scalar's bytes exactly (a double keeps all its digits). Objects and arrays
// are kept as values, which saves encoding whole subtrees; their own children
// are slots already, so dropping what their image would not hold (a text, the
// members of an array, the elements of an object) is all it takes.
JsonSlot JsonImageAccess::make_slot(JsonValue value) {
    JsonSlot slot;
    if (value.m_type != json_object && value.m_type != json_array) {
        auto image = std::make_shared<std::string>();
        encode(value, *image);
        slot.length = image->size();
        slot.buffer = std::move(image);
        return slot;
    }
    value.m_text.clear();
    if (value.m_children) {
        const bool object = value.m_type == json_object;
        const JsonChildren& children = *value.m_children;
        const std::uint32_t t = value.m_table;
        const bool has_kept = object ? children.member_count(t) != 0 : children.element_count(t) != 0;
        const bool has_dropped = object ? children.element_count(t) != 0 : children.member_count(t) != 0;
        if (!has_kept) {
            value.m_children.reset();
            value.m_table = 0;
        } else if (has_dropped) {
            // Only held children hold both kinds: a table holds one.
            auto kept = std::make_shared<JsonChildren>(children);
            if (object) {
                kept->elements.clear();
            } else {
                kept->members.clear();
            }
            value.m_children = std::move(kept);
        }
    }
    slot.value = std::make_shared<const JsonValue>(std::move(value));
    return slot;
}

JsonSlot JsonImageAccess::make_image_slot(std::string_view image) {
    JsonSlot slot;
    slot.buffer = std::make_shared<const std::string>(image);
    slot.length = image.size();
    return slot;
}

// A child of a container read in place. A child with a table of its own
// shares the parent's children and names its table; any other is made from
// its entry as its image would decode.
JsonValue JsonImageAccess::child_value(const JsonValue& parent, const JsonEntryAt& e) {
    const JsonChildren& children = *parent.m_children;
    JsonValue value;
    switch (e.kind) {
    case k_image_entry: {
        // The common scalars without the general decoder; what they read is
        // what it reads.
        const std::string_view bytes = children.image_bytes(e);
        ImageReader reader(bytes.data(), bytes.size());
        std::int32_t kind = 0;
        std::uint64_t number = 0;
        std::uint32_t length = 0;
        if (reader.read_i32(kind)) {
            if (kind == json_int64 && reader.read_u64(number)) {
                value.set_int64(static_cast<std::int64_t>(number));
                return value;
            }
            if (kind == json_text && reader.read_u32(length) && length <= reader.left() &&
                std::memchr(bytes.data() + 8, '\0', length) == nullptr) {
                value.m_type = json_text;
                value.m_text.assign(bytes.data() + 8, length);
                return value;
            }
        }
        return decode(children.image, static_cast<std::size_t>(bytes.data() - children.image->data()),
                      bytes.size());
    }
    case k_text_entry:
        // A parsed text holds no zero byte.
        value.m_type = json_text;
        value.m_text.assign(children.text(e));
        return value;
    case k_small_int_entry:
        value.set_int64(static_cast<std::int32_t>(e.at));
        return value;
    case k_double_entry: {
        const char* p = children.at(e.at);
        value.set_double(
            std::bit_cast<double>(static_cast<std::uint64_t>(load_u32(p + 4)) << 32 | load_u32(p)));
        return value;
    }
    case k_true_entry:
    case k_false_entry:
        value.set_bool(e.kind == k_true_entry);
        return value;
    case k_null_entry:
        return value;
    case k_bare_word_entry:
        value.m_type = json_bare_word;
        return value;
    case k_empty_object_entry:
    case k_empty_array_entry:
        value.m_type = e.kind == k_empty_object_entry ? json_object : json_array;
        return value;
    default:
        value.m_type = children.table(e.kind).object ? json_object : json_array;
        value.m_children = parent.m_children;
        value.m_table = e.kind;
        return value;
    }
}

JsonValue JsonImageAccess::from_parse(JsonParsedImage parsed) {
    auto children = std::make_shared<JsonChildren>();
    children->image = std::move(parsed.image);
    children->size = children->image->size();
    children->tables = std::move(parsed.tables);
    children->element_table = std::move(parsed.elements);
    children->member_table = std::move(parsed.members);
    children->root = parsed.root;
    JsonValue value;
    value.m_type = children->tables[parsed.root].object ? json_object : json_array;
    value.m_table = parsed.root;
    value.m_children = std::move(children);
    return value;
}

JsonValue json_value_from_parse(JsonParsedImage parsed) {
    return JsonImageAccess::from_parse(std::move(parsed));
}

JsonChildren& JsonValue::mutable_children() {
    if (!m_children) {
        m_children = std::make_shared<JsonChildren>();
        return *m_children;
    }
    if (m_children->in_place()) {
        // Before the first change every child becomes a slot of its own. A
        // child with a table is kept as a value: its bytes are not its image.
        const JsonChildren& from = *m_children;
        const JsonTableAt& t = from.table(m_table);
        const auto slot_of = [&](const JsonEntryAt& entry) {
            if (entry.kind == k_image_entry) {
                const std::string_view bytes = from.image_bytes(entry);
                return JsonSlot{from.image, static_cast<std::size_t>(bytes.data() - from.image->data()),
                                bytes.size(), nullptr};
            }
            return JsonImageAccess::make_slot(JsonImageAccess::child_value(*this, entry));
        };
        auto held = std::make_shared<JsonChildren>();
        if (t.object) {
            const JsonMemberAt* m = from.first_member(t);
            held->members.reserve(t.count);
            for (std::uint32_t i = 0; i < t.count; ++i) {
                held->members.push_back(JsonMember{std::string(from.key(m[i])), slot_of(m[i].value)});
            }
        } else {
            const JsonEntryAt* e = from.first_element(t);
            held->elements.reserve(t.count);
            for (std::uint32_t i = 0; i < t.count; ++i) {
                held->elements.push_back(slot_of(e[i]));
            }
        }
        m_children = std::move(held);
        m_table = 0;
    } else if (m_children.use_count() > 1) {
        m_children = std::make_shared<JsonChildren>(*m_children);
    }
    return *m_children;
}

void JsonValue::release() {
    clear();
}

// Writes a container and everything below it in the form a parse hands
// over: texts, names and doubles in one buffer, the children of every
// container in a run of entries, one table a container, the root's last. As
// the parser does it, in two passes: the first counts, the second writes
// into storage of exactly that size. A child kept as an image stays that
// image, so the copy reads, and gives the images, its source gives.
class JsonImageAccess::CompactWriter {
public:
    // What the written form takes.
    struct Counts {
        std::size_t tables = 0;
        std::size_t elements = 0;
        std::size_t members = 0;
        std::size_t bytes = 0;

        std::size_t total() const {
            return tables * sizeof(JsonTableAt) + elements * sizeof(JsonEntryAt) +
                   members * sizeof(JsonMemberAt) + bytes;
        }
        bool fits() const {
            return bytes <= UINT32_MAX && tables < k_first_mark && elements <= UINT32_MAX &&
                   members <= UINT32_MAX;
        }
    };

    // The form of `value`, a container with children; the counting stops
    // once it reaches `enough` bytes.
    static Counts count(const JsonValue& value, std::size_t enough) {
        CompactWriter writer;
        writer.m_enough = enough;
        writer.container(value);
        return writer.m_counts;
    }

    static JsonValue write(const JsonValue& value, const Counts& counts) {
        CompactWriter writer;
        writer.m_counting = false;
        auto buffer = std::make_shared<std::string>();
        buffer->reserve(counts.bytes);
        writer.m_buffer = buffer.get();
        writer.m_out.tables.reserve(counts.tables);
        writer.m_out.elements.resize(counts.elements);
        writer.m_out.members.resize(counts.members);
        const JsonEntryAt root = writer.container(value);
        writer.m_out.root = root.kind;
        writer.m_out.image = std::move(buffer);
        return from_parse(std::move(writer.m_out));
    }

    // True when the children of an object have a name with a zero byte: its
    // image reads those names cut there, and so must its copy.
    static bool has_cut_name(const JsonChildren& children) {
        return std::any_of(children.members.begin(), children.members.end(),
                           [](const JsonMember& m) { return m.key.find('\0') != std::string::npos; });
    }

private:
    bool stopped() const { return m_counting && m_counts.total() >= m_enough; }

    // The children of a container value; a value whose kind was set to the
    // other kind of container holds none of them, as its image holds none.
    JsonEntryAt container(const JsonValue& value) {
        const bool object = value.m_type == json_object;
        const JsonChildren* children = value.m_children.get();
        if (children == nullptr) {
            return empty(object);
        }
        if (children->in_place()) {
            return children->table(value.m_table).object == object ? table(*children, value.m_table)
                                                                   : empty(object);
        }
        if (object && has_cut_name(*children)) {
            std::string image;
            encode(value, image);
            return image_entry(image);
        }
        const std::size_t count = object ? children->members.size() : children->elements.size();
        if (count == 0) {
            return empty(object);
        }
        const std::uint32_t first = open_run(object, count);
        for (std::size_t i = 0; i < count && !stopped(); ++i) {
            if (object) {
                const JsonMember& member = children->members[i];
                const std::uint32_t key_at = put_bytes(member.key);
                const JsonEntryAt entry = slot(member.slot);
                if (!m_counting) {
                    m_out.members[first + i] =
                        JsonMemberAt{key_at, static_cast<std::uint32_t>(member.key.size()), entry};
                }
            } else {
                const JsonEntryAt entry = slot(children->elements[i]);
                if (!m_counting) {
                    m_out.elements[first + i] = entry;
                }
            }
        }
        return close_run(first, count, object);
    }

    // A container read in place.
    JsonEntryAt table(const JsonChildren& children, std::uint32_t t) {
        const JsonTableAt& at = children.table(t);
        if (at.count == 0) {
            return empty(at.object);
        }
        const std::uint32_t first = open_run(at.object, at.count);
        if (at.object) {
            const JsonMemberAt* m = children.first_member(at);
            for (std::uint32_t i = 0; i < at.count && !stopped(); ++i) {
                const std::uint32_t key_at = put_bytes(children.key(m[i]));
                const JsonEntryAt entry = child(children, m[i].value);
                if (!m_counting) {
                    m_out.members[first + i] = JsonMemberAt{key_at, m[i].key_size, entry};
                }
            }
        } else {
            const JsonEntryAt* e = children.first_element(at);
            for (std::uint32_t i = 0; i < at.count && !stopped(); ++i) {
                const JsonEntryAt entry = child(children, e[i]);
                if (!m_counting) {
                    m_out.elements[first + i] = entry;
                }
            }
        }
        return close_run(first, at.count, at.object);
    }

    JsonEntryAt child(const JsonChildren& children, const JsonEntryAt& e) {
        switch (e.kind) {
        case k_image_entry:
            return image_entry(children.image_bytes(e));
        case k_text_entry: {
            const std::string_view text = children.text(e);
            const std::uint32_t at = put_length(text.size());
            put_bytes(text);
            return {at, k_text_entry};
        }
        case k_double_entry:
            return {put_bytes(std::string_view(children.at(e.at), 8)), k_double_entry};
        default:
            if (e.kind < k_first_mark) {
                return table(children, e.kind);
            }
            // The value is the entry itself.
            return e;
        }
    }

    // A held child: an image as it is, a container as its children.
    JsonEntryAt slot(const JsonSlot& s) {
        if (!s.value) {
            return image_entry(std::string_view(s.buffer->data() + s.offset, s.length));
        }
        if (s.value->m_type == json_object || s.value->m_type == json_array) {
            return container(*s.value);
        }
        std::string image;
        encode(*s.value, image);
        return image_entry(image);
    }

    JsonEntryAt image_entry(std::string_view image) {
        put_length(image.size());
        return {put_bytes(image), k_image_entry};
    }

    static JsonEntryAt empty(bool object) { return {0, object ? k_empty_object_entry : k_empty_array_entry}; }

    std::uint32_t open_run(bool object, std::size_t count) {
        std::size_t& used = object ? m_counts.members : m_counts.elements;
        const std::size_t first = used;
        used += count;
        return static_cast<std::uint32_t>(first);
    }

    JsonEntryAt close_run(std::uint32_t first, std::size_t count, bool object) {
        if (m_counting) {
            ++m_counts.tables;
            return {0, 0};
        }
        const auto index = static_cast<std::uint32_t>(m_out.tables.size());
        m_out.tables.push_back(JsonTableAt{first, static_cast<std::uint32_t>(count), object});
        return {0, index};
    }

    // Where the bytes start.
    std::uint32_t put_bytes(std::string_view bytes) {
        if (m_counting) {
            m_counts.bytes += bytes.size();
            return 0;
        }
        const auto at = static_cast<std::uint32_t>(m_buffer->size());
        m_buffer->append(bytes);
        return at;
    }

    // Where the length goes; the bytes follow it.
    std::uint32_t put_length(std::size_t length) {
        if (m_counting) {
            m_counts.bytes += 4;
            return 0;
        }
        const auto at = static_cast<std::uint32_t>(m_buffer->size());
        put_u32(*m_buffer, static_cast<std::uint32_t>(length));
        return at;
    }

    bool m_counting = true;
    std::size_t m_enough = SIZE_MAX;
    // While counting: what was counted. While writing: the runs taken.
    Counts m_counts;
    std::string* m_buffer = nullptr;
    JsonParsedImage m_out;
};

// What children read in place keep allocated: the buffer and the tables.
std::size_t in_place_bytes(const JsonChildren& children) {
    return sizeof(JsonChildren) + children.image->capacity() +
           children.tables.capacity() * sizeof(JsonTableAt) +
           children.element_table.capacity() * sizeof(JsonEntryAt) +
           children.member_table.capacity() * sizeof(JsonMemberAt);
}

// A part of a larger tree, or children changed one by one (whose slots may
// still be slices of the tree they came from). A part that is at least half
// of what its tree keeps allocated shares it: a list that is nearly all of
// its answer costs nothing more, and what it keeps alive is at most twice
// itself. Anything else is written anew in the parse's form.
JsonValue JsonImageAccess::copy_part(const JsonValue& value) {
    const JsonChildren& children = *value.m_children;
    const std::size_t enough = children.in_place() ? (in_place_bytes(children) + 1) / 2 : SIZE_MAX;
    const CompactWriter::Counts counts = CompactWriter::count(value, enough);
    if (counts.total() >= enough) {
        return value;
    }
    // No children to write (the root is empty, or itself an image), or more
    // than positions of 32 bits reach.
    if (counts.tables == 0 || !counts.fits()) {
        return copy_through_image(value);
    }
    return CompactWriter::write(value, counts);
}

// The value's own image, decoded one level: an empty container, and what
// only an image reads right.
JsonValue JsonImageAccess::copy_through_image(const JsonValue& value) {
    return JsonValue::from_shared_image(std::make_shared<const std::string>(JsonValue::to_image(value)));
}

JsonValue JsonValue::copy() const {
    if ((m_type != json_object && m_type != json_array) || !m_children || m_children->whole(m_table)) {
        return *this;
    }
    return JsonImageAccess::copy_part(*this);
}

std::size_t JsonValue::retained_bytes() const {
    std::unordered_set<const void*> seen;
    std::size_t bytes = 0;
    JsonImageAccess::add_retained(*this, seen, bytes);
    return bytes;
}

void JsonValue::clear() {
    m_type = json_null;
    m_text.clear();
    m_number = 0;
    m_number_only = false;
    m_children.reset();
    m_table = 0;
}

std::int32_t JsonValue::type(std::int32_t kind) {
    if (m_number_only && kind != json_int64) {
        // The kept text of the number is what the new kind reads.
        m_text = platform::int64_to_text(m_number);
        m_number_only = false;
    }
    m_type = kind;
    return m_type;
}

std::int32_t JsonValue::count() const {
    if (m_type != json_array || !m_children) {
        return 0;
    }
    return static_cast<std::int32_t>(m_children->element_count(m_table));
}

JsonValue JsonValue::member(std::string_view key) const {
    if (m_type != json_object || !m_children) {
        return {};
    }
    const JsonChildren& children = *m_children;
    if (children.in_place()) {
        const JsonMemberAt* m = find_member_at(children, m_table, key);
        if (m == nullptr) {
            return {};
        }
        return JsonImageAccess::child_value(*this, m->value);
    }
    const auto& members = children.members;
    const auto it = find_member(members, key);
    if (it == members.end()) {
        return {};
    }
    return JsonImageAccess::slot_value(it->slot);
}

JsonValue JsonValue::element(std::int32_t position) const {
    if (position < 1 || position > count()) {
        return {};
    }
    const auto index = static_cast<std::size_t>(position - 1);
    const JsonChildren& children = *m_children;
    if (children.in_place()) {
        const JsonTableAt& t = children.table(m_table);
        return JsonImageAccess::child_value(*this, children.first_element(t)[index]);
    }
    return JsonImageAccess::slot_value(children.elements[index]);
}

bool JsonValue::set_member(std::string_view key, JsonValue value) {
    if (key.empty()) {
        return false;
    }
    if (m_type != json_object) {
        clear();
        m_type = json_object;
    }
    // The slot is made before the table is touched: `value` may share it.
    JsonSlot slot = JsonImageAccess::make_slot(std::move(value));
    insert_member(mutable_children().members, key, std::move(slot));
    return true;
}

bool JsonValue::append(JsonValue value) {
    if (m_type != json_array) {
        clear();
        m_type = json_array;
    }
    JsonSlot slot = JsonImageAccess::make_slot(std::move(value));
    mutable_children().elements.push_back(std::move(slot));
    return true;
}

bool JsonValue::remove_member(std::string_view key) {
    if (!has_member(key)) {
        return false;
    }
    auto& members = mutable_children().members;
    members.erase(find_member(members, key));
    return true;
}

bool JsonValue::remove_element(std::int32_t position) {
    if (position < 1 || position > count()) {
        return false;
    }
    auto& elements = mutable_children().elements;
    elements.erase(elements.begin() + (position - 1));
    return true;
}

bool JsonValue::has_member(std::string_view key) const {
    if (m_type != json_object || key.empty() || !m_children) {
        return false;
    }
    if (m_children->in_place()) {
        return find_member_at(*m_children, m_table, key) != nullptr;
    }
    return find_member(m_children->members, key) != m_children->members.end();
}

std::int32_t JsonValue::member_names(std::vector<std::string>& names) const {
    if (m_type != json_object) {
        return 0;
    }
    names.clear();
    if (m_children) {
        const JsonChildren& children = *m_children;
        names.reserve(children.member_count(m_table));
        if (children.in_place()) {
            const JsonTableAt& t = children.table(m_table);
            const JsonMemberAt* m = children.first_member(t);
            for (std::uint32_t i = 0; t.object && i < t.count; ++i) {
                names.emplace_back(children.key(m[i]));
            }
        } else {
            for (const JsonMember& member : children.members) {
                names.push_back(member.key);
            }
        }
    }
    return static_cast<std::int32_t>(names.size());
}

std::string JsonValue::as_text() const {
    return m_number_only ? platform::int64_to_text(m_number) : m_text;
}

std::int64_t JsonValue::as_int64() const {
    return m_number_only ? m_number : platform::text_to_int64(m_text);
}

double JsonValue::as_double() const {
    // The nearest double, as reading the decimal text would give.
    return m_number_only ? static_cast<double>(m_number) : platform::text_to_double(m_text);
}

bool JsonValue::set_element(std::int32_t position, JsonValue value) {
    if (position < 1 || position > count()) {
        return false;
    }
    JsonSlot slot = JsonImageAccess::make_slot(std::move(value));
    mutable_children().elements[static_cast<std::size_t>(position - 1)] = std::move(slot);
    return true;
}

bool JsonValue::replace_element(std::int32_t position, JsonValue value) {
    return set_element(position, std::move(value));
}

void JsonValue::set_int64(std::int64_t value) {
    if (m_type != json_int64) {
        clear();
        m_type = json_int64;
    }
    m_text.clear();
    m_number = value;
    m_number_only = true;
}

void JsonValue::set_double(double value) {
    if (m_type != json_double) {
        clear();
        m_type = json_double;
    }
    m_text = platform::double_to_text(value);
}

void JsonValue::set_text(std::string value) {
    if (m_type != json_text) {
        clear();
        m_type = json_text;
    }
    m_text = std::move(value);
}

void JsonValue::set_bool(bool value) {
    if (m_type != json_bool) {
        clear();
        m_type = json_bool;
    }
    m_text = value ? "true" : "false";
}

std::int32_t JsonValue::element_images(std::vector<JsonImage>& images) const {
    images.clear();
    if (m_children) {
        const JsonChildren& children = *m_children;
        images.reserve(children.element_count(m_table));
        if (children.in_place()) {
            const JsonTableAt& t = children.table(m_table);
            const JsonEntryAt* e = children.first_element(t);
            for (std::uint32_t i = 0; !t.object && i < t.count; ++i) {
                images.emplace_back();
                JsonImageAccess::entry_image(children, e[i], images.back());
            }
        } else {
            for (const JsonSlot& slot : children.elements) {
                images.push_back(JsonImageAccess::slot_image(slot));
            }
        }
    }
    return count();
}

JsonImage JsonValue::member_image(std::string_view key) const {
    if (m_type != json_object || !m_children) {
        return {};
    }
    if (m_children->in_place()) {
        const JsonMemberAt* m = find_member_at(*m_children, m_table, key);
        JsonImage image;
        if (m != nullptr) {
            JsonImageAccess::entry_image(*m_children, m->value, image);
        }
        return image;
    }
    const auto it = find_member(m_children->members, key);
    if (it == m_children->members.end()) {
        return {};
    }
    return JsonImageAccess::slot_image(it->slot);
}

void JsonValue::append_image(std::string_view image) {
    m_type = json_array;
    mutable_children().elements.push_back(JsonImageAccess::make_image_slot(image));
}

void JsonValue::set_member_image(std::string_view key, std::string_view image) {
    m_type = json_object;
    insert_member(mutable_children().members, key, JsonImageAccess::make_image_slot(image));
}

JsonImage JsonValue::to_image(const JsonValue& value) {
    JsonImage out;
    JsonImageAccess::encode(value, out);
    return out;
}

JsonValue JsonValue::from_image(std::string_view image) {
    if (image.empty()) {
        return {};
    }
    return from_shared_image(std::make_shared<const std::string>(image));
}

JsonValue JsonValue::from_shared_image(std::shared_ptr<const std::string> image) {
    if (!image || image->empty()) {
        return {};
    }
    return JsonImageAccess::decode(image, 0, image->size());
}

} // namespace core
