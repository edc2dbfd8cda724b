// The page program: lays out and draws a server's page for the browser box,
// in a process of its own, so whatever a page holds costs at most this
// process. It reads requests on its standard input and answers on its
// standard output; before it reads one it confines itself (page/sandbox.h),
// and it ends with the client.

#include "page/page_renderer.h"
#include "page/sandbox.h"
#include "platform/page_messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPixmapCache>
#include <QThreadPool>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <poll.h>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Address space the process may take: the toolkit with its fonts takes
// some 100 MB of it, a page's pictures at most 16 boxes, its document the
// rest.
constexpr rlim_t kAddressSpaceBytes = 768ull << 20;

// The toolkit converts a large picture in pieces on its pool of threads, one
// a processor, each with a stack and an allocation arena that reserve tens
// of megabytes of the address space above: one helper thread, with a small
// stack, and one arena for all.
constexpr int kPoolThreads = 1;
constexpr int kPoolStackBytes = 1 << 20;

// How long the box asks nothing before a page's freed memory is given back.
constexpr std::chrono::milliseconds kQuietBeforeGivingBack{100};

void bound_threads() {
    ::mallopt(M_ARENA_MAX, 1);
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(kPoolThreads);
    pool->setStackSize(kPoolStackBytes);
}

void limit_self() {
    // Ends with the client, whatever way the client ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // AddressSanitizer reserves terabytes of address space for its shadow:
    // a build with it runs without the limit.
    if (!page::kAddressSanitizer) {
        const rlimit space{kAddressSpaceBytes, kAddressSpaceBytes};
        ::setrlimit(RLIMIT_AS, &space);
    }
}

// The descriptor of the screens' shared memory, as the box names it in the
// program's arguments ("--screens=N"); -1 without one.
int screens_descriptor(int argc, char** argv) {
    constexpr std::string_view kFlag = "--screens=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.substr(0, kFlag.size()) == kFlag) {
            int fd = -1;
            const std::string_view number = argument.substr(kFlag.size());
            const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
            if (error == std::errc() && end == number.data() + number.size() && fd > STDERR_FILENO) {
                return fd;
            }
        }
    }
    return -1;
}

// The screens' memory mapped to draw into: only memory the box sealed at
// the size both sides know, so neither side's mapping can lose its pages.
// The descriptor is closed once mapped; the sandbox needs to allow nothing
// for it.
struct ScreenMemory {
    unsigned char* base = nullptr;
    std::size_t bytes = 0;
};
ScreenMemory map_screens(int fd) {
    if (fd < 0) {
        return {};
    }
    constexpr std::size_t kBytes = static_cast<std::size_t>(page::kScreenSlots) * page::kScreenSlotBytes;
    constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
    struct stat status {};
    ScreenMemory memory;
    if (::fcntl(fd, F_GET_SEALS) == kSeals && ::fstat(fd, &status) == 0 &&
        static_cast<std::uint64_t>(status.st_size) == kBytes) {
        void* mapped = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped != MAP_FAILED) {
            memory = {static_cast<unsigned char*>(mapped), kBytes};
        }
    }
    if (memory.base == nullptr) {
        std::fputs("quarvel_page: the screens' memory could not be used: screens come in the answers\n",
                   stderr);
    }
    ::close(fd);
    return memory;
}

// The allocator keeps what is freed for the next allocation; the page
// program's pages come seldom, and one page's document is freed whole.
// What the toolkit keeps of deletions posted to a loop this program never
// runs, and of pictures by name, goes with it. (The fonts' glyph caches
// are the toolkit's own, kept for the next page.)
void give_back_memory() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPixmapCache::clear();
    ::malloc_trim(0);
}

// Whether a request begins to come within `wait` (or the box is gone).
bool input_within(std::chrono::milliseconds wait) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&input, 1, static_cast<int>(wait.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready != 0;
    }
}

bool read_some(page::FrameReader& reader) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got > 0) {
            reader.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
            return true;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return false; // the box is gone
    }
}

bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

