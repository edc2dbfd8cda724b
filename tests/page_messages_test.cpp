// What the browser box and the page program exchange: every message reads
// back as it was written, in pieces as a pipe delivers it, and a frame that
// cannot be read whole marks its sender as broken.

#include "platform/page_messages.h"

#include <gtest/gtest.h>
#include <string>

namespace {

page::Screen screen_of(int width, int height) {
    page::Screen screen;
    screen.top = 120;
    screen.width = width;
    screen.height = height;
    screen.pixels.assign(static_cast<std::size_t>(width) * height * 4, '\x7f');
    screen.links.push_back({1, 2, 3, 4, "page2.html"});
    return screen;
}

TEST(PageMessages, EveryMessageReadsBackAsWrittenWhateverPiecesItComesIn) {
    page::OpenPage open;
    open.address = "http://127.0.0.1/help/index.html";
    open.bytes = std::make_shared<const std::string>("<html>\0\xff</html>", 15);
    open.kind = page::PageKind::picture;
    open.view.pixel_ratio = 1.5;
    open.view.font_family = "WenQuanYi";
    open.view.highlight_colour = 0xFF102030;
    open.view.highlighted_text_colour = 0xFFF0E0D0;
    open.text_only = true;
    std::string stream = page::frame(1, page::Request(open));
    stream += page::frame(2, page::Request(page::Resources{{{"a.css", "p {}"}}, {{3, "\x89PNG"}}}));
    stream += page::frame(3, page::Request(page::DrawScreen{480, 33, 5}));
    stream += page::frame(4, page::Request(page::Select{page::Select::How::word, -5, 70000}));
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, stream.size()}) {
        page::FrameReader reader(page::kMaxRequestBytes);
        std::vector<page::Framed<page::Request>> read;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.feed(std::string_view(stream).substr(at, piece));
            while (auto request = reader.take_request()) {
                read.push_back(std::move(*request));
            }
        }
        ASSERT_FALSE(reader.broken()) << piece;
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
        EXPECT_EQ(std::get<page::Resources>(read[1].message).pictures.at(0).first, 3u);
        EXPECT_EQ(std::get<page::DrawScreen>(read[2].message).top, 480);
        EXPECT_EQ(std::get<page::DrawScreen>(read[2].message).left, 33);
        EXPECT_EQ(std::get<page::DrawScreen>(read[2].message).slot, 5);
        EXPECT_EQ(read[2].sequence, 3u);
        const auto& select = std::get<page::Select>(read[3].message);
        EXPECT_EQ(select.how, page::Select::How::word);
        EXPECT_EQ(select.x, -5);
        EXPECT_EQ(select.y, 70000);
    }

    page::FrameReader answers(page::kMaxAnswerBytes);
    answers.feed(page::frame(9, page::Answer(screen_of(4, 3))));
    const auto screen = answers.take_answer();
    ASSERT_TRUE(screen);
    EXPECT_EQ(std::get<page::Screen>(screen->message).pixels.size(), 48u);
    EXPECT_EQ(std::get<page::Screen>(screen->message).links.at(0).href, "page2.html");
}

TEST(PageMessages, AFrameThatCannotBeReadWholeMarksItsSenderBroken) {
    const std::string good = page::frame(5, page::Answer(screen_of(2, 2)));
    std::string short_pixels = page::frame(5, page::Answer(screen_of(2, 2)));
    short_pixels[16 + 8] = 3; // the screen claims 3 rows
    std::string unknown_kind = good;
    unknown_kind[0] = 77;
    std::string past_bound = good;
    past_bound[8 + 7] = 0x7f; // a length of exabytes
    std::string trailing = good;
    trailing.insert(16 + 4, "x");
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
        page::FrameReader reader(page::kMaxAnswerBytes);
        reader.feed(c.bytes);
        EXPECT_FALSE(reader.take_answer()) << c.what;
        EXPECT_TRUE(reader.broken()) << c.what;
    }
    page::FrameReader requests(page::kMaxRequestBytes);
    requests.feed(unknown_selection);
    EXPECT_FALSE(requests.take_request());
    EXPECT_TRUE(requests.broken());
    // A frame still coming is no fault.
    page::FrameReader reader(page::kMaxAnswerBytes);
    reader.feed(std::string_view(good).substr(0, good.size() - 1));
    EXPECT_FALSE(reader.take_answer());
    EXPECT_FALSE(reader.broken());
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
            for (std::string_view piece = pieces.bytes_at(0, most); !piece.empty();
                 piece = pieces.bytes_at(joined.size(), most)) {
                EXPECT_LE(piece.size(), most) << c.what;
                joined.append(piece);
            }
            EXPECT_EQ(joined, whole) << c.what << " in pieces of at most " << most;
        }
    }
}

