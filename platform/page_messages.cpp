#include "platform/page_messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace page {
namespace {

// kind (4 bytes), sequence (4), length of the fields (8)
constexpr std::size_t kHeadBytes = kFrameHeadBytes;

enum Kind : std::uint32_t {
    kOpenPage = 1,
    kResources,
    kResize,
    kDrawScreen,
    kSelect,
    kFinishLayout = 6,
    kWants = 101,
    kLaid,
    kScreen,
    kFailed,
    kSelected,
};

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

class In {
public:
    explicit In(std::string_view bytes) : m_rest(bytes) {}
    bool u8(std::uint8_t& value) {
        if (m_rest.empty()) {
            return fail();
        }
        value = static_cast<std::uint8_t>(m_rest.front());
        m_rest.remove_prefix(1);
        return true;
    }
    bool u32(std::uint32_t& value) {
        std::uint64_t wide = 0;
        if (!read(4, wide)) {
            return false;
        }
        value = static_cast<std::uint32_t>(wide);
        return true;
    }
    bool u64(std::uint64_t& value) { return read(8, value); }
    bool i32(int& value) {
        std::uint32_t bits = 0;
        if (!u32(bits)) {
            return false;
        }
        value = static_cast<int>(bits);
        return true;
    }
    bool f64(double& value) {
        std::uint64_t bits = 0;
        if (!u64(bits)) {
            return false;
        }
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    bool text(std::string& value, std::size_t most = SIZE_MAX) {
        std::uint64_t size = 0;
        if (!u64(size) || size > m_rest.size() || size > most) {
            return fail();
        }
        value.assign(m_rest.substr(0, size));
        m_rest.remove_prefix(size);
        return true;
    }
    // A count of items each at least `least_bytes` long: no count can ask
    // for more items than the frame holds.
    bool count(std::size_t& value, std::size_t least_bytes, std::size_t most = SIZE_MAX) {
        std::uint64_t read_count = 0;
        if (!u64(read_count) || read_count > m_rest.size() / least_bytes || read_count > most) {
            return fail();
        }
        value = static_cast<std::size_t>(read_count);
        return true;
    }
    bool whole() const { return m_ok && m_rest.empty(); }

private:
    bool read(int bytes, std::uint64_t& value) {
        if (m_rest.size() < static_cast<std::size_t>(bytes)) {
            return fail();
        }
        value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(m_rest[i])) << (8 * i);
        }
        m_rest.remove_prefix(static_cast<std::size_t>(bytes));
        return true;
    }
    bool fail() {
        m_ok = false;
        return false;
    }
    std::string_view m_rest;
    bool m_ok = true;
};

void write_pairs(Out& out, const std::vector<std::pair<std::uint32_t, std::string>>& pairs) {
    out.u64(pairs.size());
    for (const auto& [index, text] : pairs) {
        out.u32(index);
        out.text(text);
    }
}

// Items are kept as they are read, never made room for from a count a
// peer wrote.
bool read_pairs(In& in, std::vector<std::pair<std::uint32_t, std::string>>& pairs,
                std::size_t most = SIZE_MAX, std::size_t most_bytes = SIZE_MAX) {
    std::size_t count = 0;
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

bool read_texts(In& in, std::vector<std::string>& texts, std::size_t most, std::size_t most_bytes) {
    std::size_t count = 0;
    if (!in.count(count, 8, most)) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::string text;
        if (!in.text(text, most_bytes)) {
            return false;
        }
        texts.push_back(std::move(text));
    }
    return true;
}

