#include "platform/safe_page.h"

#include "platform/text_util.h"
#include "platform/web_browser_box.h"

#include <QString>
#include <QUrl>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <map>
#include <memory>
#include <utility>

namespace platform {
namespace {

// Qt lays out a table within a table recursively, at a cost that grows
// steeply with each level: deeper tables are written flat, their cells'
// text one after another.
constexpr int kMaxTableDepth = 4;
// Qt multiplies a table's rows by its columns; the cells all the page's
// tables span together stay within this, a table past it is written flat.
constexpr std::int64_t kMaxGridCells = 16384;
// A span wider or longer than any page lays out is cut to this.
constexpr long kMaxSpan = 64;
// Elements written for one page and how deep they nest; past either, only
// their text is written.
constexpr std::size_t kMaxElements = 8192;
constexpr std::size_t kMaxDepth = 64;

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

std::string_view name_of(const xmlNode* node) {
    return node->name != nullptr ? std::string_view(reinterpret_cast<const char*>(node->name))
                                 : std::string_view();
}

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_table_part(std::string_view name) {
    return is_one_of(name,
                     {"table", "thead", "tbody", "tfoot", "tr", "td", "th", "caption", "col", "colgroup"});
}

// What Qt does not show; such an element is left out whole rather than
// have its text shown when it cannot be written.
bool is_hidden(std::string_view name) {
    return is_one_of(name, {"head", "title", "style", "script", "link", "meta"});
}

bool is_void(std::string_view name) {
    return is_one_of(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                            "param", "source", "track", "wbr"});
}

bool plain_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_' || c == ':';
    });
}

std::string attribute_value(const xmlAttr* attribute) {
    xmlChar* value = xmlNodeListGetString(attribute->doc, attribute->children, 1);
    std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

std::optional<std::string> attribute(const xmlNode* node, const char* name) {
    for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
        if (a->name != nullptr && std::strcmp(reinterpret_cast<const char*>(a->name), name) == 0) {
            return attribute_value(a);
        }
    }
    return std::nullopt;
}

// A number at the start of an attribute's value ("3", " 50%"), read in no
// locale: the process's is the desktop's.
template <typename T> std::optional<T> leading_number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) {
        text.remove_prefix(1);
    }
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end != text.data() ? std::optional<T>(value) : std::nullopt;
}

std::optional<double> positive_number(std::string_view text) {
    const std::optional<double> value = leading_number<double>(text);
    return value && *value > 0 ? value : std::nullopt;
}

long span_of(const xmlNode* cell, const char* name) {
    const std::optional<std::string> text = attribute(cell, name);
    const std::optional<long> span = text ? leading_number<long>(*text) : std::nullopt;
    return std::clamp(span.value_or(1), 1L, kMaxSpan);
}

// An upper bound of the grid Qt builds for a table: its rows (or the
// furthest a cell spans down) times its widest row, counting in each row
// the columns taken by cells spanning down from the rows above.
std::int64_t grid_cells(const xmlNode* table) {
    std::int64_t rows = 0;
    std::int64_t reach = 0;
    std::int64_t widest = 0;
    std::int64_t covered = 0;                  // columns spanned down into this row
    std::map<std::int64_t, std::int64_t> ends; // the row a span stops covering, its columns
    const auto add_row = [&](const xmlNode* row) {
        for (auto it = ends.begin(); it != ends.end() && it->first <= rows; it = ends.erase(it)) {
            covered -= it->second;
        }
        std::int64_t width = covered;
        for (const xmlNode* cell = row->children; cell != nullptr; cell = cell->next) {
            if (cell->type == XML_ELEMENT_NODE && is_one_of(name_of(cell), {"td", "th"})) {
                const long columns = span_of(cell, "colspan");
                const long down = span_of(cell, "rowspan");
                width += columns;
                reach = std::max(reach, rows + down);
                if (down > 1) {
                    ends[rows + down] += columns;
                    covered += columns;
                }
            }
        }
        widest = std::max(widest, width);
        ++rows;
    };
    for (const xmlNode* child = table->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (name_of(child) == "tr") {
            add_row(child);
        } else if (is_one_of(name_of(child), {"thead", "tbody", "tfoot"})) {
            for (const xmlNode* row = child->children; row != nullptr; row = row->next) {
                if (row->type == XML_ELEMENT_NODE && name_of(row) == "tr") {
                    add_row(row);
                }
            }
        }
    }
    return std::max(rows, reach) * widest;
}

class Writer {
public:
    Writer(const QUrl& base, const std::vector<PictureSize>& layout_sizes)
        : m_base(base), m_layout_sizes(layout_sizes) {}

