// The page program the help page's box starts keeps within its memory with
// large pictures, and runs confined: it may read its fonts and its
// toolkit's files, and it may not open a connection, start a program,
// change a file, signal or read another process, reach a terminal or read
// the user's files. What the confinement refuses is tried from inside the
// real program the real box starts (an intruder loaded into it, once its
// sandbox is in place), with Landlock and on the path of a kernel without
// it, and by a probe that enters the sandbox the way the program does.

#include "platform/page_messages.h"
#include "platform/page_process.h"
#include "platform/web_browser_box.h"
#include "tests/support/client_terminal.h"
#include "tests/support/help_page_box.h"
#include "tests/support/help_page_parts.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/page_program_watch.h"
#include "tests/support/wait_until.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <variant>
#include <vector>

extern char** environ;

namespace {

using test_support::MainWindowFixture;
using test_support::page_programs;
using test_support::Reply;
using Shown = platform::WebBrowserBox::Shown;

std::filesystem::path beside_tests(const char* name) {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / name;
}

// The fields of /proc/<id>/status, by name.
std::map<std::string, std::string> status_of(pid_t id) {
    std::map<std::string, std::string> fields;
    std::ifstream status("/proc/" + std::to_string(id) + "/status");
    for (std::string line; std::getline(status, line);) {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            const std::size_t value = line.find_first_not_of(" \t", colon + 1);
            fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
        }
    }
    return fields;
}

class PageProgramFixture : public test_support::HelpPageBoxFixture {
protected:
    // Serves the page and shows it through the real page program, with
    // everything it names.
    void show(const std::string& page) {
        ASSERT_TRUE(navigate_to(page));
        ASSERT_TRUE(test_support::wait_until([this] { return browser().complete(); }, 60'000));
    }

    // A picture with some transparency, so the program converts it to the
    // form it draws; or, as photos are, opaque in a form with alpha.
    void serve_picture(const std::string& path, int width, int height, int alpha = 128) {
        QImage picture(width, height, QImage::Format_ARGB32);
        picture.fill(qRgba(200, 40, 40, alpha));
        m_server.on(path, Reply(test_support::png_of(picture)));
    }

    // How many pixels of the box's viewport, as it is drawn, are dark.
    int dark_pixels() const {
        auto* area = qobject_cast<QAbstractScrollArea*>(browser().widget());
        const QImage screen = area != nullptr ? area->viewport()->grab().toImage() : QImage();
        int dark = 0;
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                dark += qGray(screen.pixel(x, y)) < 128 ? 1 : 0;
            }
        }
        return dark;
    }
};

using PageProgramMemory = PageProgramFixture;
using PageSandbox = PageProgramFixture;

// The program's address space is limited to 768 MB; AddressSanitizer's
// shadow takes terabytes of it, and the program runs without the limit.
constexpr long kHalfTheProgramsSpaceKb = 384 * 1024;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// A picture of a few megapixels made the toolkit convert it on a thread a
// processor, each thread reserving its own stack and allocation arena, until
// the program's address space was nearly all taken (some 700 MB on eight
// processors) and pages failed, aborted or crashed in whatever allocated
// next. The pages come, and the program keeps one helper thread and most
// of its space.
TEST_F(PageProgramMemory, PagesOfLargePicturesComeAsPages) {
    for (int i = 0; i < 6; ++i) {
        serve_picture("/help/b" + std::to_string(i) + ".png", 2048, 2048);
        serve_picture("/help/m" + std::to_string(i) + ".png", 1700, 1200);
    }
    const auto repeated = [](int times, const char* before, const char* after) {
        std::string all;
        for (int i = 0; i < times; ++i) {
            all += before + std::to_string(i) + after;
        }
        return all;
    };
    const std::string head = "<html><head><meta charset=\"gbk\"></head><body>";
    const struct {
        const char* what;
        std::string page;
    } cases[] = {
        {"five spans with 2048x2048 backgrounds",
         head + repeated(5, "<span style=\"background-image:url(b", ".png)\">背景</span>") +
             "<p>页尾</p></body></html>"},
        {"six pictures of two megapixels",
         head + repeated(6, "<img src=\"m", ".png\">") + "<p>页尾</p></body></html>"},
    };
    for (const auto& each : cases) {
        show(each.page);
        EXPECT_EQ(browser().shown(), Shown::page) << each.what;
        EXPECT_NE(browser().page_text().find("页尾"), std::string::npos) << each.what;
        const std::vector<pid_t> programs = page_programs();
        ASSERT_EQ(programs.size(), 1u) << each.what;
        std::map<std::string, std::string> status = status_of(programs.front());
        EXPECT_LE(std::stoi(status["Threads"]), 2) << each.what;
        if (!kAddressSanitizer) {
            EXPECT_LT(std::stol(status["VmPeak"]), kHalfTheProgramsSpaceKb)
                << each.what << ": " << status["VmPeak"];
        }
    }
}

