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
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPixmapCache>
#include <QTextDocument>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <new>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <variant>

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

// How long the box asks nothing before a page's freed memory is given back;
// and before what screens and other requests left is, which come in runs
// while the player scrolls or selects.
constexpr std::chrono::milliseconds kQuietBeforeGivingBack{100};
constexpr std::chrono::milliseconds kQuietAfterScreens{2000};

// A block this large or larger is mapped on its own, and its address space
// goes back the moment it is freed: a page let go leaves its large
// pictures' room to the next page, under the limit, rather than in the
// heap's middle, where only smaller blocks could use it. Smaller blocks
// (a picture of a screen or so, a page's text and markup) come from the
// heap, and what a page frees stays there for the rest of the page until
// the program is idle: memory fresh from the system costs more to touch
// than a picture of that size takes to decode.
constexpr int kMappedBlockBytes = 4 << 20;
constexpr int kKeptWhileBusyBytes = 64 << 20;

void bound_threads() {
    ::mallopt(M_ARENA_MAX, 1);
    ::mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
    ::mallopt(M_TRIM_THRESHOLD, kKeptWhileBusyBytes);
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

// The value of the argument `flag`, if the program was given it.
std::optional<std::string_view> argument_value(int argc, char** argv, std::string_view flag) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.substr(0, flag.size()) == flag) {
            return argument.substr(flag.size());
        }
    }
    return std::nullopt;
}

// `text` as a whole decimal number, if it is one.
std::optional<int> number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? std::optional<int>(value)
                                                                    : std::nullopt;
}

std::optional<int> number_argument(int argc, char** argv, std::string_view flag) {
    const std::optional<std::string_view> value = argument_value(argc, argv, flag);
    return value ? number(*value) : std::nullopt;
}

// The descriptor of the screens' shared memory, as the box names it in the
// program's arguments ("--screens=N"); -1 without one.
int screens_descriptor(int argc, char** argv) {
    const std::optional<int> fd = number_argument(argc, argv, "--screens=");
    return fd && *fd > STDERR_FILENO ? *fd : -1;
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

// Where the heap ended as the program began: what lies between it and the
// heap's end now is the heap's own, whatever the allocator counts (it also
// counts room it mapped elsewhere, where the heap could not grow).
std::uintptr_t& heap_floor() {
    static std::uintptr_t floor = 0;
    return floor;
}

// The heap's span by the allocator's count, page-aligned at its start, or
// none.
struct HeapSpan {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uintptr_t page_bytes = 0;
};

HeapSpan heap_span() {
    const struct mallinfo2 heap = ::mallinfo2();
    const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    const auto page_bytes = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (end == static_cast<std::uintptr_t>(-1) || heap.arena == 0 || heap.arena > end || page_bytes == 0) {
        return {};
    }
    return {(end - heap.arena + page_bytes - 1) / page_bytes * page_bytes, end, page_bytes};
}

// The box has the allocator take its heap in large pages (GLIBC_TUNABLES),
// which a long page's first touch of tens of megabytes gains from. Once
// the heap's free room is given back, the system would merge what is left
// of each large page into a whole one again in the background, a few
// seconds later, taking back all the heap ever held, free or not: the
// heap as it stands is kept in small pages, and only what it grows by
// later comes in large ones.
void keep_heap_in_small_pages(const HeapSpan& heap) {
    if (heap.start < heap.end) {
        ::madvise(reinterpret_cast<void*>(heap.start), heap.end - heap.start, MADV_NOHUGEPAGE);
    }
}

// Pages looked at one after another, those that go given back in runs:
// as far as they were looked at, and no further.
class PagesGivenBack {
public:
    void page(std::uintptr_t at, bool goes) {
        if (goes && m_run == 0) {
            m_run = at;
        } else if (!goes) {
            looked_up_to(at);
        }
    }
    void looked_up_to(std::uintptr_t at) {
        if (m_run != 0 && at > m_run) {
            ::madvise(reinterpret_cast<void*>(m_run), at - m_run, MADV_DONTNEED);
        }
        m_run = 0;
    }

private:
    std::uintptr_t m_run = 0; // the start of pages that go, not yet given back
};

bool only_zeros(const unsigned char* page, std::size_t bytes) {
    const auto* words = reinterpret_cast<const std::uint64_t*>(page);
    return std::all_of(words, words + bytes / sizeof(std::uint64_t),
                       [](std::uint64_t word) { return word == 0; });
}

// A large page is in whole, however little of it was written: the room a
// structure reserved and never wrote, which small pages would never have
// brought in, stays in after the trim, some 2 MB once a long page is laid
// out. The heap's pages that hold nothing but zeros go back to the system;
// read again, such a page reads as zeros, as it did, and the next write
// takes a fresh one. Only this thread touches the heap while the program is
// quiet.
void give_back_zero_pages(HeapSpan heap) {
    const std::uintptr_t floor = heap_floor();
    if (heap.page_bytes == 0 || floor == 0 || floor == static_cast<std::uintptr_t>(-1)) {
        return;
    }
    heap.start = std::max(heap.start, (floor + heap.page_bytes - 1) / heap.page_bytes * heap.page_bytes);
    constexpr std::size_t kPagesAtOnce = 512;
    unsigned char resident[kPagesAtOnce];
    PagesGivenBack given;
    std::uintptr_t at = heap.start;
    while (at < heap.end) {
        const std::size_t pages = std::min<std::uintptr_t>(kPagesAtOnce, (heap.end - at) / heap.page_bytes);
        if (pages == 0 || ::mincore(reinterpret_cast<void*>(at), pages * heap.page_bytes, resident) != 0) {
            break;
        }
        for (std::size_t i = 0; i < pages; ++i, at += heap.page_bytes) {
            given.page(at, (resident[i] & 1) != 0 &&
                               only_zeros(reinterpret_cast<const unsigned char*>(at), heap.page_bytes));
        }
    }
    given.looked_up_to(at);
}

// The program's own map of its memory, and the table of its pages, opened
// before it confines itself: its folder in /proc is none of its folders
// after. -1 where either could not be opened; closed once used.
struct OwnMemory {
    int maps = -1;
    int pages = -1;
};

OwnMemory open_own_memory() {
    return {::open("/proc/self/maps", O_RDONLY | O_CLOEXEC),
            ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC)};
}

