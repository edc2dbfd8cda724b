// The help page's box has a page program lay out and draw a server's page,
// and holds it to deadlines: a program that hangs, idles, crashes, runs out
// of memory or answers garbage is ended, the page is asked for once more as
// text only, and if that fails too the box says so in a line of its own,
// with the address to open in the default browser. The client answers all
// the while.

#include "platform/page_process.h"
#include "platform/process_stat.h"
#include "platform/qt_text.h"
#include "platform/web_browser_box.h"
#include "tests/support/allocation_meter.h"
#include "tests/support/browser_clicks.h"
#include "tests/support/client_terminal.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/page_program_watch.h"
#include "tests/support/temp_program_dir.h"
#include "tests/support/wait_until.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using test_support::MainWindowFixture;
using test_support::Reply;

// The sanitizers' build runs the client and the program about four times
// slower, and holds the program to deadlines four times as long.
#if defined(QUARVEL_SLOW_BUILD)
constexpr int kSlower = 4;
#else
constexpr int kSlower = 1;
#endif

std::filesystem::path beside_tests(const char* name) {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / name;
}

// The ids of this process's children that run `program`.
std::vector<pid_t> children_running(const std::filesystem::path& program) {
    std::vector<pid_t> found;
    for (const auto& [pid, stat] : test_support::children()) {
        std::error_code error;
        const std::filesystem::path exe =
            std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (!error && exe == program) {
            found.push_back(pid);
        }
    }
    return found;
}

// A process that has ended: gone, or a zombie no one has reaped yet.
bool ended(pid_t pid) {
    const std::optional<platform::ProcessStat> stat = platform::read_process_stat(pid);
    return !stat || stat->state == 'Z';
}

// The stand-in program, copied into a test's folder with the file of modes
// beside it: it is started with the environment production gives it.
std::filesystem::path use_stand_in(const std::filesystem::path& folder, const std::string& modes) {
    const std::filesystem::path program = folder / "page_stand_in";
    if (!std::filesystem::exists(program)) {
        std::filesystem::copy_file(beside_tests("page_stand_in"), program);
    }
    std::ofstream(folder / "stand_in_modes") << modes << '\n';
    platform::set_page_program(program);
    return program;
}

class PageSupervision : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        platform::set_default_browser_hook([this](const std::string& address) {
            m_opened.push_back(address);
            return true;
        });
        m_server.on("/help/page.html", Reply("<html><body><p>页面正文</p></body></html>"));
        open_main_window();
    }
    void TearDown() override {
        platform::set_page_program({});
        platform::set_default_browser_hook({});
        MainWindowFixture::TearDown();
    }

    platform::WebBrowserBox browser() const {
        return platform::WebBrowserBox(m_window.control("超文本浏览框1"));
    }

    // Shows the page with the stand-in program doing `modes`, counting the
    // ticks of a timer while the box waits.
    int show_with(const char* modes) {
        // Read by the stand-in when a page comes, whether it runs already
        // or is started for it.
        use_stand_in(m_dir.path(), modes);
        std::filesystem::remove(m_dir.path() / "stand_in_asked");
        QTimer ticker;
        int ticks = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);
        EXPECT_TRUE(browser().navigate(m_server.base_url() + "help/page.html"));
        return ticks;
    }

    // What the stand-in programs were asked since the last show_with(), a
    // request a line.
    std::vector<std::string> asked() const {
        std::vector<std::string> lines;
        std::ifstream file(m_dir.path() / "stand_in_asked");
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // Of those, the pages asked for: "page", or "text" for its text only.
    std::vector<std::string> pages_asked() const {
        std::vector<std::string> pages = asked();
        std::erase_if(pages, [](const std::string& line) { return line != "page" && line != "text"; });
        return pages;
    }

    std::vector<std::string> m_opened;
};

TEST_F(PageSupervision, AFailingProgramIsEndedAndThePageShownAsText) {
    for (const char* first : {"hang", "crash", "allocate", "garbage"}) {
        const std::string modes = std::string(first) + ",answer";
        const int ticks = show_with(modes.c_str());
        EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::text_only) << first;
        EXPECT_EQ(browser().page_text(), "stand-in text") << first;
        if (std::string(first) == "hang") {
            EXPECT_GT(ticks, 0) << "the interface kept running while the program was busy";
        }
    }
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(PageSupervision, WhenTheTextFailsTooTheBoxSaysSoAndOffersTheDefaultBrowser) {
    for (const char* modes : {"hang,hang", "crash,garbage", "allocate,crash"}) {
        const int ticks = show_with(modes);
        EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::message) << modes;
        const std::string shown = browser().page_text();
        EXPECT_NE(shown.find("页面无法显示"), std::string::npos) << modes << ": " << shown;
        EXPECT_NE(shown.find(m_server.base_url() + "help/page.html"), std::string::npos)
            << modes << ": " << shown;
        if (std::string(modes) == "hang,hang") {
            EXPECT_GT(ticks, 0) << "the interface kept running while the program was busy";
        }
    }
    EXPECT_TRUE(m_opened.empty());
    test_support::click_box(browser(), 20, 40);
    EXPECT_EQ(m_opened, (std::vector<std::string>{m_server.base_url() + "help/page.html"}));
}

