#include "platform/web_browser_box.h"

#include "platform/browser_links.h"
#include "platform/browser_resources.h"
#include "platform/browser_screens.h"
#include "platform/browser_selection.h"
#include "platform/control_factory.h"
#include "platform/form.h"
#include "platform/http_client.h"
#include "platform/page_process.h"
#include "platform/qt_text.h"
#include "platform/start_when_idle.h"
#include "platform/text_util.h"
#include "platform/web_address.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QByteArray>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Rounds of fetching what a page names, as the page program asks for them
// (a sheet may import more).
constexpr int kMaxRounds = 4;
// A page wider than the view by this many pixels at most (a rounding, a
// border) gets no horizontal bar: what it hides is nothing a reader misses.
constexpr int kWidthUnbarred = 2;

std::function<bool(const std::string&)>& browser_hook() {
    static std::function<bool(const std::string&)> hook;
    return hook;
}

QUrl url_of(std::string_view address) {
    return QUrl(to_qstring(address), QUrl::TolerantMode);
}

std::string encoded(const QUrl& url) {
    const QByteArray bytes = url.toEncoded();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool open_url(const QUrl& url) {
    if (!is_web_url(url)) {
        return false;
    }
    if (browser_hook()) {
        return browser_hook()(encoded(url));
    }
    return QDesktopServices::openUrl(url);
}

// Addresses whose last path segment names a file the box does not show:
// they go to the default browser without being fetched here.
bool shown_in_box(const QUrl& url) {
    const QString file = url.fileName().toLower();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return true;
    }
    static const char* const shown[] = {"html", "htm", "shtml", "xhtml", "php",  "asp", "aspx", "jsp",
                                        "cgi",  "txt", "png",   "jpg",   "jpeg", "gif", "bmp"};
    const QString extension = file.mid(dot + 1);
    return std::any_of(std::begin(shown), std::end(shown),
                       [&extension](const char* known) { return extension == QLatin1String(known); });
}

// The box's own lines (a page that could not be fetched or shown), drawn by
// the box itself: nothing of a page is laid out here.
struct Message {
    QStringList lines;
    QUrl open_elsewhere; // a click on the last line opens it in the default browser
};

class WebBrowserWidget final : public QAbstractScrollArea {
public:
    WebBrowserWidget(int designed_width, QWidget* parent)
        : QAbstractScrollArea(parent), m_designed_width(std::max(1, designed_width)),
          m_mark(new QLabel(viewport())), m_note(new QLabel(this)), m_links(viewport()) {
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setMouseTracking(true);
        viewport()->setAutoFillBackground(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        verticalScrollBar()->setSingleStep(20);
        horizontalScrollBar()->setSingleStep(20);
        // The box's own lines: a page on its way, and a page shown as its
        // text only.
        m_mark->setText(to_qstring("正在打开页面……"));
        m_mark->setAutoFillBackground(true);
        m_mark->setMargin(2);
        m_mark->hide();
        m_note->setText(to_qstring("此页无法完整显示，只显示了它的文字。"));
        m_note->setAutoFillBackground(true);
        m_note->setMargin(2);
        m_note->hide();
        // The page program starts ahead of the first page, so that page costs
        // no start-up; but only once the window has shown and the client is
        // idle, so its start-up never competes with entering the game.
        new StartWhenIdle(this, [this] { m_process.start_ahead(); });
        // A picture that comes while a round is fetched goes to the program
        // at once; one that comes after waits for the program to be free.
        m_resources = std::make_unique<BrowserResources>([this] {
            if (m_in_round) {
                hand_pictures_while_loading();
            } else {
                pump();
            }
        });
        // The player's own scrolling ends the holding of a fragment landed on.
        for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
            connect(bar, &QAbstractSlider::actionTriggered, this, [this] { m_links.clear_landed(); });
        }
    }

    bool navigate(const QUrl& url);
    const QUrl& address() const { return m_address; }
    const QString& text() const { return m_text; }
    WebBrowserBox::Shown shown() const {
        switch (m_shown) {
        case Shown::page:
            return m_text_only ? WebBrowserBox::Shown::text_only : WebBrowserBox::Shown::page;
        case Shown::message:
            return WebBrowserBox::Shown::message;
        default:
            return WebBrowserBox::Shown::nothing;
        }
    }
    bool complete() const {
        return !m_loading && m_resources->idle() && !m_process.busy() && (m_whole || m_shown != Shown::page);
    }
    std::vector<WebBrowserBox::Link> links() const;
    // Every screen held is drawn again (kept shown until its replacement
    // comes), the view's first: what the program draws has changed.
    void redraw();

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    enum class Shown { nothing, page, message };
    using Charges = BrowserResources::Charges;
    using Held = BrowserScreens::Held;

