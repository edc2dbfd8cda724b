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
    open.bytes = std::string("<html>\0\xff</html>", 15);
    open.kind = page::PageKind::picture;
    open.view.pixel_ratio = 1.5;
    open.view.font_family = "WenQuanYi";
    open.text_only = true;
    std::string stream = page::frame(1, page::Request(open));
    stream += page::frame(2, page::Request(page::Resources{{{"a.css", "p {}"}}, {{3, "\x89PNG"}}}));
    stream += page::frame(3, page::Request(page::DrawScreen{480}));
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
        ASSERT_EQ(read.size(), 3u) << piece;
        const auto& got = std::get<page::OpenPage>(read[0].message);
        EXPECT_EQ(got.bytes, open.bytes);
        EXPECT_EQ(got.kind, page::PageKind::picture);
        EXPECT_EQ(got.view.pixel_ratio, 1.5);
        EXPECT_EQ(got.view.font_family, "WenQuanYi");
        EXPECT_TRUE(got.text_only);
        EXPECT_EQ(std::get<page::Resources>(read[1].message).pictures.at(0).first, 3u);
        EXPECT_EQ(std::get<page::DrawScreen>(read[2].message).top, 480);
        EXPECT_EQ(read[2].sequence, 3u);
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
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"pixels that do not fill the screen", short_pixels},
                 {"an unknown kind", unknown_kind},
                 {"a length past the bound", past_bound},
                 {"fields that do not fill the frame", trailing}};
    for (const auto& c : cases) {
        page::FrameReader reader(page::kMaxAnswerBytes);
        reader.feed(c.bytes);
        EXPECT_FALSE(reader.take_answer()) << c.what;
        EXPECT_TRUE(reader.broken()) << c.what;
    }
    // A frame still coming is no fault.
    page::FrameReader reader(page::kMaxAnswerBytes);
    reader.feed(std::string_view(good).substr(0, good.size() - 1));
    EXPECT_FALSE(reader.take_answer());
    EXPECT_FALSE(reader.broken());
}

} // namespace