// The line of a page not shown reads its address as the hovered link's
// does, escaped characters decoded where they read safely; the click opens
// the address as it was sent.
TEST_F(PageSupervision, TheLineOfAPageNotShownReadsItsAddressDecoded) {
    use_stand_in(m_dir.path(), "crash,crash");
    const std::string sent = m_server.base_url() + "help/page.html?q=%E4%B8%AD%E6%96%87%E2%80%AE%20x";
    ASSERT_TRUE(browser().navigate(sent));
    ASSERT_EQ(browser().shown(), platform::WebBrowserBox::Shown::message);
    const std::string shown = browser().page_text();
    EXPECT_NE(shown.find(m_server.base_url() + "help/page.html?q=中文%E2%80%AE%20x"), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("%E4%B8%AD"), std::string::npos) << shown;
    test_support::click_box(browser(), 20, 40);
    EXPECT_EQ(m_opened, (std::vector<std::string>{sent}));
}

// A program that neither answers nor works is found stalled, long before
// the request's wall clock would end it: as any program that stopped
// working it is replaced and the page asked again as a page, and only when
// the fresh one stalls too is the page shown as text. A program ended by
// the wall clock would be asked for the text at once.
TEST_F(PageSupervision, AnIdleProgramIsEndedAndThePageShownAsText) {
    EXPECT_GT(show_with("sleep,answer"), 0);
    EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::text_only);
    EXPECT_EQ(browser().page_text(), "stand-in text");
    EXPECT_EQ(pages_asked(), (std::vector<std::string>{"page", "page", "text"}));
}

// A program that stops working is replaced at once and the page shown by
// the fresh one as a page; a page shown as its text only says so in a line
// of the box's own.
TEST_F(PageSupervision, AStoppedProgramIsReplacedAndAPageShownAsTextSaysSo) {
    const auto note_shown = [this] {
        return test_support::box_shows_line(browser(), "此页无法完整显示，只显示了它的文字。");
    };
    show_with("stop-once,answer");
    EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::page);
    EXPECT_FALSE(note_shown());
    show_with("crash,answer");
    EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::text_only);
    EXPECT_TRUE(note_shown());
    show_with("answer,answer");
    EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::page);
    EXPECT_FALSE(note_shown());
}

TEST_F(PageSupervision, TheProgramIsStartedAgainForTheNextPage) {
    show_with("crash,crash");
    ASSERT_EQ(browser().shown(), platform::WebBrowserBox::Shown::message);
    show_with("answer,answer");
    EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::page);
    EXPECT_EQ(browser().page_text(), "stand-in text");
}

// A program that takes its time before it names the page's sheet (a loaded
// machine): the sheets' time counts from when they are asked for, so the
// sheet is still fetched and handed on.
TEST_F(PageSupervision, ASheetNamedLateByABusyProgramIsStillFetched) {
    m_server.on("/help/late.css", Reply("p { color: red }"));
    show_with("late-sheet,answer");
    EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::page);
    EXPECT_EQ(browser().page_text(), "sheet came");
}

// While a page is on its way the box is scrolled and resized: the program
// is not asked for anything else, and the page shows whole when it comes.
TEST_F(PageSupervision, ScrollingAndResizingWhileAPageComesLeaveItShownWhole) {
    show_with("answer,answer");
    ASSERT_EQ(browser().shown(), platform::WebBrowserBox::Shown::page);
    auto* area = qobject_cast<QAbstractScrollArea*>(browser().widget());
    ASSERT_NE(area, nullptr);
    int moves = 0;
    QTimer mover;
    QObject::connect(&mover, &QTimer::timeout, [&] {
        ++moves;
        area->verticalScrollBar()->setValue(moves % 2);
        const QSize before = area->viewport()->size();
        area->resize(area->width() + (moves % 2 == 0 ? 7 : -7), area->height());
        // A hidden page's box gets no resize event of its own.
        QResizeEvent resized(area->viewport()->size(), before);
        QCoreApplication::sendEvent(area->viewport(), &resized);
    });
    mover.start(20);
    show_with("slow,answer");
    EXPECT_GT(moves, 0);
    EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::page);
    EXPECT_EQ(browser().page_text(), "stand-in text");
}