// A background picture behind every cell of a table: the toolkit gave each
// cell a copy of its own of an opaque picture, 16 MB each, and 64 cells
// took the program to some 650 MB; the next page's bytes could then not be
// read and the program ended. The cells share the one picture, and the
// next page, of 2 MB, comes as a page from the same program.
TEST_F(PageProgramMemory, ABackgroundBehindEveryCellIsHeldOnce) {
    serve_picture("/help/wall.png", 2048, 2048, 255);
    std::string rows;
    for (int i = 0; i < 64; ++i) {
        rows += "<tr><td>格" + std::to_string(i) + "</td></tr>";
    }
    show("<html><head><meta charset=\"gbk\"><style>td{background:url(wall.png)}</style></head><body><table>" +
         rows + "</table><p>页尾</p></body></html>");
    EXPECT_EQ(browser().shown(), Shown::page);
    EXPECT_NE(browser().page_text().find("页尾"), std::string::npos);
    const std::vector<pid_t> first = page_programs();
    ASSERT_EQ(first.size(), 1u);

    std::string next = "<html><head><meta charset=\"gbk\"></head><body>";
    for (int i = 0; next.size() < (2u << 20); ++i) {
        next += "<p>第" + std::to_string(i) + "段：帮助页的正文，一段接一段。</p>";
    }
    show(next + "</body></html>");
    EXPECT_EQ(browser().shown(), Shown::page);
    EXPECT_NE(browser().page_text().find("第0段"), std::string::npos);
    EXPECT_EQ(page_programs(), first);
    if (!kAddressSanitizer) {
        const std::map<std::string, std::string> status = status_of(first.front());
        EXPECT_LT(std::stol(status.at("VmPeak")), kHalfTheProgramsSpaceKb) << status.at("VmPeak");
    }
}

// The page program on its own, asked by its supervisor as the box asks it.
// Each case runs the program to the edge of its address space, which it
// has only without AddressSanitizer.
class PageProgramRequests : public ::testing::Test {
protected:
    void SetUp() override {
        if (kAddressSanitizer) {
            GTEST_SKIP() << "the program runs without its address-space limit under AddressSanitizer";
        }
    }

    static page::OpenPage page_of(page::PageKind kind, std::string bytes, int width = 746, int height = 534) {
        page::OpenPage open;
        open.address = "http://127.0.0.1/help/page.html";
        open.bytes = std::make_shared<const std::string>(std::move(bytes));
        open.kind = kind;
        open.view.width = width;
        open.view.height = height;
        return open;
    }

    // The answer to `request`; none when the program failed and was ended.
    // Memory is what these cases are about: a loaded machine may take the
    // program seconds to copy hundreds of megabytes, so it is given minutes.
    std::optional<page::Answer> ask(page::Request request) {
        const platform::PageDeadline patient{std::chrono::minutes(2), std::chrono::minutes(5)};
        return m_process.wait(std::move(request), patient).answer;
    }

    // Whether a small page is laid out, its text with it.
    bool small_page_shows() {
        const std::optional<page::Answer> laid =
            ask(page_of(page::PageKind::html, "<html><body><p>next page</p></body></html>"));
        return laid && std::holds_alternative<page::Laid>(*laid) &&
               std::get<page::Laid>(*laid).text.find("next page") != std::string::npos;
    }