// The box reads what the program answers through one reader that knows
// what was asked: each answer must be the oldest request's, of a kind that
// request takes, and within what it asked for.
class PageMessagesAnswers : public ::testing::Test {
protected:
    static page::OpenPage open_page() {
        page::OpenPage open;
        open.view.width = 300;
        open.view.height = 200;
        open.view.pixel_ratio = 1.5;
        return open;
    }

    // Asks for a page (1) and a screen of it (2), then reads `answers`.
    static page::AnswerReader reader_after(const std::string& answers) {
        page::AnswerReader reader;
        reader.asked(1, page::Request(open_page()));
        reader.asked(2, page::Request(page::DrawScreen{40}));
        reader.feed(answers);
        return reader;
    }

    static page::Screen screen(int width, int height, int top = 40) {
        page::Screen drawn;
        drawn.top = top;
        drawn.width = width;
        drawn.height = height;
        drawn.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, '\x10');
        return drawn;
    }

    static std::string laid(page::Laid answer) { return page::frame(1, page::Answer(std::move(answer))); }
};

TEST_F(PageMessagesAnswers, AnswersWithinWhatWasAskedAreRead) {
    page::Laid page_laid{900, 300, std::string(page::kMostTextBytes, 'x'), {}, false};
    page_laid.anchors.assign(page::kMostAnchors,
                             page::Anchor{std::string(page::kMostAnchorNameBytes, 'a'), 5});
    page::Screen drawn = screen(450, 300);
    drawn.links.assign(page::kMostLinks, page::Link{1, 2, 3, 4, std::string(page::kMostHrefBytes, 'h')});
    page::AnswerReader reader =
        reader_after(laid(std::move(page_laid)) + page::frame(2, page::Answer(std::move(drawn))));
    const auto first = reader.take();
    ASSERT_TRUE(first);
    EXPECT_EQ(std::get<page::Laid>(first->message).anchors.size(), page::kMostAnchors);
    const auto second = reader.take();
    ASSERT_TRUE(second);
    EXPECT_EQ(std::get<page::Screen>(second->message).links.size(), page::kMostLinks);
    EXPECT_FALSE(reader.broken());
    EXPECT_EQ(reader.awaited(), 0u);
}

TEST_F(PageMessagesAnswers, AnAnswerPastWhatWasAskedMarksTheProgramBroken) {
    page::Wants many_sheets;
    many_sheets.sheets.assign(page::kMostWanted, "http://h/a.css");
    many_sheets.pictures.push_back({0, "http://h/a.png"});
    page::Wants long_address;
    long_address.pictures.push_back({0, std::string(page::kMostAddressBytes + 1, 'p')});
    page::Laid anchors{10, 300, "t", {}, false};
    anchors.anchors.assign(page::kMostAnchors + 1, page::Anchor{"a", 0});
    page::Screen links = screen(450, 300);
    links.links.assign(page::kMostLinks + 1, page::Link{});
    page::Screen long_href = screen(450, 300);
    long_href.links.push_back(page::Link{0, 0, 1, 1, std::string(page::kMostHrefBytes + 1, 'h')});
    const std::string page_laid = laid(page::Laid{10, 300, "t", {}, false});
    const struct {
        const char* what;
        std::string answers;
    } cases[] = {
        {"too many wanted", page::frame(1, page::Answer(many_sheets))},
        {"a wanted address too long", page::frame(1, page::Answer(long_address))},
        {"too much text", laid(page::Laid{10, 300, std::string(page::kMostTextBytes + 1, 'x'), {}, false})},
        {"too many anchors", laid(anchors)},
        {"an anchor's name too long",
         laid(page::Laid{10, 300, "t", {{std::string(page::kMostAnchorNameBytes + 1, 'a'), 0}}, false})},
        {"a reason too long",
         page::frame(1, page::Answer(page::Failed{std::string(page::kMostReasonBytes + 1, 'r')}))},
        {"a screen larger than the view", page_laid + page::frame(2, page::Answer(screen(4000, 4000)))},
        {"a screen one pixel narrower", page_laid + page::frame(2, page::Answer(screen(449, 300)))},
        {"a screen of no rows and the widest rows",
         page_laid + page::frame(2, page::Answer(screen(0x7fffffff, 0)))},
        {"a screen of another place", page_laid + page::frame(2, page::Answer(screen(450, 300, 41)))},
        {"too many links", page_laid + page::frame(2, page::Answer(links))},
        {"a link too long", page_laid + page::frame(2, page::Answer(long_href))},
        {"a screen for a page", page::frame(1, page::Answer(screen(450, 300)))},
        {"a page's answer for a screen", page_laid + page::frame(2, page::Answer(page::Wants{}))},
        {"the later request's answer first", page::frame(2, page::Answer(screen(450, 300)))},
        {"an answer more than asked for",
         page_laid + page::frame(2, page::Answer(screen(450, 300))) + page_laid},
    };
    for (const auto& c : cases) {
        page::AnswerReader reader = reader_after(c.answers);
        while (reader.take()) {
        }
        EXPECT_TRUE(reader.broken()) << c.what;
    }
}

