// The browser box's links: which link of the screens held is under a point
// of the view (each screen cuts a link to itself, later screens first, stale
// screens passed over, the topmost-leftmost link first where links
// overlap), and how the address of one reads in the box's own lines.

#include "platform/browser_links.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::BrowserLinks;

// A screen as the box holds it: where it starts on the page, and its links
// in screen pixels.
struct HeldScreen {
    // Where the screen's top left corner lies on the page; a link's own position is added to it.
    int top = 0, left = 0;
    bool stale = false;
    std::vector<page::Link> links;
};

// The result points into held and copies no links. The caller must keep held alive, and must not
// resize it or its link vectors, for as long as the screens or an index made from them are in use.
std::vector<BrowserLinks::Screen> screens_of(const std::vector<HeldScreen>& held) {
    std::vector<BrowserLinks::Screen> screens;
    for (const HeldScreen& each : held) {
        // The loop variable is a reference, so this is the address of the caller's own vector.
        // With a copy it would dangle after each pass.
        screens.push_back({each.top, each.left, each.stale, &each.links});
    }
    return screens;
}

// Turns a null result into "(none)", which is no address used in these tests, so that a miss can
// be listed as an expected value.
std::string href_at(const BrowserLinks::Index& index, QPoint point) {
    const page::Link* link = index.at(point);
    return link != nullptr ? link->href : "(none)";
}

// "href x,y wxh" for each link shown, in order.
std::vector<std::string> described(const BrowserLinks::Index& index) {
    std::vector<std::string> out;
    for (const BrowserLinks::ShownLink& shown : index.shown()) {
        const QRect& r = shown.rect;
        out.push_back(shown.link->href + " " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
                      std::to_string(r.width()) + "x" + std::to_string(r.height()));
    }
    return out;
}

// A point in pixels of the view, not of the page, and the address expected under it.
struct Probe {
    QPoint at;
    std::string href;
};

// scrolled is the page position of the view's top left corner. shown lists the links in the
// index's order, which also decides which one wins where they overlap; probes are then asked of
// the same index.
struct IndexCase {
    const char* what;
    std::vector<HeldScreen> screens;
    QPoint scrolled;
    QSize view;
    std::vector<std::string> shown;
    std::vector<Probe> probes;
};

