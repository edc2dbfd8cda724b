// What the browser box and the page program exchange: every message reads
// back as it was written, in pieces as a pipe delivers it, and a frame that
// cannot be read whole marks its sender as broken.

#include "platform/page_messages.h"

#include "platform/answer_reader.h"

#include <climits>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A screen at the top the box asks for below, drawn in the view the
// program starts with.
page::Screen drawn_screen() {
    const page::ScreenSize size = page::screen_size(page::ViewSettings{});
    page::Screen screen;
    // The same top as in the DrawScreen request that asked_for_screen registers, so this screen
    // answers that request.
    screen.top = 120;
    screen.width = size.width;
    screen.height = size.height;
    // The pixels must fill exactly the screen's width and height; a frame where they do not is
    // refused, as the broken-frame test shows.
    screen.pixels.assign(page::screen_bytes(size), '\x7f');
    screen.links.push_back({1, 2, 3, 4, "page2.html"});
    return screen;
}

// The box's reader of answers, having asked for that screen.
page::AnswerReader asked_for_screen(std::uint32_t sequence) {
    // The reader is told of a request before its answer is fed, under the sequence number the
    // answer's frame will carry. A further answer needs a further call, as the loop over Failed
    // answers does.
    page::AnswerReader reader;
    reader.asked(sequence, page::Request(page::DrawScreen{120}));
    return reader;
}

TEST(PageMessages, EveryMessageReadsBackAsWrittenWhateverPiecesItComesIn) {
    page::OpenPage open;
    open.address = "http://127.0.0.1/help/index.html";
    // The length is given because the bytes contain a zero, at which a plain C string would end: 6
    // for the opening tag, 2 for the zero and 0xff, 7 for the closing tag.
    open.bytes = std::make_shared<const std::string>("<html>\0\xff</html>", 15);
    open.kind = page::PageKind::picture;
    open.view.pixel_ratio = 1.5;
    open.view.font_family = "WenQuanYi";
    open.view.highlight_colour = 0xFF102030;
    open.view.highlighted_text_colour = 0xFFF0E0D0;
    open.text_only = true;
    open.top_slot = 6;
    std::string stream = page::frame(1, page::Request(open));
    stream += page::frame(2, page::Request(page::Resources{{{"a.css", "p {}"}}, {{3, "\x89PNG"}}, false, 4}));
    stream += page::frame(3, page::Request(page::DrawScreen{480, 33, 5}));
    // A negative x and a y above 65,535 show that the sign and more than 16 bits survive.
    stream += page::frame(4, page::Request(page::Select{page::Select::How::word, -5, 70000}));
    // Single bytes split every field, 7 does not divide the 16-byte head and so cuts across it,
    // and the full size delivers all four frames in one feed.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, stream.size()}) {
        page::FrameReader reader(page::kMaxRequestBytes);
        std::vector<page::Framed<page::Request>> read;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.feed(std::string_view(stream).substr(at, piece));
            // One feed may complete several frames or none, so requests are taken until the reader
            // has no more.
            while (auto request = reader.take_request()) {
                read.push_back(std::move(*request));
            }
        }
        ASSERT_FALSE(reader.broken()) << piece;
        // Checked with ASSERT because the lines below index read[0] to read[3].
        ASSERT_EQ(read.size(), 4u) << piece;
        const auto& got = std::get<page::OpenPage>(read[0].message);
        ASSERT_TRUE(got.bytes);
        EXPECT_EQ(*got.bytes, *open.bytes);
        EXPECT_EQ(got.kind, page::PageKind::picture);
        EXPECT_EQ(got.view.pixel_ratio, 1.5);
        EXPECT_EQ(got.view.font_family, "WenQuanYi");
        EXPECT_TRUE(got.text_only);
        EXPECT_EQ(got.view.highlight_colour, 0xFF102030u);
        EXPECT_EQ(got.view.highlighted_text_colour, 0xFFF0E0D0u);
        EXPECT_EQ(got.top_slot, 6);
        EXPECT_EQ(std::get<page::Resources>(read[1].message).pictures.at(0).first, 3u);
        EXPECT_EQ(std::get<page::Resources>(read[1].message).top_slot, 4);
        EXPECT_EQ(std::get<page::DrawScreen>(read[2].message).top, 480);
        EXPECT_EQ(std::get<page::DrawScreen>(read[2].message).left, 33);
        EXPECT_EQ(std::get<page::DrawScreen>(read[2].message).slot, 5);
        EXPECT_EQ(read[2].sequence, 3u);
        const auto& select = std::get<page::Select>(read[3].message);
        EXPECT_EQ(select.how, page::Select::How::word);
        EXPECT_EQ(select.x, -5);
        EXPECT_EQ(select.y, 70000);
    }

    page::AnswerReader answers = asked_for_screen(9);
    answers.feed(page::frame(9, page::Answer(drawn_screen())));
    const auto screen = answers.take();
    ASSERT_TRUE(screen);
    // Four bytes a pixel at the default view's size, 1,593,456 bytes in all.
    EXPECT_EQ(std::get<page::Screen>(screen->message).pixels.size(), 746u * 534u * 4u);
    EXPECT_EQ(std::get<page::Screen>(screen->message).links.at(0).href, "page2.html");
    // A program that ends after its answer says so with it.
    for (const bool ending : {false, true}) {
        // Each Failed answer needs its own request on record, even though both rounds use sequence
        // 10. The request was for a screen, and a failure is accepted as its answer.
        answers.asked(10, page::Request(page::DrawScreen{120}));
        answers.feed(page::frame(10, page::Answer(page::Failed{"out of memory", ending})));
        const auto failed = answers.take();
        ASSERT_TRUE(failed);
        EXPECT_EQ(std::get<page::Failed>(failed->message).reason, "out of memory");
        EXPECT_EQ(std::get<page::Failed>(failed->message).ending, ending);
    }
}

