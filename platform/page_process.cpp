#include "platform/page_process.h"

#include "platform/process_stat.h"
#include "platform/slow_build.h"
#include "platform/text_util.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

// How often a waiting request's deadline is checked.
constexpr std::chrono::milliseconds kCheckEvery{20};
// A program that neither runs nor gains processor time this long, while a
// request waits, has stopped working.
constexpr std::chrono::milliseconds kStalledFor{2000 * kSlowdown};

std::filesystem::path& program_override() {
    static std::filesystem::path program;
    return program;
}

// The program's environment, and nothing else of the client's: the
// toolkit's platform (offscreen), home and language, the allocator's
// tunables, the folders where the toolkit and fontconfig find their files
// and fonts, the sanitizers' options and a test's choice of its sandbox's
// path (page_messages.h). No D-Bus, agent or display address is passed.
QProcessEnvironment page_environment() {
    const QProcessEnvironment ours = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), ours.value(QStringLiteral("HOME"), QStringLiteral("/")));
    const QString language = ours.value(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LANG"), language);
    environment.insert(QStringLiteral("LC_ALL"), ours.value(QStringLiteral("LC_ALL"), language));
    // The allocator takes its heap in large pages where the system gives
    // them: a long page's document touches tens of megabytes at once, and
    // a fault for each 4 KB of it cost such a page some 50 ms.
    environment.insert(QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.hugetlb=1"));
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                             "XDG_DATA_HOME", "FONTCONFIG_FILE", "FONTCONFIG_PATH", "ASAN_OPTIONS",
                             "LSAN_OPTIONS", "UBSAN_OPTIONS", page::kSandboxVariable}) {
        const QString key = QString::fromLatin1(name);
        if (ours.contains(key)) {
            environment.insert(key, ours.value(key));
        }
    }
    return environment;
}

constexpr std::size_t kScreensBytes = static_cast<std::size_t>(page::kScreenSlots) * page::kScreenSlotBytes;

// The memory screens are drawn into: sealed at its size, so the program can
// neither shrink it under the box's mapping nor grow it; -1 when the kernel
// has none to give (screens then come in their answers).
int create_screens() {
    const int fd = ::memfd_create("quarvel-screens", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return -1;
    }
    if (::ftruncate(fd, static_cast<off_t>(kScreensBytes)) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the pipes to and from the program hold, at most.
constexpr int kPipeBytes = 1 << 20;

// Runs in the program's process between fork and exec: a session of its
// own, with no controlling terminal (so no terminal of the user's can be
// reached) and a process group of its own (its id), so whatever it starts
// ends with it; and only its three standard descriptors, all pipes, and
// the screens' memory (`screens`, named in its arguments) cross into it.
// Its error stream is `errors`, a pipe the box holds itself: the toolkit's
// process object reads what it is given to the last byte, even after its
// channel is closed, and the box stops reading a program past its bound.
void prepare_child(int screens, int errors) {
    ::setsid();
    ::dup2(errors, STDERR_FILENO);
    // A page of a megabyte, and its answer, pass each in one write rather
    // than in the pipe's 64 KB a turn of the two event loops; a system that
    // allows less keeps what it has.
    for (const int pipe_end : {STDIN_FILENO, STDOUT_FILENO}) {
        ::fcntl(pipe_end, F_SETPIPE_SZ, kPipeBytes);
    }
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        // A kernel before 5.11: each descriptor in turn.
        const long open_max = std::min(::sysconf(_SC_OPEN_MAX), 1L << 16);
        for (int fd = 3; fd < open_max; ++fd) {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0) {
                ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
            }
        }
    }
    if (screens >= 0) {
        ::fcntl(screens, F_SETFD, 0);
    }
}

