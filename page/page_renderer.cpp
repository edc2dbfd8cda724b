#include "page/page_renderer.h"

#include "page/page_anchor_tops.h"
#include "page/page_bound.h"
#include "platform/picture_decoder.h"
#include "platform/qt_text.h"
#include "platform/text_util.h"

#include <QAbstractTextDocumentLayout>
#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <libxml/HTMLparser.h>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

namespace page {
namespace {

// A picture is held at most as large as this many boxes (at the display's
// scale), and all of a page's pictures together this many; a larger one is
// shrunk, and keeps the place its own size takes. One past what the page
// has left stays out, as one that never came: a blank of its size would
// push a picture shown before it off the screen.
constexpr std::uint64_t kBoxesAPicture = 4;
constexpr std::uint64_t kBoxesAPage = 16;
// A picture is laid out at its own size within this many pixels a side, in
// proportion, as the writer writes it; it is never held larger than that.
constexpr double kMaxPictureSide = 2048;
// What the decoding library may hold for one picture: the page program runs
// under a memory limit of its own, so a photo in several scans of some
// 12 megapixels is decoded too.
constexpr std::uint64_t kDecodingBytes = 64u << 20;
// The part of a page searched for its character set.
constexpr qsizetype kSniffBytes = 1024;
// A long page's first screens are written from its markup as far as a box
// that scrolls holds of a text, this many times over: what the page program
// reads and writes before the first screen stays what a page's first
// screens take. The rest of the markup is read when the rest is asked for.
constexpr std::int64_t kFirstMarkupShare = 8;
// The style sheets of one page are read up to this many bytes together: the
// page's budget takes no more rules than that holds.
constexpr std::size_t kSheetBytesAPage = 8 << 20;
// Rounds of fetching what a page names: a sheet may name more sheets.
constexpr int kMaxRounds = 4;
// What a page tells the box of itself: its text as far as the box takes
// it (kMostTextBytes), and its anchors as far as this.
constexpr std::size_t kMaxAnchors = 4096;
constexpr std::size_t kMaxLinks = 1024;
// A run of text without a place to break gets one after this many characters.
constexpr qsizetype kRunChars = 64;
// A long page is answered once its layout has passed this many screens, so
// the box shows the first and has the next to scroll to while the rest is
// laid out.
constexpr int kEarlyScreens = 2;
// The toolkit reads a page's markup whole before it lays out any of it: a
// long page's first screens are laid out from about this much of its
// markup, read alone (twice as much again, and again, where that does not
// reach past them: a part that ends past the page's first half saves too
// little, and the page is read whole), and the whole is read when the box
// asks for the rest.
constexpr qsizetype kFirstPartChars = 16 * 1024;
// A page's first writing, which may be only what shows until its sheets
// come, stops at this much markup, room for the longest first part; it is
// written whole when its rest is asked for (or a picture or sheet comes).
constexpr std::size_t kPreviewBytes = 8 * kFirstPartChars;
// A page laid out whole at once is laid out again when its pictures come,
// unless the box awaits them a moment first. That is worth it only for a
// page whose layout takes longer than the wait: one that costs this much of
// its budget (a unit is some 15-30 us of layout; the box waits 30 ms at
// most). Nested tables cost thousands; a page of text and pictures some
// hundreds, and its first screen comes sooner without the wait.
constexpr double kCostWorthAwaiting = 2048;

QColor colour_of(std::uint32_t argb) {
    return QColor::fromRgba(argb);
}

int font_pixels(const ViewSettings& view) {
    return std::clamp(view.font_pixels, 6, 48);
}

QFont font_of(const ViewSettings& view) {
    QFont font(QString::fromUtf8(view.font_family));
    font.setPixelSize(font_pixels(view));
    return font;
}

// The faces pages name for Chinese text, which a Linux desktop seldom has:
// the toolkit would draw their Latin letters in its fallback, and SimSun
// in a serif. Each is drawn in the box's own face, which the client
// resolved for Chinese text, as the client draws its own "宋体". A face the
// system has is drawn as itself.
void map_chinese_faces(const QString& face) {
    static const char16_t* const kNames[] = {u"宋体",
                                             u"SimSun",
                                             u"MS Song",
                                             u"新宋体",
                                             u"NSimSun",
                                             u"宋体-18030",
                                             u"黑体",
                                             u"SimHei",
                                             u"微软雅黑",
                                             u"Microsoft YaHei",
                                             u"微软雅黑 UI",
                                             u"Microsoft YaHei UI",
                                             u"楷体",
                                             u"KaiTi",
                                             u"楷体_GB2312",
                                             u"KaiTi_GB2312",
                                             u"仿宋",
                                             u"FangSong",
                                             u"仿宋_GB2312",
                                             u"FangSong_GB2312",
                                             u"等线",
                                             u"DengXian",
                                             u"隶书",
                                             u"LiSu",
                                             u"幼圆",
                                             u"YouYuan",
                                             u"华文宋体",
                                             u"STSong",
                                             u"华文黑体",
                                             u"STHeiti",
                                             u"华文楷体",
                                             u"STKaiti",
                                             u"华文仿宋",
                                             u"STFangsong",
                                             u"华文细黑",
                                             u"STXihei",
                                             u"华文中宋",
                                             u"STZhongsong",
                                             u"方正舒体",
                                             u"FZShuTi",
                                             u"方正姚体",
                                             u"FZYaoti",
                                             u"新細明體",
                                             u"PMingLiU",
                                             u"細明體",
                                             u"MingLiU",
                                             u"微軟正黑體",
                                             u"Microsoft JhengHei",
                                             u"标楷体",
                                             u"標楷體",
                                             u"DFKai-SB",
                                             u"苹方",
                                             u"PingFang SC",
                                             u"冬青黑体简体中文",
                                             u"Hiragino Sans GB"};
    for (const char16_t* name : kNames) {
        const QString family = QString::fromUtf16(name);
        QFont::removeSubstitutions(family);
        QFont::insertSubstitution(family, face);
    }
}

// Pages name their character set in a meta line; the game's servers write
// GBK pages, so text that is not valid UTF-8 is read as GBK too. `utf8`
// tells which it was read as.
QString decode_page(const std::string& bytes, bool* utf8_read = nullptr) {
    const QByteArray head =
        QByteArray::fromRawData(bytes.data(),
                                static_cast<qsizetype>(std::min<std::size_t>(bytes.size(), kSniffBytes)))
            .toLower();
    const qsizetype at = head.indexOf("charset=");
    if (at >= 0) {
        const QByteArray name = head.mid(at + 8, 8);
        if (name.startsWith("gb") || name.startsWith("\"gb") || name.startsWith("'gb")) {
            return platform::to_qstring(bytes);
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError()) {
        if (utf8_read != nullptr) {
            *utf8_read = true;
        }
        return text;
    }
    return platform::to_qstring(bytes);
}

// A style sheet's text as UTF-8; a sheet that is not is read as GBK, as
// pages are.
std::string sheet_text(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError()) {
        return bytes;
    }
    return platform::to_qstring(bytes).toUtf8().toStdString();
}

std::string utf8_of(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

const QImage& blank_picture() {
    static const QImage blank = [] {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }();
    return blank;
}

// The start of a page's markup that holds `characters` characters outside
// its styles and scripts.
QString markup_shown(const QString& page, std::int64_t characters) {
    qsizetype at = 0;
    std::int64_t counted = 0;
    while (at < page.size()) {
        const qsizetype tag = page.indexOf(u'<', at);
        const qsizetype plain_end = tag < 0 ? page.size() : tag;
        if (counted + (plain_end - at) >= characters) {
            return page.left(at + static_cast<qsizetype>(characters - counted));
        }
        counted += plain_end - at;
        at = plain_end;
        if (tag < 0) {
            break;
        }
        for (const QLatin1StringView hidden : {QLatin1StringView("style"), QLatin1StringView("script")}) {
            if (QStringView(page).mid(tag + 1, hidden.size()).compare(hidden, Qt::CaseInsensitive) == 0) {
                const qsizetype end =
                    page.indexOf(QLatin1StringView("</") + hidden, tag, Qt::CaseInsensitive);
                at = end < 0 ? page.size() : end;
                break;
            }
        }
        if (at == tag) {
            // A tag's own characters count as markup.
            ++counted;
            ++at;
        }
    }
    return page;
}

// A document is as wide as its widest line, picture or table, which may
// pass the width it is laid out at: the page scrolls sideways that far.
int content_width(const QTextDocument& document) {
    return static_cast<int>(
        std::ceil(std::clamp(document.size().width(), 0.0, static_cast<double>(kMostContentWidth))));
}

// Where the first part of a written page ends: before the first element
// past `at_least` characters that stands outside every table (a table's
// columns take their widths from all its rows). -1 where the page is too
// short for a part to save much, or has no such place in its first half.
// The page is the writer's: its text and attribute values carry no "<" of
// their own, and its style sheet stands before "</head>".
qsizetype first_part_end(const QString& html, qsizetype at_least) {
    const qsizetype body = html.lastIndexOf(u"</head>");
    if (html.size() < 2 * at_least || body < 0) {
        return -1;
    }
    int tables = 0;
    for (qsizetype at = html.indexOf(u'<', body + 1);
         at >= 0 && at + 1 < html.size() && at <= html.size() / 2; at = html.indexOf(u'<', at + 1)) {
        const QStringView rest = QStringView(html).mid(at + 1, 7);
        if (rest.startsWith(u"table")) {
            ++tables;
        } else if (rest.startsWith(u"/table")) {
            tables = std::max(0, tables - 1);
        } else if (at >= at_least && tables == 0 && rest.front().isLetter()) {
            return at;
        }
    }
    return -1;
}

bool is_break(QChar c) {
    return c.isSpace() || c == QChar(0x200B) || c == u'-' || c == u'/';
}

// "&#x10FFFF;" and the longest name the writer's parser knows, with room.
constexpr qsizetype kLongestReference = 32;

// What a character reference stands for, as a page shows it: a number
// names its character, one that names none the replacement character, and
// what shows nothing (a control, a byte-order mark, a word joiner) is left
// out; a name is one the writer's parser knows. None for what is no
// reference, which is shown as it stands.
std::optional<QString> character_reference(const QString& name) {
    if (name == u"nbsp") {
        return QStringLiteral(" ");
    }
    if (!name.startsWith(u'#')) {
        const QByteArray key = name.toUtf8();
        const htmlEntityDesc* known = htmlEntityLookup(reinterpret_cast<const xmlChar*>(key.constData()));
        if (known == nullptr) {
            return std::nullopt;
        }
        const auto code = static_cast<char32_t>(known->value);
        return QString::fromUcs4(&code, 1);
    }
    const bool hex = name.startsWith(u"#x", Qt::CaseInsensitive);
    const QStringView digits = QStringView(name).mid(hex ? 2 : 1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [hex](QChar d) {
            const char16_t c = d.unicode();
            return (c >= u'0' && c <= u'9') ||
                   (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
        })) {
        return std::nullopt;
    }
    bool number = false;
    const qulonglong read = digits.toULongLong(&number, hex ? 16 : 10);
    const char32_t code = number && read <= 0x10FFFF ? static_cast<char32_t>(read) : 0;
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) {
        return QString(QChar::ReplacementCharacter);
    }
    const bool control = (code < 0x20 && code != u'\t' && code != u'\n') || (code >= 0x7F && code < 0xA0);
    const bool no_character = (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
    if (control || no_character || code == 0xFEFF || code == 0x2060) {
        return QString();
    }
    return QString::fromUcs4(&code, 1);
}

} // namespace

class PageRenderer::Document final : public QTextDocument {
public:
    explicit Document(const std::vector<Picture>& pictures) : m_pictures(pictures) {}

protected:
    // Every resource comes from here, so the toolkit loads nothing itself:
    // a picture of the page always (a blank where there is none), and
    // nothing for any other kind: the page's style sheets are written into it.
    QVariant loadResource(int type, const QUrl& name) override {
        if (type == QTextDocument::ImageResource) {
            const std::optional<std::size_t> index = picture_index(name.toEncoded().toStdString());
            if (index && *index < m_pictures.size() && !m_pictures[*index].held.isNull()) {
                return m_pictures[*index].held;
            }
            return blank_picture();
        }
        if (type == QTextDocument::StyleSheetResource) {
            return QString();
        }
        return QByteArray();
    }

private:
    const std::vector<Picture>& m_pictures;
};

PageRenderer::PageRenderer() = default;
PageRenderer::~PageRenderer() = default;

const QTextDocument* PageRenderer::document() const {
    return m_laid ? m_document.get() : nullptr;
}

void PageRenderer::drop() {
    forget_ahead();
    m_selection.clear();
    m_document.reset();
    m_places.clear();
    std::vector<Picture>().swap(m_pictures);
    std::vector<std::string>().swap(m_picture_addresses);
    m_resources = {};
    std::string().swap(m_source);
    m_rest_page.reset();
    m_rest_pictures_unasked = false;
    std::string().swap(m_text);
    m_text_read = false;
    m_laid_source = QString();
    m_written.reset();
    m_parsed.reset();
    m_laid = false;
    m_whole = false;
    m_partial = false;
    m_rest_unwritten = false;
    m_reach = 0;
    m_preview = false;
    m_asked_all = false;
    m_plain = false;
}

Answer PageRenderer::open(const OpenPage& open) {
    m_request_started = processor_time();
    m_top_slot = open.top_slot;
    return with_top(open_page(open));
}

Answer PageRenderer::open_page(const OpenPage& open) {
    static const std::string no_page;
    const std::string& page_bytes = open.bytes ? *open.bytes : no_page;
    m_view = open.view;
    m_view.width = std::clamp(m_view.width, 16, 8192);
    m_view.height = std::clamp(m_view.height, 16, 8192);
    m_view.pixel_ratio = std::isfinite(m_view.pixel_ratio) ? std::clamp(m_view.pixel_ratio, 0.5, 4.0) : 1.0;
    drop();
    m_address = open.address;
    m_page_bytes = page_bytes.size();
    m_round = 0;
    m_sheet_bytes_left = kSheetBytesAPage;
    m_pixels_left = box_pixels() * kBoxesAPage;

    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Text, colour_of(m_view.text_colour));
    palette.setColor(QPalette::Base, colour_of(m_view.base_colour));
    palette.setColor(QPalette::Link, colour_of(m_view.link_colour));
    palette.setColor(QPalette::Highlight, colour_of(m_view.highlight_colour));
    palette.setColor(QPalette::HighlightedText, colour_of(m_view.highlighted_text_colour));
    QGuiApplication::setPalette(palette);

