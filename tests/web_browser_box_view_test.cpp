// What the help page's browser box shows of a page, through the real box
// and page program: a page wider than the box scrolls sideways (the bar,
// Left and Right, Shift with the wheel) and its links stay where they are
// drawn; paging down shows the page at once from the screens the box holds
// above and below the view, never a blank box; screens come through the
// memory the box shares with the program, not through the pipe, and the
// memory of those it let go goes back once the view is still.

#include "tests/support/allocation_meter.h"
#include "tests/support/answer_gate.h"
#include "tests/support/browser_clicks.h"
#include "tests/support/help_page_box.h"
#include "tests/support/help_page_parts.h"
#include "tests/support/page_program_watch.h"
#include "tests/support/wait_until.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Shown = platform::WebBrowserBox::Shown;

// The colour of the mark at a wide page's right end.
constexpr QRgb kMark = qRgb(230, 20, 150);

std::string repeated(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += part;
    }
    return out;
}

class WebBrowserBoxView : public test_support::HelpPageBoxFixture {
protected:
    void SetUp() override {
        HelpPageBoxFixture::SetUp();
        QImage mark(16, 16, QImage::Format_RGB32);
        mark.fill(kMark);
        m_server.on("/help/mark.png", test_support::Reply(test_support::png_of(mark)));
        // 1175 pixels wide, the mark at its right end.
        QImage wide(1175, 40, QImage::Format_RGB32);
        wide.fill(qRgb(90, 90, 90));
        for (int y = 0; y < 16; ++y) {
            for (int x = wide.width() - 16; x < wide.width(); ++x) {
                wide.setPixel(x, y, kMark);
            }
        }
        m_server.on("/help/wide.png", test_support::Reply(test_support::png_of(wide)));
    }

    QAbstractScrollArea* area() const { return qobject_cast<QAbstractScrollArea*>(browser().widget()); }

    // Shows the page and waits until everything it names has come and the
    // program has drawn all it draws for the view.
    void show(const std::string& page) {
        ASSERT_TRUE(navigate_to(page));
        ASSERT_EQ(browser().shown(), Shown::page);
        ASSERT_TRUE(settled());
    }