// An answer that reads as one but holds far more than was asked ends the
// program as a broken one: the page comes as text, and the client never
// holds the answer's size. A program that keeps answering when nothing is
// asked is ended too.
TEST_F(PageSupervision, AnAnswerPastWhatWasAskedEndsTheProgram) {
    const struct {
        const char* mode;
        platform::WebBrowserBox::Shown shown;
    } cases[] = {
        {"many-pictures", platform::WebBrowserBox::Shown::text_only},
        {"huge-text", platform::WebBrowserBox::Shown::text_only},
        {"many-anchors", platform::WebBrowserBox::Shown::text_only},
        {"huge-screen", platform::WebBrowserBox::Shown::text_only},
        {"overflow-screen", platform::WebBrowserBox::Shown::text_only},
        {"many-links", platform::WebBrowserBox::Shown::text_only},
        {"other-slot", platform::WebBrowserBox::Shown::text_only},
        {"top-elsewhere", platform::WebBrowserBox::Shown::text_only},
        // The page is shown before the flood begins.
        {"flood", platform::WebBrowserBox::Shown::page},
    };
    for (const auto& c : cases) {
        const std::filesystem::path program = m_dir.path() / "page_stand_in";
        std::size_t peak = 0;
        {
            test_support::AllocationMeter meter;
            show_with((std::string(c.mode) + ",answer").c_str());
            peak = meter.peak_bytes();
        }
        EXPECT_EQ(browser().shown(), c.shown) << c.mode;
        EXPECT_EQ(browser().page_text(), "stand-in text") << c.mode;
        // Each answer is some 60 MB; a screen of the box, a few.
        EXPECT_LT(peak, 16u << 20) << c.mode;
        if (c.shown == platform::WebBrowserBox::Shown::page) {
            // The page came before the flood: the program that floods is
            // ended (the box may start another for its next screen).
            pid_t flooding = 0;
            std::ifstream(m_dir.path() / "stand_in_flooding") >> flooding;
            ASSERT_GT(flooding, 0);
            EXPECT_TRUE(test_support::wait_until([&] { return ended(flooding); }, 20000)) << c.mode;
            continue;
        }
        // Only the program of the page's text runs.
        EXPECT_TRUE(test_support::wait_until([&] { return children_running(program).size() <= 1; }, 20000))
            << c.mode;
    }
}

// A program that claims a page of 2^31 - 1 pixels a side with anchors at
// both ends of an int, links far off the screen they came with, or a
// screen's worth of the longest links: the box asks a few screens and
// then waits on nothing, shows the page or its text, and keeps little of
// what it was sent. Links that lie partly on the screen are cut to it, and
// those that lie on none are dropped.
TEST_F(PageSupervision, SizesAndPlacesPastThePageCostTheBoxNothing) {
    using Shown = platform::WebBrowserBox::Shown;
    using Links = std::vector<std::tuple<int, int, int, int, std::string>>;
    const struct {
        const char* mode;
        Shown shown;
        Links links;
    } cases[] = {
        {"huge-sizes", Shown::text_only, {}},
        {"heavy-links", Shown::text_only, {}},
        {"far-links", Shown::page, {{0, 5, 100, 10, "across.html"}, {10, 20, 40, 12, "near.html"}}},
    };
    for (const auto& c : cases) {
        test_support::AllocationMeter meter;
        show_with((std::string(c.mode) + ",answer").c_str());
        EXPECT_TRUE(test_support::wait_until([this] { return browser().complete(); }, 20000))
            << c.mode << ": the box still asks after " << asked().size() << " requests";
        EXPECT_EQ(browser().shown(), c.shown) << c.mode;
        EXPECT_EQ(browser().page_text(), "stand-in text") << c.mode;
        Links links;
        for (const platform::WebBrowserBox::Link& link : browser().links()) {
            links.emplace_back(link.x, link.y, link.width, link.height, link.href);
        }
        EXPECT_EQ(links, c.links) << c.mode;
        // Down and sideways to the page's far end: the box settles again.
        auto* area = qobject_cast<QAbstractScrollArea*>(browser().widget());
        ASSERT_NE(area, nullptr);
        area->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        area->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        EXPECT_TRUE(test_support::wait_until([this] { return browser().complete(); }, 20000))
            << c.mode << ": the box still asks after " << asked().size() << " requests";
        // The page and its first screen, the text and its first screen.
        EXPECT_LE(asked().size(), 4u) << c.mode;
        // The screens' pixels are in the memory the program shares; each
        // screen of the heavy links is 16 MB.
        EXPECT_LT(meter.held_bytes(), 2u << 20) << c.mode;
        EXPECT_LT(meter.peak_bytes(), 8u << 20) << c.mode;
    }
}

