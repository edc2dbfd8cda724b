#pragma once
// The browser box's conversation with the page program: a page handed over
// and laid out, round by round as it asks for what the page names, its
// pictures and sheets handed on as they come, the screens and selections
// asked for, one request at a time, and a program that failed started again
// and asked once more. The box owns the conversation; the conversation tells
// the box what happened through its listener, and asks it the little it
// needs of the view.

#include "platform/browser_resources.h"
#include "platform/page_messages.h"
#include "platform/page_process.h"

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class BrowserConversation final : public QObject {
public:
    // What the conversation asks of the box and tells it.
    class Listener {
    public:
        // The view the page is laid out for.
        virtual page::ViewSettings view_settings() const = 0;
        // Whether the box shows a page (not its own lines, not nothing).
        virtual bool page_shown() const = 0;
        // The screen the view needs next, if any (for the view itself only,
        // not the strips beside it); nothing is asked yet.
        virtual std::optional<page::DrawScreen> screen_to_ask(bool view_only = false) = 0;
        // A shared slot nothing shows, holds or is drawn in, for the top of
        // a page laid out anew to come in with its answer; kNoSlot when
        // screens come in their answers.
        virtual int top_slot() const = 0;
        // The oldest change of the selection waiting for the program, now
        // sent to it.
        virtual std::optional<page::Select> next_select() = 0;

        // A page is on its way: as a page, or as its text only.
        virtual void page_loading(bool text_only) = 0;
        // The page shows now, and follows the box's size.
        virtual void page_loaded() = 0;
        // Neither the page nor its text could be shown.
        virtual void cannot_show(const QUrl& url) = 0;
        // A page laid out first: it replaces the page shown before. A page
        // (not the preview of one) lands on `fragment`, empty for none.
        virtual void laid_first(const page::Laid& laid, const std::optional<QString>& fragment) = 0;
        // The page laid out again, the place read kept: the rest of it, or
        // anew (its screens drawn again), and restyled by a sheet that came
        // late (the place read keeps its share of the page above it).
        enum class Again { rest, relaid, restyled };
        virtual void laid_again(const page::Laid& laid, Again again) = 0;
        // A screen is asked for: the epoch it is drawn in comes back.
        virtual std::uint64_t asking(const page::DrawScreen& draw) = 0;
        // The screen asked was answered, or the request dropped.
        virtual void screen_answered() = 0;
        virtual void screen_drawn(page::Screen screen, std::uint64_t epoch) = 0;
        // The change of the selection sent was answered: with the text now
        // selected, or with nothing (replaced, or failed).
        virtual void select_answered(const page::Selected* selected) = 0;

        // The address of the page shown or being fetched.
        virtual const QUrl& address() const = 0;

    protected:
        virtual ~Listener() = default;
    };

    explicit BrowserConversation(Listener& listener);
    ~BrowserConversation() override;

    // The program starts ahead of the first page.
    void start_ahead();
    // A new navigation: the page's requests of before are let go. Its
    // generation comes back, current until the next.
    std::uint64_t navigating();
    bool current(std::uint64_t generation) const { return generation == m_generation; }
    // Shows `bytes`, the page at `url`, from the start: as a page, or as
    // its text when that fails. What it names is fetched under the rules of
    // where it came from.
    void show(const QUrl& url, std::string bytes, page::PageKind kind, PageOrigin origin);

    bool loading() const { return m_loading; }
    bool text_only() const { return m_text_only; }
    // The page is laid out to its end.
    bool whole() const { return m_whole; }
    // Nothing is asked of the program, fetched, or waits for it.
    bool settled() const { return !m_loading && m_resources->idle() && !m_process.busy(); }
    const unsigned char* screen_slot(int slot) const { return m_process.screen_slot(slot); }
    // The slots' memory given back; false when the program may be drawing.
    bool free_screen_slots(const std::vector<int>& unused);

    // The page is to be laid out again at the view's new size.
    void want_resize() { m_resize_wanted = true; }
    // Asks the program for what waits, once it is free.
    void pump();
    // The rest of the page laid out, waited for a request at a time; false
    // when the box or its page is gone, or the program failed (or took past
    // the bound of the whole rest).
    bool take_rest();

private:
    using Charges = BrowserResources::Charges;

    void show_from(const QUrl& url, bool text_only_first);
    bool try_show(const QUrl& url, bool text_only);
    bool load(const QUrl& url, bool text_only);
    bool fetch_round(const page::Wants& wants, PageProcess::Reply& reply);
    void hand_pictures_while_loading();
    bool show_preview(const page::Wants& wants);
    int top_slot() const;
    bool take_top(const std::optional<page::Screen>& top);
    void draw_screen(const page::DrawScreen& draw, std::function<void(bool)> then);
    void whole_or_rest(const page::Laid& laid);
    // The deadline of the next request for the rest of the layout; none
    // once the rest is past its bound.
    std::optional<PageDeadline> rest_deadline();
    // What a request for the rest took, counted against the bound.
    void rest_took(const PageProcess::Reply& reply);
    // The page is laid out anew, or whole: its rest starts from nothing.
    void rest_anew() { m_rest = {}; }
    void fetch_rest(const page::Wants& wants);
    void failed_later();
    void recover();
    bool round_over() const;
    // Something a round waits for happened: it ends if it is over.
    void round_moved();

    Listener& m_listener;
    std::uint64_t m_generation = 0;
    PageProcess m_process;
    // The page shown, kept to show it as text when its program fails later;
    // the program's request shares it, so a page is held once.
    std::shared_ptr<const std::string> m_bytes;
    page::PageKind m_kind = page::PageKind::html;
    PageOrigin m_origin;
    bool m_text_only = false;
    // What the program is asked for next, once it is free: the newest of
    // each kind, so resizes in a row cost one request.
    bool m_resize_wanted = false;
    // The page is laid out to its end; until then the rest is wanted.
    bool m_whole = true;
    bool m_rest_wanted = false;
    // The requests for the rest since the page was last laid out anew,
    // and what they took of the program's processor time and of the wall
    // clock.
    struct Rest {
        int requests = 0;
        std::chrono::milliseconds processor{0};
        std::chrono::steady_clock::duration wall{0};
    };
    Rest m_rest;
    // The page loading starts at its top: its top may come with its answer.
    bool m_top_wanted = false;
    // A page is on its way: the program is busy with it.
    bool m_loading = false;
    // What the page names: its sheets and pictures, fetched and held.
    std::unique_ptr<BrowserResources> m_resources;
    // Set while the program is asked for what a page names, round by round.
    bool m_in_round = false;
    bool m_round_failed = false;
    std::chrono::steady_clock::time_point m_round_started;
    bool m_pictures_awaited = false;
    std::uint64_t m_round_generation = 0;
    // The wait for the round's end, while it runs.
    QEventLoop* m_round_wait = nullptr;
    // The program that failed last had stopped working: a fresh one is
    // asked for the page again as a page.
    bool m_stalled = false;
};

} // namespace platform