// A page that waits for its sheets may come with its first screens laid
// out without them; a preview of no sheets, or of no size, is no answer.
TEST_F(PageMessagesAnswers, APreviewComesOnlyWithTheSheetsItWaitsFor) {
    const auto wants = [](bool sheet, int height, int width) {
        page::Wants asked;
        if (sheet) {
            asked.sheets.push_back("http://h/a.css");
        }
        asked.pictures.push_back({0, "http://h/a.png"});
        asked.preview_height = height;
        asked.preview_width = width;
        return asked;
    };
    const struct {
        const char* what;
        page::Wants answer;
        bool read;
    } cases[] = {
        {"a preview with a sheet", wants(true, 1068, 730), true},
        {"no preview", wants(false, 0, 0), true},
        {"a preview without a sheet", wants(false, 1068, 730), false},
        {"a preview of no width", wants(true, 1068, 0), false},
        {"a preview above the page", wants(true, -5, 730), false},
    };
    for (const auto& c : cases) {
        page::AnswerReader reader = reader_after(page::frame(1, page::Answer(c.answer)));
        const auto taken = reader.take();
        EXPECT_EQ(taken.has_value(), c.read) << c.what;
        EXPECT_EQ(reader.broken(), !c.read) << c.what;
        if (taken) {
            const auto& got = std::get<page::Wants>(taken->message);
            EXPECT_EQ(got.preview_height, c.answer.preview_height) << c.what;
            EXPECT_EQ(got.preview_width, c.answer.preview_width) << c.what;
        }
    }
}

// A change of the selection is answered by the text selected, as long as a
// page's text at most, or by a failure; nothing else answers it, and its
// answer answers nothing else.
TEST_F(PageMessagesAnswers, ASelectionIsAnsweredByItsTextAlone) {
    const std::string page_laid = laid(page::Laid{10, 300, "t", {}, false});
    const auto selected = [](std::string text) {
        return page::frame(2, page::Answer(page::Selected{std::move(text)}));
    };
    const struct {
        const char* what;
        std::string answers;
        bool broken;
    } cases[] = {
        {"the most text", page_laid + selected(std::string(page::kMostTextBytes, 's')), false},
        {"nothing selected", page_laid + selected(""), false},
        {"a failure", page_laid + page::frame(2, page::Answer(page::Failed{"no memory"})), false},
        {"too much text", page_laid + selected(std::string(page::kMostTextBytes + 1, 's')), true},
        {"a screen for a selection", page_laid + page::frame(2, page::Answer(screen(450, 300))), true},
        {"a page's answer for a selection", page_laid + page::frame(2, page::Answer(page::Wants{})), true},
        {"a selection's answer for a page", page::frame(1, page::Answer(page::Selected{"t"})), true},
    };
    for (const auto& c : cases) {
        page::AnswerReader reader;
        reader.asked(1, page::Request(open_page()));
        reader.asked(2, page::Request(page::Select{page::Select::How::all, 0, 0}));
        reader.feed(c.answers);
        int read = 0;
        while (reader.take()) {
            ++read;
        }
        EXPECT_EQ(reader.broken(), c.broken) << c.what;
        if (!c.broken) {
            EXPECT_EQ(read, 2) << c.what;
        }
    }
    // A selection's answer for a screen.
    page::AnswerReader reader = reader_after(page_laid + page::frame(2, page::Answer(page::Selected{"t"})));
    while (reader.take()) {
    }
    EXPECT_TRUE(reader.broken());
}