// The most a program may answer: a page of 2^25 pixels a side, each screen
// with 1,024 links of 256 KB together. The box shows it, pages to its far
// corner with a few screens for each view, and keeps a few screens' links.
TEST_F(PageSupervision, APageAtEveryBoundIsShownToItsFarCorner) {
    test_support::AllocationMeter meter;
    show_with("at-bounds,answer");
    ASSERT_EQ(browser().shown(), platform::WebBrowserBox::Shown::page);
    auto* area = qobject_cast<QAbstractScrollArea*>(browser().widget());
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(test_support::wait_until([this] { return browser().complete(); }, 20000));
    area->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    area->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_TRUE(test_support::wait_until([this] { return browser().complete(); }, 20000))
        << "the box still asks after " << asked().size() << " requests";
    EXPECT_EQ(area->verticalScrollBar()->value() + area->verticalScrollBar()->pageStep(), 1 << 25);
    EXPECT_EQ(area->horizontalScrollBar()->value() + area->horizontalScrollBar()->pageStep(), 1 << 25);
    // The page, the view and the strip below it; a screen where the first
    // scroll got to, the view at the corner and the strip above it.
    EXPECT_LE(asked().size(), 8u);
    EXPECT_FALSE(browser().links().empty());
    // Some 300 KB of links a screen, of the few screens kept.
    EXPECT_LT(meter.held_bytes(), 3u << 20);
}

// A program that never answers, but works a moment every 1.9 s, is never
// found stalled nor spends a deadline's processor time: the page's wall
// clock ends it, and the page shows as its text from a fresh program, a
// little after the page's 10 s.
TEST_F(PageSupervision, AProgramThatNeverAnswersIsReplacedWhateverItDoesMeanwhile) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_GT(show_with("nap,answer"), 0);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::text_only);
    EXPECT_EQ(browser().page_text(), "stand-in text");
    EXPECT_EQ(pages_asked(), (std::vector<std::string>{"page", "text"}));
    EXPECT_LT(took, std::chrono::seconds(12 * kSlower));
}