// The program's map of its memory as it is now, as far as `most` bytes.
std::string read_maps(int maps, std::size_t most) {
    std::string text;
    if (::lseek(maps, 0, SEEK_SET) != 0) {
        return text;
    }
    char buffer[16 << 10];
    for (;;) {
        const ssize_t got = ::read(maps, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || text.size() + static_cast<std::size_t>(got) > most) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// The pages of the faces and of the libraries' data that the start's own
// page brought in, which the program only read: they stay in the system's
// cache of files, and the first page takes back what it needs of them, a
// fault each, instead of the idle program holding all of them. The
// libraries' code stays: the first page runs most of it again, and taking
// it back would cost that page several milliseconds. Only a page of a file
// mapping that no one wrote goes (a library's relocated data was copied
// when written, and stays): read again, it is the file's, as it was.
void give_back_file_pages(const OwnMemory& own) {
    const auto page_bytes = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (own.maps < 0 || own.pages < 0 || page_bytes == 0) {
        return;
    }
    const std::string maps = read_maps(own.maps, 4 << 20);
    // A page's entry: in memory (bit 63), and a page of the file, not a
    // copy of it (bit 61).
    constexpr std::uint64_t kPresent = 1ull << 63;
    constexpr std::uint64_t kFilePage = 1ull << 61;
    constexpr std::size_t kPagesAtOnce = 512;
    std::uint64_t entries[kPagesAtOnce];
    std::size_t line_start = 0;
    while (line_start < maps.size()) {
        std::size_t line_end = maps.find('\n', line_start);
        line_end = line_end == std::string::npos ? maps.size() : line_end;
        const std::string line = maps.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        unsigned long start = 0;
        unsigned long end = 0;
        char perms[5] = {};
        unsigned long inode = 0;
        int path_at = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %4s %*s %*s %lu %n", &start, &end, perms, &inode, &path_at) <
            4) {
            continue;
        }
        const std::string_view path = std::string_view(line).substr(static_cast<std::size_t>(path_at));
        // A file's own, read-only mapping of data: not code, not the
        // screens' shared memory, nor a device's.
        if (inode == 0 || perms[0] != 'r' || perms[1] == 'w' || perms[2] == 'x' || !path.starts_with('/') ||
            path.starts_with("/dev/") || path.starts_with("/memfd:") || path.ends_with("(deleted)")) {
            continue;
        }
        PagesGivenBack given;
        std::uintptr_t at = start;
        while (at < end) {
            const std::size_t pages = std::min<std::uintptr_t>(kPagesAtOnce, (end - at) / page_bytes);
            const auto offset = static_cast<off_t>(at / page_bytes * sizeof(std::uint64_t));
            if (pages == 0 || ::pread(own.pages, entries, pages * sizeof(std::uint64_t), offset) !=
                                  static_cast<ssize_t>(pages * sizeof(std::uint64_t))) {
                break;
            }
            for (std::size_t i = 0; i < pages; ++i, at += page_bytes) {
                given.page(at, (entries[i] & (kPresent | kFilePage)) == (kPresent | kFilePage));
            }
        }
        given.looked_up_to(at);
    }
}

// The allocator keeps what is freed for the next allocation; the page
// program's pages come seldom, and one page's document is freed whole.
// What the toolkit keeps of deletions posted to a loop this program never
// runs, and of pictures by name, goes with it. (The fonts' glyph caches
// are the toolkit's own, kept for the next page.)
void give_back_memory() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPixmapCache::clear();
    keep_heap_in_small_pages(heap_span());
    ::malloc_trim(0);
    give_back_zero_pages(heap_span());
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

// The box's requests as they come, a frame at a time: what a frame's head
// says is known before its fields come, and the frame is kept in room of
// its size, taken at its head (the box is bounded by kMaxRequestBytes), so
// reading a frame takes the same memory however its bytes come. A frame
// the program cannot hold (its bytes, or the request read from them) is
// let go alone, its bytes passed over as they come, and answered as failed.
class RequestInput {
public:
    RequestInput() { m_head.reserve(page::kFrameHeadBytes); }

    // Takes `bytes` as far as the end of the frame or head being read;
    // how many it took.
    std::size_t take_in(std::string_view bytes) {
        if (m_left == 0 && m_head.size() < page::kFrameHeadBytes) {
            const std::size_t taken = std::min(page::kFrameHeadBytes - m_head.size(), bytes.size());
            m_head.append(bytes.substr(0, taken)); // within what was reserved
            if (m_head.size() == page::kFrameHeadBytes) {
                m_current = page::read_frame_head(m_head);
                m_left = m_current.length;
                m_page_coming = m_current.opens_page();
                begin_frame();
                end_frame_if_read();
            }
            return taken;
        }
        const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(m_left, bytes.size()));
        if (!m_dropping) {
            m_frame.append(bytes.substr(0, taken)); // within what begin_frame() took
        }
        m_left -= taken;
        end_frame_if_read();
        return taken;
    }

    // Whether the frame whose head came last opens a page; asked once.
    bool page_coming() { return std::exchange(m_page_coming, false); }

    // The request read whole, if one was. One that cannot be read for want
    // of memory is let go, and its sequence number is told by dropped().
    std::optional<page::Framed<page::Request>> take_request() {
        try {
            std::optional<page::Framed<page::Request>> request = m_reader.take_request();
            if (request) {
                forget_frames();
            }
            return request;
        } catch (const std::bad_alloc&) {
            forget_frames();
            m_dropped = m_current.sequence;
            return std::nullopt;
        }
    }

    // The sequence number of a request let go, once; its answer is owed.
    std::optional<std::uint32_t> dropped() { return std::exchange(m_dropped, std::nullopt); }

    bool broken() const { return m_reader.broken(); }

private:
    void begin_frame() {
        // A frame past the bound is the reader's to refuse, from its head.
        if (m_current.length > page::kMaxRequestBytes) {
            m_reader.feed(m_head);
            m_dropping = true;
            return;
        }
        try {
            m_frame.reserve(m_head.size() + static_cast<std::size_t>(m_current.length));
            m_frame = m_head;
        } catch (const std::bad_alloc&) {
            m_dropping = true;
        }
    }

    void end_frame_if_read() {
        if (m_left > 0) {
            return;
        }
        m_head.clear();
        if (!std::exchange(m_dropping, false)) {
            // The reader takes the frame whole, in room of its size.
            try {
                m_reader.feed(m_frame);
            } catch (const std::bad_alloc&) {
                forget_frames();
                m_dropped = m_current.sequence;
            }
        } else if (!m_reader.broken()) {
            m_dropped = m_current.sequence;
        }
        std::string().swap(m_frame);
    }

    // A frame is read into the reader whole and taken at once: a fresh
    // reader lets a large one's bytes go.
    void forget_frames() { m_reader = page::FrameReader(page::kMaxRequestBytes); }

    page::FrameReader m_reader{page::kMaxRequestBytes};
    std::string m_head;  // of the frame being read, as far as it came
    std::string m_frame; // the frame being read, its head first
    page::FrameHead m_current;
    std::uint64_t m_left = 0; // its fields still to come
    bool m_page_coming = false;
    bool m_dropping = false; // its bytes are passed over
    std::optional<std::uint32_t> m_dropped;
};