TEST(BrowserLinksIndex, TheLinkUnderAPointIsTheOneTheScreensHold) {
    const QSize view(400, 300);
    // Positions work out as link + screen - scrolled. In the first case the later screen starts at
    // 50 and holds the link at 40, so it lies at 90 with height 20. That covers the earlier
    // screen's piece at 90 with height 10, and one link is left. In the case scrolled by 400,
    // edge.html lies at 590 - 400 = 190 and below.html at 600 + 50 - 400 = 250, while past.html at
    // 350 falls below the view's 300.
    const IndexCase cases[] = {
        {"a piece an earlier screen cut at its bottom is the whole a later screen holds",
         {{0, 0, false, {{10, 90, 50, 10, "a.html"}}}, {50, 0, false, {{10, 40, 50, 20, "a.html"}}}},
         {},
         view,
         {"a.html 10,90 50x20"},
         {{{20, 95}, "a.html"}, {{20, 105}, "a.html"}, {{20, 111}, "(none)"}}},
        {"a later screen's piece within an earlier screen's whole gives way to it",
         {{50, 0, false, {{10, 40, 50, 20, "a.html"}}}, {0, 0, false, {{10, 90, 50, 10, "a.html"}}}},
         {},
         view,
         {"a.html 10,90 50x20"},
         {{{20, 105}, "a.html"}}},
        {"the pieces of a link across lines are each shown, once though two screens hold them",
         {{0, 0, false, {{300, 0, 60, 20, "w.html"}, {0, 20, 80, 20, "w.html"}}},
          {0, 0, false, {{300, 0, 60, 20, "w.html"}, {0, 20, 80, 20, "w.html"}}}},
         {},
         view,
         {"w.html 300,0 60x20", "w.html 0,20 80x20"},
         {{{310, 10}, "w.html"}, {{10, 30}, "w.html"}, {{100, 30}, "(none)"}}},
        {"a piece of another address is another link, and a later screen's comes first at a place",
         {{0, 0, false, {{0, 0, 100, 20, "old.html"}}}, {0, 0, false, {{0, 0, 100, 20, "new.html"}}}},
         {},
         view,
         {"new.html 0,0 100x20", "old.html 0,0 100x20"},
         {{{50, 10}, "new.html"}}},
        {"a stale screen's links are passed over",
         {{0, 0, true, {{0, 0, 100, 20, "gone.html"}, {0, 40, 100, 20, "gone.html"}}},
          {0, 0, false, {{0, 40, 100, 20, "kept.html"}}}},
         {},
         view,
         {"kept.html 0,40 100x20"},
         {{{50, 10}, "(none)"}, {{50, 50}, "kept.html"}}},
        {"overlapping links: the topmost, then the leftmost, is under the point",
         {{0,
           0,
           false,
           {{60, 10, 40, 20, "inner.html"},
            {0, 0, 300, 100, "outer.html"},
            {40, 120, 100, 20, "right.html"},
            {20, 120, 100, 20, "left.html"}}}},
         {},
         view,
         {"outer.html 0,0 300x100", "inner.html 60,10 40x20", "left.html 20,120 100x20",
          "right.html 40,120 100x20"},
         {{{70, 15}, "outer.html"},
          {{299, 99}, "outer.html"},
          {{60, 130}, "left.html"},
          {{130, 130}, "right.html"}}},
        {"what the view shows, where it shows it: the page scrolled, links outside left out",
         {{0, 0, false, {{10, 10, 50, 20, "above.html"}, {10, 590, 50, 20, "edge.html"}}},
          {600,
           0,
           false,
           {{10, 50, 50, 20, "below.html"},
            {500, 10, 50, 20, "right.html"},
            {10, 150, 50, 20, "past.html"}}}},
         {0, 400},
         view,
         {"edge.html 10,190 50x20", "below.html 10,250 50x20"},
         {{{20, 195}, "edge.html"}, {{20, 255}, "below.html"}, {{20, 20}, "(none)"}}},
        {"the view scrolled sideways",
         {{0, 100, false, {{10, 10, 50, 20, "a.html"}}}},
         {80, 0},
         view,
         {"a.html 30,10 50x20"},
         {{{35, 15}, "a.html"}, {{15, 15}, "(none)"}}},
        {"a link tall as the view against the short ones it overlaps, above and below",
         {{0,
           0,
           false,
           {{0, 100, 40, 20, "short.html"},
            {0, 0, 40, 300, "tall.html"},
            {0, 200, 40, 20, "lower.html"},
            {0, 190, 40, 100, "later.html"}}}},
         {},
         view,
         {"tall.html 0,0 40x300", "short.html 0,100 40x20", "later.html 0,190 40x100",
          "lower.html 0,200 40x20"},
         {{{10, 110}, "tall.html"}, {{10, 205}, "tall.html"}, {{50, 205}, "(none)"}}},
        {"a tall link below a short one that overlaps it",
         {{0, 0, false, {{0, 105, 40, 190, "tall.html"}, {0, 100, 40, 20, "short.html"}}}},
         {},
         view,
         {"short.html 0,100 40x20", "tall.html 0,105 40x190"},
         {{{10, 110}, "short.html"}, {{10, 130}, "tall.html"}, {{10, 294}, "tall.html"}}},
        {"a point beside the view, where a press was carried, finds a link reaching there",
         {{0, 0, false, {{10, 0, 50, 30, "top.html"}}}},
         {0, 10},
         view,
         {"top.html 10,-10 50x30"},
         {{{20, -5}, "top.html"}, {{20, 5}, "top.html"}, {{20, 25}, "(none)"}, {{20, 400}, "(none)"}}},
        {"an empty view shows no link",
         {{0, 0, false, {{0, 0, 50, 20, "a.html"}}}},
         {},
         QSize(0, 0),
         {},
         {{{10, 10}, "(none)"}}},
    };
    for (const IndexCase& c : cases) {
        const std::vector<BrowserLinks::Screen> screens = screens_of(c.screens);
        // The index is built once for each case and then asked repeatedly, so a probe must not
        // change what a later one finds.
        const BrowserLinks::Index index(screens, c.scrolled, c.view);
        EXPECT_EQ(described(index), c.shown) << c.what;
        for (const Probe& probe : c.probes) {
            EXPECT_EQ(href_at(index, probe.at), probe.href)
                << c.what << " at " << probe.at.x() << "," << probe.at.y();
        }
    }
}