// A long page is answered once its first screens are laid out, then drawn,
// then asked for the rest, which comes whole.
TEST_F(PageMessagesAnswers, APageLaidOutInPartIsFollowedByTheWhole) {
    page::FrameReader requests(page::kMaxRequestBytes);
    requests.feed(page::frame(3, page::Request(page::FinishLayout{})));
    const auto rest = requests.take_request();
    ASSERT_TRUE(rest);
    EXPECT_TRUE(std::holds_alternative<page::FinishLayout>(rest->message));
    EXPECT_EQ(rest->sequence, 3u);

    page::Laid first{1068, 300, "t", {}, false, false};
    page::Laid whole{90000, 300, "t", {{"far", 89000}}, false, true};
    page::AnswerReader reader = reader_after(laid(first) + page::frame(2, page::Answer(screen(450, 300))));
    reader.asked(3, page::Request(page::FinishLayout{}));
    reader.feed(page::frame(3, page::Answer(whole)));
    const auto got_first = reader.take();
    ASSERT_TRUE(got_first);
    EXPECT_FALSE(std::get<page::Laid>(got_first->message).whole);
    EXPECT_EQ(std::get<page::Laid>(got_first->message).height, 1068);
    ASSERT_TRUE(reader.take());
    const auto got_whole = reader.take();
    ASSERT_TRUE(got_whole);
    EXPECT_TRUE(std::get<page::Laid>(got_whole->message).whole);
    EXPECT_EQ(std::get<page::Laid>(got_whole->message).anchors.at(0).top, 89000);
    EXPECT_FALSE(reader.broken());
}

// The rest of a page, and a page at a new width, come whole; a page in part
// has no anchors yet; and only a page takes the rest's answer.
TEST_F(PageMessagesAnswers, WhatAsksForTheWholeTakesNothingLess) {
    const page::Laid in_part{1068, 300, "t", {}, false, false};
    page::Laid in_part_with_anchor = in_part;
    in_part_with_anchor.anchors.push_back({"far", 10});
    std::string whole_byte_two = page::frame(1, page::Answer(in_part));
    whole_byte_two.back() = 2;
    const struct {
        const char* what;
        page::Request request;
        std::string answer;
    } cases[] = {
        {"the rest in part", page::FinishLayout{}, page::frame(1, page::Answer(in_part))},
        {"a new width in part", page::Resize{300, 200}, page::frame(1, page::Answer(in_part))},
        {"a page in part with anchors", open_page(), page::frame(1, page::Answer(in_part_with_anchor))},
        {"a page neither whole nor in part", open_page(), whole_byte_two},
        {"a screen for the rest", page::FinishLayout{}, page::frame(1, page::Answer(screen(450, 300)))},
        {"wants for the rest", page::FinishLayout{}, page::frame(1, page::Answer(page::Wants{}))},
    };
    for (const auto& c : cases) {
        page::AnswerReader reader;
        reader.asked(1, c.request);
        reader.feed(c.answer);
        while (reader.take()) {
        }
        EXPECT_TRUE(reader.broken()) << c.what;
    }
}

// A screen asked in a shared slot answers naming that slot, at the place
// asked, sideways too, without pixels in its frame; one asked without a
// slot carries its pixels. Anything else is no answer to what was asked.
TEST_F(PageMessagesAnswers, AScreenInASharedSlotIsTheOneAskedAndCarriesNoPixels) {
    const auto in_slot = [](int slot, int left = 60) {
        page::Screen drawn = screen(450, 300);
        drawn.left = left;
        drawn.slot = slot;
        drawn.pixels.clear();
        return drawn;
    };
    // Asks for a page, then a screen in `slot`, 60 pixels from the left.
    const auto reader_for = [](int slot, const std::string& answers) {
        page::AnswerReader reader;
        reader.asked(1, page::Request(open_page()));
        reader.asked(2, page::Request(page::DrawScreen{40, 60, slot}));
        reader.feed(answers);
        return reader;
    };
    page::Laid wide_page{10, 300, "t", {}, false};
    wide_page.content_width = 1200;
    const std::string page_laid = laid(wide_page);
    const int last = page::kScreenSlots - 1;
    for (const int slot : {0, last}) {
        page::AnswerReader reader = reader_for(slot, page_laid + page::frame(2, page::Answer(in_slot(slot))));
        const auto first = reader.take();
        ASSERT_TRUE(first);
        EXPECT_EQ(std::get<page::Laid>(first->message).content_width, 1200);
        const auto second = reader.take();
        ASSERT_TRUE(second) << slot;
        const auto& got = std::get<page::Screen>(second->message);
        EXPECT_EQ(got.slot, slot);
        EXPECT_EQ(got.left, 60);
        EXPECT_TRUE(got.pixels.empty());
        EXPECT_FALSE(reader.broken());
    }
    page::Screen with_pixels = in_slot(3);
    with_pixels.pixels.assign(450 * 300 * 4, '\x10');
    page::Screen in_frame = screen(450, 300);
    in_frame.left = 60;
    const struct {
        const char* what;
        int asked;
        page::Screen answer;
    } cases[] = {
        {"another slot", 3, in_slot(4)},
        {"a slot past the last", last, in_slot(page::kScreenSlots)},
        {"a negative slot", 3, in_slot(-2)},
        {"its pixels in the frame as well", 3, with_pixels},
        {"another place sideways", 3, in_slot(3, 61)},
        {"a slot when none was asked", page::kNoSlot, in_slot(3)},
        {"no pixels when no slot was asked", page::kNoSlot, in_slot(page::kNoSlot)},
        {"its pixels when a slot was asked", 3, in_frame},
    };
    for (const auto& c : cases) {
        page::AnswerReader reader = reader_for(c.asked, page_laid + page::frame(2, page::Answer(c.answer)));
        while (reader.take()) {
        }
        EXPECT_TRUE(reader.broken()) << c.what;
    }
    // A page claiming a width past any page's is no page's.
    page::Laid past{10, 300, "t", {}, false};
    past.content_width = -1;
    page::AnswerReader wide = reader_for(0, laid(past));
    EXPECT_FALSE(wide.take());
    EXPECT_TRUE(wide.broken());
}