    void follow(const QUrl& link);
    void show(const QUrl& url, std::string bytes, page::PageKind kind);
    void show_from(const QUrl& url, bool text_only);
    bool try_show(const QUrl& url, bool text_only);
    bool load(const QUrl& url, bool text_only);
    bool fetch_round(const page::Wants& wants, PageProcess::Reply& reply);
    void drop_fetches(bool sheets_only) { m_resources->drop(sheets_only); }
    void hand_pictures_while_loading();
    void show_preview(const page::Wants& wants);
    void draw_screen(const page::DrawScreen& draw, std::function<void(bool)> then);
    void take_laid(const page::Laid& laid, int top);
    int place_in(const page::Laid& laid) const;
    bool take_rest();
    void pump();
    void request_screen();
    void fit_to_view();
    void select(page::Select::How how, const QPoint& at = {});
    void take_screen(page::Screen screen, std::uint64_t epoch);
    std::optional<page::DrawScreen> screen_to_ask();
    void drop_held();
    void mark_stale() { m_screens.mark_stale(); }
    void update_bars();
    QRect device_view() const;
    QRect device_rect(int left, int top, page::ScreenSize size) const;
    std::vector<BrowserLinks::ShownLink> shown_links() const;
    void failed_later();
    void recover();
    void show_message(Message message);
    void show_cannot_show(const QUrl& url);
    void set_loading(bool loading);
    void set_text_only_note(bool shown);
    void show_link_address(const page::Link* link);
    page::ViewSettings view_settings() const;
    const page::Link* link_at(const QPoint& point) const;
    QSize view_size() const { return viewport()->size().expandedTo(contentsRect().size()); }
    // Device pixels a layout pixel, as the program draws them.
    double ratio() const { return page::drawn_ratio(devicePixelRatioF()); }
    QPoint scrolled() const { return {horizontalScrollBar()->value(), verticalScrollBar()->value()}; }

    int m_designed_width;
    QUrl m_address;
    std::uint64_t m_generation = 0;
    PageProcess m_process;
    Shown m_shown = Shown::nothing;
    // The page shown, kept to show it as text when its program fails later;
    // the program's request shares it, so a page is held once.
    std::shared_ptr<const std::string> m_bytes;
    page::PageKind m_kind = page::PageKind::html;
    bool m_text_only = false;
    QString m_text;
    int m_laid_width = 0;
    int m_laid_height = 0; // the view's height the program was given
    int m_content_width = 0;
    int m_document_height = 0;
    BrowserScreens m_screens;
    // The picture last painted, device pixels, and where on the page it
    // starts: shown as it was while nothing held covers the view yet.
    QImage m_painted;
    // What the program is asked for next, once it is free: the newest of
    // each kind, so resizes in a row cost one request.
    bool m_resize_wanted = false;
    // The page is laid out to its end; until then the rest is wanted.
    bool m_whole = true;
    bool m_rest_wanted = false;
    // A page is on its way: the program is busy with it.
    bool m_loading = false;
    BrowserSelection m_selection;
    Message m_message;
    QLabel* m_mark;
    QLabel* m_note;
    BrowserLinks m_links;

    // What the page names: its sheets and pictures, fetched and held.
    std::unique_ptr<BrowserResources> m_resources;
    // Set while the program is asked for what a page names, round by round.
    bool m_in_round = false;
    bool m_round_failed = false;
    // The program that failed last had stopped working: a fresh one is
    // asked for the page again as a page.
    bool m_stalled = false;
};

bool WebBrowserWidget::navigate(const QUrl& url) {
    if (!is_web_url(url)) {
        return false;
    }
    if (!shown_in_box(url)) {
        open_url(url);
        return true;
    }
    const std::uint64_t generation = ++m_generation;
    const QUrl shown = m_address;
    m_address = url;
    drop_fetches(false);
    set_loading(true);
    QPointer<WebBrowserWidget> self(this);
    std::string bytes = http_request(encoded(url));
    // The wait kept the interface running: the box may be gone, or a newer
    // navigation may own it now.
    if (!self || generation != m_generation) {
        return true;
    }
    if (bytes.empty()) {
        set_loading(false);
        show_message(
            {{to_qstring("页面打开失败，请检查网络后重试。"), QString::fromLatin1(url.toEncoded())}, {}});
        return true;
    }
    const SniffedKind kind = sniff_kind(bytes);
    if (kind == SniffedKind::other) {
        set_loading(false);
        m_address = shown; // the page shown stays
        open_url(url);
        return true;
    }
    show(url, std::move(bytes),
         kind == SniffedKind::html   ? page::PageKind::html
         : kind == SniffedKind::text ? page::PageKind::text
                                     : page::PageKind::picture);
    return true;
}

