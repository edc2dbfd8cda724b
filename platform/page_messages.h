#pragma once
// What the browser box and the page program say to each other, over the
// page program's standard input and output. Each message is a frame: its
// kind, its length, then its fields (numbers little-endian, texts and bytes
// with their length first). Either side reads the other's frames as it reads
// any outside input: a frame that does not read whole, or is larger than its
// side allows, is a broken peer. What the box takes as an answer to what it
// asked is its own policy (answer_reader.h), which the program never links.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace page {

// The program's exit status when it could not confine itself: it lays out
// no page then, and the box that started it starts none again.
inline constexpr int kExitUnconfined = 3;

// The variable a test sets in the client's environment, which the box
// passes on, to take a path the kernel would not: "no-landlock" (the user
// and mount namespace alone), "no-namespaces" (Landlock alone), or
// "neither" (no page). It never chooses less confinement than that.
inline constexpr const char* kSandboxVariable = "QUARVEL_PAGE_SANDBOX";

// The box's view of a page: the viewport in layout pixels, the display's
// scale, and the box's font and colours (0xAARRGGBB).
struct ViewSettings {
    int width = 746;
    int height = 534;
    double pixel_ratio = 1;
    std::string font_family; // UTF-8
    int font_pixels = 12;
    int scroll_bar_width = 0; // taken from the width when the page is taller than the box
    std::uint32_t text_colour = 0xFF000000;
    std::uint32_t base_colour = 0xFFFFFFFF;
    std::uint32_t link_colour = 0xFF0000FF;
    // The selection's background and text.
    std::uint32_t highlight_colour = 0xFF3399FF;
    std::uint32_t highlighted_text_colour = 0xFFFFFFFF;
};

enum class PageKind : std::uint8_t { html, text, picture };

// Screens are drawn into memory the box shares with the program: this many
// slots of this many bytes each, one after another. The box names the slot
// a screen is drawn in, and never one it shows or holds; a screen larger
// than a slot comes in its frame instead.
inline constexpr int kScreenSlots = 8;
inline constexpr std::uint64_t kScreenSlotBytes = 8ull << 20;
inline constexpr int kNoSlot = -1;

// Box to page program.
struct OpenPage {
    std::string address; // encoded
    // The page as the server answered it, shared with the box that keeps
    // it: a page of megabytes is held once.
    std::shared_ptr<const std::string> bytes;
    PageKind kind = PageKind::html;
    ViewSettings view;
    // Only the page's text, without its markup, style or pictures: the
    // second try after the first one failed.
    bool text_only = false;
    // A shared slot nothing shows or holds, for the top of the page the
    // answer lays out anew (see Laid::top); kNoSlot for none.
    int top_slot = kNoSlot;
};

struct Resources {
    std::vector<std::pair<std::string, std::string>> sheets;     // address, text
    std::vector<std::pair<std::uint32_t, std::string>> pictures; // index, bytes
    // More of this round comes: the program keeps these and answers an
    // empty Wants, so the box never holds a whole round's bytes at once.
    bool more = false;
    // As OpenPage's.
    int top_slot = kNoSlot;
};

struct Resize {
    int width = 0;
    int height = 0;
};

struct DrawScreen {
    int top = 0;  // the screen's first layout pixel row
    int left = 0; // and column
    int slot = kNoSlot;
};

// A change of the selection at a point of the document, in layout pixels
// (the box adds its scroll offsets); the program clamps the point to the
// document. A drag starts the selection at a point and extends it to the
// next; a double-click selects the word at a point.
struct Select {
    enum class How : std::uint8_t { start, extend, word, all, clear };
    How how = How::clear;
    int x = 0;
    int y = 0;
};

// The rest of a page whose first screen was answered before its layout was
// done: answered with the page laid out further down, as far as one request
// takes it, and whole at last; once, where the rest of a long page's markup
// names pictures its first part did not, with those (Wants, no sheets).
struct FinishLayout {};

using Request = std::variant<OpenPage, Resources, Resize, DrawScreen, Select, FinishLayout>;