void write_fields(Out& out, const OpenPage& open) {
    out.text(open.address);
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
bool read(In& in, Screen& screen, const AnswerReader::Awaited* awaited);

void write_top(Out& out, const std::optional<Screen>& top) {
    out.u8(top ? 1 : 0);
    if (top) {
        write_fields(out, *top);
    }
}

// A page's top comes only where its request named a slot for it, drawn in
// that slot at the page's top, as a screen asked there would be.
bool read_top(In& in, std::optional<Screen>& top, const AnswerReader::Awaited* awaited) {
    std::uint8_t has = 0;
    if (!in.u8(has) || has > 1) {
        return false;
    }
    if (has == 0) {
        return true;
    }
    AnswerReader::Awaited as_asked;
    if (awaited != nullptr) {
        if (awaited->top_slot == kNoSlot) {
            return false;
        }
        as_asked = *awaited;
        as_asked.top = 0;
        as_asked.left = 0;
        as_asked.slot = awaited->top_slot;
    }
    Screen screen;
    if (!read(in, screen, awaited != nullptr ? &as_asked : nullptr) || screen.slot == kNoSlot) {
        return false;
    }
    top = std::move(screen);
    return true;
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

// A page is laid out at the view's width, or at that less the scroll bar's.
bool laid_at_width(int width, const AnswerReader::Awaited* awaited) {
    return awaited == nullptr || width == awaited->view.width || width == awaited->beside_bar;
}

bool read(In& in, Wants& wants, const AnswerReader::Awaited* awaited) {
    if (!read_texts(in, wants.sheets, kMostWanted, kMostAddressBytes) ||
        !read_pairs(in, wants.pictures, kMostWanted - wants.sheets.size(), kMostAddressBytes) ||
        !in.i32(wants.preview_height) || !in.i32(wants.preview_width)) {
        return false;
    }
    std::uint8_t awaited_pictures = 0;
    if (!in.u8(awaited_pictures) || awaited_pictures > 1 || !read_top(in, wants.top, awaited)) {
        return false;
    }
    wants.pictures_awaited = awaited_pictures == 1;
    // Only a page that waits for its sheets is shown before them, laid out
    // as any page is; only what is shown has a top.
    return (wants.preview_height == 0 && !wants.top) ||
           (wants.preview_height > 0 && wants.preview_height <= kMostPageHeight && wants.preview_width > 0 &&
            laid_at_width(wants.preview_width, awaited) && !wants.sheets.empty());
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

bool read(In& in, Laid& laid, const AnswerReader::Awaited* awaited) {
    std::size_t count = 0;
    if (!in.i32(laid.height) || !in.i32(laid.width) || !in.i32(laid.content_width) || laid.height < 0 ||
        laid.height > kMostPageHeight || !laid_at_width(laid.width, awaited) || laid.content_width < 0 ||
        laid.content_width > kMostContentWidth || !in.text(laid.text, kMostTextBytes) ||
        !in.count(count, 12, kMostAnchors)) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        Anchor anchor;
        if (!in.text(anchor.name, kMostAnchorNameBytes) || !in.i32(anchor.top)) {
            return false;
        }
        // A place off the page is its nearest end.
        anchor.top = std::clamp(anchor.top, 0, laid.height);
        laid.anchors.push_back(std::move(anchor));
    }
    std::uint8_t cut = 0;
    std::uint8_t whole = 0;
    if (!in.u8(cut) || cut > 1 || !in.u8(whole) || whole > 1 || !read_top(in, laid.top, awaited)) {
        return false;
    }
    laid.cut = cut == 1;
    laid.whole = whole == 1;
    // A page laid out in part has no anchors yet; what asks for the whole
    // takes nothing less.
    if (!laid.whole && (!laid.anchors.empty() || (awaited != nullptr && awaited->whole_only))) {
        return false;
    }
    return true;
}

void write_fields(Out& out, const Screen& screen) {
    out.i32(screen.top);
    out.i32(screen.left);
    out.i32(screen.width);
    out.i32(screen.height);
    out.i32(screen.slot);
    out.text(screen.pixels);
    out.u64(screen.links.size());
    for (const Link& link : screen.links) {
        out.i32(link.x);
        out.i32(link.y);
        out.i32(link.width);
        out.i32(link.height);
        out.text(link.href);
    }
}

// A link's rectangle cut to the screen it came with, in layout pixels;
// false for one of which nothing lies on it. Sums of two ints are taken in
// 64 bits.
bool cut_to_screen(Link& link, ScreenSize screen) {
    const std::int64_t left = std::max<std::int64_t>(link.x, 0);
    const std::int64_t top = std::max<std::int64_t>(link.y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{link.x} + link.width, screen.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{link.y} + link.height, screen.height);
    if (right <= left || bottom <= top) {
        return false;
    }
    link.x = static_cast<int>(left);
    link.y = static_cast<int>(top);
    link.width = static_cast<int>(right - left);
    link.height = static_cast<int>(bottom - top);
    return true;
}

bool read(In& in, Screen& screen, const AnswerReader::Awaited* awaited) {
    if (!in.i32(screen.top) || !in.i32(screen.left) || !in.i32(screen.width) || !in.i32(screen.height) ||
        !in.i32(screen.slot) || screen.width < 0 || screen.height < 0) {
        return false;
    }
    // The screen asked for, at the place asked for, in the slot asked for,
    // and nothing else.
    if (awaited != nullptr &&
        (screen.width != awaited->screen.width || screen.height != awaited->screen.height ||
         screen.top != awaited->top || screen.left != awaited->left || screen.slot != awaited->slot)) {
        return false;
    }
    // A screen in a slot fits it, and its frame holds no pixels; otherwise
    // the pixels fill the screen's rows exactly. Both sides are below 2^31.
    const bool in_slot = screen.slot != kNoSlot;
    if (in_slot &&
        (screen.slot < 0 || screen.slot >= kScreenSlots || !fits_slot({screen.width, screen.height}))) {
        return false;
    }
    const std::uint64_t pixel_bytes = in_slot ? 0 : screen_bytes({screen.width, screen.height});
    std::size_t count = 0;
    if (!in.text(screen.pixels, pixel_bytes) || screen.pixels.size() != pixel_bytes ||
        !in.count(count, 24, kMostLinks)) {
        return false;
    }
    std::size_t links_bytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Link link;
        if (!in.i32(link.x) || !in.i32(link.y) || !in.i32(link.width) || !in.i32(link.height) ||
            !in.text(link.href, kMostHrefBytes)) {
            return false;
        }
        links_bytes += link_bytes(link);
        if (links_bytes > kMostLinkBytes) {
            return false;
        }
        if (awaited == nullptr || cut_to_screen(link, awaited->view)) {
            screen.links.push_back(std::move(link));
        }
    }
    return true;
}

void write_fields(Out& out, const Failed& failed) {
    out.text(failed.reason);
    out.u8(failed.ending ? 1 : 0);
}

bool read(In& in, Failed& failed, const AnswerReader::Awaited*) {
    std::uint8_t ending = 0;
    if (!in.text(failed.reason, kMostReasonBytes) || !in.u8(ending) || ending > 1) {
        return false;
    }
    failed.ending = ending == 1;
    return true;
}

void write_fields(Out& out, const Selected& selected) {
    out.text(selected.text);
}

bool read(In& in, Selected& selected, const AnswerReader::Awaited*) {
    return in.text(selected.text, kMostTextBytes);
}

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

template <typename Message> constexpr bool is_answer() {
    return kind_of<Message>() >= kWants;
}

// The message of `kind` among the variant's kinds, read whole from `fields`;
// an answer within what `awaited` asked for, when given.
template <typename Variant, std::size_t I = 0>
std::optional<Variant> read_message(std::uint32_t kind, std::string_view fields,
                                    const AnswerReader::Awaited* awaited) {
    if constexpr (I == std::variant_size_v<Variant>) {
        return std::nullopt;
    } else {
        using Message = std::variant_alternative_t<I, Variant>;
        if (kind != kind_of<Message>()) {
            return read_message<Variant, I + 1>(kind, fields, awaited);
        }
        In in(fields);
        Message message;
        bool read_whole = false;
        if constexpr (is_answer<Message>()) {
            read_whole = read(in, message, awaited) && in.whole();
        } else {
            read_whole = read(in, message) && in.whole();
        }
        if (!read_whole) {
            return std::nullopt;
        }
        return Variant(std::move(message));
    }
}

constexpr std::uint32_t bit(Kind kind) {
    return 1u << (kind - kWants);
}

// The answers a request takes.
std::uint32_t answers_to(const Request& request) {
    if (std::holds_alternative<DrawScreen>(request)) {
        return bit(kScreen) | bit(kFailed);
    }
    if (std::holds_alternative<Resize>(request) || std::holds_alternative<FinishLayout>(request)) {
        return bit(kLaid) | bit(kFailed);
    }
    if (std::holds_alternative<Select>(request)) {
        return bit(kSelected) | bit(kFailed);
    }
    return bit(kWants) | bit(kLaid) | bit(kFailed);
}

// The most an answer's fields may take, by its kind and what it answers:
// every field at its bound, with its length or count before it. A page's
// top is drawn in its slot: its frame holds its links only.
std::uint64_t most_fields(std::uint32_t kind, const AnswerReader::Awaited& awaited) {
    // A screen's pixels are in its frame only where no slot was named.
    const auto screen = [&awaited](int slot) -> std::uint64_t {
        return 5 * 4 + 8 +
               (slot != kNoSlot ? 0
                                : static_cast<std::uint64_t>(awaited.screen.width) *
                                      static_cast<std::uint64_t>(awaited.screen.height) * 4) +
               8 + kMostLinkBytes;
    };
    const std::uint64_t top = 1 + (awaited.top_slot != kNoSlot ? screen(awaited.top_slot) : 0);
    switch (kind) {
    case kWants:
        return 8 + 8 + kMostWanted * (4 + 8 + kMostAddressBytes) + 4 + 4 + 1 + top;
    case kLaid:
        return 4 + 4 + 4 + 8 + kMostTextBytes + 8 + kMostAnchors * (8 + kMostAnchorNameBytes + 4) + 1 + 1 +
               top;
    case kScreen:
        return screen(awaited.slot);
    case kSelected:
        return 8 + kMostTextBytes;
    default:
        return 8 + kMostReasonBytes + 1;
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
    return std::isfinite(pixel_ratio) ? std::clamp(pixel_ratio, 0.5, 4.0) : 1.0;
}

ScreenSize screen_size(const ViewSettings& view) {
    const ScreenSize laid = laid_view(view);
    const double ratio = drawn_ratio(view.pixel_ratio);
    return {std::max(1, static_cast<int>(std::ceil(laid.width * ratio))),
            std::max(1, static_cast<int>(std::ceil(laid.height * ratio)))};
}

std::size_t link_bytes(const Link& link) {
    return 4 * 4 + 8 + link.href.size();
}

std::uint64_t screen_bytes(ScreenSize size) {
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
    In in(bytes.substr(0, kHeadBytes));
    in.u32(head.kind);
    in.u32(head.sequence);
    in.u64(head.length);
    return head;
}

template <typename Allowed>
bool FrameReader::next_frame(std::uint32_t& kind, std::uint32_t& sequence, std::string_view& fields,
                             const Allowed& allowed) {
    if (m_broken || pending() < kHeadBytes) {
        return false;
    }
    const FrameHead head = read_frame_head(std::string_view(m_buffer).substr(m_start, kHeadBytes));
    kind = head.kind;
    sequence = head.sequence;
    const std::uint64_t size = head.length;
    const std::optional<std::uint64_t> most = allowed(kind, sequence);
    if (!most || size > std::min(*most, m_max_frame)) {
        m_broken = true;
        return false;
    }
    if (pending() - kHeadBytes < size) {
        return false;
    }
    fields = std::string_view(m_buffer).substr(m_start + kHeadBytes, size);
    m_start += kHeadBytes + size;
    return true;
}

void FrameReader::compact() {
    if (m_start > m_buffer.size() / 2) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
}

template <typename Variant> std::optional<Framed<Variant>> FrameReader::take() {
    std::uint32_t kind = 0;
    std::uint32_t sequence = 0;
    std::string_view fields;
    const auto any = [](std::uint32_t, std::uint32_t) { return std::optional<std::uint64_t>(UINT64_MAX); };
    if (!next_frame(kind, sequence, fields, any)) {
        return std::nullopt;
    }
    std::optional<Variant> message = read_message<Variant>(kind, fields, nullptr);
    compact();
    if (!message) {
        m_broken = true;
        return std::nullopt;
    }
    return Framed<Variant>{sequence, std::move(*message)};
}

std::optional<Framed<Request>> FrameReader::take_request() {
    return take<Request>();
}

std::optional<Framed<Answer>> FrameReader::take_answer() {
    return take<Answer>();
}

void AnswerReader::asked(std::uint32_t sequence, const Request& request) {
    // The program draws with the view it was given last, in the order it
    // reads its requests.
    if (const auto* open = std::get_if<OpenPage>(&request)) {
        m_view = open->view;
    } else if (const auto* resize = std::get_if<Resize>(&request)) {
        m_view.width = resize->width;
        m_view.height = resize->height;
    }
    Awaited awaited;
    awaited.sequence = sequence;
    awaited.kinds = answers_to(request);
    awaited.view = laid_view(m_view);
    awaited.beside_bar = std::max(16, awaited.view.width - std::max(0, m_view.scroll_bar_width));
    // A new width and the rest of a page are answered with the page whole.
    awaited.whole_only =
        std::holds_alternative<Resize>(request) || std::holds_alternative<FinishLayout>(request);
    awaited.screen = screen_size(m_view);
    if (const auto* draw = std::get_if<DrawScreen>(&request)) {
        awaited.top = draw->top;
        awaited.left = draw->left;
        awaited.slot = draw->slot;
    } else if (const auto* open = std::get_if<OpenPage>(&request)) {
        awaited.top_slot = open->top_slot;
    } else if (const auto* resources = std::get_if<Resources>(&request)) {
        awaited.top_slot = resources->top_slot;
    }
    m_awaited.push_back(awaited);
}

std::optional<Framed<Answer>> AnswerReader::take() {
    std::uint32_t kind = 0;
    std::uint32_t sequence = 0;
    std::string_view fields;
    // Only the oldest request's answer may come, and only of a kind it takes.
    const auto allowed = [this](std::uint32_t got_kind, std::uint32_t got_sequence) {
        if (m_awaited.empty() || got_sequence != m_awaited.front().sequence || got_kind < kWants ||
            got_kind > kSelected || (m_awaited.front().kinds & bit(static_cast<Kind>(got_kind))) == 0) {
            return std::optional<std::uint64_t>();
        }
        return std::optional<std::uint64_t>(most_fields(got_kind, m_awaited.front()));
    };
    if (!m_frames.next_frame(kind, sequence, fields, allowed)) {
        return std::nullopt;
    }
    const Awaited awaited = m_awaited.front();
    m_awaited.pop_front();
    std::optional<Answer> message = read_message<Answer>(kind, fields, &awaited);
    m_frames.compact();
    if (!message) {
        m_frames.m_broken = true;
        return std::nullopt;
    }
    return Framed<Answer>{sequence, std::move(*message)};
}

} // namespace page
