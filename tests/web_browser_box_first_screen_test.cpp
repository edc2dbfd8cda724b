// The help page's box shows a long page's first screen as soon as the page
// program has laid out that far, and the rest comes after: the scroll bar
// grows, and a fragment link followed meanwhile lands once the rest is
// laid out. The program is started with the box, before the first page, and
// gives back what a long page took once the next page comes.

#include "core/help.h"
#include "core/main_tabs.h"
#include "page/sandbox.h"
#include "platform/web_browser_box.h"
#include "tests/support/answer_gate.h"
#include "tests/support/browser_clicks.h"
#include "tests/support/help_page_box.h"
#include "tests/support/page_program_watch.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/wait_until.h"

#include <QAbstractScrollArea>
#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Shown = platform::WebBrowserBox::Shown;
using test_support::page_programs;

// A process's resident memory of its own (its heap and private mappings),
// in kilobytes. The pages of its libraries and fonts come and go with the
// machine's other work, and the screens' shared memory is the box's.
long resident_kb(pid_t pid) {
    return test_support::status_kb(pid, "RssAnon:");
}

// A page of `paragraphs` paragraphs, a link to its far end on its first
// screen and an anchor there.
std::string long_page(int paragraphs) {
    std::string page = "<html><head><meta charset=\"utf-8\"></head><body>"
                       "<p><a href=\"#far\">to the end</a></p>";
    for (int i = 0; i < paragraphs; ++i) {
        page += "<p>Paragraph " + std::to_string(i) +
                " of a long manual, with words enough to wrap once or twice in the box.</p>";
    }
    return page + "<p><a name=\"far\">The far end</a> of the manual.</p></body></html>";
}

// The same as text, with no markup.
std::string long_text(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "Line " + std::to_string(i) + " of a long text file, with words enough to fill some of it.\n";
    }
    return text + "The far end of the text.\n";
}

class WebBrowserBoxFirstScreen : public test_support::HelpPageBoxFixture {
protected:
    QScrollBar* bar() const {
        auto* area = qobject_cast<QAbstractScrollArea*>(browser().widget());
        return area != nullptr ? area->verticalScrollBar() : nullptr;
    }

    // Pixels of the box's viewport, as drawn, that are not its base colour.
    int ink() const {
        auto* area = qobject_cast<QAbstractScrollArea*>(browser().widget());
        if (area == nullptr) {
            return 0;
        }
        const QImage drawn = area->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb base = area->palette().color(QPalette::Base).rgb();
        int count = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                count += drawn.pixel(x, y) != base ? 1 : 0;
            }
        }
        return count;
    }

    bool complete() const {
        return test_support::wait_until([this] { return browser().complete(); }, 60'000);
    }

    // The viewport's ink: red where a sheet styles the text red, and any
    // other, the text without it.
    std::pair<int, int> inks() const {
        std::pair<int, int> found{0, 0}; // other ink, red
        auto* area = qobject_cast<QAbstractScrollArea*>(browser().widget());
        const QImage drawn = area->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb base = area->palette().color(QPalette::Base).rgb();
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb pixel = drawn.pixel(x, y);
                if (qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90) {
                    ++found.second;
                } else if (pixel != base) {
                    ++found.first;
                }
            }
        }
        return found;
    }
};