// A program that answers each request for the rest of a page just inside
// its processor deadline, the page laid out further and never whole, holds
// a link to a fragment on it for the rest's whole bound, not for hundreds
// of requests: the box then gives the page up as one whose program failed,
// and shows its text. So for an address naming a fragment, waited for as
// the page loads, and for a link to one followed on the page shown, where
// what the rest already took as the player read counts too.
TEST_F(PageSupervision, ARestThatNeverEndsHoldsALinkForItsBoundOnly) {
    const struct {
        const char* what;
        const char* address;
        bool click;
    } cases[] = {
        {"an address naming a fragment", "help/page.html#far", false},
        {"a link to a fragment followed on the page", "help/page.html", true},
    };
    for (const auto& c : cases) {
        use_stand_in(m_dir.path(), "endless-rest,answer");
        // Three of the four seconds a request may take.
        std::ofstream(m_dir.path() / "stand_in_rest_spin") << 3000 * kSlower << '\n';
        std::filesystem::remove(m_dir.path() / "stand_in_asked");
        ASSERT_TRUE(browser().navigate(m_server.base_url() + c.address)) << c.what;
        const auto rests = [this] { return std::ranges::count(asked(), std::string("rest")); };
        if (c.click) {
            ASSERT_EQ(browser().shown(), platform::WebBrowserBox::Shown::page) << c.what;
            // The rest is asked for as the page is read: once answered, and
            // once more. A machine too loaded for the program to spend its
            // processor time within a request's wall clock ends it first,
            // and the page is shown again all the same.
            ASSERT_TRUE(test_support::wait_until(
                [&] { return rests() >= 2 || browser().shown() != platform::WebBrowserBox::Shown::page; },
                60'000 * kSlower))
                << c.what;
            if (browser().shown() == platform::WebBrowserBox::Shown::page) {
                ASSERT_TRUE(test_support::click_link(browser(), "#far")) << c.what;
            }
        }
        EXPECT_TRUE(test_support::wait_until(
            [this] { return browser().shown() == platform::WebBrowserBox::Shown::text_only; },
            60'000 * kSlower))
            << c.what;
        EXPECT_EQ(browser().page_text(), "stand-in text") << c.what;
        EXPECT_EQ(pages_asked(), (std::vector<std::string>{"page", "text"})) << c.what;
        EXPECT_GE(rests(), 1) << c.what;
        EXPECT_LE(rests(), 6) << c.what;
    }
}

// Production starts the page program from the client's own folder, and the
// program ends with the box.
TEST_F(PageSupervision, TheBoxStartsThePageProgramBesideTheClient) {
    ASSERT_TRUE(browser().navigate(m_server.base_url() + "help/page.html"));
    EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::page);
    EXPECT_NE(browser().page_text().find("页面正文"), std::string::npos) << browser().page_text();
    EXPECT_FALSE(children_running(beside_tests("quarvel_page")).empty());
}

// The page program's supervision on its own, without a box.
class PageSupervisionProcess : public ::testing::Test {
protected:
    void TearDown() override { platform::set_page_program({}); }

    static page::OpenPage page_request(bool text_only) {
        page::OpenPage open;
        open.address = "http://127.0.0.1/help/page.html";
        open.bytes = std::make_shared<const std::string>("<p>page</p>");
        open.text_only = text_only;
        return open;
    }

    test_support::TempProgramDir m_dir;
};

// The application quitting ends every nested loop, the wait's among them:
// the request waited for is given up, and the next one is answered.
TEST_F(PageSupervisionProcess, AWaitEndedFromOutsideLeavesTheNextRequestAnswered) {
    use_stand_in(m_dir.path(), "sleep,answer");
    platform::PageProcess process;
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    const platform::PageProcess::Reply given_up =
        process.wait(page_request(false), platform::page_deadline());
    EXPECT_FALSE(given_up.answer);
    EXPECT_FALSE(process.busy());
    // Loops run again once the application's own loop has run.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    const platform::PageProcess::Reply reply = process.wait(page_request(true), platform::page_deadline());
    ASSERT_TRUE(reply.answer);
    ASSERT_TRUE(std::holds_alternative<page::Laid>(*reply.answer));
    EXPECT_EQ(std::get<page::Laid>(*reply.answer).text, "stand-in text");
}

// The processor time the client's own thread has taken: the box reads the
// program's error stream there. The process's other threads are the test's
// terminal reader, which reads whatever reaches the log, and what earlier
// tests of a run in one process left idle.
std::chrono::nanoseconds client_processor_time() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Runs the event loop for `wait`.
void run_events_for(std::chrono::milliseconds wait) {
    QEventLoop loop;
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    loop.exec();
}

// A program that answers, then writes its error stream without end: the
// box passes its share to the log and closes the stream. The program runs
// on (it is not restarted, nothing being asked), and the client spends on it
// no more than an idle client does; it took a core when it read every byte.
TEST_F(PageSupervisionProcess, AnErrorStreamWithoutEndCostsTheClientNothingAndReachesTheLogBounded) {
    use_stand_in(m_dir.path(), "error-flood,answer");
    test_support::ClientTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    platform::PageProcess process;
    ASSERT_TRUE(process.wait(page_request(false), platform::page_deadline()).answer);
    const std::int64_t program = process.process_id();
    ASSERT_GT(program, 0);

    const std::chrono::nanoseconds before = client_processor_time();
    run_events_for(std::chrono::milliseconds(3000));
    const std::chrono::nanoseconds spent = client_processor_time() - before;
    EXPECT_LT(spent, std::chrono::milliseconds(300)) << "of the client's processor time in 3 s";
    EXPECT_EQ(process.process_id(), program) << "the program was ended or restarted";
    EXPECT_EQ(process.starts(), 1);

    const std::string written = terminal.written();
    const std::vector<std::string> lines = test_support::ClientTerminal::lines_of(written, "quarvel_page: ");
    if (kSlower == 1) {
        // 64 lines and the note that more were left out.
        EXPECT_EQ(lines.size(), 65u) << written.substr(0, 2000);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "quarvel_page: \xe2\x80\xa6 more lines left out"),
                  1);
        EXPECT_LT(written.size(), 64u << 10);
    } else {
        // The sanitizers' reports pass whole: 5,000 lines of 4 MB at most.
        EXPECT_LE(lines.size(), 5001u);
        EXPECT_LT(written.size(), 5u << 20);
    }
}

// Out of memory inside the toolkit, while it builds a page's document: the
// toolkit has no exception tables, and what it was changing is left half
// changed. The program answers that it failed and is ending, and the next
// page is laid out by a new program. Out of memory reading a request keeps
// the program (PageProgramRequests, page_sandbox_test.cpp).
TEST_F(PageSupervisionProcess, OutOfMemoryInsideTheToolkitEndsTheProgram) {
    const std::filesystem::path launcher = m_dir.path() / "launch_page";
    {
        std::ofstream script(launcher);
        script << "#!/bin/sh\n"
               << "LD_PRELOAD='" << beside_tests("page_toolkit_out_of_memory.so").string() << "'\n"
               << "export LD_PRELOAD\n"
               // The sanitizers' runtime would want to come first.
               << "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"\n"
               << "export ASAN_OPTIONS\n"
               << "exec '" << beside_tests("quarvel_page").string() << "' \"$@\"\n";
    }
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
    platform::set_page_program(launcher);
    test_support::ClientTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    platform::PageProcess process;
    process.start_ahead();
    const auto first = static_cast<pid_t>(process.process_id());
    ASSERT_GT(first, 0);

    page::OpenPage marked = page_request(false);
    marked.bytes =
        std::make_shared<const std::string>("<html><body><p>toolkit-out-of-memory</p></body></html>");
    const platform::PageProcess::Reply failed = process.wait(std::move(marked), platform::page_deadline());
    ASSERT_TRUE(failed.answer);
    ASSERT_TRUE(std::holds_alternative<page::Failed>(*failed.answer));
    EXPECT_TRUE(std::get<page::Failed>(*failed.answer).ending);
    EXPECT_TRUE(test_support::wait_until(
        [&terminal] { return terminal.written().find("the program ends") != std::string::npos; }, 10000))
        << terminal.written();
    EXPECT_TRUE(test_support::wait_until([first] { return ended(first); }, 10000));

    const platform::PageProcess::Reply next = process.wait(page_request(false), platform::page_deadline());
    ASSERT_TRUE(next.answer);
    ASSERT_TRUE(std::holds_alternative<page::Laid>(*next.answer));
    EXPECT_NE(std::get<page::Laid>(*next.answer).text.find("page"), std::string::npos);
    EXPECT_EQ(process.starts(), 2);
    EXPECT_NE(process.process_id(), first);
}

// stop() kills the program and returns without waiting for it, even for a
// program deaf to SIGTERM: it is reaped once the event loop runs, and none
// is left a zombie. The box going reaps what it killed.
TEST_F(PageSupervisionProcess, StopReturnsBeforeTheProgramIsReaped) {
    const auto exists = [](pid_t pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); };
    for (const bool box_goes : {false, true}) {
        use_stand_in(m_dir.path(), "deaf,answer");
        std::filesystem::remove(m_dir.path() / "stand_in_asked");
        auto process = std::make_unique<platform::PageProcess>();
        process->send(page_request(false), platform::page_deadline(), [](platform::PageProcess::Reply) {});
        const auto program = static_cast<pid_t>(process->process_id());
        ASSERT_GT(program, 0);
        // Until it has read the page and turned deaf.
        ASSERT_TRUE(test_support::wait_until(
            [this] { return std::filesystem::exists(m_dir.path() / "stand_in_asked"); }, 10000));
        process->stop();
        EXPECT_EQ(process->process_id(), 0);
        if (box_goes) {
            process.reset();
            EXPECT_FALSE(exists(program)) << "left a zombie";
            continue;
        }
        // Nothing has waited for it yet.
        EXPECT_TRUE(exists(program)) << "stop() waited for the program";
        EXPECT_TRUE(test_support::wait_until([&] { return !exists(program); }, 10000)) << "left a zombie";
    }
}

