// A page program that misbehaves on purpose, for the browser box's
// supervision tests. Tests copy it into a folder of their own; the file
// "stand_in_modes" beside it says, when a page comes, what it does with the
// page, then with the page as text only: "hang" (busy without end), "sleep"
// (idle without end), "crash", "allocate" (memory without end, under a
// limit), "garbage" (bytes that are no answer), "answer" (a page of one
// line, drawn blank) or "slow" (the same, a page after half a second).

#include "platform/page_messages.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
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
    if (what == "sleep") {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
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
    if (what == "garbage") {
        write_all(std::string("\x65\0\0\0\1\0\0\0\xff\xff\xff\xff\xff\xff\xff\x7f", 16) +
                  std::string(64, 'x'));
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    std::abort();
}

} // namespace

int main() {
    page::FrameReader reader(page::kMaxRequestBytes);
    page::ViewSettings view;
    std::string mode = "answer";
    char buffer[1 << 16];
    for (;;) {
        while (auto request = reader.take_request()) {
            if (const auto* open = std::get_if<page::OpenPage>(&request->message)) {
                view = open->view;
                mode = behaviour(open->text_only);
            }
            if (mode == "slow" && std::holds_alternative<page::OpenPage>(request->message)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            } else if (mode != "answer" && mode != "slow") {
                misbehave(mode);
            }
            if (std::holds_alternative<page::DrawScreen>(request->message)) {
                page::Screen screen;
                screen.width = view.width;
                screen.height = view.height;
                screen.pixels.assign(static_cast<std::size_t>(view.width) * view.height * 4, '\xff');
                write_all(page::frame(request->sequence, page::Answer(std::move(screen))));
            } else {
                write_all(page::frame(request->sequence,
                                      page::Answer(page::Laid{20, view.width, "stand-in text", {}, false})));
            }
        }
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            return 0;
        }
        reader.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
}