// When navigating returns, the box shows the page's first screen and scrolls
// as far as the page is laid out; the scroll bar grows once the rest comes.
TEST_F(WebBrowserBoxFirstScreen, ALongPagesFirstScreenShowsBeforeItsLayoutIsDone) {
    const struct {
        const char* what;
        std::string page;
        const char* first;
        const char* last;
    } cases[] = {
        {"a page", long_page(2000), "Paragraph 0 ", "The far end"},
        {"a text", long_text(400), "Line 0 ", "The far end"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(navigate_to(c.page)) << c.what;
        ASSERT_EQ(browser().shown(), Shown::page) << c.what;
        EXPECT_GT(ink(), 0) << c.what << ": the first screen is shown";
        EXPECT_NE(browser().page_text().find(c.first), std::string::npos) << c.what;
        const int first_reach = bar()->maximum();
        EXPECT_GT(first_reach, 0) << c.what << ": the next screen can be scrolled to";
        ASSERT_TRUE(complete()) << c.what;
        EXPECT_GT(bar()->maximum(), first_reach) << c.what << ": the scroll bar grows with the rest";
        EXPECT_NE(browser().page_text().find(c.last), std::string::npos) << c.what;
    }
}

// The view's picture is painted right whatever its size: a page that shows
// a scroll bar narrows the view, a page after it without one widens it
// again. Each row of a red band at the page's top is red over the same span.
TEST_F(WebBrowserBoxFirstScreen, TheViewIsPaintedRightAsItsScrollBarComesAndGoes) {
    const auto banded = [](int paragraphs) {
        std::string page = "<html><body><div style=\"background:#ff0000\">&nbsp;<br>&nbsp;<br>&nbsp;</div>";
        for (int i = 0; i < paragraphs; ++i) {
            page += "<p>Paragraph " + std::to_string(i) + "</p>";
        }
        return page + "</body></html>";
    };
    const struct {
        const char* what;
        int paragraphs;
        bool bar;
    } cases[] = {
        {"a short page", 1, false},
        {"a long page", 400, true},
        {"a short page again", 1, false},
    };
    auto* area = qobject_cast<QAbstractScrollArea*>(browser().widget());
    ASSERT_NE(area, nullptr);
    for (const auto& c : cases) {
        ASSERT_TRUE(navigate_to(banded(c.paragraphs))) << c.what;
        ASSERT_TRUE(complete()) << c.what;
        EXPECT_EQ(bar()->maximum() > 0, c.bar) << c.what;
        const QImage drawn = area->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Each row's red span: its first and last red pixel.
        const auto span = [&drawn](int y) {
            std::pair<int, int> found{-1, -1};
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb pixel = drawn.pixel(x, y);
                if (qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60) {
                    found.second = x;
                    if (found.first < 0) {
                        found.first = x;
                    }
                }
            }
            return found;
        };
        int top = 0;
        while (top < drawn.height() && span(top).first < 0) {
            ++top;
        }
        ASSERT_LT(top + 24, drawn.height()) << c.what << ": the band is drawn";
        const std::pair<int, int> band = span(top);
        EXPECT_GT(band.second - band.first, drawn.width() / 2) << c.what << ": the band is drawn across";
        for (int y = top + 1; y < top + 24; ++y) {
            EXPECT_EQ(span(y), band) << c.what << ": row " << y;
        }
    }
}