// The page is written, laid out and drawn by the page program. When that
// fails, the program is started again and asked for the page's text only;
// when that fails too, the box says so in a line of its own.
void WebBrowserWidget::show(const QUrl& url, std::string bytes, page::PageKind kind) {
    // What the box held of the page before goes at once; its last screen
    // stays shown until the new page's first replaces it.
    m_bytes.reset();
    m_text = QString();
    m_links.set_anchors({});
    m_bytes = std::make_shared<const std::string>(std::move(bytes));
    m_kind = kind;
    show_from(url, false);
}

// The page as a page, or as its text only, from `text_only` on.
void WebBrowserWidget::show_from(const QUrl& url, bool text_only_first) {
    const std::uint64_t generation = m_generation;
    QPointer<WebBrowserWidget> self(this);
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
    set_loading(false);
    show_cannot_show(url);
}

bool WebBrowserWidget::try_show(const QUrl& url, bool text_only) {
    const std::uint64_t generation = m_generation;
    QPointer<WebBrowserWidget> self(this);
    const auto current = [&] { return self && generation == m_generation; };
    // The program drops the selection with the page it was made on.
    m_selection.drop();
    m_loading = true;
    set_loading(true);
    drop_fetches(false);
    set_text_only_note(text_only);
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
        set_loading(false);
        fit_to_view();
        pump();
    } else {
        drop_fetches(false);
    }
    return shown;
}

bool WebBrowserWidget::load(const QUrl& url, bool text_only) {
    const std::uint64_t generation = m_generation;
    QPointer<WebBrowserWidget> self(this);
    const auto current = [&] { return self && generation == m_generation; };
    m_resources->start_page();
    page::OpenPage open{encoded(url), m_bytes, m_kind, view_settings(), text_only};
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
            // A fragment is landed on once the page is laid out whole; any
            // other page shows its first screen as soon as it is laid out.
            if (!laid->whole && !url.fragment().isEmpty()) {
                reply = m_process.wait(page::FinishLayout{}, page_deadline());
                if (!current()) {
                    return true;
                }
                laid = reply.answer ? std::get_if<page::Laid>(&*reply.answer) : nullptr;
                if (laid == nullptr) {
                    m_stalled = reply.stalled;
                    return false;
                }
            }
            int top = 0;
            m_links.land(url.fragment());
            if (!url.fragment().isEmpty()) {
                top = BrowserLinks::anchor_top(laid->anchors, url.fragment(), 0);
            }
            // The screens of the page before are of no use now; its last
            // picture shows until the first screen of this one comes.
            drop_held();
            take_laid(*laid, top);
            horizontalScrollBar()->setValue(0);
            const std::optional<page::DrawScreen> first = screen_to_ask();
            if (!first) {
                return false;
            }
            m_screens.ask(*first);
            const std::uint64_t epoch = m_screens.epoch();
            PageProcess::Reply drawn = m_process.wait(*first, screen_deadline());
            if (!current()) {
                return true;
            }
            m_screens.drawn();
            if (drawn.answer && std::holds_alternative<page::Screen>(*drawn.answer)) {
                take_screen(std::get<page::Screen>(std::move(*drawn.answer)), epoch);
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
// go to the program as they come and never hold the page; the round ends
// when its sheets have come, or when the page's time for sheets is over.
bool WebBrowserWidget::fetch_round(const page::Wants& wants, PageProcess::Reply& reply) {
    const std::uint64_t generation = m_generation;
    QPointer<WebBrowserWidget> self(this);
    const auto current = [&] { return self && generation == m_generation; };
    m_resources->queue(wants);
    m_in_round = true;
    m_round_failed = false;
    m_resources->start_fetches();
    if (wants.preview_height > 0) {
        show_preview(wants);
    }
    const auto done = [&] {
        return !current() || m_round_failed || (m_resources->sheets_done() && !m_process.busy());
    };
    if (!done()) {
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done()) {
                loop.quit();
            }
        });
        check.start(10);
        loop.exec();
    }
    if (!self) {
        return false;
    }
    m_in_round = false;
    if (!current() || m_round_failed) {
        return false;
    }
    // Sheets still on their way are handed over when they come; the page
    // shows without them meanwhile.
    Charges charges;
    page::Resources resources = m_resources->take_pictures(charges);
    resources.sheets = m_resources->take_sheets();
    resources.more = false;
    reply = m_process.wait(std::move(resources), page_deadline());
    return true;
}

// While the page's sheets come, the page as written without them: its
// first screen, from the program's first part of the page, in place of the
// page before. The page itself replaces it when the round is over.
void WebBrowserWidget::show_preview(const page::Wants& wants) {
    page::Laid laid;
    laid.height = wants.preview_height;
    laid.width = wants.preview_width;
    laid.whole = false;
    drop_held();
    take_laid(laid, 0);
    horizontalScrollBar()->setValue(0);
    m_rest_wanted = false;
    if (const std::optional<page::DrawScreen> first = screen_to_ask()) {
        draw_screen(*first, [this](bool drawn) {
            m_round_failed = m_round_failed || !drawn;
            hand_pictures_while_loading();
        });
    }
}