// What of the program's error stream reaches the client's log: a line is
// cut at this length, and a program passes this many lines, read from this
// many bytes (the sanitizers' reports, hundreds of lines, pass whole in
// their build). Past either, the stream is closed.
constexpr std::size_t kErrorLineBytes = 400;
#if defined(QUARVEL_SLOW_BUILD)
constexpr std::uint64_t kErrorLinesAProgram = 5000;
constexpr std::uint64_t kErrorBytesAProgram = 4 << 20;
#else
constexpr std::uint64_t kErrorLinesAProgram = 64;
constexpr std::uint64_t kErrorBytesAProgram = 64 << 10;
#endif
constexpr std::string_view kErrorPrefix = "quarvel_page: ";
// In UTF-8 whatever the compiler's character set for literals.
constexpr const char* kEllipsis = "\xe2\x80\xa6";

} // namespace

// The wall clock stands behind the program's processor time, more than
// twice as long for a page and ten times for a screen: on a loaded machine
// a working program gets a share of a core. A program that works a moment
// now and then is not stalled, and never meets its processor time: the
// wall clock is what ends it, so a page's is no longer than a player waits.
PageDeadline page_deadline() {
    return {std::chrono::milliseconds(4000 * kSlowdown), std::chrono::milliseconds(10000 * kSlowdown)};
}

PageDeadline screen_deadline() {
    return {std::chrono::milliseconds(500 * kSlowdown), std::chrono::milliseconds(5000 * kSlowdown)};
}

std::filesystem::path page_program() {
    if (!program_override().empty()) {
        return program_override();
    }
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "quarvel_page";
}

void set_page_program(const std::filesystem::path& program) {
    program_override() = program;
}

PageProcess::PageProcess() : m_timer(new QTimer(this)) {
    m_timer->setInterval(kCheckEvery);
    connect(m_timer, &QTimer::timeout, this, [this] { check_deadline(); });
    m_screens_fd = create_screens();
    if (m_screens_fd >= 0) {
        void* mapped = ::mmap(nullptr, kScreensBytes, PROT_READ, MAP_SHARED, m_screens_fd, 0);
        if (mapped == MAP_FAILED) {
            ::close(std::exchange(m_screens_fd, -1));
        } else {
            m_screens = static_cast<const unsigned char*>(mapped);
        }
    }
    if (m_screens == nullptr) {
        std::fprintf(stderr, "The page program's screens come in its answers: no shared memory for them.\n");
    }
}

PageProcess::~PageProcess() {
    stop();
    if (Done done = std::exchange(m_done, {})) {
        done({std::nullopt, true});
    }
    // The programs let go were killed; each is reaped before its process
    // object goes, so none is left behind as a zombie of the client's.
    for (QProcess* killed : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        killed->waitForFinished();
    }
    // Whatever still shows a screen is gone with the box.
    if (m_screens != nullptr) {
        ::munmap(const_cast<unsigned char*>(m_screens), kScreensBytes);
    }
    if (m_screens_fd >= 0) {
        ::close(m_screens_fd);
    }
}

const unsigned char* PageProcess::screen_slot(int slot) const {
    if (m_screens == nullptr || slot < 0 || slot >= page::kScreenSlots) {
        return nullptr;
    }
    return m_screens + static_cast<std::size_t>(slot) * page::kScreenSlotBytes;
}

bool PageProcess::free_screen_slot(int slot) {
    if (busy()) {
        return false;
    }
    if (m_screens_fd >= 0 && slot >= 0 && slot < page::kScreenSlots) {
        constexpr auto kBytes = static_cast<off_t>(page::kScreenSlotBytes);
        ::fallocate(m_screens_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, slot * kBytes, kBytes);
    }
    return true;
}

void PageProcess::send(page::Request request, PageDeadline deadline, Done done) {
    // No program here can confine itself: none lays out a page.
    if (m_unconfined) {
        if (Done earlier = std::exchange(m_done, {})) {
            earlier({std::nullopt, true});
        }
        done({std::nullopt, false});
        return;
    }
    if (Done earlier = std::exchange(m_done, {})) {
        earlier({std::nullopt, true});
        // A new page does not wait for the program to finish what was
        // asked before: a fresh one starts with it.
        if (std::holds_alternative<page::OpenPage>(request)) {
            stop();
        }
    }
    // Set before the program starts: a start that fails at once tells the
    // caller from within start().
    m_done = std::move(done);
    ++m_requests;
    m_deadline = deadline;
    if (!m_process || m_process->state() == QProcess::NotRunning || m_program != page_program()) {
        start();
    }
    m_sent_at = std::chrono::steady_clock::now();
    m_processor_at_send = program_state().processor;
    m_processor_seen = m_processor_at_send;
    m_progress_at = m_sent_at;
    ++m_sequence;
    if (m_process && m_done) {
        m_reader.asked(m_sequence, request);
        // Held here until its frame is written, and written from here.
        auto outgoing = std::make_unique<Outgoing>();
        outgoing->request = std::move(request);
        outgoing->frame = page::frame_pieces(m_sequence, outgoing->request);
        m_outgoing.push_back(std::move(outgoing));
        write_some();
        m_timer->start();
    }
}

