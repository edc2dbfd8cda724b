#include "platform/browser_conversation.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <variant>

namespace platform {
namespace {

// Rounds of fetching what a page names, as the page program asks for them
// (a sheet may import more).
constexpr int kMaxRounds = 4;
// The pictures of a page laid out whole at once, and slowly, hold its round
// this long at most: those of a near server come within it, and the page is
// laid out once, with them, rather than again when they come. Those of a
// longer page come before its rest is laid out.
constexpr std::chrono::milliseconds kPicturesAwaited{30};
// A long page is laid out a request at a time: one within the page's bound
// takes a few (page/page_bound.h). A program that asks for more for one
// layout is broken.
constexpr int kMostRestRequests = 256;
// The rest of one layout, all its requests together from the first to the
// one that finds it whole, takes at most this many page deadlines: of the
// program's processor time, and of the wall clock waited for its answers.
// A page at the page's bound has its rest in two requests, 0.3-1.8 s of
// either together, idle or loaded, the longest request 1.6 s
// (docs/measurements.md, "A long help page, laid out in parts"): two
// deadlines hold it with room on a machine several times slower, and a
// link to a fragment on a page whose program never finishes waits 20 s at
// most, not hundreds of deadlines.
constexpr int kRestDeadlines = 2;

} // namespace

BrowserConversation::BrowserConversation(Listener& listener) : m_listener(listener) {
    // A picture that comes while a round is fetched goes to the program
    // at once, or with the round's end when it ends the round; one that
    // comes after waits for the program to be free.
    m_resources = std::make_unique<BrowserResources>([this] {
        if (m_in_round) {
            if (!round_over()) {
                hand_pictures_while_loading();
            }
            round_moved();
        } else {
            pump();
        }
    });
}

BrowserConversation::~BrowserConversation() = default;

void BrowserConversation::start_ahead() {
    m_process.start_ahead(m_listener.view_settings());
}

bool BrowserConversation::free_screen_slots(const std::vector<int>& unused) {
    return std::all_of(unused.begin(), unused.end(),
                       [this](int slot) { return m_process.free_screen_slot(slot); });
}

std::uint64_t BrowserConversation::navigating() {
    const std::uint64_t generation = ++m_generation;
    m_resources->drop(false);
    round_moved();
    return generation;
}

// The page is written, laid out and drawn by the page program. When that
// fails, the program is started again and asked for the page's text only;
// when that fails too, the box says so in a line of its own.
void BrowserConversation::show(const QUrl& url, std::string bytes, page::PageKind kind, PageOrigin origin) {
    // What the box held of the page before goes at once.
    m_bytes.reset();
    m_bytes = std::make_shared<const std::string>(std::move(bytes));
    m_kind = kind;
    m_origin = std::move(origin);
    show_from(url, false);
}

// The page as a page, or as its text only, from `text_only` on.
void BrowserConversation::show_from(const QUrl& url, bool text_only_first) {
    const std::uint64_t generation = m_generation;
    QPointer<BrowserConversation> self(this);
    // A program that stopped working is replaced and the same asked again,
    // once; one that failed otherwise is asked for the text only.
    for (const bool text_only : {false, true}) {
        if (text_only_first && !text_only) {
            continue;
        }
        for (int tries = 0; tries < 2; ++tries) {
            if (try_show(url, text_only)) {
                return;
            }
            if (!self || generation != m_generation) {
                return;
            }
            if (!std::exchange(m_stalled, false)) {
                break;
            }
        }
    }
    m_listener.cannot_show(url);
}

bool BrowserConversation::try_show(const QUrl& url, bool text_only) {
    const std::uint64_t generation = m_generation;
    QPointer<BrowserConversation> self(this);
    const auto current = [&] { return self && generation == m_generation; };
    m_loading = true;
    m_listener.page_loading(text_only);
    m_resources->drop(false);
    m_stalled = false;
    const bool shown = load(url, text_only);
    if (!self) {
        return true;
    }
    if (!current()) {
        return shown;
    }
    m_loading = false;
    if (shown) {
        m_listener.page_loaded();
        pump();
    } else {
        m_resources->drop(false);
    }
    return shown;
}

bool BrowserConversation::load(const QUrl& url, bool text_only) {
    const std::uint64_t generation = m_generation;
    QPointer<BrowserConversation> self(this);
    const auto current = [&] { return self && generation == m_generation; };
    m_resources->start_page(m_origin);
    rest_anew();
    page::OpenPage open{url.toEncoded().toStdString(), m_bytes, m_kind, m_listener.view_settings(),
                        text_only};
    m_top_wanted = url.fragment().isEmpty();
    open.top_slot = top_slot();
    PageProcess::Reply reply = m_process.wait(std::move(open), page_deadline());
    // The program asks for what the page names a round at a time, a few
    // rounds at most, then answers the page laid out.
    for (int round = 0;; ++round) {
        if (!current()) {
            return true;
        }
        if (!reply.answer) {
            m_stalled = reply.stalled;
            return false;
        }
        if (auto* laid = std::get_if<page::Laid>(&*reply.answer)) {
            m_text_only = text_only;
            // A fragment is landed on once the page is laid out whole, a
            // request at a time; any other page shows its first screen as
            // soon as it is laid out.
            while (!laid->whole && !url.fragment().isEmpty()) {
                const std::optional<PageDeadline> deadline = rest_deadline();
                if (!deadline) {
                    return false;
                }
                PageProcess::Reply next = m_process.wait(page::FinishLayout{}, *deadline);
                if (!current()) {
                    return true;
                }
                rest_took(next);
                if (const auto* wants = next.answer ? std::get_if<page::Wants>(&*next.answer) : nullptr) {
                    fetch_rest(*wants);
                    continue;
                }
                if (!next.answer || !std::holds_alternative<page::Laid>(*next.answer)) {
                    m_stalled = next.stalled;
                    return false;
                }
                reply = std::move(next);
                laid = std::get_if<page::Laid>(&*reply.answer);
            }
            // The screens of the page before are of no use now; its last
            // picture shows until the first screen of this one comes.
            whole_or_rest(*laid);
            m_listener.laid_first(*laid, url.fragment());
            if (take_top(laid->top)) {
                return true;
            }
            const std::optional<page::DrawScreen> first = m_listener.screen_to_ask();
            if (!first) {
                return false;
            }
            const std::uint64_t epoch = m_listener.asking(*first);
            PageProcess::Reply drawn = m_process.wait(*first, screen_deadline());
            if (!current()) {
                return true;
            }
            m_listener.screen_answered();
            if (drawn.answer && std::holds_alternative<page::Screen>(*drawn.answer)) {
                m_listener.screen_drawn(std::get<page::Screen>(std::move(*drawn.answer)), epoch);
                return true;
            }
            m_stalled = drawn.stalled;
            return false;
        }
        auto* asked = std::get_if<page::Wants>(&*reply.answer);
        if (asked == nullptr || round > kMaxRounds) {
            return false; // the page could not be written
        }
        // The answer is replaced by the next one while this round is
        // fetched: what it asks for is kept apart first.
        const page::Wants wants = std::move(*asked);
        if (!fetch_round(wants, reply)) {
            return !current();
        }
    }
}

// One round: what the program asks for is fetched side by side; pictures
// go to the program as they come and hold the page a moment at most, where
// the program awaits them; the round ends when its sheets have come, or
// when the page's time for sheets is over.
bool BrowserConversation::fetch_round(const page::Wants& wants, PageProcess::Reply& reply) {
    const std::uint64_t generation = m_generation;
    QPointer<BrowserConversation> self(this);
    m_resources->queue(wants);
    m_in_round = true;
    m_round_failed = false;
    m_round_started = std::chrono::steady_clock::now();
    m_pictures_awaited = wants.pictures_awaited;
    // A page shown as written while its sheets come has its first screen
    // drawn first: fetches started meanwhile take the processors from the
    // program and the box both.
    if (wants.preview_height == 0 || !show_preview(wants)) {
        m_resources->start_fetches();
    }
    // Over as soon as what it waits for comes; the sheets' time running out
    // is looked at every so often. A page asked for meanwhile has rounds of
    // its own, waited for inside this one's wait.
    QEventLoop loop;
    QEventLoop* const outer_wait = std::exchange(m_round_wait, &loop);
    const std::uint64_t outer_generation = std::exchange(m_round_generation, generation);
    if (!round_over()) {
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [this, &loop, generation] {
            // Whatever became of the first screen's request, the fetches
            // go once the program is free of it.
            if (generation == m_generation && !m_process.busy()) {
                m_resources->start_fetches();
            }
            if (generation != m_generation || round_over()) {
                loop.quit();
            }
        });
        check.start(10);
        loop.exec();
        if (!self) {
            return false;
        }
    }
    m_round_wait = outer_wait;
    m_round_generation = outer_generation;
    m_in_round = false;
    if (generation != m_generation || m_round_failed) {
        return false;
    }
    // Sheets still on their way are handed over when they come; the page
    // shows without them meanwhile.
    Charges charges;
    page::Resources resources = m_resources->take_pictures(charges);
    resources.sheets = m_resources->take_sheets();
    resources.more = false;
    resources.top_slot = top_slot();
    reply = m_process.wait(std::move(resources), page_deadline());
    return true;
}