    if (!m_view.font_family.empty()) {
        map_chinese_faces(QString::fromUtf8(m_view.font_family));
    }
    const QFont font = font_of(m_view);
    if (open.kind == PageKind::text || open.text_only) {
        QString text = open.kind == PageKind::html   ? text_of_page(decode_page(page_bytes))
                       : open.kind == PageKind::text ? decode_page(page_bytes)
                                                     : QString();
        // A page of text is shown as far as a box that scrolls shows one.
        text = platform::scrolled_text(text, m_page_bytes, font, m_view.width);
        return lay_out(with_break_opportunities(text), true, true);
    }
    if (open.kind == PageKind::picture) {
        m_pictures.resize(1);
        keep_picture(0, page_bytes);
        m_source = "<img src=\"" + platform::escape_markup(open.address) + "\">";
        m_shortened = false;
        return write();
    }
    // A page is read as far as the box shows one (page_bound.h), a long
    // one's first part first (its rest when the rest is asked for); the cut
    // is named as a text box names it. What its styles and scripts hold is
    // no text of it: the writer bounds sheets itself, and a long style
    // before the body leaves the body read.
    bool utf8 = false;
    const QString whole = decode_page(page_bytes, &utf8);
    const QString first =
        markup_shown(whole, platform::visible_characters(font, m_view.width,
                                                         platform::kScrolledLines * kFirstMarkupShare));
    m_shortened = false;
    if (first.size() < whole.size()) {
        m_rest_page = open.bytes;
        m_rest_pictures_unasked = true;
        m_source = utf8_of(first);
        return write();
    }
    // A UTF-8 page read whole is written from its own bytes (the decoder
    // leaves out a byte-order mark).
    m_source = utf8 && !page_bytes.starts_with("\xEF\xBB\xBF") ? page_bytes : utf8_of(whole);
    return write();
}

Answer PageRenderer::add(const Resources& resources) {
    m_request_started = processor_time();
    m_top_slot = resources.top_slot;
    return with_top(add_resources(resources));
}

Answer PageRenderer::add_resources(const Resources& resources) {
    forget_ahead();
    if (m_source.empty() || m_plain) {
        return Failed{"no page is waiting for what it names"};
    }
    // A sheet that comes after the page was laid out (the box showed the
    // page without it when its time was over) lays it out again in its
    // style.
    if (!resources.sheets.empty()) {
        m_written.reset();
    }
    for (const auto& [address, bytes] : resources.sheets) {
        const std::size_t taken = std::min(bytes.size(), m_sheet_bytes_left);
        m_sheet_bytes_left -= taken;
        m_resources.sheets[address] = sheet_text(bytes.substr(0, taken));
    }
    for (const auto& [index, bytes] : resources.pictures) {
        if (index < m_pictures.size() && !m_pictures[index].came) {
            keep_picture(index, bytes);
            m_written.reset();
        }
    }
    if (resources.more) {
        return Wants{};
    }
    // What was asked for and did not come is not asked for again.
    for (Picture& picture : m_pictures) {
        picture.fetched = true;
    }
    return write();
}

// Pictures are known by their addresses. A writing may name them in
// another order than the one before (a page written in part names the
// pictures of its rest, the backgrounds its elements give themselves not):
// each picture held moves to the number this writing gives it. Whether one
// that came moved.
bool PageRenderer::place_pictures(const std::vector<std::string>& named) {
    if (m_picture_addresses.empty()) {
        m_picture_addresses = named; // the first writing numbers them
        return false;
    }
    std::map<std::string_view, std::size_t> held;
    for (std::size_t i = 0; i < m_picture_addresses.size() && i < m_pictures.size(); ++i) {
        held.emplace(m_picture_addresses[i], i);
    }
    bool moved = false;
    std::vector<Picture> placed(named.size());
    for (std::size_t i = 0; i < named.size(); ++i) {
        const auto found = held.find(named[i]);
        if (found != held.end()) {
            moved = moved || (found->second != i && m_pictures[found->second].came);
            placed[i] = std::move(m_pictures[found->second]);
        }
    }
    // One no longer named is let go; what it took of the page's room stays taken.
    m_pictures = std::move(placed);
    m_picture_addresses = named;
    return moved;
}

// Each picture that came is written at its own size; one still to come
// takes a place of none.
void PageRenderer::note_picture_sizes() {
    m_resources.picture_sizes.clear();
    for (const Picture& picture : m_pictures) {
        m_resources.picture_sizes.push_back({picture.size.width(), picture.size.height()});
    }
}

// The page's markup as read: read once for every writing of the page until
// the box is quiet (settle()).
const ParsedPage& PageRenderer::parsed() {
    if (!m_parsed) {
        m_parsed = std::make_unique<ParsedPage>(m_source);
    }
    return *m_parsed;
}

Answer PageRenderer::write(bool may_ask) {
    note_picture_sizes();
    const PageView view{m_view.width, m_view.height, font_pixels(m_view)};
    const bool may_preview = m_round == 0 && !m_laid;
    // A page's first writing, what its first screens are laid out from,
    // stops after the markup they take at most: a long page's rest is read
    // and written when the box asks for it, or when a picture or sheet
    // comes.
    const bool first = !m_laid || m_preview;
    if (!first && m_rest_page) {
        const std::shared_ptr<const std::string> rest = std::exchange(m_rest_page, nullptr);
        bool utf8 = false;
        const QString whole = decode_page(*rest, &utf8);
        const QString html = markup_shown(whole, kMostMarkupCharacters);
        m_shortened = html.size() < whole.size();
        m_source = utf8 && !m_shortened && !rest->starts_with("\xEF\xBB\xBF") ? *rest : utf8_of(html);
        m_parsed.reset();
        m_written.reset();
    }
    // What was written last is written the same while nothing it was
    // written with has changed (a round that brought nothing).
    std::optional<SafePage> written = std::exchange(m_written, std::nullopt);
    const std::size_t written_at_most = first ? kPreviewBytes : kWholePage;
    SafePage page = written
                        ? std::move(*written)
                        : safe_page(parsed(), m_address, view, m_resources, written_at_most, kLayoutsAPage);
    if (place_pictures(page.pictures)) {
        // Their sizes were given by the numbers before.
        note_picture_sizes();
        page = safe_page(parsed(), m_address, view, m_resources, written_at_most, kLayoutsAPage);
        (void)place_pictures(page.pictures);
    }
    m_pictures.resize(std::max(m_pictures.size(), page.pictures.size()));
    Wants wants;
    for (std::size_t i = 0; i < page.pictures.size() && !m_asked_all; ++i) {
        if (!m_pictures[i].fetched) {
            wants.pictures.emplace_back(static_cast<std::uint32_t>(i), page.pictures[i]);
        }
    }
    for (const std::string& sheet : page.sheets) {
        if (!m_asked_all && m_round < kMaxRounds && m_sheet_bytes_left > 0 &&
            m_resources.sheets.size() + wants.sheets.size() + page.pictures.size() < kMaxPageResources) {
            wants.sheets.push_back(sheet);
        }
    }
    if (!wants.pictures.empty() || !wants.sheets.empty()) {
        // Sheets hold the page a while: the box shows the page as written
        // without them until they come, as it always drew a page's text
        // first. Pictures hold it a moment at most, and only a page too
        // short for a first part, which is laid out whole at once, and
        // slowly.
        wants.pictures_awaited = !wants.pictures.empty() &&
                                 page.html.size() < static_cast<std::size_t>(2 * kFirstPartChars) &&
                                 page.cost >= kCostWorthAwaiting;
        if (may_preview && !wants.sheets.empty()) {
            const Laid preview = lay_out(QString::fromUtf8(page.html), false, true);
            wants.preview_height = preview.height;
            wants.preview_width = preview.width;
            m_preview = true;
        } else if (!page.partial) {
            m_written = std::move(page);
        }
        ++m_round;
        return wants;
    }
    // The pictures the rest of a long page names, known once it is read,
    // are asked for once, and the page is laid out with the next request:
    // the box hands them over as they come, as a page's late pictures.
    if (!first && may_ask && m_rest_page == nullptr && std::exchange(m_rest_pictures_unasked, false)) {
        Wants rest;
        for (std::size_t i = 0; i < page.pictures.size(); ++i) {
            if (!std::exchange(m_pictures[i].fetched, true)) {
                rest.pictures.emplace_back(static_cast<std::uint32_t>(i), page.pictures[i]);
            }
        }
        if (!rest.pictures.empty()) {
            m_written = std::move(page);
            m_rest_unwritten = true;
            return rest;
        }
    }
    m_asked_all = true;
    m_rest_unwritten = page.partial || m_rest_page != nullptr;
    QString html = QString::fromUtf8(page.html);
    m_cut = m_shortened || page.cut;
    if (m_cut && !m_rest_unwritten) {
        html += QStringLiteral("<p>%1</p>")
                    .arg(platform::to_qstring(platform::cut_mark(m_page_bytes)).toHtmlEscaped());
    }
    // Pictures that come after the page was shown lay it out again, from
    // its top, a part at a time.
    m_preview = false;
    return lay_out(html, false, first);
}

Laid PageRenderer::lay_out(const QString& source, bool plain, bool first_screens_early) {
    m_plain = plain;
    m_laid_source = source;
    // Laid out first beside the scroll bar a long page needs: only a page
    // shorter than the box, which is quick, is laid out twice.
    const int beside_bar = std::max(16, m_view.width - std::max(0, m_view.scroll_bar_width));
    qsizetype part = !plain && first_screens_early ? first_part_end(source, kFirstPartChars) : -1;
    fill_document(part > 0 ? source.left(part) : source, beside_bar);
    m_partial = part > 0;
    m_laid = true;
    m_whole = false;
    m_reach = 0;
    // The toolkit lays a document out in steps, as far as it is asked: the
    // first screens are answered at once, the rest when the box asks for it.
    const double reach = static_cast<double>(kEarlyScreens) * m_view.height;
    m_ahead_wanted = first_screens_early;
    if (first_screens_early) {
        (void)m_document->documentLayout()->hitTest(QPointF(0, reach), Qt::FuzzyHit);
        // A first part that does not fill the screens: a larger one, at
        // last the whole.
        while (m_partial && laid_to_end()) {
            part = first_part_end(source, part * 2);
            fill_document(part > 0 ? source.left(part) : source, beside_bar);
            m_partial = part > 0;
            (void)m_document->documentLayout()->hitTest(QPointF(0, reach), Qt::FuzzyHit);
        }
        m_reach = reach;
    }
    // The page laid out again (another width, a picture that came) keeps
    // what was selected on it, on the part of the page it lies in.
    m_selection.keep_within(m_document->characterCount() - 1);
    // Laid out anew otherwise a part at a time, from its top, each request
    // taking a share of its deadline.
    if (!first_screens_early) {
        lay_out_further(m_request_started);
    }
    if (!laid_to_end() || m_rest_unwritten) {
        return laid_in_part();
    }
    if (m_document->size().height() <= m_view.height && beside_bar != m_view.width) {
        m_document->setTextWidth(m_view.width);
    }
    return whole_laid();
}

// The top of a page laid out anew, or of its preview, goes with the answer
// where the box named a slot for it: the box shows it without asking, and
// nothing is copied. Without it the top is drawn ahead, as before.
Answer PageRenderer::with_top(Answer answer) {
    const int slot = std::exchange(m_top_slot, kNoSlot);
    auto* laid = std::get_if<Laid>(&answer);
    auto* wants = std::get_if<Wants>(&answer);
    if (slot == kNoSlot || !m_ahead_wanted ||
        (laid == nullptr && (wants == nullptr || wants->preview_height == 0))) {
        return answer;
    }
    Answer drawn = draw(DrawScreen{0, 0, slot});
    if (auto* top = std::get_if<Screen>(&drawn)) {
        (laid != nullptr ? laid->top : wants->top) = std::move(*top);
    }
    return answer;
}

void PageRenderer::forget_ahead() {
    m_ahead_wanted = false;
    m_ahead.reset();
}

void PageRenderer::settle() {
    forget_ahead();
    m_parsed.reset();
}

void PageRenderer::draw_ahead() {
    if (!std::exchange(m_ahead_wanted, false) || !m_laid) {
        return;
    }
    // Out of memory while painting is the caller's: the toolkit was left
    // half way.
    try {
        const ScreenSize size = screen_size(m_view);
        m_ahead_pixels.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) *
                              4);
    } catch (const std::bad_alloc&) {
        m_ahead.reset();
        return;
    }
    m_ahead = paint(DrawScreen{0, 0, kNoSlot}, reinterpret_cast<uchar*>(m_ahead_pixels.data()));
}