    void write(xmlDoc* doc);
    SafePage take(bool cut) { return {std::move(m_out), std::move(m_pictures), m_cut || cut}; }

private:
    enum class Mode { written, unwrapped, flat_table, flat_row, flat_cell };
    struct Open {
        const xmlNode* node;
        Mode mode;
    };

    // False when the node's children are not to be visited.
    bool enter(const xmlNode* node);
    void leave(const Open& open);
    // A flattened table's rows and cells are set apart once, however many
    // of them end together.
    void separate(std::string_view with);
    Mode mode_for(const xmlNode* element, std::string_view name);
    void write_start(const xmlNode* element, std::string_view name);
    std::optional<std::string> web_address(const std::string& reference) const;
    std::optional<std::size_t> picture_for(const std::string& reference);

    QUrl m_base;
    const std::vector<PictureSize>& m_layout_sizes;
    std::string m_out;
    std::vector<std::string> m_pictures;
    std::vector<Open> m_open;
    std::size_t m_elements = 0;
    std::size_t m_depth = 0;
    int m_table_depth = 0;
    int m_flat_tables = 0;
    std::int64_t m_grid_left = kMaxGridCells;
    bool m_cut = false;
};

void Writer::write(xmlDoc* doc) {
    // Walked without recursion: the parser's tree may nest as deep as the
    // page's length allows.
    const xmlNode* top = reinterpret_cast<const xmlNode*>(doc);
    const xmlNode* node = doc->children;
    while (node != nullptr) {
        if (enter(node) && node->children != nullptr) {
            node = node->children;
            continue;
        }
        while (node != top && node->next == nullptr) {
            node = node->parent;
            if (node != top) {
                leave(m_open.back());
                m_open.pop_back();
            }
        }
        node = node != top ? node->next : nullptr;
    }
}

bool Writer::enter(const xmlNode* node) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        const std::string_view text = node->content != nullptr
                                          ? std::string_view(reinterpret_cast<const char*>(node->content))
                                          : std::string_view();
        const bool in_style = !m_open.empty() && name_of(m_open.back().node) == "style";
        if (in_style) {
            // A style sheet is read by Qt up to the next tag.
            std::string sheet(text);
            std::replace(sheet.begin(), sheet.end(), '<', ' ');
            m_out += sheet;
        } else {
            m_out += escape_markup(text);
        }
        return false;
    }
    if (node->type != XML_ELEMENT_NODE) {
        return false; // comments, declarations, instructions
    }
    const std::string_view name = name_of(node);
    if (is_one_of(name, {"script", "base"})) {
        return false;
    }
    const Mode mode = mode_for(node, name);
    if (mode == Mode::unwrapped && is_hidden(name)) {
        return false;
    }
    switch (mode) {
    case Mode::written:
        write_start(node, name);
        ++m_elements;
        ++m_depth;
        m_table_depth += name == "table" ? 1 : 0;
        break;
    case Mode::flat_table:
        ++m_flat_tables;
        separate(" ");
        break;
    default:
        break;
    }
    const bool has_children = node->children != nullptr;
    const Open open{node, mode};
    if (has_children) {
        m_open.push_back(open);
    } else {
        leave(open);
    }
    return has_children;
}

void Writer::leave(const Open& open) {
    const std::string_view name = name_of(open.node);
    switch (open.mode) {
    case Mode::written:
        if (!is_void(name)) {
            m_out += "</";
            m_out += name;
            m_out += '>';
        }
        --m_depth;
        m_table_depth -= name == "table" ? 1 : 0;
        break;
    case Mode::flat_table:
        --m_flat_tables;
        separate("<br>");
        break;
    case Mode::flat_row:
        separate("<br>");
        break;
    case Mode::flat_cell:
        separate(" ");
        break;
    case Mode::unwrapped:
        break;
    }
}

void Writer::separate(std::string_view with) {
    const std::string_view out(m_out);
    const bool separated = out.size() >= 4 && out.substr(out.size() - 4) == "<br>";
    if (!separated && !(with == " " && !out.empty() && out.back() == ' ')) {
        m_out += with;
    }
}

Writer::Mode Writer::mode_for(const xmlNode* element, std::string_view name) {
    if (name == "table" && (m_flat_tables > 0 || m_table_depth >= kMaxTableDepth)) {
        return Mode::flat_table;
    }
    if (m_flat_tables > 0 && is_table_part(name)) {
        return name == "tr" || name == "caption" ? Mode::flat_row
               : name == "td" || name == "th"    ? Mode::flat_cell
                                                 : Mode::unwrapped;
    }
    if (m_elements >= kMaxElements) {
        m_cut = true;
        return name == "table" ? Mode::flat_table : Mode::unwrapped;
    }
    if (m_depth >= kMaxDepth || !plain_name(name)) {
        return name == "table" ? Mode::flat_table : Mode::unwrapped;
    }
    if (name == "table") {
        const std::int64_t cells = grid_cells(element);
        if (cells > m_grid_left) {
            return Mode::flat_table;
        }
        m_grid_left -= cells;
    }
    return Mode::written;
}