// A round is over once its sheets came or their time is over, its pictures
// came or held it their while, and the program is free; when it failed, or
// when another page was asked for.
bool BrowserConversation::round_over() const {
    return m_round_generation != m_generation || m_round_failed ||
           (m_resources->sheets_done() && !m_process.busy() &&
            (!m_pictures_awaited || !m_resources->fetching() ||
             std::chrono::steady_clock::now() >= m_round_started + kPicturesAwaited));
}

void BrowserConversation::round_moved() {
    if (m_round_wait != nullptr && round_over()) {
        m_round_wait->quit();
    }
}

// While the page's sheets come, the page as written without them: its
// first screen, from the program's first part of the page, in place of the
// page before. The page itself replaces it when the round is over. The
// round's fetches start once that screen is drawn; false when it is drawn
// already (it came with the answer), or none was asked.
bool BrowserConversation::show_preview(const page::Wants& wants) {
    page::Laid laid;
    laid.height = wants.preview_height;
    laid.width = wants.preview_width;
    laid.whole = false;
    whole_or_rest(laid);
    m_listener.laid_first(laid, std::nullopt);
    m_rest_wanted = false;
    if (take_top(wants.top)) {
        return false;
    }
    if (const std::optional<page::DrawScreen> first = m_listener.screen_to_ask()) {
        draw_screen(*first, [this](bool drawn) {
            m_round_failed = m_round_failed || !drawn;
            m_resources->start_fetches();
            hand_pictures_while_loading();
        });
        return true;
    }
    return false;
}