// Each case damages one thing in a sound frame. A frame has a 16-byte head, with the kind at byte
// 0 and the length of the fields from byte 8, lowest byte first; the fields follow from byte 16.
TEST(PageMessages, AFrameThatCannotBeReadWholeMarksItsSenderBroken) {
    const std::string good = page::frame(5, page::Answer(drawn_screen()));
    std::string short_pixels = good;
    // The height 534 is 0x0216, so its low byte goes from 0x16 to 0x17 and the screen claims 535
    // rows, 2,984 bytes more than the pixels it carries.
    short_pixels[16 + 12] = static_cast<char>(short_pixels[16 + 12] + 1); // the screen claims a row more
    std::string unknown_kind = good;
    unknown_kind[0] = 77;
    std::string past_bound = good;
    // This is the highest byte of the length. The reader has to refuse the frame on its head,
    // since waiting for that many bytes would never end.
    past_bound[8 + 7] = 0x7f; // a length of exabytes
    std::string trailing = good;
    trailing.insert(16 + 4, "x");
    // The length grows with the inserted byte, so the frame still arrives complete and it is the
    // fields that no longer fit it.
    trailing[8] = static_cast<char>(trailing[8] + 1);
    std::string unknown_selection = page::frame(5, page::Request(page::Select{page::Select::How::all, 1, 2}));
    unknown_selection[16] = 5; // one past clearing
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"pixels that do not fill the screen", short_pixels},
                 {"an unknown kind", unknown_kind},
                 {"a length past the bound", past_bound},
                 {"fields that do not fill the frame", trailing},
                 {"an unknown change of the selection", unknown_selection}};
    for (const auto& c : cases) {
        // A new reader for each case, so one broken frame cannot decide the next. It expects
        // sequence 5, which the frames carry, so the number is no reason to refuse them.
        page::AnswerReader reader = asked_for_screen(5);
        reader.feed(c.bytes);
        EXPECT_FALSE(reader.take()) << c.what;
        EXPECT_TRUE(reader.broken()) << c.what;
    }
    // The readers in the loop take answers, but a Select is a request. Here the frame goes to a
    // reader of requests, so the selection value itself is put to the test.
    page::FrameReader requests(page::kMaxRequestBytes);
    requests.feed(unknown_selection);
    EXPECT_FALSE(requests.take_request());
    EXPECT_TRUE(requests.broken());
    // A frame still coming is no fault.
    page::AnswerReader reader = asked_for_screen(5);
    // One byte short of the whole frame: nothing can be taken yet, and unlike in the cases above
    // the reader must not count as broken.
    reader.feed(std::string_view(good).substr(0, good.size() - 1));
    EXPECT_FALSE(reader.take());
    EXPECT_FALSE(reader.broken());
}