// Page program to box.
struct Link {
    int x = 0, y = 0, width = 0, height = 0; // on the screen, layout pixels
    std::string href;                        // as written on the page
};

struct Screen {
    int top = 0;
    int left = 0;
    int width = 0;  // device pixels
    int height = 0; // device pixels
    // The shared slot it was drawn in; or kNoSlot, and its pixels here:
    // premultiplied ARGB32, rows of width * 4 bytes.
    int slot = kNoSlot;
    std::string pixels;
    std::vector<Link> links;
};

struct Wants {
    std::vector<std::string> sheets;                             // addresses
    std::vector<std::pair<std::uint32_t, std::string>> pictures; // index, address
    // With the first round's sheets: the page as written without them, laid
    // out to its first screens, which DrawScreen draws until the page comes
    // (a Laid not whole, without text). A height of 0: none.
    int preview_height = 0;
    int preview_width = 0;
    // The page is laid out whole at once, and slowly, so a picture that
    // comes after lays all of it out again: its pictures are worth a
    // moment's wait.
    bool pictures_awaited = false;
    // With a preview: its top, as Laid::top.
    std::optional<Screen> top;
};

struct Anchor {
    std::string name;
    int top = 0;
};

struct Laid {
    int height = 0;   // the document's, layout pixels
    int width = 0;    // the width it was laid out at
    std::string text; // UTF-8, what the page shows as text
    std::vector<Anchor> anchors;
    bool cut = false;
    // Laid out to its end. A page answered as soon as its layout passed the
    // first screen is not, nor a long page laid out again (at a new width,
    // with a picture or sheet that came): its height is as far as it is
    // laid out, it has no anchors and no content width yet, and
    // FinishLayout asks for the rest.
    bool whole = true;
    // Its widest content, which may pass that width (a long preformatted
    // line, a wide picture or table): the page scrolls sideways that far.
    int content_width = 0;
    // A page laid out anew, where the request named a top slot: its first
    // screen (top and left 0) drawn in that slot, so the box shows it
    // without asking for it.
    std::optional<Screen> top;
};

struct Failed {
    std::string reason;
    // The program ends after this answer: it ran out of memory inside its
    // toolkit, whose state it can no longer trust. The next request goes
    // to a new program.
    bool ending = false;
};

// The text selected after a Select, UTF-8; empty when nothing is.
struct Selected {
    std::string text;
};

using Answer = std::variant<Wants, Laid, Screen, Failed, Selected>;

// Upper bounds of what a side reads in one frame.
inline constexpr std::uint64_t kMaxRequestBytes = 256ull << 20;
inline constexpr std::uint64_t kMaxAnswerBytes = 64ull << 20;

// What an answer may hold: what the page program keeps of a page, with room
// to spare. An answer past them is no work of the program's.
inline constexpr std::size_t kMostLinks = 1024;
// The links of one screen together, as its frame carries them (see
// link_bytes()): the program gives no more, and a box holding its screens'
// links holds a few megabytes of them at most.
inline constexpr std::size_t kMostLinkBytes = 256 << 10;
inline constexpr std::size_t kMostAnchors = 4096;
inline constexpr std::size_t kMostAnchorNameBytes = 1 << 10;
// A link as the page wrote it, at most 4 KB, percent-encoded.
inline constexpr std::size_t kMostHrefBytes = 16 << 10;
// A page's text, and the text selected on it.
inline constexpr std::size_t kMostTextBytes = 4 << 20;
// Style sheets and pictures wanted in one answer, together.
inline constexpr std::size_t kMostWanted = 32;
inline constexpr std::size_t kMostAddressBytes = 8 << 10;
inline constexpr std::size_t kMostReasonBytes = 4 << 10;

