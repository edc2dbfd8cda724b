// A page program that misbehaves on purpose, for the browser box's
// supervision tests. Tests copy it into a folder of their own; the file
// "stand_in_modes" beside it says, when a page comes, what it does with the
// page, then with the page as text only: "hang" (busy without end), "sleep"
// (idle without end), "deaf" (the same, deaf to SIGTERM), "nap" (works 20 ms
// every 1.9 s without end, and never answers), "crash", "allocate" (memory
// without end, under a
// limit), "garbage" (bytes that are no answer), "answer" (a page of one
// line, drawn blank), "slow" (the same, a page after half a second), "stop"
// (stops itself with SIGSTOP), "stop-once" (the same the first time, then
// answers, as "stand_in_stopped" beside it says), "fork" (starts two programs of its own that
// sleep, their ids in "stand_in_children" beside it, then answers), or an
// answer that reads as one but holds far more than asked: "many-pictures",
// "huge-text", "many-anchors" (the page's answer), "huge-screen",
// "overflow-screen", "many-links" (the screen's), a screen in another
// shared slot than the one asked ("other-slot"), or the page's top in
// another slot than the one named for it ("top-elsewhere"); or sizes and
// places past any page: "huge-sizes" (a page of 2^31 - 1 pixels a side, its anchors at
// both ends of an int), "far-links" (a screen's links at the ends of an int,
// among two that lie on it), "heavy-links" (1,024 links of 16 KB a screen),
// or "at-bounds": the tallest and widest page a program may answer, each of
// its screens with the most links and links' bytes one may carry.
// Each request it reads is a line of "stand_in_asked" beside it ("page",
// "text", "draw", "resize", "rest", "select", "resources"). "flood" answers, then
// sends the screen's answer again and again without end (its id in
// "stand_in_flooding" beside it). "late-sheet" works three seconds and more
// before it asks for the sheet "late.css" beside the page, then answers the
// page with "sheet came" or "no sheet" as its text. "chatter" writes a
// hundred lines and more on its error stream, long ones and ones with a
// terminal's control sequences among them, then answers. "error-flood"
// answers, then writes its error stream without end, deaf to SIGPIPE: once
// its writes fail it keeps trying. "names" asks for the sheets and pictures
// its page lists, a line each ("sheet ADDRESS", "picture ADDRESS"), writes
// every sheet and picture handed to it to "stand_in_came" beside it, and
// answers a page of one line. "endless-rest" answers the page laid out in
// part, its screens with a link to "#far", and each request for the rest
// after spending the milliseconds of processor time "stand_in_rest_spin"
// beside it says (or less, when the next request comes meanwhile): the
// page laid out further, and never whole.

#include "platform/page_messages.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// The folder of this program's own executable.
std::filesystem::path own_folder() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

std::string behaviour(bool text_only) {
    std::string both = "answer,answer";
    std::ifstream modes(own_folder() / "stand_in_modes");
    std::getline(modes, both);
    const std::size_t comma = both.find(',');
    return text_only ? both.substr(comma == std::string::npos ? 0 : comma + 1) : both.substr(0, comma);
}

void write_all(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) {
            std::exit(0);
        }
        done += static_cast<std::size_t>(wrote);
    }
}

[[noreturn]] void misbehave(const std::string& what) {
    if (what == "hang") {
        for (;;) {
            asm volatile("" ::: "memory"); // busy, and not optimised away
        }
    }
    if (what == "sleep" || what == "deaf") {
        if (what == "deaf") {
            ::signal(SIGTERM, SIG_IGN);
        }
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    if (what == "nap") {
        // Never stopped long enough to look stalled, never busy long enough
        // to spend a deadline's processor time.
        for (;;) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
            while (std::chrono::steady_clock::now() < until) {
                asm volatile("" ::: "memory");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1900));
        }
    }
    if (what == "allocate") {
        const rlimit space{256u << 20, 256u << 20};
        ::setrlimit(RLIMIT_AS, &space);
        std::vector<char*> held;
        for (;;) {
            char* block = new char[1 << 20];
            std::memset(block, 1, 1 << 20);
            held.push_back(block);
        }
    }
    if (what == "stop") {
        ::raise(SIGSTOP);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    if (what == "garbage") {
        write_all(std::string("\x65\0\0\0\1\0\0\0\xff\xff\xff\xff\xff\xff\xff\x7f", 16) +
                  std::string(64, 'x'));
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    std::abort();
}

// What a page of "names" lists.
page::Wants named_by(const std::string& page) {
    page::Wants wants;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("sheet ", 0) == 0) {
            wants.sheets.push_back(line.substr(6));
        } else if (line.rfind("picture ", 0) == 0) {
            wants.pictures.emplace_back(static_cast<std::uint32_t>(wants.pictures.size()), line.substr(8));
        }
    }
    return wants;
}

