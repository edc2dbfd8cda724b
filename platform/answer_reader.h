#pragma once
// The box's side of the messages: the page program's answers read as a
// stranger's input. The program never links this: what it may answer is
// decided here, by the box that holds it to it.

#include "platform/page_messages.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

namespace page {

// Each answer answers the oldest request written and not yet answered, with
// a kind that request takes, and holds no more than it asked for; anything
// else, a frame when nothing is asked among them, marks the program broken.
// The bound is known at a frame's head, before its body is kept. A page is
// laid out at the width it was given (or that less the scroll bar) and
// within kMostPageHeight and kMostContentWidth; a size past them marks the
// program broken too. A place merely off the page is cut to it: an anchor's
// top to the page, a link's rectangle to its screen, a link on none dropped.
class AnswerReader {
public:
    // A request was written to the program with this sequence number.
    void asked(std::uint32_t sequence, const Request& request);
    void feed(std::string_view bytes) { m_frames.feed(bytes); }
    std::optional<Framed<Answer>> take();
    bool broken() const { return m_frames.broken(); }
    // Requests written and not answered yet.
    std::size_t awaited() const { return m_awaited.size(); }

    struct Awaited {
        std::uint32_t sequence = 0;
        std::uint32_t kinds = 0; // of the answers it takes, a bit each
        ScreenSize view;         // layout pixels, as the program was given it
        int beside_bar = 0;      // the view's width less the scroll bar's
        ScreenSize screen;       // the screen a drawing answers with
        int top = 0;
        int left = 0;
        int slot = kNoSlot;
        int top_slot = kNoSlot; // where a page's top may come with its answer
    };

private:
    FrameReader m_frames{kMaxAnswerBytes};
    // The view the program was given, as it draws with it.
    ViewSettings m_view;
    std::deque<Awaited> m_awaited;
};

} // namespace page
