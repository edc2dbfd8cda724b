#include "platform/web_browser_box.h"

#include "platform/control_factory.h"
#include "platform/form.h"
#include "platform/http_client.h"
#include "platform/picture_decoder.h"
#include "platform/qt_text.h"
#include "platform/safe_page.h"
#include "platform/text_util.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QFontInfo>
#include <QPixmap>
#include <QPointer>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace platform {
namespace {

// A picture is held at most as large as this many boxes (at the display's
// scale), and all of a page's pictures together this many; a larger one is
// shrunk, one past what the page has left is not shown, and each keeps the
// place its own size takes.
constexpr std::uint64_t kBoxesAPicture = 4;
constexpr std::uint64_t kBoxesAPage = 16;
// The part of a page searched for its character set and its kind.
constexpr qsizetype kSniffBytes = 1024;
// A page's markup takes room of its own: its source may run to this many
// times what a box that scrolls holds of a text.
constexpr std::int64_t kMarkupShare = 8;

std::function<bool(const std::string&)>& browser_hook() {
    static std::function<bool(const std::string&)> hook;
    return hook;
}

bool is_web_url(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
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

// Pages name their character set in a meta line; the game's servers write
// GBK pages, so text that is not valid UTF-8 is read as GBK too.
QString decode_page(const QByteArray& bytes) {
    const QByteArray head = bytes.left(kSniffBytes).toLower();
    const qsizetype at = head.indexOf("charset=");
    if (at >= 0) {
        const QByteArray name = head.mid(at + 8, 8);
        if (name.startsWith("gb") || name.startsWith("\"gb") || name.startsWith("'gb")) {
            return to_qstring(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return to_qstring(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

class WebBrowserWidget final : public QTextBrowser {
public:
    WebBrowserWidget(int designed_width, QWidget* parent)
        : QTextBrowser(parent), m_designed_width(std::max(1, designed_width)) {
        // Links are followed here, through the same checks as any address.
        setOpenLinks(false);
        setOpenExternalLinks(false);
        connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { follow(link); });
    }

    bool navigate(const QUrl& url);
    const QUrl& address() const { return m_address; }

protected:
    // Every request Qt makes gets an answer from here, so Qt never loads
    // anything itself: a picture always (a blank where there is none), a
    // style sheet's text or nothing, and nothing for any other kind.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    struct Resource {
        QPixmap picture; // held at most as large as the page's bound
        QSize size;      // the picture's own size
        QString sheet;   // a style sheet's text, for anything not a picture
    };

    void follow(const QUrl& link);
    void show_html(const QUrl& url, const QString& whole, std::size_t page_bytes);
    void show_page(const QUrl& url, const std::string& source, std::size_t page_bytes, bool shortened);
    std::uint64_t box_pixels() const;
    void show_failure(const QUrl& url);
    void clear_resources();
    void keep_resource(const QUrl& url, const std::string& bytes);
    const QPixmap& picture(const QUrl& name);
    QString sheet(const QUrl& name);
    void note_missing(const QUrl& url);

    int m_designed_width;
    QUrl m_address;
    std::uint64_t m_generation = 0;
    std::map<QUrl, Resource> m_resources;
    std::vector<QUrl> m_missing;
    std::vector<QUrl> m_pictures; // the shown page's picture i
    std::uint64_t m_pixels_left = 0;
};

const QPixmap& blank_picture() {
    static const QPixmap blank = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        return pixmap;
    }();
    return blank;
}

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
    const std::string bytes = http_request(encoded(url));
    // The wait kept the interface running: the box may be gone, or a newer
    // navigation may own it now.
    if (!self || generation != m_generation) {
        return true;
    }
    const QByteArray page(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (page.isEmpty()) {
        show_failure(url);
        return true;
    }
    switch (page_kind(page)) {
    case PageKind::html:
        show_html(url, decode_page(page), static_cast<std::size_t>(page.size()));
        break;
    case PageKind::text:
        clear_resources();
        // A page of text is shown as far as a box that scrolls shows one.
        setPlainText(scrolled_text(decode_page(page), static_cast<std::size_t>(page.size()), font(),
                                   viewport()->width()));
        break;
    case PageKind::image:
        clear_resources();
        keep_resource(url, bytes);
        show_page(url, "<img src=\"" + escaped(QString::fromLatin1(url.toEncoded())).toStdString() + "\">",
                  bytes.size(), false);
        break;
    case PageKind::other:
        m_address = shown; // the page shown stays
        open_url(url);
        break;
    }
    return true;
}

void WebBrowserWidget::show_html(const QUrl& url, const QString& whole, std::size_t page_bytes) {
    // A page is read as far as a box that scrolls shows a text, with room
    // for its markup; the cut is named as a text box names it.
    const QString html = visible_text(whole, font(), viewport()->width(), kScrolledLines * kMarkupShare);
    const QByteArray source = html.toUtf8();
    clear_resources();
    show_page(url, std::string(source.constData(), static_cast<std::size_t>(source.size())), page_bytes,
              html.size() < whole.size());
}

// The page is laid out from our own rewriting of it: once at once, and
// again when the pictures and style sheets it names have come.
void WebBrowserWidget::show_page(const QUrl& url, const std::string& source, std::size_t page_bytes,
                                 bool shortened) {
    const std::uint64_t generation = m_generation;
    SafePage page = safe_page(source, encoded(url));
    const QString cut = shortened || page.cut
                            ? QStringLiteral("<p>%1</p>").arg(escaped(to_qstring(cut_mark(page_bytes))))
                            : QString();
    m_pictures.clear();
    for (const std::string& address : page.pictures) {
        m_pictures.push_back(QUrl::fromEncoded(QByteArray::fromStdString(address)));
        note_missing(m_pictures.back());
    }
    document()->setBaseUrl(url);
    // Style sheets and what they name are asked for while the page is read.
    setHtml(QString::fromUtf8(page.html) + cut);
    const std::vector<QUrl> wanted = std::move(m_missing);
    m_missing.clear();
    QPointer<WebBrowserWidget> self(this);
    for (const QUrl& resource : wanted) {
        const std::string bytes = http_request(encoded(resource));
        if (!self || generation != m_generation) {
            return;
        }
        keep_resource(resource, bytes);
    }
    std::vector<PictureSize> sizes(m_pictures.size());
    bool shrunk = false;
    for (std::size_t i = 0; i < m_pictures.size(); ++i) {
        const auto it = m_resources.find(m_pictures[i]);
        if (it != m_resources.end() && it->second.size.isValid() &&
            it->second.picture.size() != it->second.size) {
            sizes[i] = {it->second.size.width(), it->second.size.height()};
            shrunk = true;
        }
    }
    if (shrunk) {
        page = safe_page(source, encoded(url), sizes);
    }
    if (shrunk || !wanted.empty()) {
        setHtml(QString::fromUtf8(page.html) + cut);
    }
    if (url.hasFragment()) {
        scrollToAnchor(url.fragment());
    }
}

void WebBrowserWidget::show_failure(const QUrl& url) {
    clear_resources();
    document()->setBaseUrl(QUrl());
    // Our own text grows with the box, as display scaling widens it; a
    // server's page sizes itself.
    const double scale = static_cast<double>(width()) / m_designed_width;
    const QFontInfo shown(font());
    const int pixels = std::max(1, static_cast<int>(shown.pixelSize() * scale));
    setHtml(QStringLiteral("<div style=\"font-size: %1px\"><p>%2</p><p>%3</p></div>")
                .arg(pixels)
                .arg(escaped(to_qstring("页面打开失败，请检查网络后重试。")),
                     escaped(QString::fromLatin1(url.toEncoded()))));
}

QVariant WebBrowserWidget::loadResource(int type, const QUrl& name) {
    switch (type) {
    case QTextDocument::ImageResource:
        return QVariant::fromValue(picture(name));
    case QTextDocument::StyleSheetResource:
        return sheet(name);
    default:
        return QByteArray("");
    }
}

void WebBrowserWidget::clear_resources() {
    m_resources.clear();
    m_missing.clear();
    m_pictures.clear();
    m_pixels_left = box_pixels() * kBoxesAPage;
}

std::uint64_t WebBrowserWidget::box_pixels() const {
    const double scale = devicePixelRatioF();
    return static_cast<std::uint64_t>(std::max(1.0, viewport()->width() * scale) *
                                      std::max(1.0, viewport()->height() * scale));
}

void WebBrowserWidget::keep_resource(const QUrl& url, const std::string& bytes) {
    Resource& resource = m_resources[url];
    const std::optional<QSize> size = picture_size(bytes);
    if (!size) {
        resource.sheet =
            decode_page(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
        return;
    }
    resource.size = *size;
    const std::uint64_t box = box_pixels();
    const std::uint64_t bound = std::min(box * kBoxesAPicture, m_pixels_left);
    const auto pixels =
        static_cast<std::uint64_t>(size->width()) * static_cast<std::uint64_t>(size->height());
    if (pixels > bound && bound < box) {
        return; // the page's pictures took what it may hold
    }
    const std::vector<DecodedFrame> frames = decode_picture(bytes, bound);
    if (!frames.empty()) {
        resource.picture = QPixmap::fromImage(frames.front().image);
        m_pixels_left -= std::min(m_pixels_left, static_cast<std::uint64_t>(resource.picture.width()) *
                                                     static_cast<std::uint64_t>(resource.picture.height()));
    }
}

const QPixmap& WebBrowserWidget::picture(const QUrl& name) {
    const std::optional<std::size_t> index = picture_index(encoded(name));
    const QUrl url = index && *index < m_pictures.size() ? m_pictures[*index] : m_address.resolved(name);
    const auto it = m_resources.find(url);
    if (it != m_resources.end() && !it->second.picture.isNull()) {
        return it->second.picture;
    }
    note_missing(url);
    return blank_picture();
}

QString WebBrowserWidget::sheet(const QUrl& name) {
    const QUrl url = m_address.resolved(name);
    const auto it = m_resources.find(url);
    if (it != m_resources.end()) {
        return it->second.sheet;
    }
    note_missing(url);
    return QStringLiteral("");
}

void WebBrowserWidget::note_missing(const QUrl& url) {
    if (is_web_url(url) && m_resources.find(url) == m_resources.end() &&
        m_resources.size() + m_missing.size() < kMaxPageResources &&
        std::find(m_missing.begin(), m_missing.end(), url) == m_missing.end()) {
        m_missing.push_back(url);
    }
}

void WebBrowserWidget::follow(const QUrl& link) {
    const QUrl target = m_address.resolved(link);
    if (target.adjusted(QUrl::RemoveFragment) == m_address.adjusted(QUrl::RemoveFragment) &&
        target.hasFragment()) {
        scrollToAnchor(target.fragment());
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
    return browser != nullptr ? to_gbk(browser->toPlainText()) : std::string();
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

bool is_web_address(std::string_view address) {
    return is_web_url(url_of(address));
}

bool open_in_default_browser(std::string_view address) {
    return open_url(url_of(address));
}

void set_default_browser_hook(std::function<bool(const std::string& address)> hook) {
    browser_hook() = std::move(hook);
}

} // namespace platform
