#include "page/page_decoding.h"

#include "page/page_bound.h"
#include "page/page_price.h"
#include "platform/qt_text.h"
#include "platform/text_util.h"

#include <QByteArray>
#include <QStringDecoder>
#include <algorithm>
#include <libxml/HTMLparser.h>
#include <optional>

namespace page {
namespace {

// The part of a page searched for its character set.
constexpr qsizetype kSniffBytes = 1024;
// A run of text without a place to break gets one after this many characters.
constexpr qsizetype kRunChars = 64;

bool is_break(QChar c) {
    return c.isSpace() || c == QChar(0x200B) || c == u'-' || c == u'/';
}

// What ends a line of a plain text in the toolkit's layout.
bool ends_line(QChar c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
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

QString decode_page(const std::string& bytes, bool* utf8_read) {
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

QString text_within_bound(const QString& text, std::size_t whole_bytes, double font_px, int width,
                          bool& cut) {
    qsizetype end = std::min(text.size(), static_cast<qsizetype>(kMostMarkupCharacters));
    // A character is taken a font wide at most, a tab as far as the
    // toolkit's next tab stop (80 px apart), and a wrapped line as holding
    // half a line at least: it ends short of a run it cannot break (runs
    // are a few dozen characters, with_break_opportunities()).
    const double line_px = price::line(font_px, 1, 0);
    const double half_line = std::max(1, width) / 2.0;
    const double char_px = std::max(1.0, font_px);
    const double tab_px = std::max(char_px, 80.0);
    double height = line_px;
    double x = 0;
    for (qsizetype at = 0; at < end; ++at) {
        const QChar c = text[at];
        if (ends_line(c)) {
            x = 0;
            height += line_px;
        } else {
            const double advance = c == u'\t' ? tab_px : char_px;
            if (x > 0 && x + advance > half_line) {
                x = 0;
                height += line_px;
            }
            x += advance;
        }
        if (height > price::kMaxHeight) {
            end = at;
            break;
        }
    }
    // Not between the halves of a surrogate pair.
    if (end > 0 && end < text.size() && text[end - 1].isHighSurrogate()) {
        --end;
    }
    cut = end < text.size();
    return cut ? text.left(end) + platform::to_qstring(platform::cut_mark(whole_bytes)) : text;
}

std::string utf8_within(const QString& text, std::size_t most) {
    const QByteArray bytes = text.toUtf8();
    std::size_t size = std::min(static_cast<std::size_t>(bytes.size()), most);
    // Not inside a character: back to the start of the one cut.
    if (size < static_cast<std::size_t>(bytes.size())) {
        while (size > 0 && (static_cast<unsigned char>(bytes[static_cast<qsizetype>(size)]) & 0xC0) == 0x80) {
            --size;
        }
    }
    return std::string(bytes.constData(), size);
}

} // namespace page