// While the program waits for a round's sheets, the pictures that came go
// to it at once: the box holds a batch and the answers on their way at most.
void WebBrowserWidget::hand_pictures_while_loading() {
    if (!m_in_round || m_round_failed || m_process.busy() || !m_resources->pictures_came()) {
        return;
    }
    Charges charges;
    page::Resources resources = m_resources->take_pictures(charges);
    resources.more = true;
    const std::uint64_t generation = m_generation;
    QPointer<WebBrowserWidget> self(this);
    // The pictures' share is given back once the program has them.
    m_process.send(std::move(resources), page_deadline(),
                   [self, generation, charges](PageProcess::Reply reply) {
                       if (!self || generation != self->m_generation || reply.replaced) {
                           return;
                       }
                       if (!reply.answer || !std::holds_alternative<page::Wants>(*reply.answer)) {
                           self->m_round_failed = true;
                           self->m_stalled = reply.stalled;
                           return;
                       }
                       self->hand_pictures_while_loading();
                   });
}

void WebBrowserWidget::take_laid(const page::Laid& laid, int top) {
    m_shown = Shown::page;
    m_message = {};
    m_text = QString::fromUtf8(laid.text);
    m_laid_width = laid.width;
    m_laid_height = view_size().height();
    m_content_width = std::max(laid.width, laid.content_width);
    m_document_height = std::max(0, laid.height);
    m_links.set_anchors(laid.anchors);
    // A page laid out in part scrolls as far as it is laid out; the rest is
    // asked for once its first screen is drawn.
    m_whole = laid.whole;
    m_rest_wanted = !laid.whole;
    m_screens.view_changed();
    update_bars();
    verticalScrollBar()->setValue(m_links.landing_top(top));
}

// Where the place read now is in the page laid out again: as far down it
// as it was.
int WebBrowserWidget::place_in(const page::Laid& laid) const {
    const int top = verticalScrollBar()->value();
    if (m_document_height <= 0 || laid.height <= 0) {
        return top;
    }
    return static_cast<int>(std::lround(static_cast<double>(top) * laid.height / m_document_height));
}

// The bars' ranges: the page's height and its widest content against what
// the viewport shows of them, each bar taking room from the other's view
// when it shows.
void WebBrowserWidget::update_bars() {
    const QSize area = view_size();
    const int bar_width = verticalScrollBar()->sizeHint().width();
    const int bar_height = horizontalScrollBar()->sizeHint().height();
    const auto wider = [&](bool beside_bar) {
        return m_content_width > area.width() - (beside_bar ? bar_width : 0) + kWidthUnbarred;
    };
    bool down = m_document_height > area.height();
    bool across = wider(down);
    down = down || m_document_height > area.height() - (across ? bar_height : 0);
    across = across || wider(down);
    const int shown_width = area.width() - (down ? bar_width : 0);
    const int shown_height = area.height() - (across ? bar_height : 0);
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, std::max(0, m_document_height - shown_height));
    vertical->setPageStep(shown_height);
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, across ? std::max(0, m_content_width - shown_width) : 0);
    horizontal->setPageStep(shown_width);
}

page::ViewSettings WebBrowserWidget::view_settings() const {
    page::ViewSettings view;
    // The page is laid out at the whole width; one taller than the box
    // again without the scroll bar's.
    view.width = contentsRect().width();
    view.height = view_size().height();
    view.pixel_ratio = devicePixelRatioF();
    const QFontInfo shown(font());
    // The face the client resolved its font to: the page program maps no
    // names of its own.
    view.font_family = shown.family().toUtf8().toStdString();
    view.font_pixels = shown.pixelSize();
    view.scroll_bar_width = verticalScrollBar()->sizeHint().width();
    view.text_colour = palette().color(QPalette::Text).rgba();
    view.base_colour = palette().color(QPalette::Base).rgba();
    view.link_colour = palette().color(QPalette::Link).rgba();
    view.highlight_colour = palette().color(QPalette::Highlight).rgba();
    view.highlighted_text_colour = palette().color(QPalette::HighlightedText).rgba();
    return view;
}