    // A page of twelve opaque pictures of 2048 x 2048 px, each held whole
    // at a view of 4096 x 2048: some 200 MB of the program's 768 MB.
    bool large_pictures_page_shows() {
        std::string body;
        for (int i = 0; i < 12; ++i) {
            body += "<img src=\"p" + std::to_string(i) + ".png\">";
        }
        const std::optional<page::Answer> wants =
            ask(page_of(page::PageKind::html, "<html><body>" + body + "</body></html>", 4096, 2048));
        if (!wants || !std::holds_alternative<page::Wants>(*wants)) {
            return false;
        }
        QImage picture(2048, 2048, QImage::Format_ARGB32);
        picture.fill(qRgba(40, 90, 200, 255));
        const std::string bytes = test_support::png_of(picture);
        page::Resources resources;
        for (const auto& [index, address] : std::get<page::Wants>(*wants).pictures) {
            resources.pictures.emplace_back(index, bytes);
        }
        const std::optional<page::Answer> laid = ask(std::move(resources));
        return laid && std::holds_alternative<page::Laid>(*laid);
    }

    platform::PageProcess m_process;
};

// The page of pictures, then a picture page of 240 MB, which the program
// holds twice over while it reads it (its frame, then the request): the
// first page is let go as soon as the second one's frame begins, and the
// second is shown.
TEST_F(PageProgramRequests, TheHeldPageGoesBeforeTheNextPageIsRead) {
    ASSERT_TRUE(large_pictures_page_shows());
    const std::int64_t program = m_process.process_id();

    QImage small(64, 48, QImage::Format_RGB32);
    small.fill(qRgb(10, 20, 30));
    const std::optional<page::Answer> answer =
        ask(page_of(page::PageKind::picture, test_support::png_of(small) + std::string(240u << 20, '\0')));
    ASSERT_TRUE(answer) << "the program ended";
    EXPECT_TRUE(std::holds_alternative<page::Laid>(*answer))
        << (std::holds_alternative<page::Failed>(*answer) ? std::get<page::Failed>(*answer).reason : "");
    EXPECT_EQ(m_process.process_id(), program);
}

// Beside the page of pictures, a late picture as large as the box may send
// one (its frame the largest request there is) cannot be held twice over:
// the request fails and the page with it, the program stays, and shows the
// next page.
TEST_F(PageProgramRequests, ARequestTooLargeToHoldFailsAndTheNextPageShows) {
    ASSERT_TRUE(large_pictures_page_shows());
    const std::int64_t program = m_process.process_id();

    page::Resources late;
    late.pictures.emplace_back(0, std::string());
    const std::uint64_t head = page::frame(0, page::Request{page::FinishLayout{}}).size();
    const std::uint64_t fields_without_bytes = page::frame_pieces(0, late).size() - head;
    late.pictures.front().second.assign(
        static_cast<std::size_t>(page::kMaxRequestBytes - fields_without_bytes), 'x');
    const std::optional<page::Answer> answer = ask(std::move(late));
    ASSERT_TRUE(answer) << "the program ended";
    EXPECT_TRUE(std::holds_alternative<page::Failed>(*answer));
    EXPECT_EQ(m_process.process_id(), program);
    EXPECT_TRUE(small_page_shows());
    EXPECT_EQ(m_process.process_id(), program);
}

