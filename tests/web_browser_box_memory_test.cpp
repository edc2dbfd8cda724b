// What the help page's box reads for a page is given back once the page is
// gone: large pictures fetched side by side leave the client holding about
// what it held before them. A suite of its own, so it starts in a fresh
// process, as the client does.

#include "bench/resident_memory.h"
#include "page/sandbox.h"
#include "platform/web_browser_box.h"
#include "tests/support/help_page_box.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/wait_until.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QImage>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Shown = platform::WebBrowserBox::Shown;

constexpr QRgb kPictureColour = 0xFF2080C0u;

// A server in a process of its own answering every "/sized/..." with a
// picture of 40x20 padded to 17 MB and its length, and every other path
// with the same picture ended by the end of the connection: what it holds
// for its answers is not counted as the client's.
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
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener, 16) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
            (void)!::write(report, base.data(), base.size());
        }
        ::close(report);
        // A process for each connection, so the fetches side by side are
        // answered side by side; none is waited for.
        ::signal(SIGCHLD, SIG_IGN);
        for (;;) {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection >= 0 && ::fork() == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                answer(connection, picture);
                ::_exit(0);
            }
            ::close(connection);
        }
    }

    static void answer(int connection, const std::string& picture) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const ssize_t got = ::read(connection, buffer, sizeof buffer);
            if (got <= 0) {
                return;
            }
            request.append(buffer, static_cast<std::size_t>(got));
        }
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n";
        if (request.find(" /sized/") != std::string::npos) {
            head += "Content-Length: " + std::to_string(picture.size()) + "\r\n";
        }
        head += "\r\n";
        for (const std::string_view part : {std::string_view(head), std::string_view(picture)}) {
            for (std::size_t sent = 0; sent < part.size();) {
                const ssize_t wrote =
                    ::send(connection, part.data() + sent, part.size() - sent, MSG_NOSIGNAL);
                if (wrote <= 0) {
                    return;
                }
                sent += static_cast<std::size_t>(wrote);
            }
        }
        ::shutdown(connection, SHUT_WR);
        while (::read(connection, buffer, sizeof buffer) > 0) {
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
};

// Six pictures of 17 MB, four fetched at a time, each on a worker thread of
// its own, then a short page: what the pictures took is given back, whether
// an answer says its length or ends with its connection. Held in the fetch
// threads' allocator arenas it stayed there, about 16 MB in each of three
// to five, even after the allocator was asked to trim.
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
    const struct {
        const char* answers;
        const char* folder;
    } cases[] = {{"with their length", "sized"}, {"ended by their connection", "unsized"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        ::malloc_trim(0);
        const long before = bench::resident_kilobytes();
        std::string body;
        for (int i = 0; i < 6; ++i) {
            body += "<img src=\"" + pictures.address() + c.folder + "/" + std::to_string(i) + ".png\">";
        }
        ASSERT_TRUE(show_whole("<html><body>" + body + "</body></html>"));
        // All six came and are drawn.
        EXPECT_EQ(pixels_of(kPictureColour), 6 * 40 * 20);
        ASSERT_TRUE(show_whole(short_page));

        ::malloc_trim(0);
        // About nothing, against about 50 MB when the pictures stayed in
        // the arenas.
        EXPECT_LT(bench::resident_kilobytes() - before, 24 * 1024);
    }
}

// The ids of this process's children that run the page program.
std::vector<std::string> page_programs() {
    const std::filesystem::path program =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "quarvel_page";
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream children(task.path() / "children");
        for (std::string pid; children >> pid;) {
            std::error_code unreadable;
            if (std::filesystem::read_symlink("/proc/" + pid + "/exe", unreadable) == program) {
                found.push_back(pid);
            }
        }
    }
    return found;
}

// The flags of a process's heap mapping, as /proc shows them ("rd wr mr
// ... hg"); empty when it has none.
std::string heap_flags(const std::string& pid) {
    std::ifstream smaps("/proc/" + pid + "/smaps");
    bool in_heap = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.ends_with("[heap]")) {
            in_heap = true;
        } else if (in_heap && line.rfind("VmFlags:", 0) == 0) {
            return line.substr(8) + " ";
        }
    }
    return {};
}

// The box has the program's allocator take its heap in large pages, which
// a long page's first touch gains from. The system merges a heap that may
// take them into whole large pages in the background, a few seconds later,
// free room and all: once the program gave a page's freed memory back, its
// heap is kept in small pages, or the idle program took back all it had
// given (8 to 22 MB after the demo world's page).
TEST_F(WebBrowserBoxMemory, TheProgramsHeapIsKeptInSmallPagesOnceAPageIsGivenBack) {
    if (page::kAddressSanitizer) {
        GTEST_SKIP() << "the sanitizer's allocator takes no heap of the program break";
    }
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled")) {
        GTEST_SKIP() << "this kernel has no large pages for a heap";
    }
    std::string page = "<html><body>";
    for (int i = 0; i < 2000; ++i) {
        page += "<p>A paragraph of the page, <b>number</b> " + std::to_string(i) + ".</p>";
    }
    ASSERT_TRUE(show_whole(page + "</body></html>"));
    const std::vector<std::string> programs = page_programs();
    ASSERT_EQ(programs.size(), 1u);
    // Given back once the box has asked nothing for a moment.
    EXPECT_TRUE(test_support::wait_until(
        [&] { return heap_flags(programs[0]).find(" nh ") != std::string::npos; }, 20'000))
        << heap_flags(programs[0]);
}

} // namespace