// A page's first screen comes with the program's answer that lays it out:
// the box never paints the page before into the new page's frame, its
// scroll bar beside the picture of a page that had none. Each paint of the
// viewport is read from the window's backing store as it is painted.
TEST_F(WebBrowserBoxFirstScreen, TheFirstPaintOfANewPageIsThatPage) {
    class Watch : public QObject {
    public:
        explicit Watch(QAbstractScrollArea* area) : m_area(area) {
            area->viewport()->installEventFilter(this);
        }
        ~Watch() override { m_area->viewport()->removeEventFilter(this); }
        int mixed = 0; // paints of the page before beside a scroll bar
        int paints = 0;

        bool eventFilter(QObject* watched, QEvent* event) override {
            QWidget* viewport = m_area->viewport();
            if (watched != viewport || event->type() != QEvent::Paint || m_inside) {
                return false;
            }
            m_inside = true;
            QCoreApplication::sendEvent(viewport, event);
            m_inside = false;
            ++paints;
            QWidget* window = viewport->window();
            QPaintDevice* device =
                window->backingStore() != nullptr ? window->backingStore()->paintDevice() : nullptr;
            if (device == nullptr || device->devType() != QInternal::Image ||
                !m_area->verticalScrollBar()->isVisible()) {
                return true;
            }
            const QImage& image = *static_cast<QImage*>(device);
            const double ratio = image.devicePixelRatio();
            const auto in_image = [&](QWidget* widget) {
                return QRect(widget->mapTo(window, QPoint(0, 0)) * ratio, widget->size() * ratio)
                    .intersected(image.rect());
            };
            // The widgets over the viewport (the loading mark) paint after it.
            std::vector<QRect> over;
            for (QObject* child : viewport->children()) {
                auto* widget = qobject_cast<QWidget*>(child);
                if (widget != nullptr && widget->isVisible()) {
                    over.push_back(in_image(widget));
                }
            }
            const QRect view = in_image(viewport);
            for (int y = view.top(); y <= view.bottom(); y += 2) {
                for (int x = view.left(); x <= view.right(); x += 2) {
                    const QRgb pixel = image.pixel(x, y);
                    if (qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60 &&
                        std::none_of(over.begin(), over.end(),
                                     [x, y](const QRect& r) { return r.contains(x, y); })) {
                        ++mixed;
                        return true;
                    }
                }
            }
            return true;
        }

    private:
        QAbstractScrollArea* m_area;
        bool m_inside = false;
    };
    const std::string red = "<html><body><div style=\"background:#ff0000\">&nbsp;<br>&nbsp;<br>&nbsp;<br>"
                            "&nbsp;</div></body></html>";
    auto* area = qobject_cast<QAbstractScrollArea*>(browser().widget());
    ASSERT_NE(area, nullptr);
    // Painted as a player sees it: in its window, shown.
    area->window()->show();
    core::show_main_tab(core::kHelpMainPage);
    ASSERT_TRUE(test_support::wait_until([area] { return area->viewport()->isVisible(); }, 5000));
    std::string sheeted = long_page(400);
    sheeted.insert(sheeted.find("</head>"), "<link rel=\"stylesheet\" href=\"later.css\">");
    const struct {
        const char* what;
        std::string page;
    } cases[] = {
        {"a long page", long_page(400)},
        {"a long page with a sheet on its way", sheeted},
    };
    m_server.on("/help/later.css",
                test_support::Reply::slow("p { color: #000080; }", std::chrono::milliseconds(300)));
    for (const auto& c : cases) {
        ASSERT_TRUE(navigate_to(red)) << c.what;
        ASSERT_TRUE(complete()) << c.what;
        ASSERT_TRUE(test_support::wait_until([this] { return !bar()->isVisible(); }, 5000)) << c.what;
        Watch watch(area);
        ASSERT_TRUE(navigate_to(c.page)) << c.what;
        ASSERT_TRUE(complete()) << c.what;
        EXPECT_TRUE(bar()->isVisible()) << c.what;
        EXPECT_GT(watch.paints, 0) << c.what;
        EXPECT_EQ(watch.mixed, 0) << c.what;
    }
}

// A page whose style sheet is slow to come shows its text while the sheet
// is on its way, as written without it, then as the sheet styles it.
TEST_F(WebBrowserBoxFirstScreen, APageShowsItsTextWhileItsSheetIsOnItsWay) {
    ASSERT_TRUE(navigate_to("<html><body></body></html>"));
    m_server.on("/help/slow.css",
                test_support::Reply::slow("p { color: #ff0000; }", std::chrono::milliseconds(1500)));
    std::string page = "<html><head><link rel=\"stylesheet\" href=\"slow.css\"></head><body>";
    for (int i = 0; i < 40; ++i) {
        page += "<p>Paragraph " + std::to_string(i) + " of the page, in words enough to see.</p>";
    }
    page += "</body></html>";
    ASSERT_EQ(inks(), (std::pair<int, int>{0, 0})) << "an empty page shows nothing";
    bool red_seen = false;
    bool text_before_red = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto [other, red] = inks();
        red_seen = red_seen || red > 0;
        // The page's text is thousands of pixels; what the box shows while
        // it loads, some hundreds.
        text_before_red = text_before_red || (!red_seen && other > 5000);
    });
    watch.start(10);
    ASSERT_TRUE(navigate_to(page));
    ASSERT_TRUE(complete());
    watch.stop();
    EXPECT_TRUE(text_before_red) << "the text showed before the sheet came";
    EXPECT_GT(inks().second, 0) << "then styled by the sheet";
}