// A program that cannot even be started (no descriptor is left for its
// pipes) fails its request at once instead of leaving it waiting.
TEST_F(PageSupervisionProcess, AProgramThatCannotBeStartedFailsTheRequest) {
    use_stand_in(m_dir.path(), "answer,answer");
    platform::PageProcess process;
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    const rlimit squeezed{3, before.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &squeezed), 0);
    const platform::PageProcess::Reply reply = process.wait(page_request(false), platform::page_deadline());
    ::setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_FALSE(reply.answer);
    EXPECT_FALSE(process.busy());
    EXPECT_EQ(process.process_id(), 0);

    // With descriptors again, the next request starts it.
    const platform::PageProcess::Reply next = process.wait(page_request(false), platform::page_deadline());
    ASSERT_TRUE(next.answer);
    EXPECT_TRUE(std::holds_alternative<page::Laid>(*next.answer));
}

// Whatever the program starts is ended with it: when it is stopped, and
// when it fails on its own.
TEST_F(PageSupervisionProcess, WhatTheProgramStartedEndsWithIt) {
    for (const bool stopped : {true, false}) {
        use_stand_in(m_dir.path(), "fork,crash");
        std::filesystem::remove(m_dir.path() / "stand_in_children");
        platform::PageProcess process;
        const platform::PageProcess::Reply reply =
            process.wait(page_request(false), platform::page_deadline());
        ASSERT_TRUE(reply.answer);
        std::vector<pid_t> started;
        std::ifstream ids(m_dir.path() / "stand_in_children");
        for (pid_t id = 0; ids >> id;) {
            started.push_back(id);
        }
        ASSERT_EQ(started.size(), 4u);
        if (stopped) {
            process.stop();
        } else {
            // The page's text: the stand-in crashes.
            EXPECT_FALSE(process.wait(page_request(true), platform::page_deadline()).answer);
        }
        for (const pid_t id : started) {
            EXPECT_TRUE(test_support::wait_until([id] { return ended(id); }, 10000))
                << id << (stopped ? " after the program was stopped" : " after the program crashed");
            if (!ended(id)) {
                ::kill(id, SIGKILL);
            }
        }
    }
}