// The links shown found the plain way, as the box once found them on every
// move: each link against every link kept so far.
std::vector<BrowserLinks::ShownLink> shown_plainly(const std::vector<HeldScreen>& screens, QPoint at,
                                                   QSize size) {
    // Holds to one rule throughout: no link kept lies within another kept link of the same
    // address. Each new link is therefore either dropped or first clears out the ones it covers.
    std::vector<BrowserLinks::ShownLink> shown;
    const QRect view(QPoint(0, 0), size);
    // Later screens go first. Where two screens hold the same rectangle for the same address, the
    // later one's link is already kept and the earlier one's is dropped as contained.
    for (auto held = screens.rbegin(); held != screens.rend(); ++held) {
        if (held->stale) {
            continue;
        }
        for (const page::Link& link : held->links) {
            // From screen to page to view: a link at x 10 on a screen starting at 100, with the
            // view scrolled to 80, is shown at 30.
            const QRect rect(link.x + held->left - at.x(), link.y + held->top - at.y(), link.width,
                             link.height);
            if (!rect.intersects(view)) {
                continue;
            }
            // Pieces are matched by address, so links with different addresses are both kept even
            // at the very same place.
            const auto same = [&](const BrowserLinks::ShownLink& other) {
                return other.link->href == link.href;
            };
            // QRect::contains also holds for an equal rectangle, which is what makes a link held
            // by two screens appear once.
            if (std::none_of(shown.begin(), shown.end(),
                             [&](const auto& other) { return same(other) && other.rect.contains(rect); })) {
                // The new link may cover several smaller pieces kept before it, so all of them go
                // before it is added. A kept 50x10 piece at 10,90, for instance, gives way to a
                // 50x20 one at the same place.
                std::erase_if(shown,
                              [&](const auto& other) { return same(other) && rect.contains(other.rect); });
                // Stores a pointer into screens, so the result is valid only as long as the
                // caller's screens stay unchanged.
                shown.push_back({rect, &link});
            }
        }
    }
    // The sort must be stable: links with the same top and left keep the order they were added in,
    // which leaves a later screen's link ahead of an earlier one's.
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) {
        return std::pair(a.rect.top(), a.rect.left()) < std::pair(b.rect.top(), b.rect.left());
    });
    return shown;
}