// The slot named for the top of the page laid out next, if it is wanted.
int BrowserConversation::top_slot() const {
    return m_top_wanted ? m_listener.top_slot() : page::kNoSlot;
}

// The top the program drew with its answer is the first screen where the
// view shows the page's top; elsewhere the screen there is asked for.
bool BrowserConversation::take_top(const std::optional<page::Screen>& top) {
    const std::optional<page::DrawScreen> first = m_listener.screen_to_ask();
    if (!top || !first || first->top != 0 || first->left != 0) {
        return false;
    }
    const std::uint64_t epoch = m_listener.asking(page::DrawScreen{0, 0, top->slot});
    m_listener.screen_answered();
    m_listener.screen_drawn(*top, epoch);
    return true;
}

// While the program waits for a round's sheets, the pictures that came go
// to it at once: the box holds a batch and the answers on their way at most.
void BrowserConversation::hand_pictures_while_loading() {
    if (!m_in_round || m_round_failed || m_process.busy() || !m_resources->pictures_came()) {
        return;
    }
    Charges charges;
    page::Resources resources = m_resources->take_pictures(charges);
    resources.more = true;
    const std::uint64_t generation = m_generation;
    QPointer<BrowserConversation> self(this);
    // The pictures' share is given back once the program has them.
    m_process.send(std::move(resources), page_deadline(),
                   [self, generation, charges](PageProcess::Reply reply) {
                       if (!self || generation != self->m_generation || reply.replaced) {
                           return;
                       }
                       if (!reply.answer || !std::holds_alternative<page::Wants>(*reply.answer)) {
                           self->m_round_failed = true;
                           self->m_stalled = reply.stalled;
                       } else {
                           self->hand_pictures_while_loading();
                       }
                       self->round_moved();
                   });
}

// A page laid out in part scrolls as far as it is laid out; the rest is
// asked for once its first screen is drawn, and again while it comes in
// part.
void BrowserConversation::whole_or_rest(const page::Laid& laid) {
    m_whole = laid.whole;
    m_rest_wanted = !laid.whole;
    if (laid.whole) {
        rest_anew();
    }
}