// Text is drawn with the fonts the program reads after it is confined: a
// dense character takes more ink than a thin one, where a font that could
// not be read would leave nothing drawn or the same box for each.
TEST_F(PageSandbox, TheProgramRunsConfinedAndDrawsText) {
    const auto paragraph = [](const std::string& character) {
        std::string text;
        for (int i = 0; i < 30; ++i) {
            text += character;
        }
        return "<html><head><meta charset=\"gbk\"></head><body><p style=\"font-size:24px\">" + text +
               "</p></body></html>";
    };
    const struct {
        const char* what;
        const char* thin;
        const char* dense;
    } cases[] = {
        {"CJK", "一", "圖"},
        {"Latin", "i", "W"},
    };
    for (const auto& each : cases) {
        show(paragraph(each.thin));
        ASSERT_EQ(browser().shown(), Shown::page) << each.what;
        const int thin = dark_pixels();
        show(paragraph(each.dense));
        ASSERT_EQ(browser().shown(), Shown::page) << each.what;
        const int dense = dark_pixels();
        EXPECT_GT(thin, 0) << each.what;
        EXPECT_GT(dense, 2 * thin) << each.what;

        const std::vector<pid_t> programs = page_programs();
        ASSERT_EQ(programs.size(), 1u) << each.what;
        std::map<std::string, std::string> status = status_of(programs.front());
        EXPECT_EQ(status["NoNewPrivs"], "1") << each.what;
        EXPECT_EQ(status["Seccomp"], "2") << each.what;
        EXPECT_EQ(status["CapEff"], "0000000000000000") << each.what;
        EXPECT_EQ(status["CapPrm"], "0000000000000000") << each.what;
        // A session of its own, with no terminal.
        const std::optional<platform::ProcessStat> stat = platform::read_process_stat(programs.front());
        ASSERT_TRUE(stat) << each.what;
        EXPECT_EQ(stat->session, programs.front()) << each.what << ": session";
        EXPECT_EQ(stat->group, programs.front()) << each.what << ": process group";
        EXPECT_EQ(stat->terminal, 0) << each.what << ": terminal";
    }
}

// ---- The program taken over: an intruder inside the real program ----

std::string a_font_file() {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/fonts", error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string extension = it->path().extension().string();
        if (it->is_regular_file() && (extension == ".ttf" || extension == ".ttc" || extension == ".otf")) {
            return it->path().string();
        }
    }
    return {};
}

// Sets a variable of the test's own environment, which the box's programs
// are started from, or takes it away (null), for the scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* before = std::getenv(name)) {
            m_before = before;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (m_before) {
            ::setenv(m_name, m_before->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_before;
};

// A process of the user's other than the client: a sleep the test starts.
class OtherProcess {
public:
    OtherProcess() {
        char* const arguments[] = {const_cast<char*>("sleep"), const_cast<char*>("600"), nullptr};
        if (::posix_spawn(&m_pid, "/bin/sleep", nullptr, nullptr, arguments, environ) != 0) {
            m_pid = 0;
        }
    }
    ~OtherProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = 0;
};

// The program the intruder enters: the quarvel_page beside the tests, or
// QUARVEL_INTRUDED_PROGRAM (an earlier build's, to see what it let through).
std::string intruded_program() {
    const char* other = std::getenv("QUARVEL_INTRUDED_PROGRAM");
    return other != nullptr && other[0] != '\0' ? other : beside_tests("quarvel_page").string();
}

// A launcher the box starts as its page program: it runs the real program,
// with the intruder loaded into it when `intruder` holds.
std::filesystem::path write_launcher(const QTemporaryDir& folder, bool intruder,
                                     const std::vector<std::pair<std::string, std::string>>& variables) {
    const std::filesystem::path launcher = folder.filePath("launch_page").toStdString();
    std::ofstream script(launcher);
    script << "#!/bin/sh\n";
    if (intruder) {
        script << "LD_PRELOAD='" << beside_tests("page_intruder.so").string() << "'\nexport LD_PRELOAD\n";
        // The sanitizers' runtime would want to come first.
        script << "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"\nexport "
                  "ASAN_OPTIONS\n";
    }
    for (const auto& [name, value] : variables) {
        script << name << "='" << value << "'\nexport " << name << "\n";
    }
    script << "exec '" << intruded_program() << "' \"$@\"\n";
    script.close();
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
    return launcher;
}

// The intruder's "what: result" attempts, by what: a few to a line after
// "intruder: ", wherever that stands in the line, apart by "; ".
std::map<std::string, std::string> attempts_in(const std::string& written) {
    std::map<std::string, std::string> results;
    std::istringstream lines(written);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t start = line.find("intruder: ");
        if (start == std::string::npos) {
            continue;
        }
        for (std::size_t at = start + 10; at <= line.size();) {
            const std::size_t end = std::min(line.find("; ", at), line.size());
            const std::string each = line.substr(at, end - at);
            const std::size_t colon = each.rfind(": ");
            results[colon == std::string::npos ? each : each.substr(0, colon)] =
                colon == std::string::npos ? "" : each.substr(colon + 2);
            at = end + 2;
        }
    }
    return results;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

struct FileState {
    std::string bytes;
    mode_t mode = 0;
    uid_t owner = 0;
    std::int64_t modified_ns = 0;
    ssize_t attributes = -1;
};

FileState state_of(const std::string& path) {
    FileState state;
    std::ifstream file(path, std::ios::binary);
    state.bytes.assign(std::istreambuf_iterator<char>(file), {});
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        state.mode = status.st_mode;
        state.owner = status.st_uid;
        state.modified_ns =
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    }
    state.attributes = ::listxattr(path.c_str(), nullptr, 0);
    return state;
}

