#include "platform/web_browser_box.h"

#include "platform/browser_conversation.h"
#include "platform/browser_links.h"
#include "platform/browser_resources.h"
#include "platform/browser_screens.h"
#include "platform/browser_selection.h"
#include "platform/control_factory.h"
#include "platform/form.h"
#include "platform/qt_text.h"
#include "platform/start_when_idle.h"
#include "platform/web_address.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QByteArray>
#include <QContextMenuEvent>
#include <QDesktopServices>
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
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
namespace {

// As long as the page program waits after its last screen before it gives
// back its own memory: a player reading has stopped scrolling by then.
constexpr std::chrono::milliseconds kStillBeforeFreeingSlots{2000};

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

// The box's own lines (a page that could not be fetched or shown), drawn by
// the box itself: nothing of a page is laid out here.
struct Message {
    QStringList lines;
    QUrl open_elsewhere; // a click on the last line opens it in the default browser
};

class WebBrowserWidget final : public QAbstractScrollArea, private BrowserConversation::Listener {
public:
    WebBrowserWidget(int designed_width, QWidget* parent)
        : QAbstractScrollArea(parent), m_designed_width(std::max(1, designed_width)),
          m_mark(new QLabel(viewport())), m_note(new QLabel(this)), m_links(viewport()),
          m_conversation(*this) {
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
        // The room the view's pictures are painted in is made then too.
        new StartWhenIdle(this, [this] {
            m_conversation.start_ahead();
            if (m_room.isNull()) {
                m_room = BrowserScreens::room(device_view().size(), palette().color(QPalette::Base));
            }
        });
        // Slots let go while the player scrolled keep the memory they were
        // drawn in until the view has been still a while; then it goes back
        // to the system, and a slot drawn in again takes it afresh.
        m_still.setSingleShot(true);
        m_still.setInterval(kStillBeforeFreeingSlots);
        connect(&m_still, &QTimer::timeout, this, [this] {
            if (!m_conversation.free_screen_slots(m_screens.free_slots())) {
                m_still.start(); // the program is drawing: later
            }
        });
        // The player's own scrolling ends the holding of a fragment landed
        // on, and of the place read while the page is laid out again.
        for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
            connect(bar, &QAbstractSlider::actionTriggered, this, [this] {
                m_links.clear_landed();
                let_place_go();
            });
        }
    }

