#pragma once
// The page program, supervised: started on the first request, kept while it
// answers, ended and started again when it misses a deadline, ends, runs out
// of memory or answers what cannot be read. It runs in a session of its own,
// with no terminal; what it writes on its error stream reaches the client's
// log bounded, a line at a time, and past the bound the stream is closed
// and read no more. Each request has a deadline in the program's own
// processor time, so a loaded machine does not decide it, and a wall-clock
// backstop longer than that. The interface thread only writes requests and
// reads answers; it never waits on the program except in an event loop
// that keeps the client answering. A program let go is killed and reaped
// later, in the event loop.

#include "platform/answer_reader.h"
#include "platform/saturating_count.h"

#include <QObject>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QProcess;
class QSocketNotifier;
class QTimer;

namespace platform {

struct PageDeadline {
    std::chrono::milliseconds processor;
    std::chrono::milliseconds wall;
};

// Writing and laying out a page, or drawing one screen of it. A request
// unanswered past its wall clock ends the program whatever it does
// meanwhile; the box's own fetching between requests is not counted.
PageDeadline page_deadline();
PageDeadline screen_deadline();

// The page program beside the client's own executable.
std::filesystem::path page_program();
// Tests put a stand-in program in its place; an empty path restores it.
void set_page_program(const std::filesystem::path& program);

class PageProcess final : public QObject {
public:
    PageProcess();
    ~PageProcess() override;

    // The answer, or none when the program failed (it is ended then). A
    // request sent while another waits replaces it: the earlier one is told
    // so, and its answer, when it comes, is dropped.
    struct Reply {
        std::optional<page::Answer> answer;
        bool replaced = false;
        // The program was ended because it stopped working (stopped, or
        // waiting on nothing) while the request waited.
        bool stalled = false;
        // What the request took, from its sending to its answer or failure:
        // the program's processor time and the wall clock.
        std::chrono::milliseconds processor{0};
        std::chrono::steady_clock::duration wall{0};
    };
    using Done = std::function<void(Reply)>;
    // The request is held until its frame is written out, its large fields
    // (a page's, a picture's bytes) written from it a piece at a time as the
    // pipe drains: they are never copied, and dropped once written.
    void send(page::Request request, PageDeadline deadline, Done done);
    // The same, waiting in an event loop that keeps the interface running.
    // The process object may be gone when it returns.
    Reply wait(page::Request request, PageDeadline deadline);

    bool busy() const { return static_cast<bool>(m_done); }
    // Starts the program ahead of its first request, so that request costs
    // no start-up; nothing when one runs. One that ends before it is asked
    // anything is started again by the request, as one that failed is.
    // The program lays out and draws a page of its own in the box's view
    // (its face, size and scale) before it waits, so the first page finds
    // it ready; without a view, in the program's own.
    void start_ahead(const std::optional<page::ViewSettings>& view = std::nullopt);
    // Ends the program; the next request starts it again. Returns at once:
    // the program is killed, and reaped once the event loop runs.
    void stop();
    // The running program's process id, 0 when none runs.
    std::int64_t process_id() const;
    // How often a program was started.
    int starts() const { return m_starts; }
    // A slot of the memory the program draws screens into, as the box
    // reads it; null when there is no such memory (screens then come in
    // their answers). What the program writes there while the box reads it
    // can garble the pixels, and nothing more.
    const unsigned char* screen_slot(int slot) const;
    // A slot's memory given back to the system, where no request is out (the
    // program draws into a slot only while it answers one); false when one
    // is. Read or drawn into again, the slot takes fresh memory.
    bool free_screen_slot(int slot);

private:
    void start();
    void read_answers();
    void write_some();
    void check_deadline();
    void fail(const char* why, bool stalled = false);
    // What the request waited for took so far: the wall clock, and the
    // program's processor time as of the deadline's last look.
    void took(Reply& reply) const;
    struct ProgramState {
        bool runnable = false;
        std::chrono::milliseconds processor{0};
    };
    // From /proc: whether the program runs or may run now, and the
    // processor time it took.
    ProgramState program_state() const;
    // Ends the program's process group: the program and all it started.
    void end_group();
    // The program's process object let go: killed, and deleted once it
    // has been reaped.
    void let_go();
    // What the program writes on its error stream, passed on to the
    // client's, a line at a time, to the bound.
    void read_errors();
    // Takes bytes of the error stream; false once the program is past its
    // bound.
    bool take_errors(const char* bytes, std::size_t size);
    void pass_error_line();
    // The box's end of the error stream closed: the program's next writes
    // there fail, and nothing more of it is read.
    void close_errors();
    // The program ended: it could not confine itself, and none is started
    // again.
    void ended(int exit_code, bool normal);

    std::unique_ptr<QProcess> m_process;
    // The program it runs: a program started ahead runs what is the page
    // program now, or is started again.
    std::filesystem::path m_program;
    std::optional<page::ViewSettings> m_ahead_view;
    QTimer* m_timer = nullptr;
    page::AnswerReader m_reader;
    // Requests not yet written whole, each with its frame and how much of
    // it is written.
    struct Outgoing {
        page::Request request;
        page::FramePieces frame;
        std::uint64_t written = 0;
    };
    std::deque<std::unique_ptr<Outgoing>> m_outgoing;
    std::uint32_t m_sequence = 0;
    Done m_done;
    // Requests sent, to tell whether the one waited for is still the latest.
    std::uint64_t m_requests = 0;
    PageDeadline m_deadline{};
    std::chrono::milliseconds m_processor_at_send{0};
    std::chrono::steady_clock::time_point m_sent_at;
    // When the program last ran or gained processor time, and how much.
    std::chrono::steady_clock::time_point m_progress_at;
    std::chrono::milliseconds m_processor_seen{0};
    int m_starts = 0;
    std::int64_t m_group = 0;
    // The running program's error stream: the box's end of its pipe, the
    // line begun, whether it was cut, and how many lines and bytes came.
    int m_errors_fd = -1;
    QSocketNotifier* m_errors_notifier = nullptr;
    std::string m_error_line;
    bool m_error_line_cut = false;
    SaturatingCount m_error_lines;
    SaturatingCount m_error_bytes;
    // A program ended saying it could not confine itself on this machine:
    // none is started again, and every request fails at once (the box
    // shows its line instead of the page).
    bool m_unconfined = false;
    // The screens' shared memory: created once, sealed at its size, handed
    // to every program this object starts, and mapped here to read.
    int m_screens_fd = -1;
    const unsigned char* m_screens = nullptr;
};

} // namespace platform