// Every sheet and picture handed over, its bytes whole, for the test to search.
void note_came(const page::Resources& came) {
    std::ofstream file(own_folder() / "stand_in_came", std::ios::app | std::ios::binary);
    for (const auto& [address, text] : came.sheets) {
        file << "sheet " << address << '\n' << text << '\n';
    }
    for (const auto& [index, bytes] : came.pictures) {
        file << "picture " << index << '\n' << bytes << '\n';
    }
}

// Two programs of its own, each with one of its own, all sleeping; the ids
// of all are written beside the stand-in.
void fork_children() {
    std::ofstream ids(own_folder() / "stand_in_children");
    for (int i = 0; i < 2; ++i) {
        int report[2];
        if (::pipe(report) != 0) {
            std::abort();
        }
        const pid_t child = ::fork();
        if (child == 0) {
            // Nothing of the client's pipes is kept open by them.
            const int nothing = ::open("/dev/null", O_RDWR);
            for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
                ::dup2(nothing, standard);
            }
            ::close(report[0]);
            const pid_t grandchild = ::fork();
            if (grandchild == 0) {
                ::close(report[1]);
                for (;;) {
                    ::pause();
                }
            }
            (void)!::write(report[1], &grandchild, sizeof grandchild);
            ::close(report[1]);
            for (;;) {
                ::pause();
            }
        }
        ::close(report[1]);
        pid_t grandchild = 0;
        (void)!::read(report[0], &grandchild, sizeof grandchild);
        ::close(report[0]);
        ids << child << '\n' << grandchild << '\n';
    }
}