page::Answer answer(page::PageRenderer& renderer, const page::Request& request) {
    // A page that cannot be written is a page not shown: nothing leaves a
    // request unanswered.
    try {
        return std::visit(
            [&renderer](const auto& each) -> page::Answer {
                using Kind = std::decay_t<decltype(each)>;
                if constexpr (std::is_same_v<Kind, page::OpenPage>) {
                    return renderer.open(each);
                } else if constexpr (std::is_same_v<Kind, page::Resources>) {
                    return renderer.add(each);
                } else if constexpr (std::is_same_v<Kind, page::Resize>) {
                    return renderer.resize(each);
                } else if constexpr (std::is_same_v<Kind, page::Select>) {
                    return renderer.select(each);
                } else if constexpr (std::is_same_v<Kind, page::FinishLayout>) {
                    return renderer.finish(each);
                } else {
                    return renderer.draw(each);
                }
            },
            request);
    } catch (const std::bad_alloc&) {
        return page::Failed{"out of memory"};
    } catch (const std::exception& error) {
        return page::Failed{error.what()};
    } catch (...) {
        return page::Failed{"the page could not be written"};
    }
}

// The request's answer framed; a large answer that cannot be framed is a
// Failed one, which is small. `laid_whole` tells a page laid out whole.
std::string framed_answer(page::PageRenderer& renderer, const page::Framed<page::Request>& request,
                          bool& laid_whole) {
    laid_whole = false;
    try {
        const page::Answer answered = answer(renderer, request.message);
        const auto* laid = std::get_if<page::Laid>(&answered);
        laid_whole = laid != nullptr && laid->whole;
        return page::frame(request.sequence, answered);
    } catch (const std::bad_alloc&) {
        return page::frame(request.sequence, page::Answer{page::Failed{"out of memory"}});
    } catch (...) {
        return page::frame(request.sequence, page::Answer{page::Failed{"the answer could not be framed"}});
    }
}

} // namespace

int main(int argc, char** argv) {
    // Whatever the program was started with, it keeps its standard three,
    // and the screens' memory.
    const int screens = screens_descriptor(argc, argv);
    page::close_inherited_descriptors(screens);
    const ScreenMemory memory = map_screens(screens);
    bound_threads();
    limit_self();
    // The answers get a descriptor of their own; anything a library prints
    // goes to the error stream instead of into them.
    const int answers = ::dup(STDOUT_FILENO);
    if (answers < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        return 1;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    // Fontconfig reads its configuration and its caches with the first use
    // of the font database; the font files themselves stay readable.
    QFontDatabase::families();
    if (page::enter_sandbox() == page::Sandbox::failed) {
        return page::kExitUnconfined;
    }

    page::PageRenderer renderer;
    renderer.set_screen_memory(memory.base, memory.bytes);
    page::FrameReader reader(page::kMaxRequestBytes);
    bool give_back_pending = false;
    for (;;) {
        while (std::optional<page::Framed<page::Request>> request = reader.take_request()) {
            // The page before is let go before the next is read.
            if (std::holds_alternative<page::OpenPage>(request->message)) {
                renderer.drop();
                give_back_pending = true;
            }
            bool laid_whole = false;
            if (!write_all(answers, framed_answer(renderer, *request, laid_whole))) {
                return 0;
            }
            // A page laid out (again) leaves what its writing and layout, or
            // its layout before, took free.
            give_back_pending = give_back_pending || laid_whole;
        }
        // The top of a page laid out anew is drawn while the box takes the
        // answer and asks for it, unless it has asked something else.
        if (!input_within(std::chrono::milliseconds(0))) {
            renderer.draw_ahead();
        }
        // What a page dropped or laid out left free is given back once the
        // box has asked nothing for a moment: giving it back takes a while
        // on a large heap, and the first screens wait for nothing.
        if (give_back_pending && !input_within(kQuietBeforeGivingBack)) {
            // A top drawn ahead and not asked for by now is not wanted.
            renderer.forget_ahead();
            give_back_memory();
            give_back_pending = false;
        }
        if (reader.broken()) {
            std::fputs("quarvel_page: a request could not be read\n", stderr);
            return 1;
        }
        if (!read_some(reader)) {
            return 0;
        }
    }
}