// A new document of `content` at `width`, for the page's pictures.
void PageRenderer::fill_document(const QString& content, int width) {
    m_document.reset();
    m_places.clear();
    m_document = std::make_unique<Document>(m_pictures);
    std::string().swap(m_text);
    m_text_read = false;
    m_document->setDefaultFont(font_of(m_view));
    m_document->setTextWidth(width);
    if (m_plain) {
        m_document->setPlainText(content);
    } else {
        m_document->setBaseUrl(QUrl(QString::fromStdString(m_address)));
        m_document->setHtml(content);
    }
}

// The document's text is read once: the rest of a layout leaves it as it is.
const std::string& PageRenderer::laid_text() {
    if (!m_text_read) {
        m_text = utf8_within(m_document->toPlainText(), kMostTextBytes);
        m_text_read = true;
    }
    return m_text;
}

// The last block is laid out only once all before it are.
bool PageRenderer::laid_to_end() const {
    const QTextLayout* last = m_document->lastBlock().layout();
    return last != nullptr && last->lineCount() > 0;
}

Laid PageRenderer::whole_laid() {
    Laid laid;
    laid.height = static_cast<int>(
        std::ceil(std::min(m_document->size().height(), static_cast<double>(kMostPageHeight))));
    m_whole = true;
    laid.width = static_cast<int>(m_document->textWidth());
    laid.content_width = content_width(*m_document);
    laid.text = laid_text();
    laid.cut = m_cut;
    ElementTops element_tops(*m_document);
    for (QTextBlock block = m_document->begin(); block.isValid() && laid.anchors.size() < kMaxAnchors;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            for (const QString& name : it.fragment().charFormat().anchorNames()) {
                if (laid.anchors.size() >= kMaxAnchors) {
                    break;
                }
                std::string written = utf8_of(name);
                double top = block_rect(block).top();
                // A table's, a row's or a cell's name lands at the element's top.
                if (std::optional<html::ElementAnchor> element = html::element_anchor(written)) {
                    top = element_tops.top(block, *element).value_or(top);
                    written = std::move(element->name);
                }
                laid.anchors.push_back({std::move(written), static_cast<int>(top)});
            }
        }
    }
    return laid;
}