void put_u64(std::string& bytes, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// `empty`'s frame with `count` empty items in its last list, each
// `item_bytes` of zeros on the wire, followed by `after` bytes of other
// fields: millions of items are written at the cost of their bytes.
std::string with_items(std::uint32_t sequence, const page::Answer& empty, std::size_t after,
                       std::uint64_t count, std::size_t item_bytes) {
    std::string bytes = page::frame(sequence, empty);
    const std::size_t items_at = bytes.size() - after;
    put_u64(bytes, items_at - 8, count);
    bytes.insert(items_at, count * item_bytes, '\0');
    put_u64(bytes, 8, bytes.size() - 16);
    return bytes;
}

// Busy until the program has spent `milliseconds` more of its processor
// time (a program at work, not one stopped or waiting), or until the next
// request comes: the box asks once more only when it dropped this one.
void spend_processor(long milliseconds) {
    const auto spent = [] {
        timespec now{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    };
    const long until = spent() + milliseconds;
    pollfd next{STDIN_FILENO, POLLIN, 0};
    while (spent() < until && ::poll(&next, 1, 0) == 0) {
        asm volatile("" ::: "memory");
    }
}

// Appends what was asked to the list beside the program.
void note_asked(const page::Request& request) {
    static const char* const names[] = {"page", "resources", "resize", "draw", "select", "rest"};
    const auto* open = std::get_if<page::OpenPage>(&request);
    std::ofstream(own_folder() / "stand_in_asked", std::ios::app)
        << (open != nullptr && open->text_only ? "text" : names[request.index()]) << '\n';
}

// An answer for the page with far more in it than any page holds, each
// within the frame's old bound.
std::string page_answer(std::uint32_t sequence, const std::string& mode, const page::ViewSettings& view,
                        int top_slot) {
    // Laid out at the view's width, as the page program clamps it.
    page::Laid laid{20, std::clamp(view.width, 16, 8192), "stand-in text", {}, false};
    if (mode == "top-elsewhere") {
        const page::ScreenSize size = page::screen_size(view);
        page::Screen top;
        top.width = size.width;
        top.height = size.height;
        top.slot = top_slot == page::kNoSlot ? 0 : (top_slot + 1) % page::kScreenSlots;
        laid.top = top;
    }
    if (mode == "huge-sizes") {
        laid.height = INT_MAX;
        laid.width = INT_MAX;
        laid.anchors = {{"far", INT_MAX}, {"above", INT_MIN}};
    } else if (mode == "at-bounds") {
        laid.height = page::kMostPageHeight;
        laid.content_width = page::kMostContentWidth;
    }
    if (mode == "many-pictures") {
        return with_items(sequence, page::Wants{}, 10, 5'500'000, 12);
    }
    if (mode == "many-anchors") {
        return with_items(sequence, laid, 3, 5'500'000, 12);
    }
    if (mode == "huge-text") {
        laid.text.assign(60u << 20, 'x');
    }
    return page::frame(sequence, laid);
}

// The screen asked for, drawn in the slot asked for (the stand-in draws
// nothing there) or with its pixels in the answer.
std::string screen_answer(std::uint32_t sequence, const std::string& mode, const page::ViewSettings& view,
                          const page::DrawScreen& draw) {
    page::Screen screen;
    screen.top = draw.top;
    screen.left = draw.left;
    screen.slot = draw.slot;
    if (mode == "other-slot") {
        screen.slot = draw.slot == page::kNoSlot ? 0 : (draw.slot + 1) % page::kScreenSlots;
    }
    const page::ScreenSize size = page::screen_size(view);
    screen.width = size.width;
    screen.height = size.height;
    if (mode == "huge-screen") {
        screen.width = 4000;
        screen.height = 4000;
    } else if (mode == "overflow-screen") {
        screen.width = 0x7fffffff;
        screen.height = 0;
    }
    if (screen.slot == page::kNoSlot || mode == "huge-screen" || mode == "overflow-screen") {
        screen.pixels.assign(
            static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height) * 4, '\xff');
    }
    if (mode == "many-links") {
        return with_items(sequence, screen, 0, 2'700'000, 24);
    }
    if (mode == "far-links") {
        // Two links on the screen, one of them reaching past its left edge,
        // and four that lie on no screen.
        screen.links = {{INT_MAX, INT_MAX, INT_MAX, INT_MAX, "far.html"},
                        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, "above.html"},
                        {INT_MAX - 5, 30, INT_MAX, 10, "right.html"},
                        {100, 100, -50, 10, "backwards.html"},
                        {-1000, 5, 1100, 10, "across.html"},
                        {10, 20, 40, 12, "near.html"}};
    } else if (mode == "endless-rest") {
        screen.links = {{10, 20, 40, 12, "#far"}};
    } else if (mode == "heavy-links") {
        screen.links.assign(page::kMostLinks, page::Link{0, 0, 8, 8, std::string(16 << 10, 'h')});
    } else if (mode == "at-bounds") {
        const std::size_t href = page::kMostLinkBytes / page::kMostLinks - page::link_bytes(page::Link{});
        for (std::size_t i = 0; i < page::kMostLinks; ++i) {
            const int at = static_cast<int>(i);
            screen.links.push_back({at % 32 * 20, at / 32 * 14, 18, 12, std::string(href, 'h')});
        }
    }
    return page::frame(sequence, screen);
}

// Lines of every kind the box's log must bound: many, one far too long,
// control sequences that would retitle or clear a
// terminal, and one already named as the program's.
void chatter() {
    std::string lines = "quarvel_page: said once\n";
    lines += "a title \x1b]0;owned\x07, a clear \x1b[2J\r, a C1 \xc2\x9b, a stray \xff byte\n";
    lines += std::string(5000, 'x') + "\n";
    for (int i = 0; i < 200; ++i) {
        lines += "line " + std::to_string(i) + "\n";
    }
    std::size_t done = 0;
    while (done < lines.size()) {
        const ssize_t wrote = ::write(STDERR_FILENO, lines.data() + done, lines.size() - done);
        if (wrote <= 0) {
            return;
        }
        done += static_cast<std::size_t>(wrote);
    }
}