void PageProcess::start_ahead(const std::optional<page::ViewSettings>& view) {
    m_ahead_view = view;
    if (!m_unconfined && (!m_process || m_process->state() == QProcess::NotRunning)) {
        start();
    }
}

void PageProcess::start() {
    stop();
    m_program = page_program();
    m_reader = page::AnswerReader();
    m_error_line.clear();
    m_error_line_cut = false;
    m_error_lines = {};
    m_error_bytes = {};
    // Its error stream is a pipe of ours, never the client's own (which may
    // be the user's terminal).
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        fail("could not be started");
        return;
    }
    // The box's end never holds the interface; the program's waits while
    // the pipe is full, as an error stream does, so no line is lost.
    ::fcntl(errors[0], F_SETFL, O_NONBLOCK);
    m_errors_fd = errors[0];
    m_errors_notifier = new QSocketNotifier(m_errors_fd, QSocketNotifier::Read, this);
    connect(m_errors_notifier, &QSocketNotifier::activated, this, [this] { read_errors(); });
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(QString::fromStdString(m_program.string()));
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->setProcessEnvironment(page_environment());
    const int screens = m_screens_fd;
    const int errors_end = errors[1];
    m_process->setChildProcessModifier([screens, errors_end] { prepare_child(screens, errors_end); });
    QStringList arguments;
    if (screens >= 0) {
        arguments.append(QStringLiteral("--screens=%1").arg(screens));
    }
    if (m_ahead_view) {
        const page::ViewSettings& view = *m_ahead_view;
        if (!view.font_family.empty() && view.font_pixels > 0) {
            arguments.append(QStringLiteral("--face=") + QString::fromStdString(view.font_family));
            arguments.append(QStringLiteral("--face-pixels=%1").arg(view.font_pixels));
        }
        // At another size or scale the first page would draw into memory
        // the program's own page never touched.
        arguments.append(QStringLiteral("--view=%1x%2").arg(view.width).arg(view.height));
        arguments.append(QStringLiteral("--scale=%1").arg(std::lround(view.pixel_ratio * 100)));
    }
    m_process->setArguments(arguments);
    QProcess* process = m_process.get();
    connect(process, &QProcess::readyReadStandardOutput, this, [this] { read_answers(); });
    connect(process, &QProcess::bytesWritten, this, [this] { write_some(); });
    connect(process, &QProcess::finished, this, [this](int exit_code, QProcess::ExitStatus status) {
        ended(exit_code, status == QProcess::NormalExit);
    });
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            fail("could not be started");
        }
    });
    ++m_starts;
    m_process->start();
    // Only the program writes into its error stream.
    ::close(errors_end);
    // Its process group has its id, and outlives it while anything it
    // started runs.
    m_group = m_process ? m_process->processId() : 0;
}

// The pipe is kept fed a piece at a time as it drains: the toolkit's write
// buffer holds at most about this much of a frame.
void PageProcess::write_some() {
    constexpr qint64 kWriteAhead = 1 << 20;
    while (m_process && !m_outgoing.empty() && m_process->bytesToWrite() < kWriteAhead) {
        Outgoing& next = *m_outgoing.front();
        const std::string_view bytes = next.frame.bytes_at(
            next.written, static_cast<std::size_t>(kWriteAhead - m_process->bytesToWrite()));
        m_process->write(bytes.data(), static_cast<qint64>(bytes.size()));
        next.written += bytes.size();
        if (next.written >= next.frame.size()) {
            m_outgoing.pop_front();
        }
    }
}