// A screen larger than a slot fits none: a slot is named only for a view
// whose screen fits, and a screen in a slot is read only within it.
TEST_F(PageMessagesAnswers, AScreenLargerThanASlotFitsNone) {
    EXPECT_TRUE(page::fits_slot({1119, 801}));  // the box at 150 %
    EXPECT_TRUE(page::fits_slot({2048, 1024})); // a slot's bytes exactly
    EXPECT_FALSE(page::fits_slot({2048, 1025}));
    EXPECT_FALSE(page::fits_slot({0x7fffffff, 2}));
    EXPECT_FALSE(page::fits_slot({0, 10}));
    page::OpenPage large = open_page();
    large.view.width = 2000;
    large.view.height = 2000;
    large.view.pixel_ratio = 1;
    page::Screen drawn = screen(2000, 2000);
    drawn.slot = 0;
    drawn.pixels.clear();
    page::AnswerReader reader;
    reader.asked(1, page::Request(large));
    reader.asked(2, page::Request(page::DrawScreen{40, 0, 0}));
    reader.feed(laid(page::Laid{10, 2000, "t", {}, false}) + page::frame(2, page::Answer(drawn)));
    while (reader.take()) {
    }
    EXPECT_TRUE(reader.broken());
}

// A frame whose head claims more than its kind may hold is refused at the
// head, before its body is kept.
TEST_F(PageMessagesAnswers, AFrameTooLargeForItsKindIsRefusedAtItsHead) {
    std::string head = laid(page::Laid{10, 300, "t", {}, false}).substr(0, 16);
    head[8 + 3] = 0x7f; // some two gigabytes of fields to come
    page::AnswerReader reader = reader_after(head);
    EXPECT_FALSE(reader.take());
    EXPECT_TRUE(reader.broken());
}

// The screen asked for follows the view the program was given: a new
// width and height after the page, the display's scale of the page.
TEST_F(PageMessagesAnswers, TheScreenAskedForFollowsTheView) {
    page::AnswerReader reader;
    reader.asked(1, page::Request(open_page()));
    reader.asked(2, page::Request(page::Resize{101, 51}));
    reader.asked(3, page::Request(page::DrawScreen{0}));
    reader.feed(laid(page::Laid{10, 300, "t", {}, false}) +
                page::frame(2, page::Answer(page::Laid{10, 101, "t", {}, false})) +
                page::frame(3, page::Answer(screen(152, 77, 0))));
    int read = 0;
    while (reader.take()) {
        ++read;
    }
    EXPECT_EQ(read, 3);
    EXPECT_FALSE(reader.broken());
    const struct {
        page::ViewSettings view;
        int width;
        int height;
    } sizes[] = {{{746, 534, 1.0}, 746, 534},
                 {{746, 534, 1.25}, 933, 668},
                 {{5, 100000, 1.0}, 16, 8192},
                 {{100, 100, 99.0}, 400, 400},
                 {{100, 100, -1.0}, 50, 50}};
    for (const auto& each : sizes) {
        const page::ScreenSize size = page::screen_size(each.view);
        EXPECT_EQ(size.width, each.width) << each.view.width << " at " << each.view.pixel_ratio;
        EXPECT_EQ(size.height, each.height) << each.view.height << " at " << each.view.pixel_ratio;
    }
}

} // namespace