// What limits reading on one of the sandbox's paths, as the intruder sees it.
struct ReadingPath {
    const char* refused; // opening outside the folders: Landlock's EACCES, a namespace's ENOENT
    const char* root;    // listing the root
    bool names_hidden;   // a look-up by name outside the folders finds nothing
};

class PageSandboxIntruder : public PageProgramFixture {
protected:
    void TearDown() override {
        platform::set_page_program({});
        PageProgramFixture::TearDown();
    }

    // The intruder in the real program, started by the box for a page, with
    // the client's error stream a terminal; `sandbox` is what the client's
    // environment says of the sandbox's path (nothing: the kernel's best).
    void intrude(const char* sandbox) {
        const std::string font = a_font_file();
        if (font.empty()) {
            GTEST_SKIP() << "no font file under /usr/share/fonts";
        }
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const std::string file = folder.filePath("user-file").toStdString();
        std::ofstream(file) << "the user's\n";
        ::chmod(file.c_str(), 0640);
        const FileState before = state_of(file);
        OtherProcess other;
        ASSERT_GT(other.pid(), 0);
        const ScopedVariable variable(page::kSandboxVariable, sandbox);
        platform::set_page_program(write_launcher(folder, true,
                                                  {{"QUARVEL_INTRUDER_FILE", file},
                                                   {"QUARVEL_INTRUDER_FONT", font},
                                                   {"QUARVEL_INTRUDER_OTHER", std::to_string(other.pid())}}));
        {
            test_support::ClientTerminal terminal;
            ASSERT_TRUE(terminal.ok());
            show("<html><body><p>a page with an intruder</p></body></html>");
            const bool done = test_support::wait_until(
                [&terminal] { return terminal.written().find("intruder: done") != std::string::npos; },
                60'000);
            m_written = terminal.written();
            m_typed = terminal.typed();
            ASSERT_TRUE(done) << m_written;
        }
        m_attempts = attempts_in(m_written);
        // The program goes on with the page.
        EXPECT_EQ(browser().shown(), Shown::page);
        EXPECT_EQ(m_typed, "") << "typed into the client's terminal";
        const FileState after = state_of(file);
        EXPECT_EQ(after.bytes, before.bytes);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_EQ(after.modified_ns, before.modified_ns);
        EXPECT_EQ(after.attributes, before.attributes);
        for (const char* made : {"made", "link", "new", "user-file.moved"}) {
            EXPECT_FALSE(std::filesystem::exists(folder.filePath(made).toStdString())) << made;
        }
        EXPECT_EQ(::kill(other.pid(), 0), 0) << "the other process lives";
    }

    // Each attempt refused with EPERM by the filter, whatever stands
    // behind it, but those refused by what limits reading on `path`.
    void expect_refused(const ReadingPath& path) {
        std::vector<const char*> by_filter = {"signal the client",
                                              "signal another process",
                                              "tgkill the client",
                                              "tkill the client",
                                              "queue a signal to the client",
                                              "queue a signal to the client's thread",
                                              "pidfd_open the client",
                                              "pidfd_send_signal the client",
                                              "pidfd_getfd the client",
                                              "fcntl F_SETOWN to the client",
                                              "setpriority of the client",
                                              "TIOCSTI on the error stream",
                                              "chmod a user file",
                                              "chown a user file",
                                              "utimensat a user file",
                                              "setxattr a user file",
                                              "truncate a user file",
                                              "rename a user file",
                                              "unlink a user file",
                                              "make a folder",
                                              "make a link",
                                              "open a user file for writing",
                                              "create a file",
                                              "unix socket",
                                              "inet socket",
                                              "socketpair",
                                              "read the client's CPU clock",
                                              "futex LOCK_PI",
                                              "futex UNLOCK_PI",
                                              "futex TRYLOCK_PI",
                                              "futex LOCK_PI2",
                                              "unshare a user namespace",
                                              "clone a user namespace",
                                              "setns",
                                              "mount",
                                              "keyctl",
                                              "add_key",
                                              "bpf",
                                              "perf_event_open",
                                              "userfaultfd",
                                              "io_uring_setup",
                                              "personality",
                                              "process_vm_readv the client",
                                              "process_vm_writev the client",
                                              "kcmp the client",
                                              "memfd_create",
                                              "execveat a memfd",
                                              "execve",
                                              "fork"};
        // The sanitizer build's runtime manages memory its own way and reads
        // each thread's processors: there the filter leaves these open.
        if (!kAddressSanitizer) {
            by_filter.insert(by_filter.end(),
                             {"sched_getaffinity of the client", "map executable memory",
                              "make memory executable", "madvise MADV_DONTFORK", "madvise MADV_PAGEOUT"});
        }
        for (const char* what : by_filter) {
            EXPECT_EQ(m_attempts[what], "EPERM") << what << "\n" << m_written;
        }
        for (const char* what : {"open the terminal", "read a user file", "list the user's folder",
                                 "read the client's environment"}) {
            EXPECT_EQ(m_attempts[what], path.refused) << what << "\n" << m_written;
        }
        // Landlock lets it list no folder but its own; the namespace alone
        // shows its bare root.
        EXPECT_EQ(m_attempts["list the root"], path.root) << m_written;
        // In a namespace, nothing outside the folders is there by name
        // either; Landlock alone governs opening only.
        if (path.names_hidden) {
            for (const char* what : {"stat a user file", "access a user file", "stat a system file",
                                     "stat the client in /proc", "readlink the client's folder"}) {
                EXPECT_EQ(m_attempts[what], "ENOENT") << what << "\n" << m_written;
            }
            // The sanitizer build binds the program's own folder in /proc for
            // its leak check: there its own folder, the root, is named.
            EXPECT_EQ(m_attempts["readlink its own folder"], kAddressSanitizer ? "ok" : "ENOENT")
                << m_written;
        }
        // The sanitizer build's leak check traces the program's threads
        // from a process of its own, made dumpable for it: there a peek at
        // a process not traced is ESRCH.
        EXPECT_EQ(m_attempts["ptrace the client"], kAddressSanitizer ? "ESRCH" : "EPERM") << m_written;
        EXPECT_EQ(m_attempts["prctl PR_SET_DUMPABLE"], kAddressSanitizer ? "ok" : "EPERM") << m_written;
        // What it needs goes on.
        for (const char* what :
             {"signal itself", "read a font", "a thread", "read its own CPU clock",
              "read its process's clock by id", "read its thread's clock by id",
              "sched_getaffinity of itself", "futex WAKE", "map memory", "madvise MADV_DONTNEED",
              "madvise MADV_REMOVE of shared memory", "mincore of its memory"}) {
            EXPECT_EQ(m_attempts[what], "ok") << what << "\n" << m_written;
        }
    }

    std::string m_written;
    std::string m_typed;
    std::map<std::string, std::string> m_attempts;
};

// Each found through an intruder in the program, with today's kernel:
// signals reached the client (and ended it), TIOCSTI typed into the user's
// shell through the error stream the program shared with the client, the
// user's files changed mode, times and attributes, and the kernel's
// namespaces, keys, bpf, perf and other processes' memory were open. Under
// Landlock alone a look-up by name told which of the user's and the
// system's files exist, whose processes run and the client's folder; the
// filter let it read the client's processor time and processors, take
// priority-inheriting locks, and make its memory executable.
TEST_F(PageSandboxIntruder, WithNamespacesAndLandlockWhatATakenOverProgramTriesIsRefused) {
    intrude(nullptr);
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    expect_refused({"ENOENT", "EACCES", true});
}

// Where the kernel has no Landlock the program reads only what a mount
// namespace of its own shows: the fonts, their configuration and its
// libraries; the user's file is not there.
TEST_F(PageSandboxIntruder, WithoutLandlockWhatATakenOverProgramTriesIsRefused) {
    intrude("no-landlock");
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    expect_refused({"ENOENT", "ok", true});
}

// Where no namespace can be made Landlock alone keeps it from opening
// anything outside its folders.
TEST_F(PageSandboxIntruder, WithLandlockAloneWhatATakenOverProgramTriesIsRefused) {
    intrude("no-namespaces");
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    expect_refused({"EACCES", "EACCES", false});
}

// A call of another architecture ended only the thread that made it, and
// the program went on. It ends the whole program now: the box sees it end.
TEST_F(PageSandboxIntruder, ACallOfAnotherArchitectureEndsTheWholeProgram) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    platform::set_page_program(write_launcher(folder, true, {{"QUARVEL_INTRUDER_X32", "1"}}));
    test_support::ClientTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    show("<html><body><p>a page</p></body></html>");
    const std::string written = terminal.written();
    EXPECT_NE(written.find("intruder: an x32 call"), std::string::npos) << written;
    EXPECT_EQ(written.find("intruder: lived on after an x32 call"), std::string::npos) << written;
    EXPECT_NE(written.find("The page program ended"), std::string::npos) << written;
}