// The program reads a frame's head before its fields, to let its page go
// before the next page's bytes come and to make room for the frame.
TEST(PageMessages, AFramesHeadTellsWhatComesBeforeItsFields) {
    page::OpenPage open;
    open.bytes = std::make_shared<const std::string>(std::string(5000, 'p'));
    const struct {
        const char* what;
        page::Request request;
        bool opens_page;
    } cases[] = {{"a page", open, true},
                 {"a page of nothing", page::OpenPage{}, true},
                 {"a screen", page::DrawScreen{30}, false},
                 {"the rest of the layout", page::FinishLayout{}, false}};
    for (const auto& c : cases) {
        // Four different bytes in the sequence number, so a swapped order would show.
        const std::string whole = page::frame(0x01020304, c.request);
        ASSERT_GE(whole.size(), 16u) << c.what;
        // Only the 16 bytes of the head are passed on, so nothing can be learned from the fields.
        const page::FrameHead head = page::read_frame_head(std::string_view(whole).substr(0, 16));
        EXPECT_EQ(head.sequence, 0x01020304u) << c.what;
        // The length counts the fields alone, without the head.
        EXPECT_EQ(head.length, whole.size() - 16) << c.what;
        // The kind decides, not the size: a page without bytes still opens a page.
        EXPECT_EQ(head.opens_page(), c.opens_page) << c.what;
    }
}

// The box writes a request's large fields from where the request holds
// them: the bytes are those of the frame written whole.
TEST(PageMessages, AFrameInPiecesHoldsTheBytesOfTheWholeFrame) {
    page::OpenPage large_page;
    large_page.address = "http://127.0.0.1/help/big.html";
    large_page.bytes = std::make_shared<const std::string>(std::string(300000, 'p') + "end");
    large_page.view.font_family = "WenQuanYi";
    page::OpenPage small_page;
    small_page.bytes = std::make_shared<const std::string>("<p>x</p>");
    page::Resources pictures;
    // Large and small fields alternate, and one picture is empty. As an empty piece means the end
    // to the loop below, bytes_at must step over that field and go on with the next.
    pictures.sheets.push_back({"http://h/a.css", std::string(70000, 's')});
    pictures.sheets.push_back({"http://h/b.css", "p {}"});
    pictures.pictures.push_back({4, std::string(1 << 20, '\x89')});
    pictures.pictures.push_back({5, ""});
    pictures.pictures.push_back({6, std::string(65536, 'j')});
    pictures.more = true;
    const struct {
        const char* what;
        page::Request request;
    } cases[] = {{"a large page", large_page},
                 {"a small page", small_page},
                 {"a page of nothing", page::OpenPage{}},
                 {"pictures and sheets", pictures},
                 {"a screen", page::DrawScreen{30}}};
    for (const auto& c : cases) {
        const std::string whole = page::frame(7, c.request);
        const page::FramePieces pieces = page::frame_pieces(7, c.request);
        EXPECT_EQ(pieces.size(), whole.size()) << c.what;
        for (const std::size_t most : {std::size_t{1000}, std::size_t{1} << 20}) {
            std::string joined;
            // A piece may be shorter than the limit, so the next offset is the number of bytes
            // joined so far rather than a multiple of the limit.
            for (std::string_view piece = pieces.bytes_at(0, most); !piece.empty();
                 piece = pieces.bytes_at(joined.size(), most)) {
                EXPECT_LE(piece.size(), most) << c.what;
                joined.append(piece);
            }
            // Comparing the whole also catches pieces that stopped too early, which the size limit
            // alone would let pass.
            EXPECT_EQ(joined, whole) << c.what << " in pieces of at most " << most;
        }
    }
}

} // namespace
