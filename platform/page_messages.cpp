/*
 * Turns typed messages into byte frames and requests back into messages. A frame is a 16-byte head
 * followed by the fields, numbers little-endian and texts after an 8-byte length. Writing goes
 * through `Out`, into one string (`frame`) or with large fields left in place (`frame_pieces`).
 * Reading starts at `FrameReader`, which cuts a frame from its buffer; `read_request` then picks
 * the type by kind and reads it through `In`. For each request, `write_fields` and `read` must
 * list the same fields in the same order, as nothing in the bytes names them.
 */
#include "platform/page_messages.h"

#include "platform/page_wire.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace page {
namespace wire {

// Like the other readers here, takes its bytes from the front of `m_rest` and leaves `value` alone
// on failure.
bool In::u8(std::uint8_t& value) {
    if (m_rest.empty()) {
        return fail();
    }
    value = static_cast<std::uint8_t>(m_rest.front());
    m_rest.remove_prefix(1);
    return true;
}

bool In::u32(std::uint32_t& value) {
    std::uint64_t wide = 0;
    if (!read(4, wide)) {
        return false;
    }
    value = static_cast<std::uint32_t>(wide);
    return true;
}

bool In::i32(int& value) {
    std::uint32_t bits = 0;
    if (!u32(bits)) {
        return false;
    }
    value = static_cast<int>(bits);
    return true;
}

bool In::f64(double& value) {
    std::uint64_t bits = 0;
    if (!u64(bits)) {
        return false;
    }
    // Any bit pattern is accepted, NaN and infinity too, so a user of the value must check it, as
    // `drawn_ratio` does.
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool In::text(std::string& value, std::size_t most) {
    std::uint64_t size = 0;
    // By now `m_rest` starts after the length. The size is compared with what is left before use,
    // since `remove_prefix` past the end is undefined.
    if (!u64(size) || size > m_rest.size() || size > most) {
        return fail();
    }
    value.assign(m_rest.substr(0, size));
    m_rest.remove_prefix(size);
    return true;
}

bool In::count(std::size_t& value, std::size_t least_bytes, std::size_t most) {
    std::uint64_t read_count = 0;
    // `least_bytes` is the smallest encoding of one item and must not be 0. With 120 bytes left
    // and 12 per item, a count of 11 is refused before any item is read. Dividing avoids the
    // overflow that multiplying a large count could cause.
    if (!u64(read_count) || read_count > m_rest.size() / least_bytes || read_count > most) {
        return fail();
    }
    value = static_cast<std::size_t>(read_count);
    return true;
}

bool In::read(int bytes, std::uint64_t& value) {
    if (m_rest.size() < static_cast<std::size_t>(bytes)) {
        return fail();
    }
    value = 0;
    for (int i = 0; i < bytes; ++i) {
        // Least significant byte first: 01 02 00 00 gives 0x0201, or 513. The cast through
        // unsigned char stops sign extension, and the widening to 64 bits allows the shifts of up
        // to 56 that 8 bytes need.
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(m_rest[i])) << (8 * i);
    }
    m_rest.remove_prefix(static_cast<std::size_t>(bytes));
    return true;
}

bool In::fail() {
    m_ok = false;
    return false;
}

bool read_pairs(In& in, std::vector<std::pair<std::uint32_t, std::string>>& pairs, std::size_t most,
                std::size_t most_bytes) {
    std::size_t count = 0;
    // 12 is the least a pair can take: 4 bytes of index and 8 of text length. Pairs read before a
    // later failure stay in `pairs`.
    if (!in.count(count, 12, most)) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t index = 0;
        std::string text;
        if (!in.u32(index) || !in.text(text, most_bytes)) {
            return false;
        }
        pairs.emplace_back(index, std::move(text));
    }
    return true;
}

} // namespace wire