Answer PageRenderer::finish(const FinishLayout&) {
    m_request_started = processor_time();
    forget_ahead();
    if (!m_laid) {
        return Failed{"no page is laid out"};
    }
    // Written in part: written whole, and laid out from the top.
    if (m_rest_unwritten) {
        return write();
    }
    if (m_partial) {
        return lay_out(m_laid_source, m_plain, false);
    }
    if (!m_whole) {
        return laid_further();
    }
    return whole_laid();
}

Answer PageRenderer::resize(const Resize& resize) {
    m_request_started = processor_time();
    forget_ahead();
    if (!m_laid) {
        return Failed{"no page is laid out"};
    }
    m_view.width = std::clamp(resize.width, 16, 8192);
    m_view.height = std::clamp(resize.height, 16, 8192);
    m_written.reset();
    if (m_rest_unwritten) {
        return write(false); // a new size is answered laid out
    }
    return lay_out(m_laid_source, m_plain, false);
}

void PageRenderer::set_screen_memory(unsigned char* memory, std::size_t bytes) {
    m_screens = memory;
    m_screens_bytes = bytes;
}

Answer PageRenderer::draw(const DrawScreen& draw) {
    // A screen asked: the box has the answer, and the top is drawn now or
    // was drawn already.
    m_ahead_wanted = false;
    if (!m_laid) {
        return Failed{"no page is laid out"};
    }
    // Exactly the size the box takes for this view.
    const ScreenSize size = screen_size(m_view);
    const int width = size.width;
    const int height = size.height;
    const bool in_slot = draw.slot != kNoSlot;
    if (in_slot && (m_screens == nullptr || draw.slot < 0 || draw.slot >= kScreenSlots || !fits_slot(size) ||
                    (static_cast<std::uint64_t>(draw.slot) + 1) * kScreenSlotBytes > m_screens_bytes)) {
        return Failed{"no shared slot for the screen"};
    }
    // The top drawn ahead serves the first screen asked, or none.
    if (std::optional<Screen> ahead = std::exchange(m_ahead, std::nullopt);
        ahead && ahead->top == draw.top && ahead->left == draw.left) {
        if (in_slot) {
            std::memcpy(m_screens + static_cast<std::size_t>(draw.slot) * kScreenSlotBytes,
                        m_ahead_pixels.data(), m_ahead_pixels.size());
        } else {
            ahead->pixels = m_ahead_pixels;
        }
        ahead->slot = draw.slot;
        return std::move(*ahead);
    }
    // Drawn straight into the slot the box named, or into the answer's own
    // pixels.
    std::string pixels;
    if (!in_slot) {
        pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    }
    uchar* bits = in_slot ? m_screens + static_cast<std::size_t>(draw.slot) * kScreenSlotBytes
                          : reinterpret_cast<uchar*>(pixels.data());
    std::optional<Screen> drawn = paint(draw, bits);
    if (!drawn) {
        return Failed{"no memory for the screen"};
    }
    drawn->slot = draw.slot;
    drawn->pixels = std::move(pixels);
    return std::move(*drawn);
}