// Bytes of the box's requests, as many as have come; none when the box is
// gone.
std::string_view read_input(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, size);
        if (got > 0) {
            return std::string_view(buffer, static_cast<std::size_t>(got));
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return {};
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
        throw;
    } catch (const std::exception& error) {
        return page::Failed{error.what()};
    } catch (...) {
        return page::Failed{"the page could not be written"};
    }
}

// A request the program ran out of memory reading or answering, in its own
// code, is let go with the page it held: the request fails, and the program
// waits for the next page.
std::string out_of_memory(page::PageRenderer& renderer, std::uint32_t sequence) {
    renderer.drop();
    give_back_memory();
    return page::frame(sequence, page::Answer{page::Failed{"out of memory"}});
}

// Out of memory while the renderer worked, inside the toolkit or between
// its calls: the toolkit has no exception tables, so the unwinding left
// whatever it was changing half changed, locks held and lists half linked.
// The program answers the request it owes, if any, saying it ends, and
// ends without running anything of the toolkit's again.
[[noreturn]] void end_out_of_memory(int answers, std::optional<std::uint32_t> sequence) {
    std::fputs("quarvel_page: out of memory while laying out or drawing: the program ends\n", stderr);
    if (sequence) {
        try {
            write_all(answers, page::frame(*sequence, page::Answer{page::Failed{"out of memory", true}}));
        } catch (...) {
            // Not even the small answer: the box sees the program end.
        }
    }
    ::_exit(1);
}