namespace {

using namespace wire;

// kind (4 bytes), sequence (4), length of the fields (8)
constexpr std::size_t kHeadBytes = kFrameHeadBytes;

// Builds a frame in `m_bytes`, in the encoding `In` reads. The caller writes the 16-byte head
// first, with a placeholder length that the take methods fill in. Texts at or over the `view_from`
// threshold are recorded as views, so whatever owns them must outlive the use of those views.
class Out {
public:
    void u8(std::uint8_t value) { m_bytes.push_back(static_cast<char>(value)); }
    void u32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            m_bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    }
    void u64(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            m_bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    }
    void i32(int value) { u32(static_cast<std::uint32_t>(value)); }
    void f64(double value) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        u64(bits);
    }
    void text(std::string_view value) {
        u64(value.size());
        // The length goes into the buffer either way; only the characters are left out. The
        // recorded offset is where they would have stood.
        if (m_viewed_from <= value.size()) {
            m_viewed.emplace_back(m_bytes.size(), value);
            m_viewed_bytes += value.size();
        } else {
            m_bytes.append(value);
        }
    }
    void reserve(std::size_t bytes) { m_bytes.reserve(bytes); }
    // Texts of at least `bytes` are viewed where they are, not copied.
    void view_from(std::size_t bytes) { m_viewed_from = bytes; }
    // The buffer as a frame: the length of what follows its head written in.
    std::string take_framed() {
        // Fits only an `Out` without viewed texts: one would count in the length yet be absent
        // from the string.
        write_length();
        return std::move(m_bytes);
    }
    // The buffer, with each viewed text at its offset in it, in order.
    std::string take_small(std::vector<std::pair<std::size_t, std::string_view>>& viewed) {
        write_length();
        viewed = std::move(m_viewed);
        return std::move(m_bytes);
    }

private:
    void write_length() {
        // With 40 bytes in the buffer and a viewed text of 100000, the length is 40 + 100000 - 16
        // = 100024. It overwrites bytes 8 to 15, after the kind and the sequence.
        const std::uint64_t length = m_bytes.size() + m_viewed_bytes - kHeadBytes;
        for (int i = 0; i < 8; ++i) {
            m_bytes[8 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
        }
    }
    std::string m_bytes;
    std::size_t m_viewed_from = SIZE_MAX;
    std::vector<std::pair<std::size_t, std::string_view>> m_viewed;
    std::uint64_t m_viewed_bytes = 0;
};

void write_pairs(Out& out, const std::vector<std::pair<std::uint32_t, std::string>>& pairs) {
    out.u64(pairs.size());
    for (const auto& [index, text] : pairs) {
        out.u32(index);
        out.text(text);
    }
}

void write_fields(Out& out, const OpenPage& open) {
    out.text(open.address);
    // A null `bytes` is written as an empty text and so comes back as an empty string, not as
    // null.
    out.text(open.bytes ? std::string_view(*open.bytes) : std::string_view());
    out.u8(static_cast<std::uint8_t>(open.kind));
    out.i32(open.view.width);
    out.i32(open.view.height);
    out.f64(open.view.pixel_ratio);
    out.text(open.view.font_family);
    out.i32(open.view.font_pixels);
    out.i32(open.view.scroll_bar_width);
    out.u32(open.view.text_colour);
    out.u32(open.view.base_colour);
    out.u32(open.view.link_colour);
    out.u32(open.view.highlight_colour);
    out.u32(open.view.highlighted_text_colour);
    out.u8(open.text_only ? 1 : 0);
    out.i32(open.top_slot);
}

// A top slot names one of the slots, or none.
bool top_slot_read(In& in, int& slot) {
    return in.i32(slot) && slot >= kNoSlot && slot < kScreenSlots;
}