// The program does one thing at a time. Once it is free it is asked for
// the newest of what waits: a new width first, then the pictures that came
// after the page showed, then the screen at the scroll bar's place. Until
// then the last screen moves with the page.
void WebBrowserWidget::pump() {
    if (m_shown != Shown::page || m_loading || m_process.busy()) {
        return;
    }
    const std::uint64_t generation = m_generation;
    QPointer<WebBrowserWidget> self(this);
    // What the program answers with the page laid out again. A sheet that
    // came late restyles the whole page: the place read keeps its share of
    // the page above it.
    const auto relaid = [self, generation](PageProcess::Reply reply, bool restyled = false) {
        if (!self || generation != self->m_generation || reply.replaced) {
            return;
        }
        if (reply.answer && std::holds_alternative<page::Laid>(*reply.answer)) {
            const page::Laid& laid = std::get<page::Laid>(*reply.answer);
            self->take_laid(laid, restyled ? self->place_in(laid) : self->verticalScrollBar()->value());
            self->mark_stale();
            self->pump();
            return;
        }
        self->m_stalled = reply.stalled;
        self->failed_later();
    };
    if (m_resize_wanted) {
        m_resize_wanted = false;
        const page::ViewSettings view = view_settings();
        m_process.send(page::Resize{view.width, view.height}, page_deadline(), relaid);
        return;
    }
    if (m_rest_wanted) {
        m_rest_wanted = false;
        m_process.send(page::FinishLayout{}, page_deadline(), [self, generation](PageProcess::Reply reply) {
            if (!self || generation != self->m_generation || reply.replaced) {
                return;
            }
            if (reply.answer && std::holds_alternative<page::Laid>(*reply.answer)) {
                // The screen drawn stays: only the scroll bar grows.
                self->take_laid(std::get<page::Laid>(*reply.answer), self->verticalScrollBar()->value());
                self->pump();
                return;
            }
            self->m_stalled = reply.stalled;
            self->failed_later();
        });
        return;
    }
    if (m_resources->anything_came() && !m_text_only) {
        Charges charges;
        page::Resources resources = m_resources->take_pictures(charges);
        resources.sheets = m_resources->take_sheets();
        const bool restyled = !resources.sheets.empty();
        m_process.send(
            std::move(resources), page_deadline(),
            [relaid, charges, restyled](PageProcess::Reply reply) { relaid(std::move(reply), restyled); });
        return;
    }
    if (m_selection.has_change()) {
        const page::Select change = m_selection.send_next();
        m_process.send(change, screen_deadline(), [self, generation](PageProcess::Reply reply) {
            if (!self || generation != self->m_generation) {
                return;
            }
            self->m_selection.answered();
            if (reply.replaced) {
                return;
            }
            if (reply.answer && std::holds_alternative<page::Selected>(*reply.answer)) {
                self->m_selection.take_selected(std::get<page::Selected>(*reply.answer));
                self->redraw();
                return;
            }
            self->m_stalled = reply.stalled;
            self->failed_later();
        });
        return;
    }
    if (const std::optional<page::DrawScreen> draw = screen_to_ask()) {
        draw_screen(*draw, [this](bool drawn) { drawn ? pump() : failed_later(); });
    }
}

// Asks the program for a screen and holds it once drawn; `then` is told
// whether it was, unless the box or its page is gone by then or the
// request was replaced.
void WebBrowserWidget::draw_screen(const page::DrawScreen& draw, std::function<void(bool)> then) {
    m_screens.ask(draw);
    const std::uint64_t epoch = m_screens.epoch();
    const std::uint64_t generation = m_generation;
    QPointer<WebBrowserWidget> self(this);
    m_process.send(draw, screen_deadline(),
                   [self, generation, epoch, then = std::move(then)](PageProcess::Reply reply) {
                       if (!self) {
                           return;
                       }
                       self->m_screens.drawn();
                       if (generation != self->m_generation || reply.replaced) {
                           return;
                       }
                       const bool drawn = reply.answer && std::holds_alternative<page::Screen>(*reply.answer);
                       if (drawn) {
                           self->take_screen(std::get<page::Screen>(std::move(*reply.answer)), epoch);
                       } else {
                           self->m_stalled = reply.stalled;
                       }
                       then(drawn);
                   });
}

void WebBrowserWidget::request_screen() {
    pump();
}

void WebBrowserWidget::redraw() {
    mark_stale();
    viewport()->update();
    pump();
}

// A new page, or none: its program was started afresh, so no slot is
// being drawn in.
void WebBrowserWidget::drop_held() {
    show_link_address(nullptr);
    m_screens.drop();
}

// The page's rectangle at a layout point, in device pixels: a screen starts
// at a whole device pixel, as the program draws it.
QRect WebBrowserWidget::device_rect(int left, int top, page::ScreenSize size) const {
    const double ratio = this->ratio();
    return QRect(static_cast<int>(std::lround(left * ratio)), static_cast<int>(std::lround(top * ratio)),
                 size.width, size.height);
}

// What the viewport shows of the page, in device pixels.
QRect WebBrowserWidget::device_view() const {
    const double ratio = this->ratio();
    const QPoint at = scrolled();
    return device_rect(at.x(), at.y(),
                       {static_cast<int>(std::ceil(viewport()->width() * ratio)),
                        static_cast<int>(std::ceil(viewport()->height() * ratio))});
}

