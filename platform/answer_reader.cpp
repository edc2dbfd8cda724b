#include "platform/answer_reader.h"

#include "platform/page_wire.h"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

namespace page {
namespace {

using namespace wire;
using Awaited = AnswerReader::Awaited;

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

bool read(In& in, Screen& screen, const Awaited& awaited);

// A page's top comes only where its request named a slot for it, drawn in
// that slot at the page's top, as a screen asked there would be.
bool read_top(In& in, std::optional<Screen>& top, const Awaited& awaited) {
    std::uint8_t has = 0;
    if (!in.u8(has) || has > 1) {
        return false;
    }
    if (has == 0) {
        return true;
    }
    if (awaited.top_slot == kNoSlot) {
        return false;
    }
    Awaited as_asked = awaited;
    as_asked.top = 0;
    as_asked.left = 0;
    as_asked.slot = awaited.top_slot;
    Screen screen;
    if (!read(in, screen, as_asked) || screen.slot == kNoSlot) {
        return false;
    }
    top = std::move(screen);
    return true;
}

// A page is laid out at the view's width, or at that less the scroll bar's.
bool laid_at_width(int width, const Awaited& awaited) {
    return width == awaited.view.width || width == awaited.beside_bar;
}

bool read(In& in, Wants& wants, const Awaited& awaited) {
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

bool read(In& in, Laid& laid, const Awaited& awaited) {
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
    // A page laid out in part has no anchors yet.
    return laid.whole || laid.anchors.empty();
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

bool read(In& in, Screen& screen, const Awaited& awaited) {
    if (!in.i32(screen.top) || !in.i32(screen.left) || !in.i32(screen.width) || !in.i32(screen.height) ||
        !in.i32(screen.slot) || screen.width < 0 || screen.height < 0) {
        return false;
    }
    // The screen asked for, at the place asked for, in the slot asked for,
    // and nothing else.
    if (screen.width != awaited.screen.width || screen.height != awaited.screen.height ||
        screen.top != awaited.top || screen.left != awaited.left || screen.slot != awaited.slot) {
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
        if (cut_to_screen(link, awaited.view)) {
            screen.links.push_back(std::move(link));
        }
    }
    return true;
}

bool read(In& in, Failed& failed, const Awaited&) {
    std::uint8_t ending = 0;
    if (!in.text(failed.reason, kMostReasonBytes) || !in.u8(ending) || ending > 1) {
        return false;
    }
    failed.ending = ending == 1;
    return true;
}

bool read(In& in, Selected& selected, const Awaited&) {
    return in.text(selected.text, kMostTextBytes);
}

// An answer of one kind, read whole from `fields`.
template <typename Message>
std::optional<Answer> read_whole(std::string_view fields, const Awaited& awaited) {
    In in(fields);
    Message message;
    if (!read(in, message, awaited) || !in.whole()) {
        return std::nullopt;
    }
    return Answer(std::move(message));
}

std::optional<Answer> read_answer(std::uint32_t kind, std::string_view fields, const Awaited& awaited) {
    switch (kind) {
    case kWants:
        return read_whole<Wants>(fields, awaited);
    case kLaid:
        return read_whole<Laid>(fields, awaited);
    case kScreen:
        return read_whole<Screen>(fields, awaited);
    case kFailed:
        return read_whole<Failed>(fields, awaited);
    case kSelected:
        return read_whole<Selected>(fields, awaited);
    default:
        return std::nullopt;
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
    if (std::holds_alternative<Resize>(request)) {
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
std::uint64_t most_fields(std::uint32_t kind, const Awaited& awaited) {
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

} // namespace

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
    // Only the oldest request's answer may come, and only of a kind it takes.
    const auto allowed = [this](const FrameHead& head) {
        if (m_awaited.empty() || head.sequence != m_awaited.front().sequence || head.kind < kWants ||
            head.kind > kSelected || (m_awaited.front().kinds & bit(static_cast<Kind>(head.kind))) == 0) {
            return std::optional<std::uint64_t>();
        }
        return std::optional<std::uint64_t>(most_fields(head.kind, m_awaited.front()));
    };
    std::optional<Framed<Answer>> taken;
    m_frames.take_frame(allowed, [this, &taken](const FrameHead& head, std::string_view fields) {
        const Awaited awaited = m_awaited.front();
        m_awaited.pop_front();
        std::optional<Answer> answer = read_answer(head.kind, fields, awaited);
        if (answer) {
            taken = Framed<Answer>{head.sequence, std::move(*answer)};
        }
        return answer.has_value();
    });
    return taken;
}

} // namespace page