PageProcess::Reply PageProcess::wait(page::Request request, PageDeadline deadline) {
    // The loop may end without the answer (the application quitting ends
    // every nested loop): what the callback reaches outlives this frame.
    struct Waiting {
        std::optional<Reply> reply;
        QEventLoop* loop = nullptr;
    };
    const auto waiting = std::make_shared<Waiting>();
    send(std::move(request), deadline, [waiting](Reply got) {
        waiting->reply = std::move(got);
        if (waiting->loop != nullptr) {
            waiting->loop->quit();
        }
    });
    const std::uint64_t mine = m_requests;
    if (!waiting->reply) {
        QEventLoop loop;
        waiting->loop = &loop;
        loop.exec();
        waiting->loop = nullptr;
    }
    if (waiting->reply) {
        return std::move(*waiting->reply);
    }
    // Given up: the request is dropped, and the program with it, so the
    // next request finds one that works on nothing else.
    if (mine == m_requests) {
        m_done = {};
        stop();
    }
    return Reply{std::nullopt, true};
}

void PageProcess::stop() {
    m_timer->stop();
    m_outgoing.clear();
    pass_error_line();
    close_errors();
    end_group();
    let_go();
}

void PageProcess::end_group() {
    if (m_group > 0) {
        ::kill(static_cast<pid_t>(-m_group), SIGKILL);
    }
    m_group = 0;
}