// Paints the screen at the draw's place into `bits`, which hold the screen
// the view takes, and finds its links.
std::optional<Screen> PageRenderer::paint(const DrawScreen& draw, uchar* bits) {
    const double ratio = m_view.pixel_ratio;
    const ScreenSize size = screen_size(m_view);
    const int width = size.width;
    const int height = size.height;
    Screen answer;
    answer.top = draw.top;
    answer.left = draw.left;
    answer.width = width;
    answer.height = height;
    QImage image(bits, width, height, width * 4, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return std::nullopt;
    }
    image.setDevicePixelRatio(ratio);
    image.fill(colour_of(m_view.base_colour));
    // The screen starts at a whole device pixel, as the box places it: the
    // screens it holds meet without a seam at any scale.
    const double device_top = std::round(draw.top * ratio) / ratio;
    const double device_left = std::round(draw.left * ratio) / ratio;
    const QRectF screen(draw.left, draw.top, m_view.width, m_view.height);
    {
        QPainter painter(&image);
        painter.translate(-device_left, -device_top);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(device_left, device_top, m_view.width, m_view.height);
        context.palette = QGuiApplication::palette();
        for (const QTextCursor& piece : m_selection.drawn(*m_document)) {
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = piece;
            selection.format.setBackground(context.palette.color(QPalette::Highlight));
            selection.format.setForeground(context.palette.color(QPalette::HighlightedText));
            context.selections.push_back(selection);
        }
        m_document->documentLayout()->draw(&painter, context);
    }

    // The links on the screen, a rectangle for each line a link's text takes.
    std::size_t links_bytes = 0;
    for (QTextBlock block = m_document->begin(); block.isValid() && answer.links.size() < kMaxLinks;
         block = block.next()) {
        const QTextLayout* text = block.layout();
        // Blocks not laid out yet are past the screen: asking their place
        // would lay them out.
        if (text == nullptr || text->lineCount() == 0) {
            continue;
        }
        const QRectF box = block_rect(block);
        if (!box.intersects(screen)) {
            continue;
        }
        for (auto it = block.begin(); !it.atEnd();) {
            // A link is its text with the address, whether or not the toolkit
            // marks it an anchor: where anchor names are given to a link's
            // first character, the toolkit marks only that one, and the rest
            // keeps the address alone. Its fragments in a row are one link.
            const QString href = it.fragment().charFormat().anchorHref();
            const int start = it.fragment().position() - block.position();
            int end = start;
            for (; !it.atEnd() && it.fragment().charFormat().anchorHref() == href; ++it) {
                end = it.fragment().position() - block.position() + it.fragment().length();
            }
            if (href.isEmpty()) {
                continue;
            }
            for (int i = 0; i < text->lineCount() && answer.links.size() < kMaxLinks; ++i) {
                const QTextLine line = text->lineAt(i);
                const int from = std::max(start, line.textStart());
                const int to = std::min(end, line.textStart() + line.textLength());
                if (from >= to) {
                    continue;
                }
                const double left = line.cursorToX(from);
                const double right = line.cursorToX(to);
                const QRectF rect(box.left() + std::min(left, right), box.top() + line.y(),
                                  std::abs(right - left), line.height());
                if (rect.intersects(screen)) {
                    Link link{static_cast<int>(rect.left() - draw.left),
                              static_cast<int>(rect.top() - draw.top),
                              static_cast<int>(std::ceil(rect.width())),
                              static_cast<int>(std::ceil(rect.height())), utf8_of(href)};
                    // A screen's links take a bounded share of its answer.
                    links_bytes += link_bytes(link);
                    if (links_bytes > kMostLinkBytes) {
                        return answer;
                    }
                    answer.links.push_back(std::move(link));
                }
            }
        }
    }
    return answer;
}