bool read(In& in, OpenPage& open) {
    std::uint8_t kind = 0;
    std::uint8_t text_only = 0;
    auto bytes = std::make_shared<std::string>();
    const bool read = in.text(open.address) && in.text(*bytes) && in.u8(kind) && in.i32(open.view.width) &&
                      in.i32(open.view.height) && in.f64(open.view.pixel_ratio) &&
                      in.text(open.view.font_family) && in.i32(open.view.font_pixels) &&
                      in.i32(open.view.scroll_bar_width) && in.u32(open.view.text_colour) &&
                      in.u32(open.view.base_colour) && in.u32(open.view.link_colour) &&
                      in.u32(open.view.highlight_colour) && in.u32(open.view.highlighted_text_colour) &&
                      in.u8(text_only) && top_slot_read(in, open.top_slot);
    // The kind is checked before the cast, so no value past `PageKind::picture` gets through, and
    // the flag must be exactly 0 or 1. The view's numbers are taken as sent; `laid_view` and
    // `drawn_ratio` bring its size and ratio into range.
    if (!read || kind > static_cast<std::uint8_t>(PageKind::picture) || text_only > 1) {
        return false;
    }
    open.bytes = std::move(bytes);
    open.kind = static_cast<PageKind>(kind);
    open.text_only = text_only == 1;
    return true;
}

void write_fields(Out& out, const Resources& resources) {
    out.u64(resources.sheets.size());
    for (const auto& [address, text] : resources.sheets) {
        out.text(address);
        out.text(text);
    }
    write_pairs(out, resources.pictures);
    out.u8(resources.more ? 1 : 0);
    out.i32(resources.top_slot);
}

bool read(In& in, Resources& resources) {
    std::size_t count = 0;
    // 16 is the size of two empty texts: 8 bytes of length for the address and 8 for the sheet.
    if (!in.count(count, 16)) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::string address;
        std::string text;
        if (!in.text(address) || !in.text(text)) {
            return false;
        }
        resources.sheets.emplace_back(std::move(address), std::move(text));
    }
    std::uint8_t more = 0;
    if (!read_pairs(in, resources.pictures) || !in.u8(more) || more > 1 ||
        !top_slot_read(in, resources.top_slot)) {
        return false;
    }
    resources.more = more == 1;
    return true;
}

void write_fields(Out& out, const Resize& resize) {
    out.i32(resize.width);
    out.i32(resize.height);
}

bool read(In& in, Resize& resize) {
    return in.i32(resize.width) && in.i32(resize.height);
}

void write_fields(Out& out, const DrawScreen& draw) {
    out.i32(draw.top);
    out.i32(draw.left);
    out.i32(draw.slot);
}

bool read(In& in, DrawScreen& draw) {
    return in.i32(draw.top) && in.i32(draw.left) && in.i32(draw.slot);
}

void write_fields(Out& out, const Select& select) {
    out.u8(static_cast<std::uint8_t>(select.how));
    out.i32(select.x);
    out.i32(select.y);
}

bool read(In& in, Select& select) {
    std::uint8_t how = 0;
    if (!in.u8(how) || how > static_cast<std::uint8_t>(Select::How::clear) || !in.i32(select.x) ||
        !in.i32(select.y)) {
        return false;
    }
    select.how = static_cast<Select::How>(how);
    return true;
}

void write_fields(Out&, const FinishLayout&) {}

bool read(In&, FinishLayout&) {
    return true;
}

void write_fields(Out& out, const Screen& screen);

// One byte tells whether a screen follows; without one, nothing else is written.
void write_top(Out& out, const std::optional<Screen>& top) {
    out.u8(top ? 1 : 0);
    if (top) {
        write_fields(out, *top);
    }
}

void write_fields(Out& out, const Wants& wants) {
    out.u64(wants.sheets.size());
    for (const std::string& sheet : wants.sheets) {
        out.text(sheet);
    }
    write_pairs(out, wants.pictures);
    out.i32(wants.preview_height);
    out.i32(wants.preview_width);
    out.u8(wants.pictures_awaited ? 1 : 0);
    write_top(out, wants.top);
}