// The request's answer framed; a large answer that cannot be framed is a
// Failed one, which is small. `laid_whole` tells a page laid out whole.
std::string framed_answer(page::PageRenderer& renderer, const page::Framed<page::Request>& request,
                          int answers, bool& laid_whole) {
    laid_whole = false;
    std::optional<page::Answer> answered;
    try {
        answered = answer(renderer, request.message);
    } catch (const std::bad_alloc&) {
        end_out_of_memory(answers, request.sequence);
    }
    try {
        const auto* laid = std::get_if<page::Laid>(&*answered);
        laid_whole = laid != nullptr && laid->whole;
        return page::frame(request.sequence, *answered);
    } catch (const std::bad_alloc&) {
        return out_of_memory(renderer, request.sequence);
    } catch (...) {
        return page::frame(request.sequence, page::Answer{page::Failed{"the answer could not be framed"}});
    }
}

// The first page a program lays out pays for what the toolkit and the
// allocator set up on first use: faces found and opened, the shaper, the
// layout's tables, the heap grown, the room for the top drawn ahead. The
// program starts ahead of its first page, when the client is idle, and
// pays that then, on a page of its own with what most pages hold, in the
// box's face, size and scale where the box named them, drawn into the slot
// the box names first (it holds nothing yet), so the first page asked comes
// almost as fast as the pages after it: the slot itself is freed after, and
// the first page touches it afresh (a few milliseconds), where an idle
// program would otherwise hold it for good. Only the faces such a page
// takes open here (the box's, its bold, a monospace one); the common ones
// follow the first page.
constexpr std::string_view kWarmUpPage =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
    "charset=gbk\"><style>h2{color:#336}td{padding:2px}</style></head><body>"
    "<h2>Quarvel \xd3\xce\xcf\xb7\xb0\xef\xd6\xfa</h2>"
    "<p>The <b>first</b> <i>page</i> <a href=\"#a\">link</a> <code>code()</code> "
    "\xd5\xe2\xca\xc7\xb0\xef\xd6\xfa\xd2\xb3\xa1\xa3</p>"
    "<ul><li>one</li><li>two</li></ul><pre>pre formatted</pre>"
    "<table border=1><tr><th>a</th><td>b</td></tr></table></body></html>";

