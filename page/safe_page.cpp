#include "page/safe_page.h"

#include "page/page_long_texts.h"
#include "page/page_price.h"
#include "page/page_writer.h"

#include <QString>
#include <QUrl>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <memory>

namespace page {
namespace {

using html::with_long_texts_cut;
using html::Writer;

// Pictures reach Qt under names of our own: at a display scale above one
// Qt looks for a picture's name with "@2x" on the disk before asking for it.
constexpr std::string_view kPicturePrefix = "qrc:/page-picture/";

// A parse of a length already bounded by the box: no network, no messages,
// no lifting of the parser's own limits, and the text is taken as the UTF-8
// it is, whatever character set the page names.
constexpr int kParseOptions =
    HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER | HTML_PARSE_IGNORE_ENC;

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ParserFree {
    void operator()(htmlParserCtxt* parser) const { htmlFreeParserCtxt(parser); }
};

} // namespace

struct ParsedPage::Tree {
    std::unique_ptr<xmlDoc, DocFree> doc;
    // The parser stopped where a page passes its own limits (elements
    // nested hundreds deep): the rest of the page is not shown.
    bool cut = true;
};

ParsedPage::ParsedPage(std::string_view source) : m_tree(std::make_unique<Tree>()) {
    const std::unique_ptr<htmlParserCtxt, ParserFree> parser(htmlNewParserCtxt());
    if (!parser) {
        return;
    }
    const std::optional<std::string> cut_source = with_long_texts_cut(source);
    const std::string_view read = cut_source ? std::string_view(*cut_source) : source;
    m_tree->doc.reset(htmlCtxtReadMemory(parser.get(), read.data(),
                                         static_cast<int>(std::min<std::size_t>(read.size(), INT32_MAX)),
                                         nullptr, "UTF-8", kParseOptions));
    m_tree->cut = !m_tree->doc || parser->disableSAX != 0;
}

ParsedPage::~ParsedPage() = default;

SafePage safe_page(const ParsedPage& parsed, std::string_view address, const PageView& view,
                   const PageResources& resources, std::size_t written_at_most, double budgets) {
    const QUrl base(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())),
                    QUrl::TolerantMode);
    Writer writer(base, view, resources, std::max(0.0, budgets) * price::kBudget);
    if (parsed.m_tree->doc) {
        writer.write(parsed.m_tree->doc.get(), written_at_most);
    }
    return writer.take(parsed.m_tree->cut);
}

SafePage safe_page(std::string_view source, std::string_view address, const PageView& view,
                   const PageResources& resources, std::size_t written_at_most, double budgets) {
    return safe_page(ParsedPage(source), address, view, resources, written_at_most, budgets);
}

std::string picture_name(std::size_t index) {
    return std::string(kPicturePrefix) + std::to_string(index);
}

std::optional<std::size_t> picture_index(std::string_view name) {
    if (name.substr(0, kPicturePrefix.size()) != kPicturePrefix) {
        return std::nullopt;
    }
    name.remove_prefix(kPicturePrefix.size());
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
    return error == std::errc() && end == name.data() + name.size() ? std::optional<std::size_t>(index)
                                                                    : std::nullopt;
}

} // namespace page