void write_fields(Out& out, const Laid& laid) {
    out.i32(laid.height);
    out.i32(laid.width);
    out.i32(laid.content_width);
    out.text(laid.text);
    out.u64(laid.anchors.size());
    for (const Anchor& anchor : laid.anchors) {
        out.text(anchor.name);
        out.i32(anchor.top);
    }
    out.u8(laid.cut ? 1 : 0);
    out.u8(laid.whole ? 1 : 0);
    write_top(out, laid.top);
}

void write_fields(Out& out, const Screen& screen) {
    out.i32(screen.top);
    out.i32(screen.left);
    out.i32(screen.width);
    out.i32(screen.height);
    out.i32(screen.slot);
    out.text(screen.pixels);
    // Each link takes 24 bytes plus its address, the figure `link_bytes` gives; the two must
    // change together.
    out.u64(screen.links.size());
    for (const Link& link : screen.links) {
        out.i32(link.x);
        out.i32(link.y);
        out.i32(link.width);
        out.i32(link.height);
        out.text(link.href);
    }
}

void write_fields(Out& out, const Failed& failed) {
    out.text(failed.reason);
    out.u8(failed.ending ? 1 : 0);
}

void write_fields(Out& out, const Selected& selected) {
    out.text(selected.text);
}

// Maps a message type to its kind at compile time. A type with no branch stops the build at the
// `static_assert` instead of going out under a wrong kind.
template <typename Message> constexpr Kind kind_of() {
    if constexpr (std::is_same_v<Message, OpenPage>) {
        return kOpenPage;
    } else if constexpr (std::is_same_v<Message, Resources>) {
        return kResources;
    } else if constexpr (std::is_same_v<Message, Resize>) {
        return kResize;
    } else if constexpr (std::is_same_v<Message, DrawScreen>) {
        return kDrawScreen;
    } else if constexpr (std::is_same_v<Message, Select>) {
        return kSelect;
    } else if constexpr (std::is_same_v<Message, FinishLayout>) {
        return kFinishLayout;
    } else if constexpr (std::is_same_v<Message, Wants>) {
        return kWants;
    } else if constexpr (std::is_same_v<Message, Laid>) {
        return kLaid;
    } else if constexpr (std::is_same_v<Message, Screen>) {
        return kScreen;
    } else if constexpr (std::is_same_v<Message, Selected>) {
        return kSelected;
    } else {
        static_assert(std::is_same_v<Message, Failed>);
        return kFailed;
    }
}

// The bytes a message's large fields hold, to size its frame once.
std::size_t bytes_in(const OpenPage& open) {
    return open.address.size() + (open.bytes ? open.bytes->size() : 0) + open.view.font_family.size();
}
std::size_t bytes_in(const Resources& resources) {
    std::size_t bytes = 0;
    for (const auto& [address, text] : resources.sheets) {
        bytes += address.size() + text.size() + 16;
    }
    for (const auto& [index, picture] : resources.pictures) {
        bytes += picture.size() + 12;
    }
    return bytes;
}
std::size_t bytes_in(const Laid& laid) {
    // 32 an anchor is 12 fixed bytes and 20 for the name; 64 a link is 24 fixed and 40 for the
    // address. Longer ones still fit, as the buffer grows.
    return laid.text.size() + laid.anchors.size() * 32 + (laid.top ? laid.top->links.size() * 64 : 0);
}
std::size_t bytes_in(const Screen& screen) {
    return screen.pixels.size() + screen.links.size() * 64;
}
std::size_t bytes_in(const Selected& selected) {
    return selected.text.size();
}
template <typename Message> std::size_t bytes_in(const Message&) {
    return 0;
}

// The request of `kind`, read whole from `fields`.
template <std::size_t I = 0>
std::optional<Request> read_request(std::uint32_t kind, std::string_view fields) {
    // Each instance tests one alternative of `Request` and passes on to the next; past the last,
    // the kind belongs to no request and the result is empty.
    if constexpr (I == std::variant_size_v<Request>) {
        return std::nullopt;
    } else {
        using Message = std::variant_alternative_t<I, Request>;
        if (kind != kind_of<Message>()) {
            return read_request<I + 1>(kind, fields);
        }
        In in(fields);
        Message message;
        if (!read(in, message) || !in.whole()) {
            return std::nullopt;
        }
        return Request(std::move(message));
    }
}