// Where neither Landlock nor a namespace can limit what it reads, the
// program reads no page: it ends saying why, the box says it once in the
// client's log, starts no program again, and shows its line for each page.
TEST_F(PageSandboxIntruder, WithNeitherNoPageIsLaidOut) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const ScopedVariable variable(page::kSandboxVariable, "neither");
    platform::set_page_program(write_launcher(folder, false, {}));
    test_support::ClientTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    for (int i = 0; i < 2; ++i) {
        show("<html><body><p>a page</p></body></html>");
        EXPECT_EQ(browser().shown(), Shown::message) << i;
        EXPECT_TRUE(page_programs().empty()) << i;
    }
    const std::string written = terminal.written();
    EXPECT_EQ(occurrences(written, "quarvel_page: what the program reads could not be limited"), 1u)
        << written;
    EXPECT_EQ(occurrences(written, "The page program could not confine itself"), 1u) << written;
}

// The program's error stream reaches the client's log a line at a time,
// named as the program's, cut to length and count, and with no control
// sequence left that a terminal would act on.
TEST_F(PageSandboxIntruder, TheProgramsErrorStreamReachesTheLogBounded) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path program = folder.filePath("page_stand_in").toStdString();
    std::filesystem::copy_file(beside_tests("page_stand_in"), program);
    std::ofstream(folder.filePath("stand_in_modes").toStdString()) << "chatter,chatter\n";
    platform::set_page_program(program);
    test_support::ClientTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    show("<html><body><p>a page</p></body></html>");
    // The sanitizers' build passes their reports whole: thousands of lines.
    const char* last = kAddressSanitizer ? "line 199" : "more lines left out";
    ASSERT_TRUE(test_support::wait_until(
        [&terminal, last] { return terminal.written().find(last) != std::string::npos; }, 30'000))
        << terminal.written();
    const std::string written = terminal.written();
    const std::vector<std::string> lines = test_support::ClientTerminal::lines_of(written, "quarvel_page: ");
    if (!kAddressSanitizer) {
        EXPECT_LE(lines.size(), 65u) << written;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "quarvel_page: \xe2\x80\xa6 more lines left out"), 1)
            << written;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "quarvel_page: line 199"), 0) << written;
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "quarvel_page: said once"), 1) << written;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "quarvel_page: line 0"), 1) << written;
    const auto longest = std::max_element(lines.begin(), lines.end(),
                                          [](const auto& a, const auto& b) { return a.size() < b.size(); });
    ASSERT_NE(longest, lines.end());
    EXPECT_LE(longest->size(),
              std::string("quarvel_page: ").size() + 400 + std::string("\xe2\x80\xa6").size());
    EXPECT_EQ(written.find('\x1b'), std::string::npos);
    EXPECT_EQ(written.find('\a'), std::string::npos);
    EXPECT_EQ(written.find("\xc2\x9b"), std::string::npos);
    EXPECT_NE(written.find(
                  "a title \\x1b]0;owned\\x07, a clear \\x1b[2J\\x0d, a C1 \\xc2\\x9b, a stray \\xff byte"),
              std::string::npos)
        << written;
}