std::optional<page::DrawScreen> WebBrowserWidget::screen_to_ask() {
    if (m_shown != Shown::page || !m_screens.may_ask()) {
        return std::nullopt;
    }
    const double ratio = this->ratio();
    const page::ViewSettings settings = view_settings();
    const page::ScreenSize size = page::screen_size(settings);
    BrowserScreens::Place place;
    place.view = device_view();
    place.ratio = ratio;
    place.size = size;
    place.page_bottom = static_cast<int>(std::ceil(m_document_height * ratio));
    place.scrolled = scrolled();
    place.in_answer = m_process.screen_slot(0) == nullptr || !page::fits_slot(size);
    return m_screens.to_ask(place);
}

// Shown again from the start, once the call that failed is over.
void WebBrowserWidget::failed_later() {
    const std::uint64_t generation = m_generation;
    QPointer<WebBrowserWidget> self(this);
    QTimer::singleShot(0, this, [self, generation] {
        if (self && generation == self->m_generation) {
            self->recover();
        }
    });
}

// The screen is held where it came: its slot's bytes, or its answer's,
// are shown as they are, never copied. A fresh screen replaces what it
// covers of the screens drawn before.
void WebBrowserWidget::take_screen(page::Screen screen, std::uint64_t epoch) {
    const QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    Held held;
    held.rect = device_rect(screen.left, screen.top, {screen.width, screen.height});
    held.top = screen.top;
    held.left = screen.left;
    held.slot = screen.slot;
    held.stale = epoch != m_screens.epoch();
    const uchar* bytes = nullptr;
    if (screen.slot != page::kNoSlot) {
        bytes = m_process.screen_slot(screen.slot);
    } else {
        held.pixels = std::make_shared<const std::string>(std::move(screen.pixels));
        bytes = reinterpret_cast<const uchar*>(held.pixels->data());
    }
    if (bytes == nullptr) {
        return;
    }
    held.image = QImage(bytes, screen.width, screen.height, screen.width * 4, format);
    held.links = std::move(screen.links);
    if (m_screens.take(std::move(held), device_view())) {
        viewport()->update();
    }
}

// The links the viewport shows, from the fresh screens held.
std::vector<BrowserLinks::ShownLink> WebBrowserWidget::shown_links() const {
    std::vector<BrowserLinks::Screen> screens;
    screens.reserve(m_screens.held().size());
    for (const Held& held : m_screens.held()) {
        screens.push_back({held.top, held.left, held.stale, &held.links});
    }
    return BrowserLinks::shown_links(screens, scrolled(), viewport()->size());
}

std::vector<WebBrowserBox::Link> WebBrowserWidget::links() const {
    std::vector<WebBrowserBox::Link> links;
    for (const BrowserLinks::ShownLink& shown : shown_links()) {
        links.push_back(
            {shown.rect.x(), shown.rect.y(), shown.rect.width(), shown.rect.height(), shown.link->href});
    }
    return links;
}

// The page program failed after the page was shown (a screen, a new width):
// the page is shown again, as text when it was shown whole before.
void WebBrowserWidget::recover() {
    const QUrl url = m_address;
    ++m_generation;
    // A program that stopped working is replaced and the page shown as it
    // was; after any other failure a page shown whole is shown as text.
    if (std::exchange(m_stalled, false)) {
        show_from(url, m_text_only);
    } else if (!m_text_only) {
        show_from(url, true);
    } else {
        set_loading(false);
        show_cannot_show(url);
    }
}

// One line of our own: the page could not be shown here, and a click on it
// opens the page in the desktop's default browser.
void WebBrowserWidget::show_cannot_show(const QUrl& url) {
    show_message(
        {{to_qstring("页面无法显示，点击此处在浏览器中打开：") + QString::fromLatin1(url.toEncoded())}, url});
}

void WebBrowserWidget::show_message(Message message) {
    set_text_only_note(false);
    m_shown = Shown::message;
    m_message = std::move(message);
    m_links.clear_landed();
    m_text = m_message.lines.join(u'\n');
    drop_held();
    m_painted = QImage();
    m_links.clear_anchors();
    m_document_height = 0;
    m_content_width = 0;
    verticalScrollBar()->setRange(0, 0);
    horizontalScrollBar()->setRange(0, 0);
    viewport()->update();
}

// From the click until the page shows, a line in the box's corner says a
// page is on its way; the page shown before stays meanwhile.
void WebBrowserWidget::set_loading(bool loading) {
    if (loading) {
        m_mark->adjustSize();
        m_mark->move(std::max(0, viewport()->width() - m_mark->width()), 0);
        m_mark->raise();
    }
    m_mark->setVisible(loading);
}

void WebBrowserWidget::show_link_address(const page::Link* link) {
    m_links.show_link_address(link, m_address);
}