Answer PageRenderer::select(const Select& select) {
    forget_ahead();
    if (!m_laid) {
        return Selected{}; // nothing is shown, so nothing is selected
    }
    // A point is clamped to the document: the nearest place to one above it
    // is the page's start, to one below it the page's end.
    const QSizeF size = laid_size();
    const QPointF point(std::clamp<double>(select.x, 0, size.width()),
                        std::clamp<double>(select.y, 0, size.height()));
    const auto at = [&] { return std::max(0, m_document->documentLayout()->hitTest(point, Qt::FuzzyHit)); };
    switch (select.how) {
    case Select::How::start:
        m_selection.start(at());
        break;
    case Select::How::extend:
        if (!m_selection.started()) {
            m_selection.start(at());
        }
        m_selection.extend(at());
        break;
    case Select::How::word: {
        QTextCursor word(m_document.get());
        word.setPosition(at());
        word.select(QTextCursor::WordUnderCursor);
        m_selection.set(word.anchor(), word.position());
        break;
    }
    case Select::How::all:
        m_selection.set(0, m_document->characterCount() - 1);
        break;
    case Select::How::clear:
        m_selection.clear();
        break;
    }
    return Selected{
        utf8_within(m_selection.text(*m_document, static_cast<qsizetype>(kMostTextBytes)), kMostTextBytes)};
}