// The view in layout pixels as the program clamps it: the width it lays a
// page out at, and a screen's width and height.
struct ScreenSize {
    int width = 0;
    int height = 0;
};
ScreenSize laid_view(const ViewSettings& view);
// The display's scale as the program draws at it.
double drawn_ratio(double pixel_ratio);
// The screen drawn for a view, in device pixels: the view in layout pixels
// times the display's scale, rounded up. The program draws exactly this,
// and the box takes no other.
ScreenSize screen_size(const ViewSettings& view);
// The bytes of the pixels of a screen of that size.
std::uint64_t screen_bytes(ScreenSize size);
// Whether a screen of that size fits a shared slot.
bool fits_slot(ScreenSize size);
// The tallest page and the widest content a page may claim, in layout
// pixels. The toolkit places text in fixed-point pixels that end at 2^25,
// so no page it lays out passes them; at the largest scale drawn, four
// device pixels a layout pixel, the box's sums in device pixels stay far
// within an int.
inline constexpr int kMostPageHeight = 1 << 25;
inline constexpr int kMostContentWidth = 1 << 25;
// What a link takes of its screen's frame: its rectangle, and its address
// with its length.
std::size_t link_bytes(const Link& link);

// A whole frame of a message, its sequence number first.
std::string frame(std::uint32_t sequence, const Request& request);
std::string frame(std::uint32_t sequence, const Answer& answer);

// The same bytes as frame() writes for a request, in pieces: its head and
// small fields copied, its large fields (a page's, a style sheet's or a
// picture's bytes) viewed where the request holds them, so they are written
// without a copy. The request must be left as it is until they are written.
class FramePieces {
public:
    std::uint64_t size() const { return m_size; }
    // The frame's bytes from `offset` on, as far as one piece reaches and at
    // most `most` of them; empty past the end.
    std::string_view bytes_at(std::uint64_t offset, std::size_t most) const;

private:
    friend FramePieces frame_pieces(std::uint32_t sequence, const Request& request);
    struct Piece {
        std::uint64_t start = 0;      // in the frame
        const char* large = nullptr;  // a field of the request, or
        std::size_t small_offset = 0; // the offset in the frame's own bytes
        std::size_t size = 0;
    };
    std::string m_small;
    std::vector<Piece> m_pieces;
    std::uint64_t m_size = 0;
};
FramePieces frame_pieces(std::uint32_t sequence, const Request& request);

// Reads frames as they arrive: feed bytes, then take whole frames.
template <typename Message> struct Framed {
    std::uint32_t sequence = 0;
    Message message;
};

// A frame's head, read before its fields come: a reader can make room for
// the frame, or let a page go before the next one's bytes pile up.
inline constexpr std::size_t kFrameHeadBytes = 16;
struct FrameHead {
    std::uint32_t kind = 0;
    std::uint32_t sequence = 0;
    std::uint64_t length = 0; // of its fields
    // Whether the frame asks for a page (an OpenPage request).
    bool opens_page() const;
};
// `head` holds kFrameHeadBytes.
FrameHead read_frame_head(std::string_view head);

class FrameReader {
public:
    explicit FrameReader(std::uint64_t max_frame) : m_max_frame(max_frame) {}
    void feed(std::string_view bytes) { m_buffer.append(bytes); }
    // A whole request, when one has come. `broken()` tells a peer that sent
    // a frame that cannot be read: past the bound, an unknown kind, or
    // fields that do not fill it exactly.
    std::optional<Framed<Request>> take_request();
    bool broken() const { return m_broken; }
    // Bytes of a frame still to come.
    std::size_t pending() const { return m_buffer.size() - m_start; }

    // The next whole frame, for a reader that judges frames by more than
    // their layout: `most` gives the most a frame with that head may hold,
    // none for one that may not come at all, and is asked before its
    // fields are kept; `read` takes its fields, which last only for the
    // call, and refuses them with false. Either refusal marks the peer
    // broken. False when no frame was taken.
    using Most = std::function<std::optional<std::uint64_t>(const FrameHead& head)>;
    using Read = std::function<bool(const FrameHead& head, std::string_view fields)>;
    bool take_frame(const Most& most, const Read& read);

private:
    std::uint64_t m_max_frame;
    std::string m_buffer;
    std::size_t m_start = 0;
    bool m_broken = false;
};

} // namespace page
