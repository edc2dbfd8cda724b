// What the help page's box reads for a page is given back once the page is
// gone: large pictures fetched side by side leave the client holding about
// what it held before them. A suite of its own, so it starts in a fresh
// process, as the client does.

#include "page/sandbox.h"
#include "platform/web_browser_box.h"
#include "tests/support/help_page_box.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/stand_in_server.h"
#include "tests/support/wait_until.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Shown = platform::WebBrowserBox::Shown;

constexpr QRgb kPictureColour = 0xFF2080C0u;

long resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

// A server in a process of its own answering every "/pictures/..." with a
// picture of 40x20 padded to 17 MB: what it copies for its answers is not
// counted as the client's.
class PictureServer {
public:
    PictureServer() {
        int report[2];
        if (::pipe(report) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            serve(report[1]);
        }
        ::close(report[1]);
        char buffer[128];
        const ssize_t got = m_pid > 0 ? ::read(report[0], buffer, sizeof buffer) : 0;
        ::close(report[0]);
        m_address.assign(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    ~PictureServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    PictureServer(const PictureServer&) = delete;
    PictureServer& operator=(const PictureServer&) = delete;

    // "http://127.0.0.1:<port>/", empty when it did not start.
    const std::string& address() const { return m_address; }

private:
    [[noreturn]] static void serve(int report) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Nothing of the client's stays open here: a pipe to the page
        // program held open would hide the program's end from the box.
        ::close_range(3, static_cast<unsigned>(report) - 1, 0);
        ::close_range(static_cast<unsigned>(report) + 1, ~0u, 0);
        const test_support::Quadrants colours{kPictureColour, kPictureColour, kPictureColour, kPictureColour};
        std::string picture = test_support::png_picture(40, 20, test_support::PngKind::rgba8, false, colours);
        picture.resize(17'000'000, '\0');
        test_support::StandInServer server;
        server.on("/pictures/", test_support::Reply(std::move(picture)));
        const std::string address = server.base_url();
        (void)!::write(report, address.data(), address.size());
        ::close(report);
        for (;;) {
            ::pause();
        }
    }

    pid_t m_pid = -1;
    std::string m_address;
};

class WebBrowserBoxMemory : public test_support::HelpPageBoxFixture {
protected:
    bool show_whole(const std::string& page) {
        return navigate_to(page) && browser().shown() == Shown::page &&
               test_support::wait_until([this] { return browser().complete(); }, 120'000);
    }

    int pixels_of(QRgb colour) const {
        auto* area = qobject_cast<QAbstractScrollArea*>(browser().widget());
        const QImage screen = area->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                count += screen.pixel(x, y) == qRgb(qRed(colour), qGreen(colour), qBlue(colour)) ? 1 : 0;
            }
        }
        return count;
    }
};

// Six pictures of 17 MB, four fetched at a time, each on a worker thread of
// its own, then a short page: what the pictures took is given back. Held in
// the fetch threads' allocator arenas it stayed there, about 16 MB in each
// of four, even after the allocator was asked to trim.
TEST_F(WebBrowserBoxMemory, PicturesFetchedSideBySideAreGivenBackAfterThePage) {
    if (page::kAddressSanitizer) {
        GTEST_SKIP() << "the sanitizer's allocator replaces the one whose thread arenas kept the pictures";
    }
    const PictureServer pictures;
    ASSERT_FALSE(pictures.address().empty());
    const std::string short_page = "<html><body><p>A short page.</p></body></html>";
    // The program started and the short page shown once, so what a page
    // costs the box anyway is in the count before.
    ASSERT_TRUE(show_whole(short_page));
    ::malloc_trim(0);
    const long before = resident_kb();

    std::string body;
    for (int i = 0; i < 6; ++i) {
        body += "<img src=\"" + pictures.address() + "pictures/" + std::to_string(i) + ".png\">";
    }
    ASSERT_TRUE(show_whole("<html><body>" + body + "</body></html>"));
    // All six came and are drawn.
    EXPECT_EQ(pixels_of(kPictureColour), 6 * 40 * 20);
    ASSERT_TRUE(show_whole(short_page));

    ::malloc_trim(0);
    // About nothing, against about 65 MB when the pictures stayed in the
    // arenas.
    EXPECT_LT(resident_kb() - before, 24 * 1024);
}

} // namespace