bool WebBrowserWidget::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) {
        show_link_address(nullptr);
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// A page shown as its text only says so in a line above it, outside the
// page's view, so the page keeps all of it.
void WebBrowserWidget::set_text_only_note(bool shown) {
    const int height = shown ? m_note->sizeHint().height() : 0;
    setViewportMargins(0, height, 0, 0);
    const QRect inside = contentsRect();
    m_note->setGeometry(inside.left(), inside.top(), inside.width(), height);
    m_note->setVisible(shown);
}

void WebBrowserWidget::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    if (m_shown == Shown::page && !m_screens.held().empty()) {
        m_screens.paint(m_painted, device_view(), scrolled(), palette().color(QPalette::Base));
    }
    if (m_shown == Shown::page && !m_painted.isNull()) {
        const double ratio = this->ratio();
        painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
        painter.drawImage(QRectF(0, 0, m_painted.width() / ratio, m_painted.height() / ratio), m_painted);
        return;
    }
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    if (m_shown != Shown::message) {
        return;
    }
    // Our own text grows with the box, as display scaling widens it.
    QFont font = this->font();
    const double scale = static_cast<double>(width()) / m_designed_width;
    font.setPixelSize(std::max(1, static_cast<int>(QFontInfo(this->font()).pixelSize() * scale)));
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int margin = 4;
    int y = margin;
    for (qsizetype i = 0; i < m_message.lines.size(); ++i) {
        const bool link = i + 1 == m_message.lines.size() && !m_message.open_elsewhere.isEmpty();
        painter.setPen(palette().color(link ? QPalette::Link : QPalette::Text));
        const QString line =
            metrics.elidedText(m_message.lines[i], Qt::ElideMiddle, viewport()->width() - 2 * margin);
        painter.drawText(QPoint(margin, y + metrics.ascent()), line);
        y += metrics.lineSpacing() + metrics.lineSpacing() / 2;
    }
}

void WebBrowserWidget::scrollContentsBy(int, int) {
    m_screens.view_changed();
    // The link moved away from under the pointer.
    show_link_address(nullptr);
    viewport()->update();
    request_screen();
}

void WebBrowserWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    set_text_only_note(m_note->isVisible());
    if (m_mark->isVisible()) {
        set_loading(true);
    }
    fit_to_view();
}

// The page shown follows the box's size: a new width lays it out again,
// once for the newest size however many come while the program works.
// While a page is on its way the program is not asked: the page is fitted
// once it has come.
void WebBrowserWidget::fit_to_view() {
    if (m_shown != Shown::page || m_loading) {
        return;
    }
    const page::ViewSettings view = view_settings();
    // A new height too: the screens the program draws fill the view.
    if ((view.width != m_laid_width && view.width - view.scroll_bar_width != m_laid_width) ||
        view.height != m_laid_height) {
        m_resize_wanted = true;
    } else {
        update_bars();
    }
    pump();
}

const page::Link* WebBrowserWidget::link_at(const QPoint& point) const {
    if (m_shown != Shown::page) {
        return nullptr;
    }
    return BrowserLinks::link_at(shown_links(), point);
}

void WebBrowserWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_selection.press(m_shown == Shown::page, event->position().toPoint());
}

void WebBrowserWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (m_selection.pressed() && (event->buttons() & Qt::LeftButton)) {
        if (m_selection.starts_drag(at)) {
            select(page::Select::How::start, m_selection.pressed_at());
        }
        if (m_selection.dragging()) {
            select(page::Select::How::extend, at);
        }
    }
    const bool over_message_link = m_shown == Shown::message && !m_message.open_elsewhere.isEmpty();
    const page::Link* over = link_at(at);
    viewport()->setCursor(over != nullptr || over_message_link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    show_link_address(over);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void WebBrowserWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const BrowserSelection::Release release = m_selection.release();
    const bool pressed = release.pressed;
    if (release.double_clicked) {
        return; // the word stays selected
    }
    if (release.dragged) {
        select(page::Select::How::extend, event->position().toPoint());
        return;
    }
    if (m_shown == Shown::message && !m_message.open_elsewhere.isEmpty()) {
        open_url(m_message.open_elsewhere);
        return;
    }
    if (const page::Link* link = link_at(event->position().toPoint())) {
        follow(QUrl(QString::fromStdString(link->href), QUrl::TolerantMode));
        return;
    }
    // A click elsewhere on the page clears the selection.
    if (pressed) {
        select(page::Select::How::clear);
    }
}

void WebBrowserWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_shown != Shown::page) {
        return;
    }
    m_selection.double_click();
    select(page::Select::How::word, event->position().toPoint());
}