// A sheet that comes after the page's time for sheets is over is applied
// when it comes: the page shows without it first, then is laid out again
// in its style, larger, with the place the player was reading in view.
TEST_F(WebBrowserBoxFirstScreen, ASheetThatComesAfterItsTimeIsAppliedWhenItComes) {
    test_support::AnswerGate gate;
    m_server.on("/help/late.css", gate.hold(test_support::Reply("p { color: #ff0000; font-size: 24px; }"),
                                            std::chrono::seconds(60)));
    std::string page = "<html><head><link rel=\"stylesheet\" href=\"late.css\"></head><body>";
    for (int i = 0; i < 80; ++i) {
        page += "<p><a href=\"p" + std::to_string(i) + ".html\">Paragraph " + std::to_string(i) +
                "</a> of the page, in words enough to see.</p>";
    }
    page += "</body></html>";
    // The sheet is held until the page shows, so it comes after its time
    // however slow the machine.
    ASSERT_TRUE(navigate_to(page));
    ASSERT_EQ(browser().shown(), Shown::page);
    EXPECT_EQ(inks().second, 0) << "shown without the sheet";
    EXPECT_GT(inks().first, 0);

    // The player reads the middle of the page.
    bar()->setValue(bar()->maximum() / 2);
    std::string read;
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            for (const platform::WebBrowserBox::Link& link : browser().links()) {
                if (link.y >= 0) {
                    read = link.href;
                    return true;
                }
            }
            return false;
        },
        10'000));
    const int read_at = bar()->value();

    gate.open();
    ASSERT_TRUE(complete());
    EXPECT_GT(inks().second, 0) << "styled by the sheet that came late";
    EXPECT_GT(bar()->value(), read_at) << "the larger text moved the place read down the page";
    bool in_view = false;
    for (const platform::WebBrowserBox::Link& link : browser().links()) {
        in_view = in_view || link.href == read;
    }
    EXPECT_TRUE(in_view) << read << " is still in view";
}

// A link to the page's far end, followed from the first screen before the
// rest is laid out, lands there once it is; an address naming the far end
// lands there when the page shows.
TEST_F(WebBrowserBoxFirstScreen, AFragmentIntoTheFarEndLandsOnceTheRestIsLaidOut) {
    ASSERT_TRUE(navigate_to(long_page(2000)));
    ASSERT_EQ(browser().shown(), Shown::page);
    const int first_reach = bar()->maximum();
    ASSERT_TRUE(test_support::click_link(browser(), "#far"));
    EXPECT_GT(bar()->value(), first_reach) << "landed past what the first screens held";
    EXPECT_GT(bar()->value(), bar()->maximum() / 2);
    ASSERT_TRUE(complete());
    EXPECT_GT(ink(), 0) << "the far end is drawn";

    const std::string path = "help/far.html";
    m_server.on("/" + path, test_support::Reply(long_page(2000)));
    ASSERT_TRUE(browser().navigate(m_server.base_url() + path + "#far"));
    ASSERT_EQ(browser().shown(), Shown::page);
    EXPECT_GT(bar()->value(), bar()->maximum() / 2);
    EXPECT_GT(ink(), 0);
}