// What a program inherits without being given it: variables of the
// session and descriptors the client holds.
struct Inherited {
    std::vector<std::string> variables; // past the fixed few
    bool held_file = false;
};

Inherited inherited_by(pid_t pid, const std::filesystem::path& held) {
    static const std::vector<std::string> fixed = {"QT_QPA_PLATFORM",
                                                   "HOME",
                                                   "LANG",
                                                   "LC_ALL",
                                                   "XDG_RUNTIME_DIR",
                                                   "XDG_DATA_DIRS",
                                                   "XDG_CONFIG_HOME",
                                                   "XDG_CACHE_HOME",
                                                   "XDG_DATA_HOME",
                                                   "FONTCONFIG_FILE",
                                                   "FONTCONFIG_PATH",
                                                   "ASAN_OPTIONS",
                                                   "LSAN_OPTIONS",
                                                   "UBSAN_OPTIONS",
                                                   "GLIBC_TUNABLES"};
    Inherited found;
    std::ifstream environ("/proc/" + std::to_string(pid) + "/environ");
    for (std::string entry; std::getline(environ, entry, '\0');) {
        const std::string name = entry.substr(0, entry.find('='));
        if (std::find(fixed.begin(), fixed.end(), name) == fixed.end()) {
            found.variables.push_back(name);
        }
    }
    std::error_code error;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        found.held_file |= std::filesystem::read_symlink(fd.path(), unreadable) == held;
    }
    return found;
}

// The client's session and its open files stay with the client: the
// program the box starts gets a fixed environment and its pipes only.
TEST_F(PageSupervision, TheProgramGetsAFixedEnvironmentAndOnlyItsPipes) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/0/bus", 1);
    ::setenv("SSH_AUTH_SOCK", "/tmp/ssh-agent.sock", 1);
    const std::filesystem::path held = m_dir.path() / "held";
    const int fd = ::open(held.c_str(), O_CREAT | O_WRONLY, 0600); // inherited by default
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(browser().navigate(m_server.base_url() + "help/page.html"));
    ::close(fd);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("SSH_AUTH_SOCK");
    EXPECT_EQ(browser().shown(), platform::WebBrowserBox::Shown::page);
    const std::vector<pid_t> running = children_running(beside_tests("quarvel_page"));
    ASSERT_EQ(running.size(), 1u);
    const Inherited got = inherited_by(running[0], std::filesystem::canonical(held));
    EXPECT_TRUE(got.variables.empty()) << got.variables.front();
    EXPECT_FALSE(got.held_file);
}

// The same for a program that closes nothing it inherits itself.
TEST_F(PageSupervisionProcess, TheProgramGetsAFixedEnvironmentAndOnlyItsPipes) {
    use_stand_in(m_dir.path(), "answer,answer");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/0/bus", 1);
    const std::filesystem::path held = m_dir.path() / "held";
    const int fd = ::open(held.c_str(), O_CREAT | O_WRONLY, 0600); // inherited by default
    ASSERT_GE(fd, 0);
    platform::PageProcess process;
    const platform::PageProcess::Reply reply = process.wait(page_request(false), platform::page_deadline());
    ::close(fd);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(reply.answer);
    const Inherited got =
        inherited_by(static_cast<pid_t>(process.process_id()), std::filesystem::canonical(held));
    EXPECT_TRUE(got.variables.empty()) << got.variables.front();
    EXPECT_FALSE(got.held_file);
}

