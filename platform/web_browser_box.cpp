#include "platform/web_browser_box.h"

#include "page/safe_page.h"
#include "platform/control_factory.h"
#include "platform/form.h"
#include "platform/http_client.h"
#include "platform/picture_decoder.h"
#include "platform/qt_text.h"
#include "platform/text_util.h"
#include "platform/web_address.h"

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
#include <utility>
#include <vector>

namespace platform {
namespace {

using page::kMaxPageResources;
using page::PageResources;
using page::PageView;
using page::picture_index;
using page::safe_page;
using page::SafePage;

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
// The style sheets of one page are read up to this many bytes together: the
// page's budget takes no more rules than that holds.
constexpr std::size_t kSheetBytesAPage = 8 << 20;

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
    // anything itself: a picture of the page always (a blank where there is
    // none), and nothing for any other kind: the page's style sheets are
    // written into it.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    struct Picture {
        QPixmap held; // at most as large as the page's bound
        QSize size;   // the picture's own size
        bool fetched = false;
    };

    void follow(const QUrl& link);
    void show_html(const QUrl& url, const QString& whole, std::size_t page_bytes);
    void show_page(const QUrl& url, const std::string& source, std::size_t page_bytes, bool shortened);
    std::uint64_t box_pixels() const;
    // Before its first layout a box on a hidden page has no viewport of its
    // size yet: its own contents stand in.
    QSize view_size() const { return viewport()->size().expandedTo(contentsRect().size()); }
    void show_failure(const QUrl& url);
    void clear_resources();
    void keep_picture(std::size_t index, const std::string& bytes);
    const QPixmap& picture(const QUrl& name) const;

    int m_designed_width;
    QUrl m_address;
    std::uint64_t m_generation = 0;
    std::vector<Picture> m_pictures; // the shown page's picture i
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
                                   view_size().width()));
        break;
    case PageKind::image:
        clear_resources();
        m_pictures.resize(1);
        keep_picture(0, bytes);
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
    const QString html = visible_text(whole, font(), view_size().width(), kScrolledLines * kMarkupShare);
    const QByteArray source = html.toUtf8();
    clear_resources();
    show_page(url, std::string(source.constData(), static_cast<std::size_t>(source.size())), page_bytes,
              html.size() < whole.size());
}

// A style sheet's text as UTF-8; a sheet that is not is read as GBK, as
// pages are.
std::string sheet_text(std::string bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError()) {
        return bytes;
    }
    return to_qstring(bytes).toUtf8().toStdString();
}

// The page is written and laid out at once, and again when the pictures and
// style sheets it names have come; a sheet may name more sheets.
void WebBrowserWidget::show_page(const QUrl& url, const std::string& source, std::size_t page_bytes,
                                 bool shortened) {
    const std::uint64_t generation = m_generation;
    const PageView view{view_size().width(), view_size().height()};
    PageResources resources;
    std::size_t sheet_bytes_left = kSheetBytesAPage;
    document()->setBaseUrl(url);
    QPointer<WebBrowserWidget> self(this);
    for (int round = 0;; ++round) {
        const SafePage page = safe_page(source, encoded(url), view, resources);
        const QString cut = shortened || page.cut
                                ? QStringLiteral("<p>%1</p>").arg(escaped(to_qstring(cut_mark(page_bytes))))
                                : QString();
        m_pictures.resize(std::max(m_pictures.size(), page.pictures.size()));
        std::vector<std::size_t> pictures;
        for (std::size_t i = 0; i < page.pictures.size(); ++i) {
            if (!m_pictures[i].fetched) {
                pictures.push_back(i);
            }
        }
        std::vector<std::string> sheets;
        for (const std::string& sheet : page.sheets) {
            if (resources.sheets.size() + sheets.size() + page.pictures.size() < kMaxPageResources &&
                round < 4) {
                sheets.push_back(sheet);
            }
        }
        if (round == 0 || (pictures.empty() && sheets.empty())) {
            setHtml(QString::fromUtf8(page.html) + cut);
        }
        if (pictures.empty() && sheets.empty()) {
            break;
        }
        for (const std::string& sheet : sheets) {
            std::string bytes = http_request(sheet);
            if (!self || generation != m_generation) {
                return;
            }
            // The page's budget reads no further into its sheets than this.
            bytes.resize(std::min(bytes.size(), sheet_bytes_left));
            bytes.shrink_to_fit();
            sheet_bytes_left -= bytes.size();
            resources.sheets[sheet] = sheet_text(std::move(bytes));
        }
        for (const std::size_t index : pictures) {
            const std::string bytes = http_request(page.pictures[index]);
            if (!self || generation != m_generation) {
                return;
            }
            keep_picture(index, bytes);
        }
        resources.picture_sizes.clear();
        for (const Picture& picture : m_pictures) {
            resources.picture_sizes.push_back({picture.size.width(), picture.size.height()});
        }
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
        return QStringLiteral("");
    default:
        return QByteArray("");
    }
}

void WebBrowserWidget::clear_resources() {
    m_pictures.clear();
    m_pixels_left = box_pixels() * kBoxesAPage;
}

std::uint64_t WebBrowserWidget::box_pixels() const {
    const double scale = devicePixelRatioF();
    const QSize view = view_size();
    return static_cast<std::uint64_t>(std::max(1.0, view.width() * scale) *
                                      std::max(1.0, view.height() * scale));
}

// Only a picture is kept of what a picture's address answers. A picture
// that fits in what the page has left is held whole, so it is drawn as
// sharp as it is; a larger one is shrunk to what a picture may take.
void WebBrowserWidget::keep_picture(std::size_t index, const std::string& bytes) {
    Picture& kept = m_pictures[index];
    kept.fetched = true;
    const std::optional<QSize> size = picture_size(bytes);
    if (!size) {
        return;
    }
    kept.size = *size;
    const std::uint64_t box = box_pixels();
    const auto pixels =
        static_cast<std::uint64_t>(size->width()) * static_cast<std::uint64_t>(size->height());
    const std::uint64_t bound =
        pixels <= m_pixels_left ? pixels : std::min(box * kBoxesAPicture, m_pixels_left);
    if (pixels > bound && bound < box) {
        return; // the page's pictures took what it may hold
    }
    const std::vector<DecodedFrame> frames = decode_picture(bytes, bound);
    if (!frames.empty()) {
        kept.held = QPixmap::fromImage(frames.front().image);
        m_pixels_left -= std::min(m_pixels_left, static_cast<std::uint64_t>(kept.held.width()) *
                                                     static_cast<std::uint64_t>(kept.held.height()));
    }
}

const QPixmap& WebBrowserWidget::picture(const QUrl& name) const {
    const std::optional<std::size_t> index = picture_index(encoded(name));
    if (index && *index < m_pictures.size() && !m_pictures[*index].held.isNull()) {
        return m_pictures[*index].held;
    }
    return blank_picture();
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

bool open_in_default_browser(std::string_view address) {
    return open_url(url_of(address));
}

void set_default_browser_hook(std::function<bool(const std::string& address)> hook) {
    browser_hook() = std::move(hook);
}

} // namespace platform