// A block's place is its layout's within its frame, or its table cell:
// each frame's and cell's own place is asked of the layout once.
QRectF PageRenderer::block_rect(const QTextBlock& block) {
    QTextFrame* frame = m_document->frameAt(block.position());
    int row = -1;
    int column = -1;
    if (const auto* table = qobject_cast<const QTextTable*>(frame)) {
        const QTextTableCell cell = table->cellAt(block.position());
        row = cell.row();
        column = cell.column();
    }
    const Place key{frame, row, column};
    auto found = m_places.find(key);
    if (found == m_places.end()) {
        const QRectF first = m_document->documentLayout()->blockBoundingRect(block);
        found = m_places.emplace(key, first.topLeft() - block.layout()->position()).first;
    }
    return QRectF(block.layout()->position() + found->second, block.layout()->boundingRect().size());
}

std::uint64_t PageRenderer::box_pixels() const {
    const double ratio = m_view.pixel_ratio;
    return static_cast<std::uint64_t>(std::max(1.0, m_view.width * ratio) *
                                      std::max(1.0, m_view.height * ratio));
}

// Only a picture is kept of what a picture's address answers. A picture is
// held no larger than it is laid out; one that fits in what the page has
// left is held so, as sharp as it is drawn; a larger one is shrunk to what a
// picture may take.
void PageRenderer::keep_picture(std::size_t index, std::string_view bytes) {
    Picture& kept = m_pictures[index];
    kept.fetched = true;
    kept.came = true;
    const std::optional<QSize> size = platform::picture_size(bytes);
    if (!size || size->isEmpty()) {
        return;
    }
    const double shrink = std::min({1.0, kMaxPictureSide / size->width(), kMaxPictureSide / size->height()}) *
                          m_view.pixel_ratio;
    const auto laid_pixels = static_cast<std::uint64_t>(std::max(1.0, size->width() * shrink)) *
                             static_cast<std::uint64_t>(std::max(1.0, size->height() * shrink));
    const std::uint64_t own_pixels =
        static_cast<std::uint64_t>(size->width()) * static_cast<std::uint64_t>(size->height());
    const std::uint64_t pixels = std::min(own_pixels, laid_pixels);
    const std::uint64_t box = box_pixels();
    const std::uint64_t bound =
        own_pixels <= m_pixels_left ? pixels : std::min({pixels, box * kBoxesAPicture, m_pixels_left});
    if (pixels > bound && bound < box) {
        return; // the page's pictures took what it may hold
    }
    std::vector<platform::DecodedFrame> frames = platform::decode_picture(bytes, bound, kDecodingBytes);
    if (!frames.empty()) {
        // Held in the form the toolkit draws fastest: a JPEG has no alpha.
        // The toolkit makes a background of an image a pixmap of its own
        // for each element it stands behind (a copy, where the picture has
        // no transparent pixel); of a pixmap it shares the one. Converted
        // where it lies and handed over, not copied: fresh memory for each
        // copy of a large picture costs more than decoding it.
        QImage image = std::move(frames.front().image);
        frames.clear();
        const bool opaque = bytes.substr(0, 3) == "\xFF\xD8\xFF";
        image.convertTo(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        kept.held = QPixmap::fromImage(std::move(image));
        kept.size = *size;
        m_pixels_left -= std::min(m_pixels_left, static_cast<std::uint64_t>(kept.held.width()) *
                                                     static_cast<std::uint64_t>(kept.held.height()));
    }
}

QString text_of_page(const QString& page) {
    QString text;
    text.reserve(page.size());
    const auto starts = [&page](qsizetype at, QLatin1StringView word) {
        return page.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
    };
    qsizetype at = 0;
    while (at < page.size()) {
        const QChar c = page[at];
        if (c == u'<') {
            // What a script or a style holds is no text of the page.
            for (const QLatin1StringView hidden : {QLatin1StringView("script"), QLatin1StringView("style")}) {
                if (starts(at + 1, hidden)) {
                    const qsizetype end =
                        page.indexOf(QLatin1StringView("</") + hidden, at, Qt::CaseInsensitive);
                    at = end < 0 ? page.size() : end;
                    break;
                }
            }
            const bool block =
                starts(at + 1, QLatin1StringView("p")) || starts(at + 1, QLatin1StringView("br")) ||
                starts(at + 1, QLatin1StringView("div")) || starts(at + 1, QLatin1StringView("tr")) ||
                starts(at + 1, QLatin1StringView("li")) || starts(at + 1, QLatin1StringView("h"));
            const qsizetype end = page.indexOf(u'>', at);
            at = end < 0 ? page.size() : end + 1;
            if (block && !text.endsWith(u'\n')) {
                text += u'\n';
            }
            continue;
        }
        if (c == u'&') {
            // Looked for only as far as the longest reference goes, so a
            // page of "&" without ";" is not read to its end at each.
            const qsizetype end = QStringView(page).mid(at, kLongestReference).indexOf(u';');
            if (end > 1) {
                if (const std::optional<QString> read = character_reference(page.mid(at + 1, end - 1))) {
                    text += *read;
                    at += end + 1;
                    continue;
                }
            }
        }
        // Blanks in markup fold to one, as a page shows them.
        if (c.isSpace()) {
            if (!text.isEmpty() && !text.back().isSpace()) {
                text += u' ';
            }
        } else {
            text += c;
        }
        ++at;
    }
    return text;
}

QString with_break_opportunities(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / kRunChars + 1);
    qsizetype run = 0;
    for (const QChar c : text) {
        out += c;
        run = is_break(c) ? 0 : run + 1;
        // Not between the halves of a surrogate pair.
        if (run >= kRunChars && !c.isHighSurrogate()) {
            out += QChar(0x200B);
            run = 0;
        }
    }
    return out;
}

} // namespace page