void Writer::write_start(const xmlNode* element, std::string_view name) {
    m_out += '<';
    m_out += name;
    const bool cell = name == "td" || name == "th";
    const bool picture = name == "img";
    std::optional<std::size_t> shown_picture;
    std::optional<std::string> width;
    std::optional<std::string> height;
    for (const xmlAttr* a = element->properties; a != nullptr; a = a->next) {
        const std::string_view key = a->name != nullptr ? reinterpret_cast<const char*>(a->name) : "";
        if (!plain_name(key)) {
            continue;
        }
        std::string value = attribute_value(a);
        if (picture && (key == "src" || key == "source")) {
            shown_picture = picture_for(value);
            if (!shown_picture) {
                continue;
            }
            value = picture_name(*shown_picture);
        } else if (key == "background" || (name == "link" && key == "href")) {
            const std::optional<std::string> address = web_address(value);
            if (!address) {
                continue;
            }
            value = *address;
        } else if (cell && (key == "colspan" || key == "rowspan")) {
            value = std::to_string(span_of(element, key == "colspan" ? "colspan" : "rowspan"));
        } else if (picture && key == "width") {
            width = value;
        } else if (picture && key == "height") {
            height = value;
        }
        m_out += ' ';
        m_out += key;
        m_out += "=\"";
        m_out += escape_markup(value);
        m_out += '"';
    }
    // A picture held smaller than it is keeps the place it would take.
    if (shown_picture && *shown_picture < m_layout_sizes.size()) {
        const PictureSize size = m_layout_sizes[*shown_picture];
        if (size.width > 0 && size.height > 0) {
            const auto rounded = [](double value) {
                return std::to_string(static_cast<long long>(value + 0.5));
            };
            const std::optional<double> given_width = width ? positive_number(*width) : std::nullopt;
            const std::optional<double> given_height = height ? positive_number(*height) : std::nullopt;
            if (!width && !height) {
                m_out += " width=\"" + std::to_string(size.width) + "\" height=\"" +
                         std::to_string(size.height) + '"';
            } else if (!height && given_width) {
                m_out += " height=\"" + rounded(*given_width * size.height / size.width) + '"';
            } else if (!width && given_height) {
                m_out += " width=\"" + rounded(*given_height * size.width / size.height) + '"';
            }
        }
    }
    // Closed in the tag: Qt would hold what follows a <link> as its content.
    m_out += is_void(name) ? " />" : ">";
}

std::optional<std::string> Writer::web_address(const std::string& reference) const {
    const QUrl url = m_base.resolved(QUrl(
        QString::fromUtf8(reference.data(), static_cast<qsizetype>(reference.size())), QUrl::TolerantMode));
    std::string encoded = url.toEncoded().toStdString();
    return is_web_address(encoded) ? std::optional<std::string>(std::move(encoded)) : std::nullopt;
}

std::optional<std::size_t> Writer::picture_for(const std::string& reference) {
    const std::optional<std::string> address = web_address(reference);
    if (!address) {
        return std::nullopt;
    }
    const auto known = std::find(m_pictures.begin(), m_pictures.end(), *address);
    if (known != m_pictures.end()) {
        return static_cast<std::size_t>(known - m_pictures.begin());
    }
    if (m_pictures.size() >= kMaxPageResources) {
        return std::nullopt;
    }
    m_pictures.push_back(*address);
    return m_pictures.size() - 1;
}

} // namespace

SafePage safe_page(std::string_view source, std::string_view address,
                   const std::vector<PictureSize>& layout_sizes) {
    const QUrl base(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())),
                    QUrl::TolerantMode);
    Writer writer(base, layout_sizes);
    const std::unique_ptr<htmlParserCtxt, ParserFree> parser(htmlNewParserCtxt());
    if (!parser) {
        return writer.take(true);
    }
    const std::unique_ptr<xmlDoc, DocFree> doc(htmlCtxtReadMemory(
        parser.get(), source.data(), static_cast<int>(std::min<std::size_t>(source.size(), INT32_MAX)),
        nullptr, "UTF-8", kParseOptions));
    if (doc) {
        writer.write(doc.get());
    }
    // The parser stops where a page passes its own limits (elements nested
    // hundreds deep): the rest of the page is not shown.
    return writer.take(!doc || parser->disableSAX != 0);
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

} // namespace platform
