#include "page/page_renderer.h"

#include "page/page_anchor_tops.h"
#include "page/page_bound.h"
#include "page/page_decoding.h"
#include "page/page_faces.h"
#include "platform/qt_text.h"
#include "platform/text_util.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

namespace page {
namespace {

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

// Where the first part of a plain text ends: at the end of the first line
// past `at_least` characters, or where a line that long may break, in its
// first half; -1 where it is too short for a part to save much.
qsizetype first_text_part_end(const QString& text, qsizetype at_least) {
    if (text.size() < 2 * at_least) {
        return -1;
    }
    const QStringView half = QStringView(text).left(text.size() / 2);
    qsizetype end = half.indexOf(u'\n', at_least);
    for (const QChar opportunity : {QChar(u' '), QChar(0x200B), QChar(QChar::LineSeparator)}) {
        if (end < 0) {
            end = half.indexOf(opportunity, at_least);
        }
    }
    return end;
}

} // namespace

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
        // A page of text is shown as far as the box shows a page, a long
        // one laid out in parts as a long page of markup is.
        text = text_within_bound(text, m_page_bytes, font_pixels(m_view), m_view.width, m_cut);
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
    const auto part_end = [&source, plain](qsizetype at_least) {
        return plain ? first_text_part_end(source, at_least) : first_part_end(source, at_least);
    };
    qsizetype part = first_screens_early ? part_end(kFirstPartChars) : -1;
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
            part = part_end(part * 2);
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

std::uint64_t PageRenderer::box_pixels() const {
    const double ratio = m_view.pixel_ratio;
    return static_cast<std::uint64_t>(std::max(1.0, m_view.width * ratio) *
                                      std::max(1.0, m_view.height * ratio));
}

void PageRenderer::keep_picture(std::size_t index, std::string_view bytes) {
    page::keep_picture(m_pictures[index], bytes, m_view.pixel_ratio, box_pixels(), m_pixels_left);
}

} // namespace page