    bool navigate(const QUrl& url);
    const QUrl& address() const override { return m_address; }
    const QString& text() const { return m_text; }
    WebBrowserBox::Shown shown() const {
        switch (m_shown) {
        case Shown::page:
            return m_conversation.text_only() ? WebBrowserBox::Shown::text_only : WebBrowserBox::Shown::page;
        case Shown::message:
            return WebBrowserBox::Shown::message;
        default:
            return WebBrowserBox::Shown::nothing;
        }
    }
    bool complete() const {
        return m_conversation.settled() && (m_conversation.whole() || m_shown != Shown::page);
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
    using Held = BrowserScreens::Held;

    // What the conversation with the page program tells the box, and asks.
    page::ViewSettings view_settings() const override;
    bool page_shown() const override { return m_shown == Shown::page; }
    std::optional<page::DrawScreen> screen_to_ask(bool view_only = false) override;
    int top_slot() const override;
    std::optional<page::Select> next_select() override;
    void page_loading(bool text_only) override;
    void page_loaded() override;
    void cannot_show(const QUrl& url) override;
    void laid_first(const page::Laid& laid, const std::optional<QString>& fragment) override;
    void laid_again(const page::Laid& laid, Again again) override;
    std::uint64_t asking(const page::DrawScreen& draw) override;
    void screen_answered() override { m_screens.drawn(); }
    void screen_drawn(page::Screen screen, std::uint64_t epoch) override {
        take_screen(std::move(screen), epoch);
    }
    void select_answered(const page::Selected* selected) override;

    void follow(const QUrl& link);
    void show(const QUrl& url, std::string bytes, page::PageKind kind, PageOrigin origin);
    void take_laid(const page::Laid& laid, int top);
    void let_place_go();
    void fit_to_view();
    void select(page::Select::How how, const QPoint& at = {});
    void take_screen(page::Screen screen, std::uint64_t epoch);
    void drop_held();
    void mark_stale() { m_screens.mark_stale(); }
    void update_bars();
    QRect device_view() const;
    const BrowserLinks::Index& shown_links() const;
    void show_message(Message message);
    void show_cannot_show(const QUrl& url);
    void set_loading(bool loading);
    void set_text_only_note(bool shown);
    void show_link_address(const page::Link* link);
    const page::Link* link_at(const QPoint& point) const;
    QSize view_size() const { return viewport()->size().expandedTo(contentsRect().size()); }
    // Device pixels a layout pixel, as the program draws them.
    double ratio() const { return page::drawn_ratio(devicePixelRatioF()); }
    QPoint scrolled() const { return {horizontalScrollBar()->value(), verticalScrollBar()->value()}; }

    int m_designed_width;
    QUrl m_address;
    Shown m_shown = Shown::nothing;
    QString m_text;
    int m_laid_width = 0;
    int m_laid_height = 0; // the view's height the program was given
    int m_content_width = 0;
    int m_document_height = 0;
    // The place read when the page was laid out again (a new width, a
    // picture or sheet that came), held until the layout reaches it, which
    // for a long page takes some requests: the view stays where it was, its
    // screens of before shown, and asks for none meanwhile. A page
    // restyled keeps the place's share of the page above it, known once
    // the page is whole.
    struct HeldPlace {
        int top = 0;
        double share = -1;
        int laid_height = 0; // as far as the page is laid out again
    };
    std::optional<HeldPlace> m_held;
    bool m_whole_shown = false; // m_document_height is the whole page's
    BrowserScreens m_screens;
    QTimer m_still; // started with each screen taken
    QImage m_room;  // the memory the picture below lies in
    // The picture last painted, device pixels, and where on the page it
    // starts: shown as it was while nothing held covers the view yet.
    QImage m_painted;
    BrowserSelection m_selection;
    Message m_message;
    QLabel* m_mark;
    QLabel* m_note;
    BrowserLinks m_links;
    // Last, so it goes first: what the program answers as it ends still
    // finds the rest of the box.
    BrowserConversation m_conversation;
};

bool WebBrowserWidget::navigate(const QUrl& url) {
    if (!is_web_url(url)) {
        return false;
    }
    if (!shown_in_box(url)) {
        open_url(url);
        return true;
    }
    const std::uint64_t generation = m_conversation.navigating();
    const QUrl shown = m_address;
    m_address = url;
    set_loading(true);
    QPointer<WebBrowserWidget> self(this);
    PageOrigin origin;
    std::string bytes = fetch_page(encoded(url), origin);
    // The wait kept the interface running: the box may be gone, or a newer
    // navigation may own it now.
    if (!self || !m_conversation.current(generation)) {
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
                                     : page::PageKind::picture,
         std::move(origin));
    return true;
}

// The page goes to the conversation with the page program, which writes,
// lays out and draws it (browser_conversation.cpp).
void WebBrowserWidget::show(const QUrl& url, std::string bytes, page::PageKind kind, PageOrigin origin) {
    // What the box held of the page before goes at once; its last screen
    // stays shown until the new page's first replaces it.
    m_text = QString();
    m_links.set_anchors({});
    m_conversation.show(url, std::move(bytes), kind, std::move(origin));
}

// A page is on its way. The program drops the selection with the page it
// was made on.
void WebBrowserWidget::page_loading(bool text_only) {
    m_selection.drop();
    set_loading(true);
    set_text_only_note(text_only);
}

void WebBrowserWidget::page_loaded() {
    set_loading(false);
    fit_to_view();
}

void WebBrowserWidget::cannot_show(const QUrl& url) {
    set_loading(false);
    show_cannot_show(url);
}

// The screens of the page before are of no use now; its last picture shows
// until the first screen of this one comes.
void WebBrowserWidget::laid_first(const page::Laid& laid, const std::optional<QString>& fragment) {
    int top = 0;
    if (fragment) {
        m_links.land(*fragment);
        if (!fragment->isEmpty()) {
            top = BrowserLinks::anchor_top(laid.anchors, *fragment, 0);
        }
    }
    drop_held();
    m_held.reset();
    take_laid(laid, top);
    horizontalScrollBar()->setValue(0);
}

void WebBrowserWidget::laid_again(const page::Laid& laid, Again again) {
    if (again != Again::rest) {
        mark_stale();
        if (!m_held) {
            const int top = verticalScrollBar()->value();
            // A share of a page laid out in part is no share of the page.
            m_held = HeldPlace{top, again == Again::restyled && m_whole_shown && m_document_height > 0
                                        ? static_cast<double>(top) / m_document_height
                                        : -1.0};
        }
    }
    if (!m_held) {
        take_laid(laid, verticalScrollBar()->value());
        return;
    }
    const bool by_share = m_held->share >= 0;
    if (laid.whole || (!by_share && m_held->top + view_size().height() <= laid.height)) {
        const int top = by_share ? static_cast<int>(std::lround(m_held->share * laid.height)) : m_held->top;
        m_held.reset();
        take_laid(laid, top);
        return;
    }
    // Not laid out so far yet: the page's text and width are taken, the
    // view and its scroll bars stay.
    m_held->laid_height = std::max(0, laid.height);
    m_text = QString::fromUtf8(laid.text);
    m_laid_width = laid.width;
    m_laid_height = view_size().height();
}

// The player scrolled while the place read was held: the page scrolls as
// far as it is laid out again.
void WebBrowserWidget::let_place_go() {
    if (!m_held) {
        return;
    }
    m_document_height = m_held->laid_height;
    m_content_width = m_laid_width;
    m_links.set_anchors({});
    m_held.reset();
    m_screens.view_changed();
    update_bars();
    m_conversation.pump();
}

std::uint64_t WebBrowserWidget::asking(const page::DrawScreen& draw) {
    m_screens.ask(draw);
    return m_screens.epoch();
}

std::optional<page::Select> WebBrowserWidget::next_select() {
    if (!m_selection.has_change()) {
        return std::nullopt;
    }
    return m_selection.send_next();
}

void WebBrowserWidget::select_answered(const page::Selected* selected) {
    m_selection.answered();
    if (selected != nullptr) {
        m_selection.take_selected(*selected);
        redraw();
    }
}

void WebBrowserWidget::take_laid(const page::Laid& laid, int top) {
    m_shown = Shown::page;
    m_message = {};
    m_text = QString::fromUtf8(laid.text);
    m_laid_width = laid.width;
    m_laid_height = view_size().height();
    m_content_width = std::max(laid.width, laid.content_width);
    m_document_height = std::max(0, laid.height);
    m_whole_shown = laid.whole;
    m_links.set_anchors(laid.anchors);
    m_screens.view_changed();
    update_bars();
    verticalScrollBar()->setValue(m_links.landing_top(top));
}

void WebBrowserWidget::update_bars() {
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    const BrowserScreens::Bars bars =
        BrowserScreens::bars(view_size(), {vertical->sizeHint().width(), horizontal->sizeHint().height()},
                             m_content_width, m_document_height);
    vertical->setRange(0, bars.down_range);
    vertical->setPageStep(bars.down_step);
    horizontal->setRange(0, bars.across_range);
    horizontal->setPageStep(bars.across_step);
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
    // Opaque, as the screens filled with it are held (BrowserScreens::kFormat).
    view.base_colour = palette().color(QPalette::Base).rgb();
    view.link_colour = palette().color(QPalette::Link).rgba();
    view.highlight_colour = palette().color(QPalette::Highlight).rgba();
    view.highlighted_text_colour = palette().color(QPalette::HighlightedText).rgba();
    return view;
}

void WebBrowserWidget::redraw() {
    mark_stale();
    viewport()->update();
    m_conversation.pump();
}

// A new page, or none: its program was started afresh, so no slot is
// being drawn in.
void WebBrowserWidget::drop_held() {
    show_link_address(nullptr);
    m_screens.drop();
}

// What the viewport shows of the page, in device pixels.
QRect WebBrowserWidget::device_view() const {
    const double ratio = this->ratio();
    const QPoint at = scrolled();
    return BrowserScreens::device_rect(ratio, at.x(), at.y(),
                                       {static_cast<int>(std::ceil(viewport()->width() * ratio)),
                                        static_cast<int>(std::ceil(viewport()->height() * ratio))});
}

std::optional<page::DrawScreen> WebBrowserWidget::screen_to_ask(bool view_only) {
    if (m_shown != Shown::page || !m_screens.may_ask() || m_held) {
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
    place.in_answer = m_conversation.screen_slot(0) == nullptr || !page::fits_slot(size);
    place.view_only = view_only;
    return m_screens.to_ask(place);
}

int WebBrowserWidget::top_slot() const {
    if (m_conversation.screen_slot(0) == nullptr || !page::fits_slot(page::screen_size(view_settings()))) {
        return page::kNoSlot;
    }
    return m_screens.free_slot();
}

// The screen is held where it came: its slot's bytes, or its answer's,
// are shown as they are, never copied. A fresh screen replaces what it
// covers of the screens drawn before.
void WebBrowserWidget::take_screen(page::Screen screen, std::uint64_t epoch) {
    Held held;
    held.rect = BrowserScreens::device_rect(ratio(), screen.left, screen.top, {screen.width, screen.height});
    held.top = screen.top;
    held.left = screen.left;
    held.slot = screen.slot;
    held.stale = epoch != m_screens.epoch();
    const uchar* bytes = nullptr;
    if (screen.slot != page::kNoSlot) {
        bytes = m_conversation.screen_slot(screen.slot);
    } else {
        held.pixels = std::make_shared<const std::string>(std::move(screen.pixels));
        bytes = reinterpret_cast<const uchar*>(held.pixels->data());
    }
    if (bytes == nullptr) {
        return;
    }
    held.image = QImage(bytes, screen.width, screen.height, screen.width * 4, BrowserScreens::kFormat);
    held.links = std::move(screen.links);
    m_still.start();
    if (m_screens.take(std::move(held), device_view())) {
        viewport()->update();
    }
}

// The links the viewport shows, from the fresh screens held: found again
// only when the screens, the view's place or its size changed.
const BrowserLinks::Index& WebBrowserWidget::shown_links() const {
    return m_links.index({m_screens.changes(), scrolled(), viewport()->size()}, [this] {
        std::vector<BrowserLinks::Screen> screens;
        screens.reserve(m_screens.held().size());
        for (const Held& held : m_screens.held()) {
            screens.push_back({held.top, held.left, held.stale, &held.links});
        }
        return screens;
    });
}

std::vector<WebBrowserBox::Link> WebBrowserWidget::links() const {
    std::vector<WebBrowserBox::Link> links;
    for (const BrowserLinks::ShownLink& shown : shown_links().shown()) {
        links.push_back(
            {shown.rect.x(), shown.rect.y(), shown.rect.width(), shown.rect.height(), shown.link->href});
    }
    return links;
}

// One line of our own: the page could not be shown here, and a click on it
// opens the page in the desktop's default browser. The address reads as
// the hovered link's does; the one opened stays encoded.
void WebBrowserWidget::show_cannot_show(const QUrl& url) {
    show_message({{to_qstring("页面无法显示，点击此处在浏览器中打开：") + readable_address(url)}, url});
}

void WebBrowserWidget::show_message(Message message) {
    set_text_only_note(false);
    m_shown = Shown::message;
    m_held.reset();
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
        m_screens.paint(m_painted, m_room, device_view(), scrolled(), palette().color(QPalette::Base));
    }
    if (m_shown == Shown::page && !m_painted.isNull()) {
        const double ratio = this->ratio();
        const QRectF picture(0, 0, m_painted.width() / ratio, m_painted.height() / ratio);
        // The picture is opaque: only what it leaves of the viewport, a
        // scroll bar's room that went as the view widened, is filled.
        const QRect whole(0, 0, static_cast<int>(picture.width()), static_cast<int>(picture.height()));
        for (const QRect& bare : QRegion(viewport()->rect()) - whole) {
            painter.fillRect(bare, palette().color(QPalette::Base));
        }
        painter.drawImage(picture, m_painted);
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
        const QString line = elided_text(m_message.lines[i], font, viewport()->width() - 2 * margin);
        painter.drawText(QPoint(margin, y + metrics.ascent()), line);
        y += metrics.lineSpacing() + metrics.lineSpacing() / 2;
    }
}

void WebBrowserWidget::scrollContentsBy(int, int) {
    m_screens.view_changed();
    // The link moved away from under the pointer.
    show_link_address(nullptr);
    viewport()->update();
    m_conversation.pump();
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
    if (m_shown != Shown::page || m_conversation.loading()) {
        return;
    }
    const page::ViewSettings view = view_settings();
    // A new height too: the screens the program draws fill the view.
    if ((view.width != m_laid_width && view.width - view.scroll_bar_width != m_laid_width) ||
        view.height != m_laid_height) {
        m_conversation.want_resize();
    } else {
        update_bars();
    }
    m_conversation.pump();
}

const page::Link* WebBrowserWidget::link_at(const QPoint& point) const {
    if (m_shown != Shown::page) {
        return nullptr;
    }
    return shown_links().at(point);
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
    m_conversation.pump();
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

void WebBrowserWidget::follow(const QUrl& link) {
    const QUrl target = m_address.resolved(link);
    if (target.adjusted(QUrl::RemoveFragment) == m_address.adjusted(QUrl::RemoveFragment) &&
        target.hasFragment()) {
        // The page's anchors come with the rest of its layout: a link
        // followed before waits for it.
        const bool waited = m_shown == Shown::page && !m_conversation.whole() && !m_conversation.loading();
        m_links.land(target.fragment());
        if (waited && !m_conversation.take_rest()) {
            return;
        }
        verticalScrollBar()->setValue(m_links.landing_top(verticalScrollBar()->value()));
        if (waited) {
            m_conversation.pump();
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