// Lines on the error stream as fast as they can be written, without end.
[[noreturn]] void flood_errors() {
    ::signal(SIGPIPE, SIG_IGN);
    std::string lines;
    for (int i = 0; lines.size() < (64u << 10); ++i) {
        lines += "flooding the error stream, line " + std::to_string(i) + "\n";
    }
    for (;;) {
        if (::write(STDERR_FILENO, lines.data(), lines.size()) < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

bool answers_hugely(const std::string& mode) {
    for (const char* each : {"many-pictures", "huge-text", "many-anchors", "huge-screen", "overflow-screen",
                             "many-links", "other-slot", "top-elsewhere", "fork", "flood", "huge-sizes",
                             "far-links", "heavy-links", "at-bounds"}) {
        if (mode == each) {
            return true;
        }
    }
    return false;
}

} // namespace

int main() {
    page::FrameReader reader(page::kMaxRequestBytes);
    page::ViewSettings view;
    int top_slot = page::kNoSlot;
    std::string mode = "answer";
    char buffer[1 << 16];
    for (;;) {
        while (auto request = reader.take_request()) {
            note_asked(request->message);
            const bool opened = std::holds_alternative<page::OpenPage>(request->message);
            if (const auto* open = std::get_if<page::OpenPage>(&request->message)) {
                view = open->view;
                top_slot = open->top_slot;
                mode = behaviour(open->text_only);
                // Stops the first program it runs as, and answers in the next.
                if (mode == "stop-once") {
                    const std::filesystem::path stopped = own_folder() / "stand_in_stopped";
                    mode = std::filesystem::exists(stopped) ? "answer" : "stop";
                    std::ofstream(stopped) << "stopped\n";
                }
            } else if (const auto* resize = std::get_if<page::Resize>(&request->message)) {
                view.width = resize->width;
                view.height = resize->height;
            }
            if (mode == "late-sheet") {
                if (const auto* open = std::get_if<page::OpenPage>(&request->message)) {
                    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3200);
                    while (std::chrono::steady_clock::now() < until) {
                        asm volatile("" ::: "memory");
                    }
                    const std::string sheet =
                        open->address.substr(0, open->address.rfind('/') + 1) + "late.css";
                    write_all(page::frame(request->sequence, page::Answer{page::Wants{{sheet}, {}}}));
                    continue;
                }
                if (const auto* came = std::get_if<page::Resources>(&request->message)) {
                    const bool sheet = !came->sheets.empty();
                    write_all(
                        page::frame(request->sequence,
                                    page::Answer{page::Laid{
                                        20, view.width, sheet ? "sheet came" : "no sheet", {}, false}}));
                    continue;
                }
            }
            if (mode == "endless-rest") {
                static int laid_height = 0;
                if (opened) {
                    laid_height = 2000;
                } else if (std::holds_alternative<page::FinishLayout>(request->message)) {
                    long milliseconds = 0;
                    std::ifstream(own_folder() / "stand_in_rest_spin") >> milliseconds;
                    spend_processor(milliseconds);
                    laid_height += 2000;
                }
                if (const auto* draw = std::get_if<page::DrawScreen>(&request->message)) {
                    write_all(screen_answer(request->sequence, mode, view, *draw));
                    continue;
                }
                page::Laid laid{laid_height, view.width, "stand-in text", {}, false};
                laid.whole = false;
                write_all(page::frame(request->sequence, page::Answer{laid}));
                continue;
            }
            if (mode == "names") {
                if (const auto* open = std::get_if<page::OpenPage>(&request->message)) {
                    write_all(page::frame(request->sequence, page::Answer{named_by(*open->bytes)}));
                    continue;
                }
                if (const auto* came = std::get_if<page::Resources>(&request->message)) {
                    note_came(*came);
                    write_all(page::frame(request->sequence,
                                          came->more
                                              ? page::Answer{page::Wants{}}
                                              : page::Answer{page::Laid{20, view.width, "came", {}, false}}));
                    continue;
                }
            }
            if (mode == "slow" && opened) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            } else if (mode == "fork" && opened) {
                fork_children();
            } else if (mode == "chatter" && opened) {
                chatter();
            } else if (mode != "answer" && mode != "slow" && mode != "late-sheet" && mode != "chatter" &&
                       mode != "error-flood" && mode != "names" && !answers_hugely(mode)) {
                misbehave(mode);
            }
            if (const auto* draw = std::get_if<page::DrawScreen>(&request->message)) {
                const std::string answer = screen_answer(request->sequence, mode, view, *draw);
                if (mode == "flood") {
                    std::ofstream(own_folder() / "stand_in_flooding") << ::getpid() << '\n';
                }
                write_all(answer);
                while (mode == "flood") {
                    write_all(answer);
                }
            } else {
                write_all(page_answer(request->sequence, mode, view, top_slot));
            }
            if (mode == "error-flood") {
                flood_errors();
            }
        }
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            return 0;
        }
        reader.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
}