    bool settled() const {
        return test_support::wait_until([this] { return browser().complete(); }, 30'000);
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(area(), &event);
    }

    // One step of the wheel, towards the page's end (or its right, with
    // Shift), as a mouse's wheel sends it.
    void wheel(Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QWidget* viewport = area()->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    }
};

// Pages wider than the box: a long preformatted line, a picture of 1175
// pixels, text that 30 nested lists push right of the box. Each gets a
// horizontal bar, and Right or Shift with the wheel bring its right end,
// marked in a colour of its own, into view.
TEST_F(WebBrowserBoxView, AWidePageScrollsSidewaysToItsRightEnd) {
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"a long preformatted line",
         "<pre>" + repeated("preformatted ", 40) + "<img src=\"mark.png\"></pre>"},
        {"a wide picture", "<p><img src=\"wide.png\"></p>"},
        {"30 nested lists",
         repeated("<ul><li>", 30) + "nested <img src=\"mark.png\">" + repeated("</li></ul>", 30)},
    };
    const struct {
        const char* how;
        std::function<void()> step;
    } ways[] = {
        {"Right", [this] { press(Qt::Key_Right); }},
        {"Shift with the wheel", [this] { wheel(Qt::ShiftModifier); }},
    };
    for (const auto& c : cases) {
        for (const auto& way : ways) {
            show("<html><body><p>上</p>" + c.body + "<p>下</p></body></html>");
            QScrollBar* bar = area()->horizontalScrollBar();
            ASSERT_GT(bar->maximum(), 0) << c.what;
            EXPECT_EQ(area()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
            EXPECT_EQ(test_support::count_pixels(drawn(), kMark), 0)
                << c.what << ": the right end is out of view";
            const int before = bar->value();
            way.step();
            EXPECT_GT(bar->value(), before) << c.what << ", " << way.how << ": a step sideways";
            for (int i = 0; i < 400 && bar->value() < bar->maximum(); ++i) {
                way.step();
            }
            EXPECT_EQ(bar->value(), bar->maximum()) << c.what << ", " << way.how;
            EXPECT_TRUE(test_support::wait_until(
                [&] { return test_support::count_pixels(drawn(), kMark) == 16 * 16; }, 10'000))
                << c.what << ", " << way.how << ": the right end shows, whole";
        }
    }
}

// A page wider than the view by a pixel or two gets no horizontal bar (a
// manual at 150 % may be, by its rounding); one wider by three scrolls
// sideways those three.
TEST_F(WebBrowserBoxView, AnOverflowOfAPixelOrTwoGetsNoHorizontalBar) {
    // The width the page is laid out at: the box's inside (its page is
    // hidden here, so its viewport may not have been fitted to it).
    const int view = area()->contentsRect().width();
    const auto picture_page = [this](int width) {
        QImage picture(width, 10, QImage::Format_RGB32);
        picture.fill(qRgb(90, 90, 90));
        const std::string name = "across" + std::to_string(width) + ".png";
        m_server.on("/help/" + name, test_support::Reply(test_support::png_of(picture)));
        return "<html><body><p><img src=\"" + name + "\"></p></body></html>";
    };
    QScrollBar* bar = area()->horizontalScrollBar();
    // What the page takes around its picture, from one far wider than the view.
    show(picture_page(view + 50));
    const int around = bar->maximum() - 50;
    ASSERT_GE(around, 0);
    const struct {
        int over; // the page's width past the view's
        int reach;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 3}, {40, 40}};
    for (const auto& c : cases) {
        show(picture_page(view + c.over - around));
        EXPECT_EQ(bar->maximum(), c.reach) << c.over << " px wider";
        EXPECT_EQ(area()->verticalScrollBar()->maximum(), 0) << "a short page";
    }
}

// A link at a long line's right end is where it is drawn once the page is
// scrolled to it, and a click there follows it.
TEST_F(WebBrowserBoxView, ALinkScrolledIntoViewSidewaysIsWhereItIsDrawn) {
    m_server.on("/help/far.html", test_support::Reply("<html><body><p>远处</p></body></html>"));
    show("<html><body><pre>" + repeated("preformatted ", 40) +
         "<a href=\"far.html\"><img src=\"mark.png\" border=0></a></pre></body></html>");
    QScrollBar* bar = area()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    ASSERT_TRUE(
        test_support::wait_until([&] { return test_support::count_pixels(drawn(), kMark) > 0; }, 10'000));
    ASSERT_TRUE(settled());
    const QImage screen = drawn();
    const platform::WebBrowserBox::Link* far = nullptr;
    const std::vector<platform::WebBrowserBox::Link> links = browser().links();
    for (const platform::WebBrowserBox::Link& link : links) {
        far = link.href == "far.html" ? &link : far;
    }
    ASSERT_NE(far, nullptr);
    // The mark is drawn within the link's rectangle.
    int inside = 0;
    for (int y = far->y; y < far->y + far->height; ++y) {
        for (int x = far->x; x < far->x + far->width; ++x) {
            inside += screen.valid(x, y) && screen.pixel(x, y) == kMark ? 1 : 0;
        }
    }
    EXPECT_GT(inside, 16 * 12) << far->x << "," << far->y << " " << far->width << "x" << far->height;
    ASSERT_TRUE(test_support::click_link(browser(), "far.html"));
    EXPECT_TRUE(test_support::wait_until(
        [&] { return browser().page_text().find("远处") != std::string::npos; }, 10'000));
}

// The pointer on a link shows its address with its escaped characters as
// they read (a bidi control and a space stay escaped); the link is
// followed as it was sent. The link under the pointer is found again once
// the view has scrolled and the next screens have come.
TEST_F(WebBrowserBoxView, TheAddressUnderThePointerReadsDecodedWhereverTheViewIs) {
    const std::string href = "%E4%B8%AD%E6%96%87.html?q=%E4%B8%AD%E2%80%AE%20x";
    std::string page = "<html><body style=\"font-size: 24px\"><p><a href=\"" + href + "\">first</a></p>";
    for (int i = 0; i < 100; ++i) {
        page += "<p><a href=\"p" + std::to_string(i) + ".html\">link " + std::to_string(i) + "</a></p>";
    }
    show(page + "</body></html>");
    QWidget* viewport = area()->viewport();
    const auto hover = [viewport](const platform::WebBrowserBox::Link& link) {
        const QPointF at(link.x + link.width / 2.0, link.y + link.height / 2.0);
        QMouseEvent event(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    const auto link_named = [this](const std::string& name) -> std::optional<platform::WebBrowserBox::Link> {
        for (const platform::WebBrowserBox::Link& link : browser().links()) {
            if (link.href == name) {
                return link;
            }
        }
        return std::nullopt;
    };
    const std::optional<platform::WebBrowserBox::Link> first = link_named(href);
    ASSERT_TRUE(first);
    hover(*first);
    EXPECT_TRUE(
        test_support::box_shows_line(browser(), m_server.base_url() + "help/中文.html?q=中%E2%80%AE%20x"));
    EXPECT_FALSE(test_support::box_shows_line(browser(), m_server.base_url() + "help/" + href));

    // Two screens down, the link at the same place of the view is another.
    area()->verticalScrollBar()->setValue(first->y + 2 * viewport->height());
    std::vector<platform::WebBrowserBox::Link> links;
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            links = browser().links();
            return links.size() > 2 && !link_named(href);
        },
        10'000));
    const platform::WebBrowserBox::Link there = links[links.size() / 2];
    ASSERT_NE(there.href, href);
    hover(there);
    EXPECT_TRUE(test_support::box_shows_line(browser(), m_server.base_url() + "help/" + there.href));

    area()->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(test_support::click_link(browser(), href));
    EXPECT_EQ(browser().address(), m_server.base_url() + "help/" + href);
}

// A fragment landed on keeps its target at the top of the view while a
// picture of 1175 pixels above it comes late and pushes the text down, as a
// browser keeps it; a scroll by the player ends the holding, and the
// player's place stays.
TEST_F(WebBrowserBoxView, ALandedFragmentStaysAtTheTopWhileAPictureAboveItComes) {
    QImage tall(40, 1175, QImage::Format_RGB32);
    tall.fill(qRgb(90, 90, 90));
    const std::string tall_png = test_support::png_of(tall);
    const struct {
        const char* what;
        bool by_address; // else by a link on the page
        bool player_scrolls;
    } cases[] = {
        {"a link followed on the page", false, false},
        {"an address naming the fragment", true, false},
        {"a link followed, then a step down by the player", false, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        // The target is a link, so the box tells where it is in the view.
        const auto target = [this]() -> std::optional<platform::WebBrowserBox::Link> {
            for (const platform::WebBrowserBox::Link& link : browser().links()) {
                if (link.href == "after.html") {
                    return link;
                }
            }
            return std::nullopt;
        };
        const std::string picture = "tall" + std::to_string(++round) + ".png";
        test_support::AnswerGate gate;
        m_server.on("/help/" + picture, gate.hold(test_support::Reply(tall_png), std::chrono::seconds(60)));
        const std::string page = "<html><body><p><a href=\"#target\">to the target</a></p><p><img src=\"" +
                                 picture + "\"></p>" +
                                 repeated("<p>Words before the target, enough to fill the box.</p>", 40) +
                                 "<p><a name=\"target\" href=\"after.html\">The target</a></p>" +
                                 repeated("<p>Words after the target.</p>", 60) + "</body></html>";
        if (c.by_address) {
            const std::string path = "help/landing" + std::to_string(round) + ".html";
            m_server.on("/" + path, test_support::Reply(page));
            ASSERT_TRUE(browser().navigate(m_server.base_url() + path + "#target")) << c.what;
        } else {
            ASSERT_TRUE(navigate_to(page)) << c.what;
            ASSERT_TRUE(test_support::click_link(browser(), "#target")) << c.what;
        }
        ASSERT_EQ(browser().shown(), Shown::page) << c.what;
        ASSERT_TRUE(test_support::wait_until([&] { return target().has_value(); }, 10'000)) << c.what;
        const int landed = target()->y;
        QScrollBar* bar = area()->verticalScrollBar();
        const int landed_at = bar->value();
        ASSERT_GT(landed_at, 0) << c.what;
        if (c.player_scrolls) {
            press(Qt::Key_Down);
            ASSERT_GT(bar->value(), landed_at) << c.what;
        }
        const int scrolled_to = bar->value();
        gate.open();
        ASSERT_TRUE(settled()) << c.what;
        if (c.player_scrolls) {
            EXPECT_EQ(bar->value(), scrolled_to) << c.what << ": the player's place stays";
            continue;
        }
        EXPECT_GT(bar->value(), landed_at + 1000) << c.what << ": the picture pushed the target down";
        ASSERT_TRUE(test_support::wait_until([&] { return target().has_value(); }, 10'000))
            << c.what << ": the target is still in view";
        EXPECT_EQ(target()->y, landed) << c.what << ": and where it landed";
    }
}

// PageDown, Space and a step of the wheel show the page at once, drawn
// from what the box holds, before the program has answered anything: the
// viewport grabbed right after the key or the wheel is the page there, as
// it shows once the program is done, and nowhere blank.
TEST_F(WebBrowserBoxView, PagingShowsThePageAtOnceNeverABlankBox) {
    std::string body;
    for (int i = 0; i < 400; ++i) {
        body += "<p>第" + std::to_string(i) + "行 文字文字文字文字文字文字文字文字文字文字</p>";
    }
    show("<html><body>" + body + "</body></html>");
    const QRgb base = area()->palette().color(QPalette::Base).rgb();
    const struct {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"PageDown", [this] { press(Qt::Key_PageDown); }},
        {"Space", [this] { press(Qt::Key_Space); }},
        {"a wheel step", [this] { wheel(); }},
        {"PageDown again", [this] { press(Qt::Key_PageDown); }},
    };
    for (const auto& each : steps) {
        ASSERT_TRUE(settled()) << each.what;
        const int before = area()->verticalScrollBar()->value();
        each.step();
        ASSERT_GT(area()->verticalScrollBar()->value(), before) << each.what;
        const QImage at_once = drawn();
        // Text in every band of a sixth of the box: nothing blank.
        const int band = at_once.height() / 6;
        for (int top = 0; top + band <= at_once.height(); top += band) {
            bool ink = false;
            for (int y = top; y < top + band && !ink; ++y) {
                for (int x = 0; x < at_once.width() && !ink; ++x) {
                    ink = at_once.pixel(x, y) != base;
                }
            }
            EXPECT_TRUE(ink) << each.what << ": blank from row " << top;
        }
        ASSERT_TRUE(settled()) << each.what;
        EXPECT_TRUE(at_once == drawn()) << each.what << ": what showed at once is the page there";
    }
}

// Screens come through the shared memory: paging down a long page, the
// client takes no screen's bytes on its heap (a screen of the box is some
// 1.6 MB, and came through the pipe, the reader and a copy before).
TEST_F(WebBrowserBoxView, ScreensComeWithoutTheirPixelsThroughThePipe) {
    std::string body;
    for (int i = 0; i < 400; ++i) {
        body += "<p>第" + std::to_string(i) + "行 文字文字文字文字文字文字文字文字文字文字</p>";
    }
    show("<html><body>" + body + "</body></html>");
    const test_support::AllocationMeter meter;
    for (int i = 0; i < 5; ++i) {
        press(Qt::Key_PageDown);
        ASSERT_TRUE(settled()) << i;
    }
    EXPECT_GT(area()->verticalScrollBar()->value(), 0);
    EXPECT_LT(meter.peak_bytes(), 512u << 10);
}

// Paging down a long page touches more slots of the shared memory than the
// box holds once it is back at the top. Those it let go give their memory
// back once the view is still, and the page shows and pages on as before.
TEST_F(WebBrowserBoxView, SlotsLetGoGiveTheirMemoryBackOnceTheViewIsStill) {
    std::string body;
    for (int i = 0; i < 400; ++i) {
        body += "<p>第" + std::to_string(i) + "行 文字文字文字文字文字文字文字文字文字文字</p>";
    }
    show("<html><body>" + body + "</body></html>");
    ASSERT_EQ(test_support::page_programs().size(), 1u);
    const pid_t program = test_support::page_programs().front();
    for (int i = 0; i < 8; ++i) {
        press(Qt::Key_PageDown);
        ASSERT_TRUE(settled()) << i;
    }
    press(Qt::Key_Home);
    ASSERT_TRUE(settled());
    ASSERT_EQ(area()->verticalScrollBar()->value(), 0);
    const QImage top = drawn();
    const QSize view = top.size();
    const long screen_kb = static_cast<long>(view.width()) * view.height() * 4 / 1024;
    const long touched = test_support::status_kb(program, "RssShmem:");
    // At the top the box holds the view and the strip below it, a screen
    // each.
    const long held_at_most = 2 * screen_kb + 64;
    ASSERT_GT(touched, held_at_most) << "paging touched no more slots than the top holds";
    long after = touched;
    EXPECT_TRUE(test_support::wait_until(
        [&] {
            after = test_support::status_kb(program, "RssShmem:");
            return after <= held_at_most;
        },
        15'000))
        << "touched " << touched << " kB, still " << after << " kB, a screen " << screen_kb << " kB";
    EXPECT_TRUE(top == drawn()) << "the top still shows as it was drawn";
    const QRgb base = area()->palette().color(QPalette::Base).rgb();
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_PageDown);
        ASSERT_TRUE(settled()) << i;
        const QImage page = drawn();
        int ink = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                ink += page.pixel(x, y) != base ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 1000) << "paged down " << i + 1 << " after the memory went";
    }
}

} // namespace