// The frame is written in one buffer, its length filled in at the end: a
// page of megabytes is copied once.
template <typename Variant> std::string frame_of(std::uint32_t sequence, const Variant& message) {
    return std::visit(
        [sequence](const auto& each) {
            Out out;
            out.reserve(kHeadBytes + bytes_in(each) + 4096);
            out.u32(kind_of<std::decay_t<decltype(each)>>());
            out.u32(sequence);
            out.u64(0);
            write_fields(out, each);
            return out.take_framed();
        },
        message);
}

} // namespace

std::string frame(std::uint32_t sequence, const Request& request) {
    return frame_of(sequence, request);
}

std::string frame(std::uint32_t sequence, const Answer& answer) {
    return frame_of(sequence, answer);
}

// Fields of at least this many bytes are written from where the request
// holds them.
constexpr std::size_t kViewedField = 64 << 10;

// Gives the same bytes as `frame`, with fields of 65536 bytes or more left in `request`, which
// must outlive the pieces unchanged. For an address of 20 bytes and page bytes of 100000,
// `m_small` holds 16 + 8 + 20 + 8 = 52 bytes ahead of the large field. The pieces then start at 0,
// 52 and 100052, the last taken from small offset 52.
FramePieces frame_pieces(std::uint32_t sequence, const Request& request) {
    std::vector<std::pair<std::size_t, std::string_view>> viewed;
    FramePieces pieces;
    pieces.m_small = std::visit(
        [sequence, &viewed](const auto& each) {
            Out out;
            out.view_from(kViewedField);
            out.u32(kind_of<std::decay_t<decltype(each)>>());
            out.u32(sequence);
            out.u64(0);
            write_fields(out, each);
            return out.take_small(viewed);
        },
        request);
    // The frame's own bytes up to each viewed field, then the field.
    std::size_t small_at = 0;
    // `m_size` is the running total, so each piece starts where the one before ends. Small pieces
    // keep an offset and not a pointer, because moving a `FramePieces` can move the characters of
    // a short string.
    const auto add = [&pieces](const char* large, std::size_t small_offset, std::size_t size) {
        if (size > 0) {
            pieces.m_pieces.push_back({pieces.m_size, large, small_offset, size});
            pieces.m_size += size;
        }
    };
    for (const auto& [offset, field] : viewed) {
        add(nullptr, small_at, offset - small_at);
        add(field.data(), 0, field.size());
        small_at = offset;
    }
    add(nullptr, small_at, pieces.m_small.size() - small_at);
    return pieces;
}

// Returns bytes of one piece only, so the result can be shorter than `most`; a caller moves on by
// the size it got, and an offset at or past the end gives an empty view. With pieces at 0, 52 and
// 100052, offset 50 gives at most 2 bytes.
std::string_view FramePieces::bytes_at(std::uint64_t offset, std::size_t most) const {
    for (const Piece& piece : m_pieces) {
        if (offset >= piece.start && offset - piece.start < piece.size) {
            const std::size_t skip = static_cast<std::size_t>(offset - piece.start);
            const char* bytes = piece.large != nullptr ? piece.large : m_small.data() + piece.small_offset;
            return std::string_view(bytes + skip, std::min(most, piece.size - skip));
        }
    }
    return {};
}

// The clamps keep a screen below 2^15 device pixels a side.
ScreenSize laid_view(const ViewSettings& view) {
    return {std::clamp(view.width, 16, 8192), std::clamp(view.height, 16, 8192)};
}

double drawn_ratio(double pixel_ratio) {
    // NaN would pass through `clamp` and make the cast to int in `screen_size` undefined, so a
    // ratio that is not finite counts as 1.
    return std::isfinite(pixel_ratio) ? std::clamp(pixel_ratio, 0.5, 4.0) : 1.0;
}