// A program that stops working (stopped, or waiting on nothing) is ended
// and reported so long before the wall clock would end it; one that works
// without answering is not stalled but out of time.
TEST_F(PageSupervisionProcess, AProgramThatStopsWorkingIsReportedStalled) {
    const struct {
        const char* mode;
        bool stalled;
    } cases[] = {{"stop", true}, {"sleep", true}, {"hang", false}};
    for (const auto& c : cases) {
        const std::filesystem::path program = use_stand_in(m_dir.path(), std::string(c.mode) + ",answer");
        platform::PageProcess process;
        const platform::PageProcess::Reply reply =
            process.wait(page_request(false), platform::page_deadline());
        EXPECT_FALSE(reply.answer) << c.mode;
        EXPECT_EQ(reply.stalled, c.stalled) << c.mode;
        EXPECT_EQ(process.process_id(), 0) << c.mode;
        EXPECT_TRUE(test_support::wait_until([&] { return children_running(program).empty(); }, 10000))
            << c.mode;
    }
}

// A page of megabytes is written to the program from where the box holds
// it, and pictures from the request: the client holds no copy of either.
TEST_F(PageSupervisionProcess, ALargeRequestIsWrittenWithoutACopy) {
    use_stand_in(m_dir.path(), "answer,answer");
    platform::PageProcess process;
    page::OpenPage open = page_request(false);
    open.bytes = std::make_shared<const std::string>(std::string(60u << 20, 'p'));
    page::Resources pictures;
    for (std::uint32_t i = 0; i < 2; ++i) {
        pictures.pictures.push_back({i, std::string(30u << 20, 'j')});
    }
    const struct {
        const char* what;
        page::Request request;
    } cases[] = {{"a page", std::move(open)}, {"pictures", std::move(pictures)}};
    for (const auto& c : cases) {
        page::Request request = c.request;
        test_support::AllocationMeter meter;
        const platform::PageProcess::Reply reply =
            process.wait(std::move(request), platform::page_deadline());
        ASSERT_TRUE(reply.answer) << c.what;
        EXPECT_TRUE(std::holds_alternative<page::Laid>(*reply.answer)) << c.what;
        // The request's own bytes were held before it; a few megabytes of
        // the pipe's buffer are not a copy.
        EXPECT_LT(meter.peak_bytes(), 8u << 20) << c.what;
    }
}

// The page program does not outlive what started it, even while its input
// stays open: here a go-between starts it and ends at once.
TEST(PageProgram, EndsWithTheProcessThatStartedIt) {
    int input[2];
    int report[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(report), 0);
    const std::string program = beside_tests("quarvel_page").string();
    const pid_t between = ::fork();
    ASSERT_GE(between, 0);
    if (between == 0) {
        const pid_t page = ::fork();
        if (page == 0) {
            // Only its input's reading end: the test keeps the other, and
            // its output goes nowhere a test run waits on.
            ::dup2(input[0], STDIN_FILENO);
            const int nothing = ::open("/dev/null", O_WRONLY);
            ::dup2(nothing, STDOUT_FILENO);
            ::dup2(nothing, STDERR_FILENO);
            ::close(input[1]);
            ::close(report[0]);
            ::close(report[1]);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        (void)!::write(report[1], &page, sizeof page);
        // Until the program has set itself up: it enters its sandbox after
        // it has tied its end to its parent's (a minute at most, however
        // slowly a loaded machine or the sanitizers run it). Only calls safe
        // in a child of a process with threads.
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(page));
        for (int i = 0; i < 2400; ++i) {
            char text[4096];
            const int fd = ::open(path, O_RDONLY);
            const ssize_t got = fd < 0 ? -1 : ::read(fd, text, sizeof text - 1);
            if (fd >= 0) {
                ::close(fd);
            }
            if (got > 0 && ::memmem(text, static_cast<std::size_t>(got), "Seccomp:\t2", 10) != nullptr) {
                break;
            }
            ::usleep(25'000);
        }
        ::_exit(0);
    }
    ::close(input[0]);
    ::close(report[1]);
    pid_t page = 0;
    ASSERT_EQ(::read(report[0], &page, sizeof page), static_cast<ssize_t>(sizeof page));
    ::close(report[0]);
    int status = 0;
    ::waitpid(between, &status, 0);
    // The program was the go-between's child; gone, it is no zombie of ours
    // either: its /proc entry goes once it is reaped by init.
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = ended(page);
        if (!gone) {
            ::usleep(25'000);
        }
    }
    EXPECT_TRUE(gone);
    ::close(input[1]);
}

} // namespace