// The box starts its page program once its window has shown, before any
// page, naming the box's face for the program's own first page, and the
// first page is shown by that program. One that ends before the first page
// is started again for it, and the program ends with the box.
TEST_F(WebBrowserBoxFirstScreen, TheProgramRunsBeforeTheFirstPage) {
    m_window.set_visible(true);
    ASSERT_TRUE(test_support::wait_until([] { return page_programs().size() == 1; }, 20'000));
    const pid_t ahead = page_programs().front();
    std::ifstream command_line("/proc/" + std::to_string(ahead) + "/cmdline");
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(command_line, argument, '\0');) {
        arguments.push_back(argument);
    }
    const auto named = [&arguments](const std::string& flag) {
        return std::count_if(arguments.begin(), arguments.end(), [&flag](const std::string& argument) {
            return argument.rfind(flag, 0) == 0 && argument.size() > flag.size();
        });
    };
    EXPECT_EQ(named("--face="), 1) << "the box's face";
    EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "--face-pixels=12"), 1) << "the box's 12 px";
    // Drawn at the box's size, the program's own page touches the memory
    // the first page's top is drawn in.
    const QRect box = qobject_cast<QAbstractScrollArea*>(browser().widget())->contentsRect();
    const std::string size = "--view=" + std::to_string(box.width()) + "x" + std::to_string(box.height());
    EXPECT_EQ(std::count(arguments.begin(), arguments.end(), size), 1) << "the box's size";
    EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "--scale=100"), 1) << "the box's scale";
    ASSERT_TRUE(navigate_to("<html><body><p>First page</p></body></html>"));
    EXPECT_EQ(browser().shown(), Shown::page);
    EXPECT_EQ(page_programs(), std::vector<pid_t>{ahead}) << "the program started ahead showed it";
    EXPECT_GT(ink(), 0) << "the first page painted into the room made ahead for it";

    m_window.destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(test_support::wait_until([] { return page_programs().empty(); }, 20'000));

    open_main_window();
    m_window.set_visible(true);
    ASSERT_TRUE(test_support::wait_until([] { return page_programs().size() == 1; }, 20'000));
    ::kill(page_programs().front(), SIGKILL);
    ASSERT_TRUE(test_support::wait_until([] { return page_programs().empty(); }, 20'000));
    ASSERT_TRUE(navigate_to("<html><body><p>After the end</p></body></html>"));
    EXPECT_EQ(browser().shown(), Shown::page);
    EXPECT_NE(browser().page_text().find("After the end"), std::string::npos) << browser().page_text();
}

// What a long page took is given back once a short page follows: the
// program comes back to about what a short page alone leaves it holding.
TEST_F(WebBrowserBoxFirstScreen, TheProgramGivesBackWhatALongPageTook) {
    if (page::kAddressSanitizer) {
        GTEST_SKIP() << "the sanitizer's allocator holds what is freed in its quarantine";
    }
    const std::string short_page = "<html><body><p>A short page.</p></body></html>";
    ASSERT_TRUE(navigate_to(short_page));
    ASSERT_TRUE(complete());
    ASSERT_EQ(page_programs().size(), 1u);
    const pid_t program = page_programs().front();
    const long short_alone = resident_kb(program);
    ASSERT_GT(short_alone, 0);

    // A long manual with its pictures.
    std::string pictures;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "picture" + std::to_string(i) + ".png";
        m_server.on("/help/" + name,
                    test_support::Reply(test_support::png_picture(
                        700, 500, test_support::PngKind::rgba8, false,
                        {0xFF102030u + static_cast<QRgb>(i), 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u})));
        pictures += "<p><img src=\"" + name + "\"></p>";
    }
    std::string manual = long_page(3000);
    manual.insert(manual.find("</body>"), pictures);
    ASSERT_TRUE(navigate_to(manual));
    ASSERT_TRUE(complete());
    const long long_held = resident_kb(program);
    EXPECT_GT(long_held, short_alone + 20'000) << "the long page takes tens of megabytes";
    ASSERT_TRUE(navigate_to(short_page));
    ASSERT_TRUE(complete());
    ASSERT_EQ(page_programs(), std::vector<pid_t>{program}) << "one program all along";
    // Given back once the box has asked nothing for a moment.
    long after = 0;
    EXPECT_TRUE(test_support::wait_until(
        [&] {
            after = resident_kb(program);
            return after < short_alone + 4'000;
        },
        10'000))
        << "alone " << short_alone << " kB, long " << long_held << " kB, after " << after << " kB";
}

} // namespace
