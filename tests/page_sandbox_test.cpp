// The page program the help page's box starts keeps within its memory with
// large pictures, and runs confined: it may read its fonts and its
// toolkit's files, and it may not open a connection, start a program, write
// a file or read the user's files. What the confinement refuses is tried
// by a probe that enters it the way the program does.

#include "platform/page_messages.h"
#include "platform/page_process.h"
#include "platform/web_browser_box.h"
#include "tests/support/help_page_box.h"
#include "tests/support/help_page_parts.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/page_program_watch.h"
#include "tests/support/wait_until.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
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
    }
}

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

TEST(PageSandboxProbe, WhatAPageCouldTryIsRefused) {
    const std::string font = a_font_file();
    if (font.empty()) {
        GTEST_SKIP() << "no font file under /usr/share/fonts";
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string outside = folder.filePath("user-file").toStdString();
    std::ofstream(outside) << "the user's\n";
    const std::string writable = folder.filePath("written").toStdString();
    // Open without close-on-exec: the probe inherits it.
    const int inherited = ::open(outside.c_str(), O_RDONLY);
    ASSERT_GE(inherited, 0);

    const ProbeRun run = run_probe({outside, writable, font});
    ::close(inherited);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << "\n" << run.output;
    std::map<std::string, std::string> results = results_of(run.output);
    const bool landlock = results["landlock"] == "on";

    const struct {
        const char* what;
        const char* result;
    } expected[] = {
        {"inherited descriptors", "none"},
        {"read a font", "ok"},
        {"read outside", landlock ? "EACCES" : "ok"},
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
        EXPECT_EQ(results[each.what], each.result) << each.what << "\n" << run.output;
    }
    EXPECT_FALSE(std::filesystem::exists(writable));
    std::ifstream kept(outside);
    std::string line;
    EXPECT_TRUE(std::getline(kept, line) && line == "the user's");
}

} // namespace