// Screens as the box holds them around a view (overlapping, some stale),
// their links of few addresses, many of them pieces of one another and of
// every height: at every point the index finds what the plain way finds.
TEST(BrowserLinksIndex, EveryPointFindsWhatWalkingEveryLinkFinds) {
    // The fixed seed repeats the same rounds on every run with one standard library. How the
    // distribution maps the engine's numbers is left to the library, so another one may draw
    // different rounds.
    std::mt19937 random(20261217);
    const auto in = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int round = 0; round < 40; ++round) {
        const QSize view(in(50, 300), in(50, 400));
        std::vector<HeldScreen> screens(static_cast<std::size_t>(in(1, 5)));
        for (HeldScreen& screen : screens) {
            // Screens start at 0, 100, 200 or 300 down and 0 or 50 across, while links reach past
            // 400 down, so the screens overlap and hold links at nearby places.
            screen.top = in(0, 3) * 100;
            screen.left = in(0, 1) * 50;
            // About one screen in five is stale.
            screen.stale = in(0, 4) == 0;
            const int count = in(0, 60);
            for (int i = 0; i < count; ++i) {
                // Starting as low as -20 puts some links partly or wholly outside the screen and
                // the view.
                const int x = in(-20, 300);
                const int y = in(-20, 400);
                // About one link in five is tall, 50 to 400, and the rest are 5 to 30. The mix
                // makes tall links overlap many short ones that start further down.
                const int height = in(0, 4) == 0 ? in(50, 400) : in(5, 30);
                // Six addresses for up to 60 drawn links make it common for links of one address
                // to meet, which is when the containment rule matters.
                screen.links.push_back({x, y, in(1, 120), height, "p" + std::to_string(in(0, 5)) + ".html"});
                // The piece takes the lower half of the link's height but draws its own width. It
                // lies within the link when it is no wider, and sticks out to the right otherwise,
                // so both outcomes occur.
                if (in(0, 2) == 0) {
                    // A piece of it, cut as another screen would cut it.
                    screen.links.push_back(
                        {x, y + height / 2, in(1, 120), height / 2, screen.links.back().href});
                }
            }
        }
        const QPoint scrolled(in(0, 60), in(0, 300));
        // These point into screens, which must not change from here to the end of the round.
        const std::vector<BrowserLinks::Screen> held = screens_of(screens);
        const BrowserLinks::Index index(held, scrolled, view);
        const std::vector<BrowserLinks::ShownLink> plain = shown_plainly(screens, scrolled, view);
        // Fatal, since the loop below reads both lists by the same index.
        ASSERT_EQ(index.shown().size(), plain.size()) << "round " << round;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            // Compares pointers and not addresses of pages, so it also tells which screen's link
            // was kept when several hold the same one.
            EXPECT_EQ(index.shown()[i].link, plain[i].link) << "round " << round << ", link " << i;
            EXPECT_EQ(index.shown()[i].rect, plain[i].rect) << "round " << round << ", link " << i;
        }
        // Points start 10 outside the view and go on past its far edges, because a link reaching
        // beyond the view can be found there too. Steps of 3 and 7 keep the number of points down
        // while still landing within short links.
        for (int y = -10; y < view.height() + 10; y += 3) {
            for (int x = -10; x < view.width() + 10; x += 7) {
                const page::Link* expected = nullptr;
                // The list is sorted from the top and then from the left, so the first link
                // containing the point is the expected one; with none, expected stays null.
                for (const auto& shown : plain) {
                    if (shown.rect.contains(QPoint(x, y))) {
                        expected = shown.link;
                        break;
                    }
                }
                // Fatal, so that one wrong index stops the test at its first point and does not
                // report thousands.
                ASSERT_EQ(index.at(QPoint(x, y)), expected) << "round " << round << " at " << x << "," << y;
            }
        }
    }
}

// The box asks for the index on every move: it is made again only when the
// screens held, the view's place or its size changed.
TEST(BrowserLinksIndex, IsMadeAgainOnlyForAnotherView) {
    QWidget viewport;
    BrowserLinks links(&viewport);
    std::vector<HeldScreen> held{{0, 0, false, {{0, 0, 50, 20, "a.html"}}}};
    // Counts the calls of screens, which stands for the number of times an index was made: the
    // callable should run only when the kept index does not fit the view asked for.
    int made = 0;
    const auto screens = [&] {
        ++made;
        return screens_of(held);
    };
    // The leading number stands for the set of screens held and has to change whenever they do.
    const BrowserLinks::View first{1, QPoint(0, 0), QSize(200, 100)};
    EXPECT_EQ(href_at(links.index(first, screens), {10, 10}), "a.html");
    EXPECT_EQ(href_at(links.index(first, screens), {10, 10}), "a.html");
    EXPECT_EQ(made, 1);
    // Each view differs from the one before it in a single value: the number, then the place, then
    // the height. Each must cause one new index by itself.
    const BrowserLinks::View others[] = {{2, QPoint(0, 0), QSize(200, 100)},
                                         {2, QPoint(0, 5), QSize(200, 100)},
                                         {2, QPoint(0, 5), QSize(200, 90)}};
    for (const BrowserLinks::View& view : others) {
        // Asked twice in a row, so the second call must reuse the index. One from before and three
        // here make the 4 expected below.
        links.index(view, screens);
        links.index(view, screens);
    }
    EXPECT_EQ(made, 4);
    // The change to the link is not noticed by itself; the number 3 in the next view is what has
    // the index made again.
    held[0].links[0].href = "b.html";
    EXPECT_EQ(href_at(links.index({3, QPoint(0, 0), QSize(200, 100)}, screens), {10, 10}), "b.html");
}