// A right-click on a link offers to copy its address, as the box would
// follow it; anywhere else on the page, to copy what is selected or to
// select it all.
void WebBrowserWidget::contextMenuEvent(QContextMenuEvent* event) {
    const page::Link* link = link_at(event->pos());
    if (link == nullptr) {
        if (m_shown == Shown::page) {
            m_selection.show_text_menu(this, event->globalPos(), [this] { select(page::Select::How::all); });
        }
        return;
    }
    const QUrl target = m_address.resolved(QUrl(QString::fromStdString(link->href), QUrl::TolerantMode));
    BrowserSelection::show_link_menu(this, target, event->globalPos());
}

// A change of the selection, at a point of the viewport.
void WebBrowserWidget::select(page::Select::How how, const QPoint& at) {
    if (m_shown != Shown::page) {
        return;
    }
    if (!m_selection.change(
            how, QPoint(at.x() + horizontalScrollBar()->value(), at.y() + verticalScrollBar()->value()))) {
        return;
    }
    pump();
}

void WebBrowserWidget::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        select(page::Select::How::all);
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        m_selection.copy();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Home:
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    case Qt::Key_End:
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        return;
    case Qt::Key_Space:
        bar->triggerAction(event->modifiers() & Qt::ShiftModifier ? QAbstractSlider::SliderPageStepSub
                                                                  : QAbstractSlider::SliderPageStepAdd);
        return;
    default:
        // The arrows scroll a step, Left and Right sideways.
        QAbstractScrollArea::keyPressEvent(event);
    }
}

// Shift turns the wheel sideways, as browsers do; the steps are the
// vertical wheel's.
void WebBrowserWidget::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if ((event->modifiers() & Qt::ShiftModifier) && delta.x() == 0 && delta.y() != 0) {
        QScrollBar* bar = horizontalScrollBar();
        m_links.clear_landed();
        const int steps = QApplication::wheelScrollLines() * bar->singleStep();
        bar->setValue(bar->value() - delta.y() * steps / 120);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool WebBrowserWidget::take_rest() {
    const std::uint64_t generation = m_generation;
    QPointer<WebBrowserWidget> self(this);
    m_rest_wanted = false;
    PageProcess::Reply reply = m_process.wait(page::FinishLayout{}, page_deadline());
    if (!self || generation != m_generation) {
        return false;
    }
    if (reply.answer && std::holds_alternative<page::Laid>(*reply.answer)) {
        take_laid(std::get<page::Laid>(*reply.answer), verticalScrollBar()->value());
        return true;
    }
    m_stalled = reply.stalled;
    failed_later();
    return false;
}

void WebBrowserWidget::follow(const QUrl& link) {
    const QUrl target = m_address.resolved(link);
    if (target.adjusted(QUrl::RemoveFragment) == m_address.adjusted(QUrl::RemoveFragment) &&
        target.hasFragment()) {
        // The page's anchors come with the rest of its layout: a link
        // followed before waits for it.
        const bool waited = m_shown == Shown::page && !m_whole && !m_loading;
        m_links.land(target.fragment());
        if (waited && !take_rest()) {
            return;
        }
        verticalScrollBar()->setValue(m_links.landing_top(verticalScrollBar()->value()));
        if (waited) {
            request_screen();
        }
        return;
    }
    navigate(target);
}

WebBrowserWidget* browser_of(const Control& control) {
    return dynamic_cast<WebBrowserWidget*>(control.widget());
}

} // namespace

bool WebBrowserBox::navigate(std::string_view address) const {
    WebBrowserWidget* browser = browser_of(*this);
    return browser != nullptr && browser->navigate(url_of(address));
}

std::string WebBrowserBox::address() const {
    const WebBrowserWidget* browser = browser_of(*this);
    return browser != nullptr && !browser->address().isEmpty() ? encoded(browser->address()) : std::string();
}

std::string WebBrowserBox::page_text() const {
    const WebBrowserWidget* browser = browser_of(*this);
    return browser != nullptr ? to_gbk(browser->text()) : std::string();
}

WebBrowserBox::Shown WebBrowserBox::shown() const {
    const WebBrowserWidget* browser = browser_of(*this);
    return browser != nullptr ? browser->shown() : Shown::nothing;
}

bool WebBrowserBox::complete() const {
    const WebBrowserWidget* browser = browser_of(*this);
    return browser == nullptr || browser->complete();
}

std::vector<WebBrowserBox::Link> WebBrowserBox::links() const {
    const WebBrowserWidget* browser = browser_of(*this);
    return browser != nullptr ? browser->links() : std::vector<Link>();
}

void register_web_browser_box() {
    static const bool registered = [] {
        set_widget_factory(ControlKind::web_browser_box,
                           [](const ControlSpec& def, QWidget* parent) -> QWidget* {
                               return new WebBrowserWidget(def.place.width, parent);
                           });
        return true;
    }();
    (void)registered;
}

bool open_in_default_browser(std::string_view address) {
    return open_url(url_of(address));
}

void set_default_browser_hook(std::function<bool(const std::string& address)> hook) {
    browser_hook() = std::move(hook);
}

} // namespace platform
