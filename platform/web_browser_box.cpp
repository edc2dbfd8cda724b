#include "platform/web_browser_box.h"

#include "platform/control_factory.h"
#include "platform/form.h"
#include "platform/http_client.h"
#include "platform/page_process.h"
#include "platform/qt_text.h"
#include "platform/text_util.h"
#include "platform/web_address.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QDesktopServices>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform {
namespace {

// The part of a page searched for its character set and its kind.
constexpr qsizetype kSniffBytes = 1024;
// The style sheets of one page are read up to this many bytes together: the
// page's budget takes no more rules than that holds.
constexpr std::size_t kSheetBytesAPage = 8 << 20;
// Rounds of fetching what a page names, as the page program asks for them,
// and how many sheets and pictures a page may name.
constexpr int kMaxRounds = 4;
constexpr std::size_t kMaxPageResources = 32;
// The bytes of pictures handed to the page program at once.
constexpr std::size_t kBatchBytes = 16 << 20;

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

enum class PageKind { html, text, image, other };

PageKind page_kind(const QByteArray& bytes) {
    const QByteArray head = bytes.left(kSniffBytes);
    // A BMP's "BM" is followed by its info header's size at byte 14.
    const bool bmp = head.startsWith("BM") && head.size() > 14 &&
                     QByteArray::fromRawData("\x0C\x28\x34\x38\x6C\x7C", 6).contains(head[14]);
    if (head.startsWith("\x89PNG") || head.startsWith("\xFF\xD8\xFF") || head.startsWith("GIF8") || bmp) {
        return PageKind::image;
    }
    if (head.startsWith("%PDF") || head.contains('\0')) {
        return PageKind::other;
    }
    const QByteArray lower = head.trimmed().toLower();
    if (lower.startsWith('<') || lower.contains("<html") || lower.contains("<body")) {
        return PageKind::html;
    }
    return PageKind::text;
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
        : QAbstractScrollArea(parent), m_designed_width(std::max(1, designed_width)) {
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setMouseTracking(true);
        viewport()->setAutoFillBackground(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        verticalScrollBar()->setSingleStep(20);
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
    std::vector<WebBrowserBox::Link> links() const {
        std::vector<WebBrowserBox::Link> shown;
        const int offset = m_screen_top - verticalScrollBar()->value();
        for (const page::Link& link : m_links) {
            shown.push_back({link.x, link.y + offset, link.width, link.height, link.href});
        }
        return shown;
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Shown { nothing, page, message };

    void follow(const QUrl& link);
    void show(const QUrl& url, std::string bytes, page::PageKind kind);
    bool try_show(const QUrl& url, const std::string& bytes, page::PageKind kind, bool text_only);
    bool load(const QUrl& url, const std::string& bytes, page::PageKind kind, bool text_only);
    void take_laid(const page::Laid& laid);
    void request_screen();
    void fit_to_view();
    void take_screen(page::Screen screen);
    void recover();
    void show_message(Message message);
    void show_cannot_show(const QUrl& url);
    page::ViewSettings view_settings() const;
    const page::Link* link_at(const QPoint& point) const;
    QSize view_size() const { return viewport()->size().expandedTo(contentsRect().size()); }

    int m_designed_width;
    QUrl m_address;
    std::uint64_t m_generation = 0;
    PageProcess m_process;
    Shown m_shown = Shown::nothing;
    // The page shown, kept to show it as text when its program fails later.
    std::string m_bytes;
    page::PageKind m_kind = page::PageKind::html;
    bool m_text_only = false;
    QString m_text;
    int m_laid_width = 0;
    int m_document_height = 0;
    std::vector<page::Anchor> m_anchors;
    // The last screen drawn, and where it starts on the page.
    QImage m_screen;
    int m_screen_top = 0;
    std::vector<page::Link> m_links;
    bool m_screen_wanted = false;
    // A page is on its way: the program is busy with it.
    bool m_loading = false;
    Message m_message;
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
    QPointer<WebBrowserWidget> self(this);
    std::string bytes = http_request(encoded(url));
    // The wait kept the interface running: the box may be gone, or a newer
    // navigation may own it now.
    if (!self || generation != m_generation) {
        return true;
    }
    if (bytes.empty()) {
        show_message(
            {{to_qstring("页面打开失败，请检查网络后重试。"), QString::fromLatin1(url.toEncoded())}, {}});
        return true;
    }
    const PageKind kind =
        page_kind(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (kind == PageKind::other) {
        m_address = shown; // the page shown stays
        open_url(url);
        return true;
    }
    show(url, std::move(bytes),
         kind == PageKind::html   ? page::PageKind::html
         : kind == PageKind::text ? page::PageKind::text
                                  : page::PageKind::picture);
    return true;
}

// The page is written, laid out and drawn by the page program. When that
// fails, the program is started again and asked for the page's text only;
// when that fails too, the box says so in a line of its own.
void WebBrowserWidget::show(const QUrl& url, std::string bytes, page::PageKind kind) {
    const std::uint64_t generation = m_generation;
    QPointer<WebBrowserWidget> self(this);
    m_bytes = std::move(bytes);
    m_kind = kind;
    for (const bool text_only : {false, true}) {
        if (try_show(url, m_bytes, kind, text_only)) {
            return;
        }
        if (!self || generation != m_generation) {
            return;
        }
    }
    show_cannot_show(url);
}

bool WebBrowserWidget::try_show(const QUrl& url, const std::string& bytes, page::PageKind kind,
                                bool text_only) {
    const std::uint64_t generation = m_generation;
    QPointer<WebBrowserWidget> self(this);
    const auto current = [&] { return self && generation == m_generation; };
    m_loading = true;
    const bool shown = load(url, bytes, kind, text_only);
    if (!self) {
        return true;
    }
    m_loading = false;
    if (shown && current()) {
        fit_to_view();
    }
    return shown;
}

bool WebBrowserWidget::load(const QUrl& url, const std::string& bytes, page::PageKind kind, bool text_only) {
    const std::uint64_t generation = m_generation;
    QPointer<WebBrowserWidget> self(this);
    const auto current = [&] { return self && generation == m_generation; };
    page::OpenPage open{encoded(url), std::make_shared<const std::string>(bytes), kind, view_settings(),
                        text_only};
    std::size_t sheet_bytes_left = kSheetBytesAPage;
    std::size_t fetched = 0;
    PageProcess::Reply reply = m_process.wait(std::move(open), page_deadline());
    for (int round = 0; current() && reply.answer && round <= kMaxRounds; ++round) {
        if (const auto* laid = std::get_if<page::Laid>(&*reply.answer)) {
            m_text_only = text_only;
            take_laid(*laid);
            if (!url.fragment().isEmpty()) {
                for (const page::Anchor& anchor : m_anchors) {
                    if (QString::fromStdString(anchor.name) == url.fragment()) {
                        verticalScrollBar()->setValue(anchor.top);
                        break;
                    }
                }
            }
            PageProcess::Reply drawn =
                m_process.wait(page::DrawScreen{verticalScrollBar()->value()}, screen_deadline());
            if (!current()) {
                return true;
            }
            if (drawn.answer && std::holds_alternative<page::Screen>(*drawn.answer)) {
                take_screen(std::get<page::Screen>(std::move(*drawn.answer)));
                return true;
            }
            return false;
        }
        const auto* wants = std::get_if<page::Wants>(&*reply.answer);
        if (wants == nullptr) {
            return false; // the page could not be written
        }
        // What the page names is fetched here, through the client's own
        // HTTP, a page's few resources at most, and handed over as bytes in
        // batches, so the box holds no more than a batch and one answer.
        page::Resources resources;
        std::size_t batch_bytes = 0;
        const auto hand_over = [&](bool more) {
            resources.more = more;
            reply = m_process.wait(std::move(resources), page_deadline());
            resources = {};
            batch_bytes = 0;
            return !more || (current() && reply.answer && std::holds_alternative<page::Wants>(*reply.answer));
        };
        for (const std::string& sheet : wants->sheets) {
            if (sheet_bytes_left == 0 || fetched >= kMaxPageResources || !is_web_address(sheet)) {
                continue;
            }
            ++fetched;
            std::string text = http_request_at_most(sheet, sheet_bytes_left);
            if (!current()) {
                return true;
            }
            sheet_bytes_left -= std::min(sheet_bytes_left, text.size());
            batch_bytes += text.size();
            resources.sheets.emplace_back(sheet, std::move(text));
        }
        for (const auto& [index, address] : wants->pictures) {
            std::string picture;
            if (fetched < kMaxPageResources && is_web_address(address)) {
                ++fetched;
                picture = http_request(address);
                if (!current()) {
                    return true;
                }
                // Only a picture is handed on of what a picture's address
                // answers.
                if (page_kind(QByteArray::fromRawData(
                        picture.data(), static_cast<qsizetype>(picture.size()))) != PageKind::image) {
                    picture = std::string();
                }
            }
            if (batch_bytes + picture.size() > kBatchBytes && !hand_over(true)) {
                return !current();
            }
            batch_bytes += picture.size();
            resources.pictures.emplace_back(index, std::move(picture));
        }
        hand_over(false);
    }
    return !current();
}

void WebBrowserWidget::take_laid(const page::Laid& laid) {
    m_shown = Shown::page;
    m_message = {};
    m_text = QString::fromUtf8(laid.text);
    m_laid_width = laid.width;
    m_document_height = std::max(0, laid.height);
    m_anchors = laid.anchors;
    m_screen = QImage();
    m_links.clear();
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, m_document_height - view_size().height()));
    bar->setPageStep(view_size().height());
    bar->setValue(0);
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
    return view;
}

// One screen is asked for at a time; the newest position is asked for when
// the one drawing has come. Until then the last screen moves with the page.
void WebBrowserWidget::request_screen() {
    if (m_shown != Shown::page || m_loading) {
        return;
    }
    if (m_process.busy()) {
        m_screen_wanted = true;
        return;
    }
    m_screen_wanted = false;
    const std::uint64_t generation = m_generation;
    QPointer<WebBrowserWidget> self(this);
    m_process.send(page::DrawScreen{verticalScrollBar()->value()}, screen_deadline(),
                   [self, generation](PageProcess::Reply reply) {
                       if (!self || generation != self->m_generation || reply.replaced) {
                           return;
                       }
                       if (reply.answer && std::holds_alternative<page::Screen>(*reply.answer)) {
                           self->take_screen(std::get<page::Screen>(std::move(*reply.answer)));
                           if (self->m_screen_wanted) {
                               self->request_screen();
                           }
                           return;
                       }
                       // Shown again from the start, once this call is over.
                       QTimer::singleShot(0, self, [self, generation] {
                           if (self && generation == self->m_generation) {
                               self->recover();
                           }
                       });
                   });
}

void WebBrowserWidget::take_screen(page::Screen screen) {
    const QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    QImage image(reinterpret_cast<const uchar*>(screen.pixels.data()), screen.width, screen.height,
                 screen.width * 4, format);
    m_screen = image.copy();
    m_screen.setDevicePixelRatio(devicePixelRatioF());
    m_screen_top = screen.top;
    m_links = std::move(screen.links);
    viewport()->update();
}

// The page program failed after the page was shown (a screen, a new width):
// the page is shown again, as text when it was shown whole before.
void WebBrowserWidget::recover() {
    const QUrl url = m_address;
    const std::uint64_t generation = ++m_generation;
    QPointer<WebBrowserWidget> self(this);
    if (!m_text_only && try_show(url, m_bytes, m_kind, true)) {
        return;
    }
    if (!self || generation != m_generation) {
        return;
    }
    show_cannot_show(url);
}

// One line of our own: the page could not be shown here, and a click on it
// opens the page in the desktop's default browser.
void WebBrowserWidget::show_cannot_show(const QUrl& url) {
    show_message(
        {{to_qstring("页面无法显示，点击此处在浏览器中打开：") + QString::fromLatin1(url.toEncoded())}, url});
}

void WebBrowserWidget::show_message(Message message) {
    m_shown = Shown::message;
    m_message = std::move(message);
    m_text = m_message.lines.join(u'\n');
    m_screen = QImage();
    m_links.clear();
    m_anchors.clear();
    m_document_height = 0;
    verticalScrollBar()->setRange(0, 0);
    viewport()->update();
}

void WebBrowserWidget::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    if (m_shown == Shown::page && !m_screen.isNull()) {
        painter.drawImage(QPoint(0, m_screen_top - verticalScrollBar()->value()), m_screen);
        return;
    }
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
    viewport()->update();
    request_screen();
}

void WebBrowserWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    fit_to_view();
}

// The page shown follows the box's size: a new width lays it out again.
// While a page is on its way the program is not asked: the page is fitted
// once it has come.
void WebBrowserWidget::fit_to_view() {
    if (m_shown != Shown::page || m_loading) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    const page::ViewSettings view = view_settings();
    const bool wider = view.width != m_laid_width && view.width - view.scroll_bar_width != m_laid_width;
    if (!wider) {
        bar->setRange(0, std::max(0, m_document_height - view_size().height()));
        bar->setPageStep(view_size().height());
        request_screen();
        return;
    }
    // A new width lays the page out again.
    const std::uint64_t generation = m_generation;
    QPointer<WebBrowserWidget> self(this);
    m_process.send(page::Resize{view.width, view.height}, page_deadline(),
                   [self, generation](PageProcess::Reply reply) {
                       if (!self || generation != self->m_generation || reply.replaced) {
                           return;
                       }
                       if (reply.answer && std::holds_alternative<page::Laid>(*reply.answer)) {
                           const int top = self->verticalScrollBar()->value();
                           self->take_laid(std::get<page::Laid>(*reply.answer));
                           self->verticalScrollBar()->setValue(top);
                           self->request_screen();
                           return;
                       }
                       QTimer::singleShot(0, self, [self, generation] {
                           if (self && generation == self->m_generation) {
                               self->recover();
                           }
                       });
                   });
}

const page::Link* WebBrowserWidget::link_at(const QPoint& point) const {
    if (m_shown != Shown::page) {
        return nullptr;
    }
    const int y = point.y() + verticalScrollBar()->value() - m_screen_top;
    for (const page::Link& link : m_links) {
        if (QRect(link.x, link.y, link.width, link.height).contains(point.x(), y)) {
            return &link;
        }
    }
    return nullptr;
}

void WebBrowserWidget::mouseMoveEvent(QMouseEvent* event) {
    const bool over_message_link = m_shown == Shown::message && !m_message.open_elsewhere.isEmpty();
    viewport()->setCursor(link_at(event->position().toPoint()) != nullptr || over_message_link
                              ? Qt::PointingHandCursor
                              : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void WebBrowserWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (m_shown == Shown::message && !m_message.open_elsewhere.isEmpty()) {
        open_url(m_message.open_elsewhere);
        return;
    }
    if (const page::Link* link = link_at(event->position().toPoint())) {
        follow(QUrl(QString::fromStdString(link->href), QUrl::TolerantMode));
    }
}

void WebBrowserWidget::keyPressEvent(QKeyEvent* event) {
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
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void WebBrowserWidget::follow(const QUrl& link) {
    const QUrl target = m_address.resolved(link);
    if (target.adjusted(QUrl::RemoveFragment) == m_address.adjusted(QUrl::RemoveFragment) &&
        target.hasFragment()) {
        for (const page::Anchor& anchor : m_anchors) {
            if (QString::fromStdString(anchor.name) == target.fragment()) {
                verticalScrollBar()->setValue(anchor.top);
                break;
            }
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