// The slot may run inside the process object's own signal, and waiting for
// a program to be reaped would hold the interface: the object is deleted
// once control is back in the event loop and the program has been reaped.
void PageProcess::let_go() {
    if (!m_process) {
        return;
    }
    QProcess* process = m_process.release();
    process->disconnect(this);
    process->setParent(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

std::int64_t PageProcess::process_id() const {
    return m_process && m_process->state() != QProcess::NotRunning ? m_process->processId() : 0;
}

void PageProcess::read_answers() {
    if (!m_process) {
        return;
    }
    const QByteArray bytes = m_process->readAllStandardOutput();
    m_reader.feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    while (std::optional<page::Framed<page::Answer>> answer = m_reader.take()) {
        // An answer to a request that was replaced is dropped.
        Done done;
        Reply reply{std::move(answer->message), false};
        if (answer->sequence == m_sequence && m_done) {
            m_timer->stop();
            done = std::exchange(m_done, {});
            took(reply);
        }
        // A program that ends after its answer is let go before the caller
        // hears it, so the next request starts a new one; a request sent
        // after the one answered fails with it.
        if (const auto* failed = std::get_if<page::Failed>(&*reply.answer);
            failed != nullptr && failed->ending) {
            read_errors();
            fail("ran out of memory");
        }
        if (done) {
            done(std::move(reply));
        }
        if (!m_process) {
            return;
        }
    }
    if (m_reader.broken()) {
        fail("answered what cannot be read");
    }
}

void PageProcess::check_deadline() {
    if (!m_done) {
        m_timer->stop();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const ProgramState state = program_state();
    // A program that is not running and gains no processor time is stopped
    // or waits on nothing: it is replaced at once, not at the wall clock.
    if (state.runnable || state.processor != m_processor_seen) {
        m_processor_seen = state.processor;
        m_progress_at = now;
    } else if (now - m_progress_at > kStalledFor) {
        fail("stopped working", true);
        return;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_sent_at);
    if (state.processor - m_processor_at_send > m_deadline.processor || waited > m_deadline.wall) {
        fail("missed its deadline");
    }
}

// What is in the pipe now, without waiting: a program that writes without
// end reaches its bound within a few reads, and is read no more.
void PageProcess::read_errors() {
    char buffer[16 << 10];
    while (m_errors_fd >= 0) {
        const ssize_t got = ::read(m_errors_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // Nothing more now; or nothing ever, the program's end closed.
            if (got == 0 || errno != EAGAIN) {
                close_errors();
            }
            return;
        }
        if (!take_errors(buffer, static_cast<std::size_t>(got))) {
            // Past the lines' bound the line past it said so.
            if (m_error_lines.value() <= kErrorLinesAProgram) {
                std::fprintf(stderr, "%s%s more lines left out\n", kErrorPrefix.data(), kEllipsis);
            }
            close_errors();
            return;
        }
    }
}

bool PageProcess::take_errors(const char* bytes, std::size_t size) {
    const std::uint64_t allowed = kErrorBytesAProgram - std::min(m_error_bytes.value(), kErrorBytesAProgram);
    const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(size, allowed));
    m_error_bytes.add(size);
    for (std::size_t i = 0; i < taken; ++i) {
        if (bytes[i] == '\n') {
            pass_error_line();
            if (m_error_lines.value() > kErrorLinesAProgram) {
                return false;
            }
        } else if (m_error_line.size() < kErrorLineBytes) {
            m_error_line += bytes[i];
        } else {
            m_error_line_cut = true;
        }
    }
    if (m_error_bytes.value() < kErrorBytesAProgram) {
        return true;
    }
    // The line the bound cut is passed on as far as it came.
    m_error_line_cut = m_error_line_cut || !m_error_line.empty();
    pass_error_line();
    return false;
}

void PageProcess::close_errors() {
    if (m_errors_notifier != nullptr) {
        // The notifier may be the one whose signal runs now.
        m_errors_notifier->setEnabled(false);
        m_errors_notifier->deleteLater();
        m_errors_notifier = nullptr;
    }
    if (m_errors_fd >= 0) {
        ::close(std::exchange(m_errors_fd, -1));
    }
}

void PageProcess::pass_error_line() {
    const std::string line = std::exchange(m_error_line, {});
    const bool cut = std::exchange(m_error_line_cut, false);
    if (line.empty() && !cut) {
        return;
    }
    m_error_lines.add(1);
    if (m_error_lines.value() > kErrorLinesAProgram) {
        if (m_error_lines.value() == kErrorLinesAProgram + 1) {
            std::fprintf(stderr, "%s%s more lines left out\n", kErrorPrefix.data(), kEllipsis);
        }
        return;
    }
    const bool prefixed = std::string_view(line).substr(0, kErrorPrefix.size()) == kErrorPrefix;
    const std::string shown =
        (prefixed ? "" : std::string(kErrorPrefix)) + log_printable(line) + (cut ? kEllipsis : "");
    std::fprintf(stderr, "%s\n", shown.c_str());
}

void PageProcess::ended(int exit_code, bool normal) {
    // What it wrote last, before it ended.
    read_errors();
    pass_error_line();
    close_errors();
    if (normal && exit_code == page::kExitUnconfined) {
        m_unconfined = true;
        std::fprintf(stderr, "The page program could not confine itself on this machine (its line above says "
                             "why): it lays out no page, and the box shows each page's address instead.\n");
        fail(nullptr);
        return;
    }
    fail("ended");
}

void PageProcess::fail(const char* why, bool stalled) {
    if (why != nullptr) {
        std::fprintf(stderr, "The page program %s: it is ended and started again for the next page.\n", why);
    }
    Reply reply{std::nullopt, false, stalled};
    if (m_done) {
        took(reply);
    }
    stop();
    if (Done done = std::exchange(m_done, {})) {
        done(std::move(reply));
    }
}

// The processor time as the deadline's last look saw it, at most one look
// old: reading the program's figures again for every answer, screens among
// them, would cost each a read of /proc.
void PageProcess::took(Reply& reply) const {
    reply.processor = std::max(m_processor_seen - m_processor_at_send, std::chrono::milliseconds{0});
    reply.wall = std::chrono::steady_clock::now() - m_sent_at;
}

PageProcess::ProgramState PageProcess::program_state() const {
    const std::int64_t pid = process_id();
    if (pid <= 0) {
        return {};
    }
    const std::optional<ProcessStat> stat = read_process_stat(pid);
    if (!stat) {
        return {};
    }
    return {stat->state == 'R', ticks_to_time(stat->processor_ticks)};
}

} // namespace platform