ScreenSize screen_size(const ViewSettings& view) {
    const ScreenSize laid = laid_view(view);
    const double ratio = drawn_ratio(view.pixel_ratio);
    // Rounded up so that a partial last pixel is kept: 801 at a ratio of 1.25 is 1001.25 and gives
    // 1002.
    return {std::max(1, static_cast<int>(std::ceil(laid.width * ratio))),
            std::max(1, static_cast<int>(std::ceil(laid.height * ratio)))};
}

std::size_t link_bytes(const Link& link) {
    return 4 * 4 + 8 + link.href.size();
}

std::uint64_t screen_bytes(ScreenSize size) {
    // Four bytes a pixel, widened before multiplying because the product can pass 32 bits. A
    // negative side would turn huge, so `fits_slot` tests the signs first.
    return static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height) * 4;
}

bool fits_slot(ScreenSize size) {
    return size.width > 0 && size.height > 0 && screen_bytes(size) <= kScreenSlotBytes;
}

bool FrameHead::opens_page() const {
    return kind == kOpenPage;
}

FrameHead read_frame_head(std::string_view bytes) {
    FrameHead head;
    // The reads below go unchecked: with fewer than 16 bytes, the fields not reached keep their
    // initial values. `take_frame` therefore waits for a whole head first.
    In in(bytes.substr(0, kHeadBytes));
    in.u32(head.kind);
    in.u32(head.sequence);
    in.u64(head.length);
    return head;
}

// Takes at most one frame and hands its fields to `read`. False has two meanings: more bytes are
// needed, or the reader is broken, through a refused length or a refusal by `read`. Once it is
// broken, later calls return false without looking at the buffer.
bool FrameReader::take_frame(const Most& most, const Read& read) {
    if (m_broken || pending() < kHeadBytes) {
        return false;
    }
    const FrameHead head = read_frame_head(std::string_view(m_buffer).substr(m_start, kHeadBytes));
    const std::optional<std::uint64_t> allowed = most(head);
    // Judged from the head alone, so an oversized frame is refused before its fields have arrived.
    // An empty answer from `most` refuses the frame outright, and `m_max_frame` caps whatever it
    // allows.
    if (!allowed || head.length > std::min(*allowed, m_max_frame)) {
        m_broken = true;
        return false;
    }
    // Subtracting cannot wrap, as a whole head is pending. Returning here leaves `m_start` alone,
    // so the next call reads the same head again.
    if (pending() - kHeadBytes < head.length) {
        return false;
    }
    const std::string_view fields = std::string_view(m_buffer).substr(m_start + kHeadBytes, head.length);
    m_start += kHeadBytes + head.length;
    // `fields` points into `m_buffer`, so it is good only during this call, and the erase must
    // come after it. `read` has to copy what it keeps.
    const bool taken = read(head, fields);
    // What was taken is dropped once the buffer is mostly read.
    if (m_start > m_buffer.size() / 2) {
        // Waiting until more than half is read means an erase moves fewer bytes than it drops:
        // with 60 of 100 read, 40 move.
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    m_broken = !taken;
    return taken;
}

std::optional<Framed<Request>> FrameReader::take_request() {
    std::optional<Framed<Request>> taken;
    // Sets no limit by kind, which leaves `m_max_frame` as the bound on the length.
    const auto any = [](const FrameHead&) { return std::optional<std::uint64_t>(UINT64_MAX); };
    take_frame(any, [&taken](const FrameHead& head, std::string_view fields) {
        std::optional<Request> request = read_request(head.kind, fields);
        if (request) {
            taken = Framed<Request>{head.sequence, std::move(*request)};
        }
        // A request that cannot be read returns false here and so breaks the reader; a frame still
        // incomplete never gets this far.
        return request.has_value();
    });
    return taken;
}

} // namespace page
