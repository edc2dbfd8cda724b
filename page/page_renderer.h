#pragma once
// A server's page as the page program holds it: written by the page writer,
// its pictures decoded within the page's bound, laid out once with the
// toolkit's rich text when everything it names has come, and drawn a
// screen at a time. Runs only in the page program, on its one thread.

#include "page/page_kept_pictures.h"
#include "page/page_selection.h"
#include "page/safe_page.h"
#include "platform/page_messages.h"

#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

class QTextBlock;
class QTextDocument;
class QTextFrame;

namespace page {

class PageRenderer {
public:
    PageRenderer();
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    // Each answers Wants while the page names what has not come yet (a few
    // rounds at most), then Laid. A page laid out anew, and its preview,
    // come with their top drawn in the slot the request named. A picture
    // page and a text page are laid out at once. A long page is answered
    // as soon as its layout has passed the first screen and the next (Laid
    // not whole), written and laid out from the first part of its markup
    // where that reaches so far, and finish() lays out the rest: the whole
    // page, and further down it with each request, within a share of the
    // request's deadline, until its end (Laid whole). The first Wants for
    // sheets comes with the page laid out so far without them, to draw
    // until they come. Pictures that come after the page was laid out are
    // added to it: it is laid out again from its top, the same way, and so
    // is a page at a new width.
    Answer open(const OpenPage& open);
    Answer add(const Resources& resources);
    Answer resize(const Resize& resize);
    Answer draw(const DrawScreen& draw);
    Answer finish(const FinishLayout& finish);
    // Changes the selection, which every screen draws, and answers its
    // text. A page laid out again keeps it; a new page drops it.
    Answer select(const Select& select);
    // Lets the page go, its document and pictures, before the next comes.
    void drop();
    // Draws the top of a page laid out anew before the box asks for it,
    // while the answer is on its way; the next DrawScreen there takes it.
    // Anything else asked drops it, and so does forget_ahead().
    void draw_ahead();
    void forget_ahead();
    // Lets go of what only a page's first moments use, once the box is
    // quiet: the top drawn ahead, and the markup as read, which a picture
    // that comes later reads again.
    void settle();

    // The memory shared with the box that screens are drawn into, its
    // slots one after another; without it a screen asked in a slot fails.
    void set_screen_memory(unsigned char* memory, std::size_t bytes);

    // The laid-out document, for tests; null before a page is laid out.
    const QTextDocument* document() const;

private:
    using Picture = KeptPicture;
    using Document = PictureDocument;
    using Place = std::tuple<const QTextFrame*, int, int>; // a frame, or a table's cell

    Answer open_page(const OpenPage& open);
    Answer add_resources(const Resources& resources);
    // A page written whole for the first time from its whole markup may
    // answer the pictures its rest names first, where `may_ask`.
    Answer write(bool may_ask = true);
    Answer with_top(Answer answer);
    const ParsedPage& parsed();
    bool place_pictures(const std::vector<std::string>& named);
    void note_picture_sizes();
    Laid lay_out(const QString& html_or_text, bool plain, bool first_screens_early);
    void fill_document(const QString& content, int width);
    Laid whole_laid();
    // A layout in steps (page_layout_steps.cpp): further down the page,
    // until a share of the request's deadline from `started`
    // (processor_time()) is spent; the page as far as it is laid out; the
    // same once laid further; and the size laid out so far.
    void lay_out_further(std::int64_t started);
    Laid laid_in_part();
    Laid laid_further();
    QSizeF laid_size() const;
    const std::string& laid_text();
    bool laid_to_end() const;
    void keep_picture(std::size_t index, std::string_view bytes);
    std::uint64_t box_pixels() const;
    QRectF block_rect(const QTextBlock& block);
    std::optional<Screen> paint(const DrawScreen& draw, uchar* bits);

    std::unique_ptr<Document> m_document;
    ViewSettings m_view;
    std::string m_address;
    std::string m_source; // the page's markup as UTF-8, as far as it is read
    // The page as the box handed it over, where m_source is only the first
    // part of its markup: read whole when the rest is asked for.
    std::shared_ptr<const std::string> m_rest_page;
    // The pictures only the rest of its markup names are still to be asked
    // for.
    bool m_rest_pictures_unasked = false;
    std::size_t m_page_bytes = 0;
    bool m_shortened = false;
    int m_round = 0;
    std::size_t m_sheet_bytes_left = 0;
    PageResources m_resources;
    std::optional<SafePage> m_written;    // while the resources it was written with stand
    std::unique_ptr<ParsedPage> m_parsed; // until the box is quiet
    std::vector<Picture> m_pictures;
    std::vector<std::string> m_picture_addresses; // of m_pictures, as the page's last writing named them
    std::uint64_t m_pixels_left = 0;
    bool m_laid = false;
    bool m_whole = false;   // laid out to its end
    bool m_partial = false; // of the first part of its markup only
    // Written only as far as its first screens take: it is written whole
    // when the rest is asked for.
    bool m_rest_unwritten = false;
    // How far down the page is laid out (at least), while it is not whole.
    double m_reach = 0;
    // When the request being answered began, in processor_time().
    std::int64_t m_request_started = 0;
    bool m_preview = false; // written without the sheets on their way
    // Once a page was laid out it asks for nothing more (but the pictures
    // only the rest of a long page's markup names): a picture that comes
    // later is added, and the page laid out again.
    bool m_asked_all = false;
    bool m_cut = false;
    bool m_plain = false;
    QString m_laid_source; // what was laid out, to lay it out again at another width
    std::string m_text;    // the laid-out document's text, UTF-8, once read
    bool m_text_read = false;
    std::map<Place, QPointF> m_places;
    unsigned char* m_screens = nullptr;
    std::size_t m_screens_bytes = 0;
    PageSelection m_selection;
    bool m_ahead_wanted = false;
    // The slot the box named for the top of a page laid out anew, until the
    // answer to its request.
    int m_top_slot = kNoSlot;
    std::optional<Screen> m_ahead; // the top, drawn ahead, without its pixels
    // The top's pixels, in room kept from page to page: fresh memory for
    // each page's top took longer to come by than drawing it.
    std::string m_ahead_pixels;
};

// The process's processor time, in nanoseconds: what the box's deadline
// counts.
std::int64_t processor_time();

} // namespace page