// Most pages' sheets name a sans-serif, serif or monospace face, under
// whatever name ("Verdana", "Roboto"), and each face opened for the first
// time costs a page's first screen some milliseconds; once open, a face
// keeps its file's pages and its glyph caches for the program's life. The
// three, in their three styles, open once the first page is shown and the
// box is quiet: the program idle after entering holds none of them, and
// the pages after the first find them open.
constexpr std::string_view kCommonFacesPage =
    "<html><body><p style=\"font-family:sans-serif\">Sans <b>bold</b> <i>italic</i></p>"
    "<p style=\"font-family:serif\">Serif <b>bold</b> <i>italic</i></p>"
    "<p style=\"font-family:monospace\">Mono <b>bold</b> <i>italic</i></p></body></html>";

// The box's view as its arguments name it ("--face=", "--face-pixels=",
// "--view=WIDTHxHEIGHT", "--scale=PERCENT"); what they leave out is the
// program's own. The page's opening bounds each.
page::ViewSettings named_view(int argc, char** argv) {
    page::ViewSettings view;
    const std::optional<std::string_view> family = argument_value(argc, argv, "--face=");
    view.font_family = family ? std::string(*family) : QGuiApplication::font().family().toStdString();
    if (const std::optional<int> pixels = number_argument(argc, argv, "--face-pixels=")) {
        view.font_pixels = *pixels;
    }
    const std::string_view size = argument_value(argc, argv, "--view=").value_or("");
    if (const std::size_t by = size.find('x'); by != std::string_view::npos) {
        const std::optional<int> width = number(size.substr(0, by));
        const std::optional<int> height = number(size.substr(by + 1));
        if (width && height) {
            view.width = *width;
            view.height = *height;
        }
    }
    if (const std::optional<int> scale = number_argument(argc, argv, "--scale=")) {
        view.pixel_ratio = *scale / 100.0;
    }
    return view;
}

void warm_up(page::PageRenderer& renderer, bool shared_screens, const page::ViewSettings& view, int answers) {
    try {
        page::OpenPage open;
        open.address = "http://127.0.0.1/";
        open.bytes = std::make_shared<const std::string>(kWarmUpPage);
        open.view = view;
        if (std::holds_alternative<page::Laid>(renderer.open(open))) {
            // A page's top is drawn ahead only where the box names no slot
            // for it, which it does wherever the screens' memory is shared:
            // only then does the room for it stay, for the pages after.
            if (!shared_screens) {
                renderer.draw_ahead();
            }
            renderer.draw(page::DrawScreen{0, 0, shared_screens ? 0 : page::kNoSlot});
        }
    } catch (const std::bad_alloc&) {
        end_out_of_memory(answers, std::nullopt);
    } catch (...) {
        // Only the first page's speed depends on it.
    }
    renderer.drop();
}

// The start's own page was drawn into the screens' first slot, which holds
// nothing the box shows. Its pages are freed, not only unmapped: the
// memory is shared, and a page only unmapped stays allocated to it. The
// first page touches them afresh.
void give_back_screen(const ScreenMemory& memory) {
    if (memory.base != nullptr) {
        ::madvise(memory.base, page::kScreenSlotBytes, MADV_REMOVE);
    }
}