// The pictures the rest of a long page names, asked for once its markup
// was read whole: fetched as a page's late pictures are, and handed over as
// they come; the program lays the page out with the next request for the
// rest.
void BrowserConversation::fetch_rest(const page::Wants& wants) {
    m_resources->queue(wants);
    m_resources->start_fetches();
    m_whole = false;
    m_rest_wanted = true;
}

// The rest once more, within its own deadline and what is left of the
// whole rest's; none when the program asked for it too often, or took too
// long over it, to be working: it is ended, and the caller shows the page
// again as a program's failure. The count bounds a program that answers
// at once, whose time adds up to nothing. The fragment's wait, the copy's
// and the page read on all ask here.
std::optional<PageDeadline> BrowserConversation::rest_deadline() {
    using std::chrono::milliseconds;
    const PageDeadline own = page_deadline();
    const milliseconds processor_left = own.processor * kRestDeadlines - m_rest.processor;
    const milliseconds wall_left = own.wall * kRestDeadlines - std::chrono::ceil<milliseconds>(m_rest.wall);
    if (m_rest.requests >= kMostRestRequests || processor_left <= milliseconds{0} ||
        wall_left <= milliseconds{0}) {
        std::fprintf(stderr,
                     "The page program did not lay the rest of a page out in %d requests, %lld ms of its "
                     "processor time and %lld ms: it is ended, and the page shown again.\n",
                     m_rest.requests, static_cast<long long>(m_rest.processor.count()),
                     static_cast<long long>(std::chrono::ceil<milliseconds>(m_rest.wall).count()));
        m_process.stop();
        m_stalled = false;
        return std::nullopt;
    }
    ++m_rest.requests;
    return PageDeadline{std::min(own.processor, processor_left), std::min(own.wall, wall_left)};
}

void BrowserConversation::rest_took(const PageProcess::Reply& reply) {
    m_rest.processor += reply.processor;
    m_rest.wall += reply.wall;
}

// The program does one thing at a time. Once it is free it is asked for
// the newest of what waits: a new width first, then the pictures and sheets
// that came after the page showed (the page is laid out again with them,
// from its top), then a change of the selection and the screen at the
// scroll bar's place, then the rest of a page laid out in part (a player
// reading a long page waits for one part of its layout at most), then the
// screens above and below the view. Until then the last screen moves with
// the page.
void BrowserConversation::pump() {
    if (!m_listener.page_shown() || m_loading || m_process.busy()) {
        return;
    }
    using Again = Listener::Again;
    const std::uint64_t generation = m_generation;
    QPointer<BrowserConversation> self(this);
    // What the program answers with the page laid out again, or further
    // down. A sheet that came late restyles the whole page: the place read
    // keeps its share of the page above it. The page's rest leaves the
    // screen drawn as it is: only the scroll bar grows.
    const auto relaid = [self, generation](PageProcess::Reply reply, Again again) {
        if (!self || generation != self->m_generation || reply.replaced) {
            return;
        }
        if (again == Again::rest) {
            self->rest_took(reply);
        }
        if (reply.answer && std::holds_alternative<page::Laid>(*reply.answer)) {
            const page::Laid& laid = std::get<page::Laid>(*reply.answer);
            self->whole_or_rest(laid);
            self->m_listener.laid_again(laid, again);
            self->pump();
            return;
        }
        if (reply.answer && std::holds_alternative<page::Wants>(*reply.answer)) {
            self->fetch_rest(std::get<page::Wants>(*reply.answer));
            self->pump();
            return;
        }
        self->m_stalled = reply.stalled;
        self->failed_later();
    };
    if (m_resize_wanted) {
        m_resize_wanted = false;
        rest_anew();
        const page::ViewSettings view = m_listener.view_settings();
        m_process.send(page::Resize{view.width, view.height}, page_deadline(),
                       [relaid](PageProcess::Reply reply) { relaid(std::move(reply), Again::relaid); });
        return;
    }
    if (m_resources->anything_came() && !m_text_only) {
        Charges charges;
        page::Resources resources = m_resources->take_pictures(charges);
        resources.sheets = m_resources->take_sheets();
        const bool restyled = !resources.sheets.empty();
        rest_anew();
        m_process.send(std::move(resources), page_deadline(),
                       [relaid, charges, restyled](PageProcess::Reply reply) {
                           relaid(std::move(reply), restyled ? Again::restyled : Again::relaid);
                       });
        return;
    }
    if (const std::optional<page::Select> change = m_listener.next_select()) {
        m_process.send(*change, screen_deadline(), [self, generation](PageProcess::Reply reply) {
            if (!self || generation != self->m_generation) {
                return;
            }
            if (reply.replaced) {
                self->m_listener.select_answered(nullptr);
                return;
            }
            if (reply.answer && std::holds_alternative<page::Selected>(*reply.answer)) {
                self->m_listener.select_answered(&std::get<page::Selected>(*reply.answer));
                return;
            }
            self->m_listener.select_answered(nullptr);
            self->m_stalled = reply.stalled;
            self->failed_later();
        });
        return;
    }
    // The view's own screen first, then the rest of the page, then the
    // strips beside the view.
    const auto draw_next = [this](bool view_only) {
        const std::optional<page::DrawScreen> draw = m_listener.screen_to_ask(view_only);
        if (draw) {
            draw_screen(*draw, [this](bool drawn) { drawn ? pump() : failed_later(); });
        }
        return draw.has_value();
    };
    if (draw_next(true)) {
        return;
    }
    if (m_rest_wanted) {
        m_rest_wanted = false;
        if (const std::optional<PageDeadline> deadline = rest_deadline()) {
            m_process.send(page::FinishLayout{}, *deadline,
                           [relaid](PageProcess::Reply reply) { relaid(std::move(reply), Again::rest); });
            return;
        }
        // The program was ended: the page is shown again, and nothing more
        // is asked of it.
        failed_later();
        return;
    }
    draw_next(false);
}