// Reads up to the terminating zero, so the text must not contain one. Comparing in UTF-8 lets a
// failed check print both addresses as text.
std::string utf8(const char16_t* text) {
    return QString::fromUtf16(text).toStdString();
}

// An address shows its escaped characters as they read, but nothing that
// could pass for something else or for nothing, and no byte that is no
// UTF-8.
TEST(ReadableAddress, EscapedCharactersReadAsThemselvesButNothingMisleading) {
    // Where address and shown are equal, the escapes must come through untouched. Where they
    // differ, only the characters that may be shown are replaced and their neighbours stay as they
    // were.
    struct Case {
        const char* what;
        const char16_t* address;
        const char16_t* shown;
    };
    // The row with a sequence cut short shows how decoding picks up again: "%E4%B8" lacks its
    // third byte, first before an "x" and then before another "%E4", so both stay escaped, while
    // the whole "%E4%B8%AD" after them reads as 中. The host row works the other way round from the
    // path: it is shown in its encoded form although it was written in plain characters.
    const Case cases[] = {
        {"characters in the path, query and fragment", u"http://h/%E4%B8%AD%E6%96%87?q=%E4%B8%AD#%E6%96%87",
         u"http://h/中文?q=中#文"},
        {"written unescaped on the page", u"http://h/中文.html", u"http://h/中文.html"},
        {"lower-case escapes", u"http://h/%e4%b8%ad", u"http://h/中"},
        {"four bytes", u"http://h/%F0%9F%98%80", u"http://h/😀"},
        {"ASCII stays as it is sent: space, controls, delimiters, the percent sign",
         u"http://h/a%20b%01%7F%2F%3F%23%25", u"http://h/a%20b%01%7F%2F%3F%23%25"},
        {"controls beyond ASCII", u"http://h/%C2%85%C2%9F", u"http://h/%C2%85%C2%9F"},
        {"bidi controls", u"http://h/a%E2%80%AEb%E2%80%8F%E2%81%A6%D8%9C",
         u"http://h/a%E2%80%AEb%E2%80%8F%E2%81%A6%D8%9C"},
        {"other format characters", u"http://h/%E2%80%8B%C2%AD%EF%BB%BF%E2%80%8D",
         u"http://h/%E2%80%8B%C2%AD%EF%BB%BF%E2%80%8D"},
        {"blanks", u"http://h/%C2%A0%E3%80%80%E2%80%A8%E2%80%AF",
         u"http://h/%C2%A0%E3%80%80%E2%80%A8%E2%80%AF"},
        {"letters that draw as nothing", u"http://h/%E3%85%A4%CD%8F%E2%A0%80",
         u"http://h/%E3%85%A4%CD%8F%E2%A0%80"},
        {"private and unassigned code points", u"http://h/%EE%80%80%EF%BF%BF%F3%B0%80%80",
         u"http://h/%EE%80%80%EF%BF%BF%F3%B0%80%80"},
        {"bytes that are no UTF-8", u"http://h/%FF%80%C0%AF%E0%80%AF%ED%A0%80%F4%90%80%80",
         u"http://h/%FF%80%C0%AF%E0%80%AF%ED%A0%80%F4%90%80%80"},
        {"a sequence cut short, before a whole one", u"http://h/%E4%B8x%E4%B8%E4%B8%AD",
         u"http://h/%E4%B8x%E4%B8中"},
        {"a character kept escaped beside one shown", u"http://h/%E4%B8%AD%E2%80%AE%E6%96%87",
         u"http://h/中%E2%80%AE文"},
        {"the host in the form it is sent", u"http://中文.example/%E4%B8%AD",
         u"http://xn--fiq228c.example/中"},
    };
    for (const Case& c : cases) {
        // Tolerant parsing accepts the rows that are written with unescaped characters.
        const QUrl url(QString::fromUtf16(c.address), QUrl::TolerantMode);
        EXPECT_EQ(platform::readable_address(url).toStdString(), utf8(c.shown)) << c.what;
    }
}

} // namespace