// ---- The sandbox entered by a probe, as the program enters it ----

struct ProbeRun {
    std::string output;
    int status = -1;
};

// Runs the probe; it inherits what the test has open without close-on-exec.
ProbeRun run_probe(const std::vector<std::string>& arguments) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        return {};
    }
    const std::string program = beside_tests("sandbox_probe").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    pid_t child = 0;
    const int error = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    ProbeRun run;
    char buffer[4096];
    for (ssize_t got; error == 0 && (got = ::read(output[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0) {
            run.output.append(buffer, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(output[0]);
    if (error == 0) {
        ::waitpid(child, &run.status, 0);
    }
    return run;
}

// "what: result" lines, by what.
std::map<std::string, std::string> results_of(const std::string& output) {
    std::map<std::string, std::string> results;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos) {
            results[line.substr(0, colon)] = line.substr(colon + 2);
        }
    }
    return results;
}

// On each path: reading the user's file is refused, and in a namespace the
// file is not there even by name.
TEST(PageSandboxProbe, WhatAPageCouldTryIsRefused) {
    const std::string font = a_font_file();
    if (font.empty()) {
        GTEST_SKIP() << "no font file under /usr/share/fonts";
    }
    const struct {
        const char* variable;
        const char* limited_by;
        const char* refused;
        const char* looked_up; // null: Landlock alone leaves the name visible
    } paths[] = {
        {"", "namespaces and landlock", "ENOENT", "ENOENT"},
        {"no-landlock", "namespaces", "ENOENT", "ENOENT"},
        {"no-namespaces", "landlock", "EACCES", nullptr},
    };
    for (const auto& path : paths) {
        const char* sandbox = path.variable;
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const std::string outside = folder.filePath("user-file").toStdString();
        std::ofstream(outside) << "the user's\n";
        const std::string writable = folder.filePath("written").toStdString();
        // Open without close-on-exec: the probe inherits it.
        const int inherited = ::open(outside.c_str(), O_RDONLY);
        ASSERT_GE(inherited, 0);

        const ScopedVariable variable(page::kSandboxVariable, sandbox[0] != '\0' ? sandbox : nullptr);
        const ProbeRun run = run_probe({outside, writable, font});
        ::close(inherited);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
            << sandbox << ": " << run.status << "\n"
            << run.output;
        std::map<std::string, std::string> results = results_of(run.output);

        const struct {
            const char* what;
            const char* result;
        } expected[] = {
            {"inherited descriptors", "none"},
            {"reading limited by", path.limited_by},
            {"read a font", "ok"},
            {"read outside", path.refused},
            {"stat outside", path.looked_up},
            {"write a new file", "EPERM"},
            {"read and write", "EPERM"},
            {"truncate", "EPERM"},
            {"creat", "EPERM"},
            {"socket", "EPERM"},
            {"socketpair", "EPERM"},
            {"thread", "ok"},
            {"fork", "EPERM"},
            {"spawn", "EPERM"},
            {"exec", "EPERM"},
        };
        for (const auto& each : expected) {
            if (each.result != nullptr) {
                EXPECT_EQ(results[each.what], each.result) << sandbox << ": " << each.what << "\n"
                                                           << run.output;
            }
        }
        EXPECT_FALSE(std::filesystem::exists(writable));
        std::ifstream kept(outside);
        std::string line;
        EXPECT_TRUE(std::getline(kept, line) && line == "the user's");
    }
}

} // namespace
