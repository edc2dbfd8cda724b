// The box's reader of the program's answers: each answer is the oldest
// request's, of a kind that request takes, within what it asked for, and
// the place of what it holds is cut to the page and its screen.

#include "platform/answer_reader.h"

#include <climits>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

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
        open.view.scroll_bar_width = 17;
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
    // Each link 24 bytes and its address: 256 KB together.
    drawn.links.assign(page::kMostLinks, page::Link{1, 2, 3, 4, std::string(232, 'h')});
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
    const std::string page_laid = laid(page::Laid{10, 300, "t", {}, false});
    const struct {
        const char* what;
        std::string answers;
    } cases[] = {
        {"a screen larger than the view", page_laid + page::frame(2, page::Answer(screen(4000, 4000)))},
        {"a screen one pixel narrower", page_laid + page::frame(2, page::Answer(screen(449, 300)))},
        {"a screen of no rows and the widest rows",
         page_laid + page::frame(2, page::Answer(screen(0x7fffffff, 0)))},
        {"a screen of another place", page_laid + page::frame(2, page::Answer(screen(450, 300, 41)))},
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

// Every bound of every answer, each as a pair: the answer at the bound is
// read, and the same one past it marks the program broken. The view is 300
// by 200 layout pixels, a scroll bar of 17, at 150 %.
TEST_F(PageMessagesAnswers, EachAnswerIsReadAtItsBoundsAndRefusedPastThem) {
    const auto wanted = [](int sheets, int pictures, std::size_t address_bytes) {
        page::Wants wants;
        wants.sheets.assign(static_cast<std::size_t>(sheets), std::string(address_bytes, 's'));
        for (int i = 0; i < pictures; ++i) {
            wants.pictures.push_back({static_cast<std::uint32_t>(i), std::string(address_bytes, 'p')});
        }
        return page::Answer(std::move(wants));
    };
    const auto preview = [](int height, int width) {
        page::Wants wants;
        wants.sheets.push_back("http://h/a.css");
        wants.preview_height = height;
        wants.preview_width = width;
        return page::Answer(std::move(wants));
    };
    const auto page_of = [](int height, int width, int content_width) {
        page::Laid laid{height, width, "t", {}, false};
        laid.content_width = content_width;
        return page::Answer(std::move(laid));
    };
    const auto with_text = [](std::size_t bytes) {
        return page::Answer(page::Laid{10, 300, std::string(bytes, 'x'), {}, false});
    };
    const auto with_anchors = [](std::size_t count, std::size_t name_bytes) {
        page::Laid laid{10, 300, "t", {}, false};
        laid.anchors.assign(count, page::Anchor{std::string(name_bytes, 'a'), 0});
        return page::Answer(std::move(laid));
    };
    // A screen of `count` links, the last of whose addresses is `last`
    // bytes long and the others `each`.
    const auto with_links = [](std::size_t count, std::size_t each, std::size_t last) {
        page::Screen drawn = screen(450, 300);
        drawn.links.assign(count, page::Link{1, 2, 3, 4, std::string(each, 'h')});
        drawn.links.back().href.assign(last, 'h');
        return page::Answer(std::move(drawn));
    };
    const page::Request the_page = open_page();
    const page::Request draw = page::DrawScreen{40};
    const struct {
        const char* what;
        std::optional<page::Request> asked; // after the page, which is answered
        page::Answer at;
        page::Answer past;
    } cases[] = {
        {"sheets and pictures wanted", std::nullopt, wanted(16, 16, 10), wanted(16, 17, 10)},
        {"a wanted address", std::nullopt, wanted(1, 1, 8192), wanted(1, 1, 8193)},
        {"a preview's height", std::nullopt, preview(33'554'432, 300), preview(33'554'433, 300)},
        {"a preview at the view's width", std::nullopt, preview(400, 300), preview(400, 301)},
        {"a preview beside the scroll bar", std::nullopt, preview(400, 283), preview(400, 282)},
        {"a page's height", std::nullopt, page_of(33'554'432, 300, 0), page_of(33'554'433, 300, 0)},
        {"a page of no height", std::nullopt, page_of(0, 300, 0), page_of(-1, 300, 0)},
        {"a page at the view's width", std::nullopt, page_of(10, 300, 0), page_of(10, 301, 0)},
        {"a page beside the scroll bar", std::nullopt, page_of(10, 283, 0), page_of(10, 282, 0)},
        {"a page at a new width", page::Resize{101, 51}, page_of(10, 101, 0), page_of(10, 300, 0)},
        {"a page's widest content", std::nullopt, page_of(10, 300, 33'554'432), page_of(10, 300, 33'554'433)},
        {"a page of no content", std::nullopt, page_of(10, 300, 0), page_of(10, 300, -1)},
        {"a page's text", std::nullopt, with_text(4 << 20), with_text((4 << 20) + 1)},
        {"anchors", std::nullopt, with_anchors(4096, 1), with_anchors(4097, 1)},
        {"an anchor's name", std::nullopt, with_anchors(1, 1024), with_anchors(1, 1025)},
        {"links", draw, with_links(1024, 0, 0), with_links(1025, 0, 0)},
        {"links' bytes", draw, with_links(1024, 232, 232), with_links(1024, 232, 233)},
        {"a link's address", draw, with_links(1, 0, 16 << 10), with_links(1, 0, (16 << 10) + 1)},
        {"a screen's size", draw, page::Answer(screen(450, 300)), page::Answer(screen(451, 300))},
        {"a reason", std::nullopt, page::Answer(page::Failed{std::string(4096, 'r')}),
         page::Answer(page::Failed{std::string(4097, 'r')})},
        {"a selection's text", page::Select{page::Select::How::all, 0, 0},
         page::Answer(page::Selected{std::string(4 << 20, 's')}),
         page::Answer(page::Selected{std::string((4 << 20) + 1, 's')})},
    };
    for (const auto& c : cases) {
        for (const bool past : {false, true}) {
            page::AnswerReader reader;
            reader.asked(1, the_page);
            std::string answers;
            if (c.asked) {
                reader.asked(2, *c.asked);
                answers = laid(page::Laid{10, 300, "t", {}, false});
            }
            answers += page::frame(c.asked ? 2 : 1, past ? c.past : c.at);
            reader.feed(answers);
            int read = 0;
            while (reader.take()) {
                ++read;
            }
            EXPECT_EQ(reader.broken(), past) << c.what << (past ? " past its bound" : " at its bound");
            EXPECT_EQ(read, past ? (c.asked ? 1 : 0) : (c.asked ? 2 : 1)) << c.what;
        }
    }
}

// A place merely off the page is cut to it: an anchor's top to the page's
// ends, a link's rectangle to the screen it came with (300 by 200 layout
// pixels), and a link that lies on none of it is dropped. Ends of an int
// cost no overflow.
TEST_F(PageMessagesAnswers, PlacesOffThePageAreCutToIt) {
    page::Laid page_laid{
        900, 300, "t", {{"far", INT_MAX}, {"above", INT_MIN}, {"in", 5}, {"end", 900}}, false};
    page::Screen drawn = screen(450, 300);
    drawn.links = {{10, 20, 30, 40, "in.html"},
                   {-10, 190, 50, 50, "corner.html"},
                   {290, 0, 100, 5, "right.html"},
                   {-1000, 5, 2000, 10, "across.html"},
                   {INT_MAX, INT_MAX, INT_MAX, INT_MAX, "far.html"},
                   {INT_MIN, INT_MIN, INT_MAX, INT_MAX, "above.html"},
                   {INT_MAX - 5, 30, INT_MAX, 10, "past.html"},
                   {100, 100, -5, 10, "backwards.html"},
                   {0, 200, 10, 10, "below.html"},
                   {300, 0, 10, 10, "beside.html"}};
    page::AnswerReader reader = reader_after(laid(page_laid) + page::frame(2, page::Answer(drawn)));
    const auto first = reader.take();
    const auto second = reader.take();
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(reader.broken());
    std::vector<std::pair<std::string, int>> tops;
    for (const page::Anchor& anchor : std::get<page::Laid>(first->message).anchors) {
        tops.emplace_back(anchor.name, anchor.top);
    }
    EXPECT_EQ(tops, (std::vector<std::pair<std::string, int>>{
                        {"far", 900}, {"above", 0}, {"in", 5}, {"end", 900}}));
    std::vector<std::tuple<int, int, int, int, std::string>> links;
    for (const page::Link& link : std::get<page::Screen>(second->message).links) {
        links.emplace_back(link.x, link.y, link.width, link.height, link.href);
    }
    EXPECT_EQ(links,
              (std::vector<std::tuple<int, int, int, int, std::string>>{{10, 20, 30, 40, "in.html"},
                                                                        {0, 190, 40, 10, "corner.html"},
                                                                        {290, 0, 10, 5, "right.html"},
                                                                        {0, 5, 300, 10, "across.html"}}));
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
        {"a preview with a sheet", wants(true, 1068, 283), true},
        {"no preview", wants(false, 0, 0), true},
        {"a preview without a sheet", wants(false, 1068, 283), false},
        {"a preview of no width", wants(true, 1068, 0), false},
        {"a preview above the page", wants(true, -5, 283), false},
        {"pictures awaited",
         [&] {
             page::Wants awaited = wants(false, 0, 0);
             awaited.pictures_awaited = true;
             return awaited;
         }(),
         true},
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
            EXPECT_EQ(got.pictures_awaited, c.answer.pictures_awaited) << c.what;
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
// then asked for the rest, which comes further down the page with each
// request until it comes whole.
TEST_F(PageMessagesAnswers, APageLaidOutInPartIsFollowedByTheWhole) {
    page::FrameReader requests(page::kMaxRequestBytes);
    requests.feed(page::frame(3, page::Request(page::FinishLayout{})));
    const auto rest = requests.take_request();
    ASSERT_TRUE(rest);
    EXPECT_TRUE(std::holds_alternative<page::FinishLayout>(rest->message));
    EXPECT_EQ(rest->sequence, 3u);

    page::Laid first{1068, 300, "t", {}, false, false};
    page::Laid further{40000, 300, "t", {}, false, false};
    page::Laid whole{90000, 300, "t", {{"far", 89000}}, false, true};
    page::AnswerReader reader = reader_after(laid(first) + page::frame(2, page::Answer(screen(450, 300))));
    reader.asked(3, page::Request(page::FinishLayout{}));
    reader.asked(4, page::Request(page::FinishLayout{}));
    reader.feed(page::frame(3, page::Answer(further)) + page::frame(4, page::Answer(whole)));
    const auto got_first = reader.take();
    ASSERT_TRUE(got_first);
    EXPECT_FALSE(std::get<page::Laid>(got_first->message).whole);
    EXPECT_EQ(std::get<page::Laid>(got_first->message).height, 1068);
    ASSERT_TRUE(reader.take());
    const auto got_further = reader.take();
    ASSERT_TRUE(got_further);
    EXPECT_FALSE(std::get<page::Laid>(got_further->message).whole);
    EXPECT_EQ(std::get<page::Laid>(got_further->message).height, 40000);
    const auto got_whole = reader.take();
    ASSERT_TRUE(got_whole);
    EXPECT_TRUE(std::get<page::Laid>(got_whole->message).whole);
    EXPECT_EQ(std::get<page::Laid>(got_whole->message).anchors.at(0).top, 89000);
    EXPECT_FALSE(reader.broken());
}

// A page in part has no anchors yet; the rest is answered by the page or
// by the pictures it names, a new size by the page only.
TEST_F(PageMessagesAnswers, APageInPartHasNoAnchorsYet) {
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
        {"a page in part with anchors", open_page(), page::frame(1, page::Answer(in_part_with_anchor))},
        {"the rest in part with anchors", page::FinishLayout{},
         page::frame(1, page::Answer(in_part_with_anchor))},
        {"a page neither whole nor in part", open_page(), whole_byte_two},
        {"a screen for the rest", page::FinishLayout{}, page::frame(1, page::Answer(screen(450, 300)))},
        {"wants for a new size", page::Resize{300, 200}, page::frame(1, page::Answer(page::Wants{}))},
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

// A page laid out anew may bring its first screen, drawn in the slot its
// request named for it: that slot, the page's top, the view's size, no
// pixels in the frame. Anything else marks the program broken, as a screen
// asked for would; a request naming no slot of the memory is not read.
TEST_F(PageMessagesAnswers, APagesTopComesOnlyInTheSlotNamedForIt) {
    const auto top = [](int slot, int at = 0, int width = 450) {
        page::Screen drawn = screen(width, 300, at);
        drawn.slot = slot;
        drawn.pixels.clear();
        drawn.links.push_back({10, 20, 30, 40, "next.html"});
        return drawn;
    };
    const auto laid_with = [](std::optional<page::Screen> drawn) {
        page::Laid answer{900, 300, "t", {}, false};
        answer.top = std::move(drawn);
        return page::Answer(std::move(answer));
    };
    const auto preview_with = [](std::optional<page::Screen> drawn, int preview_height = 400) {
        page::Wants answer;
        answer.sheets = {"a.css"};
        answer.preview_height = preview_height;
        answer.preview_width = 300;
        answer.top = std::move(drawn);
        return page::Answer(std::move(answer));
    };
    const auto read_after = [](int top_slot, const page::Answer& answer) {
        page::OpenPage open = open_page();
        open.top_slot = top_slot;
        page::AnswerReader reader;
        reader.asked(1, page::Request(open));
        reader.feed(page::frame(1, answer));
        std::optional<page::Framed<page::Answer>> got = reader.take();
        EXPECT_EQ(got.has_value(), !reader.broken());
        return got;
    };
    const auto page_top = [](const std::optional<page::Framed<page::Answer>>& got) {
        const auto* laid = std::get_if<page::Laid>(&got->message);
        return laid != nullptr ? laid->top : std::get<page::Wants>(got->message).top;
    };
    for (const page::Answer& answer : {laid_with(top(5)), preview_with(top(5))}) {
        const auto got = read_after(5, answer);
        ASSERT_TRUE(got);
        const std::optional<page::Screen> drawn = page_top(got);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->slot, 5);
        EXPECT_EQ(drawn->links.at(0).href, "next.html");
    }
    // A page without one, where a slot was named or not.
    EXPECT_TRUE(read_after(5, laid_with(std::nullopt)));
    EXPECT_TRUE(read_after(page::kNoSlot, laid_with(std::nullopt)));
    page::Screen with_pixels = top(5);
    with_pixels.pixels.assign(450 * 300 * 4, '\x10');
    page::Screen in_frame = top(page::kNoSlot);
    in_frame.pixels.assign(450 * 300 * 4, '\x10');
    const struct {
        const char* what;
        int named;
        page::Answer answer;
    } cases[] = {
        {"a top where no slot was named", page::kNoSlot, laid_with(top(5))},
        {"a top in another slot", 5, laid_with(top(4))},
        {"a top below the page's top", 5, laid_with(top(5, 40))},
        {"a top narrower than the view", 5, laid_with(top(5, 0, 449))},
        {"a top with its pixels in the frame as well", 5, laid_with(with_pixels)},
        {"a top in the frame", 5, laid_with(in_frame)},
        {"a top of no preview", 5, preview_with(top(5), 0)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(read_after(c.named, c.answer)) << c.what;
    }
    // What asks for a screen, a new width or the rest names no top slot.
    page::AnswerReader rest;
    rest.asked(1, page::Request(open_page()));
    rest.asked(2, page::Request(page::FinishLayout{}));
    page::Laid whole{900, 300, "t", {}, true};
    whole.top = top(0);
    rest.feed(laid(page::Laid{10, 300, "t", {}, false}) + page::frame(2, page::Answer(whole)));
    EXPECT_TRUE(rest.take());
    EXPECT_FALSE(rest.take());
    EXPECT_TRUE(rest.broken());

    for (const int slot : {page::kScreenSlots, -2}) {
        page::OpenPage open = open_page();
        open.top_slot = slot;
        page::FrameReader requests(page::kMaxRequestBytes);
        requests.feed(page::frame(1, page::Request(open)) +
                      page::frame(2, page::Request(page::Resources{{}, {}, false, slot})));
        EXPECT_FALSE(requests.take_request()) << slot;
        EXPECT_TRUE(requests.broken()) << slot;
    }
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
// head, before its body is kept; one that claims just that much is waited
// for. Each kind's most is every field at its bound, with its length or
// count before it.
TEST_F(PageMessagesAnswers, AFrameTooLargeForItsKindIsRefusedAtItsHead) {
    const auto head = [](std::uint32_t sequence, const page::Answer& kind, std::uint64_t fields) {
        std::string bytes = page::frame(sequence, kind).substr(0, 16);
        for (int i = 0; i < 8; ++i) {
            bytes[8 + i] = static_cast<char>((fields >> (8 * i)) & 0xFF);
        }
        return bytes;
    };
    const std::string page_laid = laid(page::Laid{10, 300, "t", {}, false});
    const struct {
        const char* what;
        std::optional<page::Request> asked; // after the page, which is answered
        page::Answer kind;
        std::uint64_t most;
    } cases[] = {
        // Two counts, 32 addresses of 8 KB with their lengths and indexes,
        // the preview's two sides, two flags (the pictures awaited, no top).
        {"what a page wants", std::nullopt, page::Wants{}, 8 + 8 + 32 * (4 + 8 + 8192) + 4 + 4 + 2},
        // Three sides, 4 MB of text, 4,096 anchors of 1 KB, three flags.
        {"a page laid out", std::nullopt, page::Laid{},
         3 * 4 + 8 + (4 << 20) + 8 + 4096 * (8 + 1024 + 4) + 3},
        // Where a slot was named for its top: that screen in its slot too.
        {"a page laid out with its top", page::Resources{{}, {}, false, 2}, page::Laid{},
         3 * 4 + 8 + (4 << 20) + 8 + 4096 * (8 + 1024 + 4) + 3 + 5 * 4 + 8 + 8 + (256 << 10)},
        {"what a page wants with its top", page::Resources{{}, {}, false, 2}, page::Wants{},
         8 + 8 + 32 * (4 + 8 + 8192) + 4 + 4 + 2 + 5 * 4 + 8 + 8 + (256 << 10)},
        // Five numbers, no pixels, 256 KB of links.
        {"a screen in a slot", page::DrawScreen{40, 0, 3}, page::Screen{}, 5 * 4 + 8 + 8 + (256 << 10)},
        // The same and 450 by 300 pixels of four bytes.
        {"a screen with its pixels", page::DrawScreen{40}, page::Screen{},
         5 * 4 + 8 + 450 * 300 * 4 + 8 + (256 << 10)},
        // 4 KB of reason, and whether the program ends after it.
        {"a failure", std::nullopt, page::Failed{}, 8 + 4096 + 1},
        {"a selection", page::Select{}, page::Selected{}, 8 + (4 << 20)},
    };
    for (const auto& c : cases) {
        for (const std::uint64_t fields : {c.most, c.most + 1}) {
            page::AnswerReader reader;
            reader.asked(1, open_page());
            std::string answers;
            if (c.asked) {
                reader.asked(2, *c.asked);
                answers = page_laid;
            }
            reader.feed(answers + head(c.asked ? 2 : 1, c.kind, fields));
            while (reader.take()) {
            }
            EXPECT_EQ(reader.broken(), fields > c.most) << c.what << " claiming " << fields << " bytes";
        }
    }
    // Some two gigabytes of a page: past what a frame may hold at all.
    page::AnswerReader reader = reader_after(head(1, page::Laid{}, 0x7f000000));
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
