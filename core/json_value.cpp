#include "core/json_value.h"

#include "platform/text_number.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

// Where one member of a decoded object sits in its image, as offsets from
// the start of the object's image: the key (cut at a zero byte) and the
// member's own image.
struct JsonMemberAt {
    std::uint32_t key_at;
    std::uint32_t key_size;
    std::uint32_t value_at;
    std::uint32_t value_size;
};

struct JsonElementAt {
    std::uint32_t at;
    std::uint32_t size;
};

struct JsonChildren {
    // Read in place: the children are slices of `image`, found through the
    // position tables (members in member-table order). A change first turns
    // them into the slots below.
    std::shared_ptr<const std::string> image;
    std::size_t base = 0;
    std::vector<JsonElementAt> element_at;
    std::vector<JsonMemberAt> member_at;

    std::vector<JsonSlot> elements;
    std::vector<JsonMember> members; // in member-table order

    bool in_place() const { return image != nullptr; }
    std::size_t element_count() const { return in_place() ? element_at.size() : elements.size(); }
    std::size_t member_count() const { return in_place() ? member_at.size() : members.size(); }
    std::string_view key(const JsonMemberAt& m) const {
        return std::string_view(image->data() + base + m.key_at, m.key_size);
    }
    std::string_view bytes(std::uint32_t at, std::uint32_t size) const {
        return std::string_view(image->data() + base + at, size);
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

const JsonMemberAt* find_member_at(const JsonChildren& children, std::string_view key) {
    const auto& table = children.member_at;
    std::size_t low = 0;
    std::size_t high = table.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const int order = key_compare(children.key(table[middle]), key);
        if (order == 0) {
            return &table[middle];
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
void order_members(JsonChildren& children) {
    auto& table = children.member_at;
    std::stable_sort(table.begin(), table.end(), [&](const JsonMemberAt& a, const JsonMemberAt& b) {
        return key_less(children.key(a), children.key(b));
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i + 1 < table.size() && children.key(table[i + 1]) == children.key(table[i])) {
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
};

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
        put_u32(out, static_cast<std::uint32_t>(children->element_count()));
        if (children->in_place()) {
            for (const JsonElementAt& e : children->element_at) {
                put_block(out, children->bytes(e.at, e.size));
            }
            break;
        }
        for (const JsonSlot& slot : children->elements) {
            encode_slot(slot, out);
        }
        break;
    case json_object:
        if (children == nullptr) {
            put_u32(out, 0);
            break;
        }
        put_u32(out, static_cast<std::uint32_t>(children->member_count()));
        if (children->in_place()) {
            for (const JsonMemberAt& m : children->member_at) {
                put_block(out, children->key(m));
                put_block(out, children->bytes(m.value_at, m.value_size));
            }
            break;
        }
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
        auto children = std::make_shared<JsonChildren>();
        children->image = buffer;
        children->base = offset;
        auto& table = children->element_at;
        table.reserve(std::min(static_cast<std::size_t>(count), reader.left() / 4));
        for (std::int32_t i = 0; i < count && reader.read_block(at, size); ++i) {
            table.push_back(JsonElementAt{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size)});
        }
        value.m_children = std::move(children);
        break;
    }
    case json_object: {
        std::int32_t count = 0;
        if (!reader.read_i32(count) || count <= 0) {
            break;
        }
        auto children = std::make_shared<JsonChildren>();
        children->image = buffer;
        children->base = offset;
        auto& table = children->member_at;
        table.reserve(std::min(static_cast<std::size_t>(count), reader.left() / 8));
        bool ordered = true;
        for (std::int32_t i = 0; i < count; ++i) {
            std::size_t key_at = 0;
            std::size_t key_size = 0;
            if (!reader.read_block(key_at, key_size) || !reader.read_block(at, size)) {
                break;
            }
            const auto key = cut_at_zero(std::string_view(base + key_at, key_size));
            const JsonMemberAt m{static_cast<std::uint32_t>(key_at), static_cast<std::uint32_t>(key.size()),
                                 static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size)};
            if (!table.empty() && !key_less(children->key(table.back()), key)) {
                ordered = false;
            }
            table.push_back(m);
        }
        if (!ordered) {
            order_members(*children);
        }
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
        const bool has_kept = object ? children.member_count() != 0 : children.element_count() != 0;
        const bool has_dropped = object ? children.element_count() != 0 : children.member_count() != 0;
        if (!has_kept) {
            value.m_children.reset();
        } else if (has_dropped) {
            auto kept = std::make_shared<JsonChildren>(children);
            if (object) {
                kept->element_at.clear();
                kept->elements.clear();
            } else {
                kept->member_at.clear();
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

JsonValue::JsonValue() = default;
JsonValue::JsonValue(const JsonValue& other) = default;
JsonValue::JsonValue(JsonValue&& other) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue& other) = default;
JsonValue& JsonValue::operator=(JsonValue&& other) noexcept = default;
JsonValue::~JsonValue() = default;

JsonChildren& JsonValue::mutable_children() {
    if (!m_children) {
        m_children = std::make_shared<JsonChildren>();
        return *m_children;
    }
    if (m_children->in_place()) {
        // Before the first change every child becomes a slot of its own.
        const JsonChildren& from = *m_children;
        auto held = std::make_shared<JsonChildren>();
        held->elements.reserve(from.element_at.size());
        for (const JsonElementAt& e : from.element_at) {
            held->elements.push_back(JsonSlot{from.image, from.base + e.at, e.size, nullptr});
        }
        held->members.reserve(from.member_at.size());
        for (const JsonMemberAt& m : from.member_at) {
            held->members.push_back(
                JsonMember{std::string(from.key(m)),
                           JsonSlot{from.image, from.base + m.value_at, m.value_size, nullptr}});
        }
        m_children = std::move(held);
    } else if (m_children.use_count() > 1) {
        m_children = std::make_shared<JsonChildren>(*m_children);
    }
    return *m_children;
}

void JsonValue::release() {
    clear();
}

JsonValue JsonValue::copy() const {
    return *this;
}

void JsonValue::clear() {
    m_type = json_null;
    m_text.clear();
    m_number = 0;
    m_number_only = false;
    m_children.reset();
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
    return static_cast<std::int32_t>(m_children->element_count());
}

JsonValue JsonValue::member(std::string_view key) const {
    if (m_type != json_object || !m_children) {
        return {};
    }
    const JsonChildren& children = *m_children;
    if (children.in_place()) {
        const JsonMemberAt* m = find_member_at(children, key);
        if (m == nullptr) {
            return {};
        }
        return JsonImageAccess::decode(children.image, children.base + m->value_at, m->value_size);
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
        const JsonElementAt& e = children.element_at[index];
        return JsonImageAccess::decode(children.image, children.base + e.at, e.size);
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
        return find_member_at(*m_children, key) != nullptr;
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
        names.reserve(children.member_count());
        if (children.in_place()) {
            for (const JsonMemberAt& m : children.member_at) {
                names.emplace_back(children.key(m));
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
        images.reserve(children.element_count());
        if (children.in_place()) {
            for (const JsonElementAt& e : children.element_at) {
                images.emplace_back(children.bytes(e.at, e.size));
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
        const JsonMemberAt* m = find_member_at(*m_children, key);
        return m == nullptr ? JsonImage() : JsonImage(m_children->bytes(m->value_at, m->value_size));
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