// Laid out in a document of its own, beside the renderer: the page shown,
// and the view's colours it is drawn in, stay as they are.
void open_common_faces(const page::ViewSettings& view, int answers) {
    try {
        QTextDocument faces;
        QFont font(QString::fromStdString(view.font_family));
        font.setPixelSize(std::clamp(view.font_pixels, 6, 48));
        faces.setDefaultFont(font);
        faces.setTextWidth(std::max(16, view.width));
        faces.setHtml(
            QString::fromUtf8(kCommonFacesPage.data(), static_cast<qsizetype>(kCommonFacesPage.size())));
        (void)faces.size(); // laid out whole
    } catch (const std::bad_alloc&) {
        end_out_of_memory(answers, std::nullopt);
    } catch (...) {
        // Only a later page's speed depends on it.
    }
}

} // namespace

int main(int argc, char** argv) {
    heap_floor() = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    // The box closes its end of the error stream once the program has
    // written its share there: a warning written after that fails, and
    // ends nothing.
    ::signal(SIGPIPE, SIG_IGN);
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
    const OwnMemory own_memory = open_own_memory();
    if (page::enter_sandbox() == page::Sandbox::failed) {
        return page::kExitUnconfined;
    }

    page::PageRenderer renderer;
    renderer.set_screen_memory(memory.base, memory.bytes);
    const page::ViewSettings view = named_view(argc, argv);
    warm_up(renderer, memory.base != nullptr, view, answers);
    give_back_screen(memory);
    give_back_memory();
    give_back_file_pages(own_memory);
    for (const int fd : {own_memory.maps, own_memory.pages}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    RequestInput input;
    bool give_back_pending = false;
    bool screens_left_memory = false;
    bool common_faces_open = false;
    char buffer[1 << 16];
    for (;;) {
        std::string_view bytes = read_input(buffer, sizeof buffer);
        if (bytes.empty()) {
            return 0; // the box is gone
        }
        while (!bytes.empty()) {
            bytes.remove_prefix(input.take_in(bytes));
            // The page before goes as soon as the next one's frame begins,
            // before its bytes are read.
            if (input.page_coming()) {
                renderer.drop();
                give_back_pending = true;
            }
            if (std::optional<page::Framed<page::Request>> request = input.take_request()) {
                bool laid_whole = false;
                if (!write_all(answers, framed_answer(renderer, *request, answers, laid_whole))) {
                    return 0;
                }
                // A page laid out (again) leaves what its writing and
                // layout, or its layout before, took free.
                give_back_pending = give_back_pending || laid_whole;
                screens_left_memory = true;
            }
            if (const std::optional<std::uint32_t> dropped = input.dropped()) {
                if (!write_all(answers, out_of_memory(renderer, *dropped))) {
                    return 0;
                }
            }
            if (input.broken()) {
                std::fputs("quarvel_page: a request could not be read\n", stderr);
                return 1;
            }
        }
        // The top of a page laid out anew is drawn while the box takes the
        // answer and asks for it, unless it has asked something else.
        if (!input_within(std::chrono::milliseconds(0))) {
            try {
                renderer.draw_ahead();
            } catch (const std::bad_alloc&) {
                end_out_of_memory(answers, std::nullopt);
            }
        }
        // What a page dropped or laid out left free is given back once the
        // box has asked nothing for a moment: giving it back takes a while
        // on a large heap, and the first screens wait for nothing.
        if (give_back_pending && !input_within(kQuietBeforeGivingBack)) {
            // A top drawn ahead and not asked for by now is not wanted, nor
            // the page's markup as read.
            renderer.settle();
            if (!std::exchange(common_faces_open, true)) {
                open_common_faces(view, answers);
            }
            give_back_memory();
            give_back_pending = false;
            screens_left_memory = false;
        } else if (screens_left_memory && !give_back_pending && !input_within(kQuietAfterScreens)) {
            give_back_memory();
            screens_left_memory = false;
        }
    }
}