// Asks the program for a screen and holds it once drawn; `then` is told
// whether it was, unless the box or its page is gone by then or the
// request was replaced.
void BrowserConversation::draw_screen(const page::DrawScreen& draw, std::function<void(bool)> then) {
    const std::uint64_t epoch = m_listener.asking(draw);
    const std::uint64_t generation = m_generation;
    QPointer<BrowserConversation> self(this);
    m_process.send(
        draw, screen_deadline(), [self, generation, epoch, then = std::move(then)](PageProcess::Reply reply) {
            if (!self) {
                return;
            }
            self->m_listener.screen_answered();
            if (generation != self->m_generation || reply.replaced) {
                return;
            }
            const bool drawn = reply.answer && std::holds_alternative<page::Screen>(*reply.answer);
            if (drawn) {
                self->m_listener.screen_drawn(std::get<page::Screen>(std::move(*reply.answer)), epoch);
            } else {
                self->m_stalled = reply.stalled;
            }
            then(drawn);
            self->round_moved();
        });
}

bool BrowserConversation::take_rest() {
    const std::uint64_t generation = m_generation;
    QPointer<BrowserConversation> self(this);
    while (!m_whole) {
        m_rest_wanted = false;
        const std::optional<PageDeadline> deadline = rest_deadline();
        if (!deadline) {
            failed_later();
            return false;
        }
        PageProcess::Reply reply = m_process.wait(page::FinishLayout{}, *deadline);
        if (!self || generation != m_generation) {
            return false;
        }
        rest_took(reply);
        if (reply.answer && std::holds_alternative<page::Wants>(*reply.answer)) {
            fetch_rest(std::get<page::Wants>(*reply.answer));
            continue;
        }
        if (!reply.answer || !std::holds_alternative<page::Laid>(*reply.answer)) {
            m_stalled = reply.stalled;
            failed_later();
            return false;
        }
        const page::Laid& laid = std::get<page::Laid>(*reply.answer);
        whole_or_rest(laid);
        m_listener.laid_again(laid, Listener::Again::rest);
    }
    return true;
}

// Shown again from the start, once the call that failed is over.
void BrowserConversation::failed_later() {
    const std::uint64_t generation = m_generation;
    QPointer<BrowserConversation> self(this);
    QTimer::singleShot(0, this, [self, generation] {
        if (self && generation == self->m_generation) {
            self->recover();
        }
    });
}

// The page program failed after the page was shown (a screen, a new width):
// the page is shown again, as text when it was shown whole before.
void BrowserConversation::recover() {
    const QUrl url = m_listener.address();
    ++m_generation;
    // A program that stopped working is replaced and the page shown as it
    // was; after any other failure a page shown whole is shown as text.
    if (std::exchange(m_stalled, false)) {
        show_from(url, m_text_only);
    } else if (!m_text_only) {
        show_from(url, true);
    } else {
        m_listener.cannot_show(url);
    }
}

} // namespace platform
