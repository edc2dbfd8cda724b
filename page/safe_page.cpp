#include "page/safe_page.h"

#include "page/page_elements.h"
#include "page/page_long_texts.h"
#include "page/page_price.h"
#include "page/page_style.h"
#include "page/page_style_writer.h"
#include "page/page_tables.h"
#include "page/page_text.h"
#include "platform/text_util.h"
#include "platform/web_address.h"

#include <QString>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <memory>
#include <unordered_map>
#include <utility>

namespace page {
namespace {

using price::kCharPx;
using price::kLinePx;
using price::kMaxRun;
using price::kMaxWidth;

// What the toolkit indents a list's items by at each level, a block
// quotation on each side, and a definition.
constexpr double kListIndentPx = 40;
constexpr double kQuoteIndentPx = 80;
constexpr double kDefinitionIndentPx = 40;
constexpr double kMaxFontPx = 48;
// Lengths are clamped to about four heights of the help box.
constexpr double kMaxLength = 2048;
constexpr double kSideShare = 8;

constexpr int kMaxBorder = 16;
constexpr int kMaxCellSpacing = 64;
constexpr std::size_t kMaxAnchor = 4096;
constexpr std::size_t kMaxClasses = 8;
// Names of anchors without content of their own, waiting for the content
// they stand before.
constexpr std::size_t kMaxWaitingAnchors = 16;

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

using namespace html;
using page_style::is_ident;
using page_style::lowered;
using page_style::trimmed;
using platform::escape_markup;
using platform::is_web_url;
using platform::split_text;

class Writer {
public:
    Writer(const QUrl& base, const PageView& view, const PageResources& resources)
        : m_base(base), m_resources(resources), m_view_width(std::max(64, view.width)),
          m_page_font_px(std::clamp(static_cast<double>(view.font_pixels), 1.0, kMaxFontPx)),
          m_style(base, resources, m_limits) {
        m_limits.max_length = kMaxLength;
        // A page's side margins were meant for a wider window, or for floats
        // the toolkit does not lay out: they keep most of the box for text.
        m_limits.max_side = m_view_width / kSideShare;
        m_limits.max_font = kMaxFontPx;
    }

    void write(xmlDoc* doc);
    SafePage take(bool cut);

private:
    enum class Mode { written, unwrapped, flat_table, flat_row, flat_cell };
    struct Open {
        const xmlNode* node;
        Mode mode;
        bool closes_tag = false;
        // A written element: the nodes written before it, its classes and id.
        double first_node = 0;
        std::string classes;
        std::string id;
        // The narrowest its content may be laid out, in px.
        double width = 0;
        // The largest its text's font may be, in px.
        double font_px = 0;
        // Written elements it lies in, itself too.
        double depth = 0;
        // Where the ">" of its start tag was written, when it was.
        std::optional<std::size_t> tag_end;
        // Its content is not wrapped at blanks.
        bool no_wrap = false;
        // Each line of its text is a paragraph of its own.
        bool keeps_breaks = false;
        // The anchor names its text is given, as one key.
        std::size_t anchors = 0;
        // The written list whose blocks its paragraphs are, by its place
        // in m_open, if any.
        std::optional<std::size_t> list;
        // A written list: the blocks it holds so far.
        double list_blocks = 0;
    };
    struct OpenTable {
        double width = 0; // the table's own
        double free = 0;  // what a cell given no width of its own may take
        double inset = 0; // what a cell's padding and borders take
        std::string flat_background;
    };
    using SheetBox = PageStyleWriter::Box;

    bool enter(const xmlNode* node);
    void leave(const Open& open);
    void text(std::string_view text);
    std::string with_breaks(std::string_view text);
    Mode mode_for(const xmlNode* element, std::string_view name);
    Open* list_around();
    bool keeps_breaks() const;
    bool pay_anchor(const std::string& name);
    void wait_anchor(std::string name);
    void place_anchors(bool with_character);
    bool pay_line();
    void fit_line(std::string& shown, bool preformatted);
    void new_block();
    void separate(std::string_view with);
    void write_start(const xmlNode* element, std::string_view name);
    void write_attribute(std::string_view key, std::string_view value);
    std::optional<std::string> clean_attribute(const xmlNode* element, std::string_view name,
                                               std::string_view key, const std::string& value);
    struct Sized {
        std::optional<double> wide;
        std::optional<double> tall;
    };
    Sized picture_box(std::size_t picture, const std::optional<std::string>& width,
                      const std::optional<std::string>& height) const;
    double write_picture_size(std::size_t picture, const std::optional<std::string>& width,
                              const std::optional<std::string>& height);
    bool picture_wider_than_line(const xmlNode* element);
    void note_sheet(const xmlNode* element, std::string_view name);
    std::string background_of(const xmlNode* element) const;
    void colour_cell_under(const std::string& panel);
    std::optional<std::string> first_cell_colour(const xmlNode* table) const;
    double text_width() const;
    double font_px() const;
    double content_width(const xmlNode* element, std::string_view name,
                         const page_style::Declarations& style);
    void note_sheets(const xmlNode* top);
    std::optional<std::size_t> picture_for(std::string_view reference);
    std::optional<std::string> link(std::string_view reference) const;

    QUrl m_base;
    const PageResources& m_resources;
    double m_view_width;
    double m_page_font_px;
    page_style::Limits m_limits;
    PagePrice m_price;
    PageStyleWriter m_style;
    std::string m_out;
    std::vector<std::string> m_pictures;
    std::vector<Open> m_open;
    std::vector<OpenTable> m_tables;
    std::unordered_map<const xmlNode*, double> m_table_sizes;
    // How many tables the element being written lies in, written or flat.
    int m_table_depth = 0;
    int m_flat_tables = 0;
    int m_pre = 0;
    double m_block_pictures = 0;
    double m_block_floats = 0;
    // Floating pictures written on the page, wherever they stand.
    double m_page_floats = 0;
    // The width by the height of the picture written last, in px, where
    // both are known.
    double m_picture_area = 0;
    double m_block_lines = 0;
    bool m_line_owed = false;
    // Something stands in the line being written.
    bool m_line_content = false;
    bool m_body_written = false;
    // Nodes written (elements and texts): what a style rule for any element
    // is checked against.
    double m_nodes = 0;
    std::string m_start_classes;
    std::string m_start_id;
    double m_start_width = 0;
    double m_start_font_px = 0;
    bool m_start_no_wrap = false;
    bool m_start_keeps_breaks = false;
    std::size_t m_start_anchors = 0;
    bool m_start_written = false;
    // The element being started shows a picture first, which the toolkit
    // gives no anchor name: its anchor names wait for the picture.
    bool m_start_anchors_wait = false;
    std::vector<std::string> m_waiting_anchors;
    // A block was closed and nothing stands after it yet: the toolkit lays
    // the text after an empty anchor there into the block's last line.
    bool m_after_block = false;
    // Characters since the last break in the paragraph, and since the last
    // blank.
    double m_run = 0;
    double m_word = 0;
    // How wide the paragraph's last line is where it is not wrapped, in px.
    double m_line_px = 0;
};

void Writer::write(xmlDoc* doc) {
    const xmlNode* top = reinterpret_cast<const xmlNode*>(doc);
    m_table_sizes = table_sizes(top);
    // The rules are written and priced after the body, by what they style;
    // what they take from the text's width is known before.
    note_sheets(top);
    m_style.read_boxes();
    // Walked without recursion: the parser's tree may nest as deep as the
    // page's length allows.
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

// The line of a paragraph something now stands in.
bool Writer::pay_line() {
    if (!m_line_owed) {
        return !m_price.stopped();
    }
    m_line_owed = false;
    m_price.pay(price::beside_floats(m_page_floats));
    return m_price.pay_height(kLinePx);
}

// The written list whose blocks the text's paragraphs are, if any.
Writer::Open* Writer::list_around() {
    return !m_open.empty() && m_open.back().list ? &m_open[*m_open.back().list] : nullptr;
}

bool Writer::keeps_breaks() const {
    return m_pre > 0 || (!m_open.empty() && m_open.back().keeps_breaks);
}

// An element's anchor name joins those of the elements around it: the set
// is new to the page, or paid for already.
bool Writer::pay_anchor(const std::string& name) {
    const std::size_t key = std::hash<std::string>{}(std::to_string(m_start_anchors) + ' ' + name);
    if (!m_price.pay_anchors(key)) {
        return false;
    }
    m_start_anchors = key;
    return true;
}

// An anchor without content of its own (an empty <a name>, an element that
// holds nothing, one whose element is left out) is where the content after
// it starts: the toolkit gives an empty one to no text before a block, or
// at a paragraph's end, to none at all.
void Writer::wait_anchor(std::string name) {
    if (m_waiting_anchors.size() < kMaxWaitingAnchors && !m_price.text_only() &&
        std::find(m_waiting_anchors.begin(), m_waiting_anchors.end(), name) == m_waiting_anchors.end()) {
        m_waiting_anchors.push_back(std::move(name));
    }
}

// The waiting anchors, written just before the content now written, inside
// its paragraph. A picture takes no anchor name, and an empty anchor first
// after a block joins what follows to the block: a zero-width space takes
// the name there.
void Writer::place_anchors(bool with_character) {
    const std::size_t around = m_open.empty() ? 0 : m_open.back().anchors;
    for (const std::string& name : m_waiting_anchors) {
        const std::size_t key = std::hash<std::string>{}(std::to_string(around) + ' ' + name);
        if (m_price.text_only() || !m_price.pay(price::element()) || !m_price.pay_anchors(key)) {
            break;
        }
        m_out += "<a name=\"" + escape_markup(name) + "\">";
        m_out += with_character ? "\xE2\x80\x8B" : "";
        m_out += "</a>";
    }
    m_waiting_anchors.clear();
}

void Writer::new_block() {
    m_block_pictures = 0;
    m_block_floats = 0;
    m_block_lines = 0;
    m_run = 0;
    m_word = 0;
    m_line_px = 0;
    m_line_owed = true;
}

double Writer::text_width() const {
    return m_open.empty() ? m_view_width : m_open.back().width;
}

double Writer::font_px() const {
    return m_open.empty() ? m_page_font_px : m_open.back().font_px;
}

// The width an element's content may be laid out at, at the narrowest: what
// its parent's content has, less its indents, margins, padding and borders,
// and in a table the cell's share or width.
double Writer::content_width(const xmlNode* element, std::string_view name,
                             const page_style::Declarations& style) {
    const double outer = text_width();
    const SheetBox sheet = m_style.box(name, m_start_classes, m_start_id);
    double inset = style.horizontal_px + sheet.inset;
    inset += name == "ul" || name == "ol" ? kListIndentPx
             : name == "blockquote"       ? kQuoteIndentPx
             : name == "dd"               ? kDefinitionIndentPx
                                          : 0;
    // The narrowest width the page gives it, of `whole`.
    const auto given = [&](double whole) -> std::optional<double> {
        std::optional<double> narrowest;
        const auto take = [&narrowest](double px) { narrowest = std::min(narrowest.value_or(px), px); };
        std::optional<page_style::Length> attribute_width;
        if (const std::optional<std::string> text = attribute(element, "width")) {
            attribute_width = page_style::length(*text);
        }
        for (const std::optional<page_style::Length>& each : {attribute_width, style.width}) {
            if (each) {
                take(each->percent ? whole * std::clamp(each->value, 0.0, 100.0) / 100 : each->value);
            }
        }
        if (sheet.width_px) {
            take(*sheet.width_px);
        }
        if (sheet.width_share) {
            take(whole * *sheet.width_share / 100);
        }
        return narrowest;
    };
    if (name == "table") {
        const Grid grid = grid_of(element);
        const auto number = [element](const char* key, long most) {
            const std::optional<std::string> text = attribute(element, key);
            const std::optional<long> read = text ? leading_integer(*text) : std::nullopt;
            return static_cast<double>(std::clamp(read.value_or(2), 0L, most));
        };
        const double border = number("border", kMaxBorder);
        const double width = std::max(0.0, std::min(outer, given(outer).value_or(outer)) - inset);
        // Cells given widths of their own leave the rest to the others.
        double given_in_rows = 0;
        const auto add_row = [&](const xmlNode* row) {
            double sum = 0;
            for_children(row, [&](const xmlNode* cell, std::string_view cell_name) {
                const std::optional<std::string> text =
                    is_cell(cell_name) ? attribute(cell, "width") : std::nullopt;
                const std::optional<page_style::Length> read =
                    text ? page_style::length(*text) : std::nullopt;
                sum += read
                           ? (read->percent ? width * std::clamp(read->value, 0.0, 100.0) / 100 : read->value)
                           : 0;
            });
            given_in_rows = std::max(given_in_rows, sum);
        };
        for_children(element, [&](const xmlNode* child, std::string_view child_name) {
            if (child_name == "tr") {
                add_row(child);
            } else if (is_section(child_name)) {
                for_children(child, [&](const xmlNode* row, std::string_view row_name) {
                    if (row_name == "tr") {
                        add_row(row);
                    }
                });
            }
        });
        const double columns = static_cast<double>(std::max<std::int64_t>(1, grid.columns));
        const double spacing = number("cellspacing", kMaxCellSpacing) * (columns + 1);
        const double free = std::max(0.0, width - given_in_rows - spacing) / columns;
        m_tables.push_back(
            {width, free, 2 * number("cellpadding", kMaxCellSpacing) + (border > 0 ? 2 : 0), {}});
        return free;
    }
    if (is_cell(name) && !m_tables.empty()) {
        const OpenTable& table = m_tables.back();
        const double cell = std::min(table.width, given(table.width).value_or(table.free));
        return std::max(0.0, cell - table.inset - inset);
    }
    return std::max(0.0, outer - inset);
}

bool Writer::enter(const xmlNode* node) {
    if (m_price.stopped()) {
        return false;
    }
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        if (node->content != nullptr) {
            text(reinterpret_cast<const char*>(node->content));
        }
        return false;
    }
    if (node->type != XML_ELEMENT_NODE) {
        return false; // comments, declarations, instructions
    }
    const std::string name = lowered(name_of(node));
    if (is_dropped(name)) {
        return false; // its style sheets were noted before
    }
    const Mode mode = mode_for(node, name);
    if (m_price.stopped()) {
        return false;
    }
    Open open{node, mode};
    open.width = text_width();
    open.font_px = font_px();
    open.depth = (m_open.empty() ? 0 : m_open.back().depth) + (mode == Mode::written ? 1 : 0);
    open.no_wrap = !m_open.empty() && m_open.back().no_wrap;
    open.keeps_breaks = !m_open.empty() && m_open.back().keeps_breaks;
    open.anchors = m_open.empty() ? 0 : m_open.back().anchors;
    open.list = m_open.empty() ? std::nullopt : m_open.back().list;
    if (mode == Mode::written && (name == "ol" || name == "ul")) {
        open.list = m_open.size();
    } else if (mode == Mode::written && is_cell(name)) {
        // A table's cell holds blocks of its own.
        open.list = std::nullopt;
    }
    switch (mode) {
    case Mode::written:
        open.first_node = m_nodes;
        m_start_width = open.width;
        m_start_font_px = open.font_px;
        m_start_no_wrap = false;
        m_start_keeps_breaks = false;
        m_start_anchors = open.anchors;
        m_start_written = false;
        write_start(node, name);
        open.classes = std::move(m_start_classes);
        open.id = std::move(m_start_id);
        open.width = m_start_width;
        open.font_px = m_start_font_px;
        open.no_wrap = open.no_wrap || m_start_no_wrap;
        open.keeps_breaks = open.keeps_breaks || m_start_keeps_breaks;
        open.anchors = m_start_anchors;
        if (m_start_written && !is_void(name) && !m_out.empty() && m_out.back() == '>') {
            open.tag_end = m_out.size() - 1;
        }
        break;
    case Mode::flat_table: {
        ++m_flat_tables;
        ++m_table_depth;
        const std::string panel = background_of(node);
        m_tables.push_back({open.width, open.width, 0, panel});
        colour_cell_under(first_cell_colour(node).value_or(panel));
        separate("<br>");
        break;
    }
    case Mode::flat_row:
        // A flat table's row is a paragraph of its own; its cells carry its
        // colour.
        new_block();
        if (!m_price.text_only() && m_price.pay(price::element())) {
            m_out += "<div>";
            m_after_block = false;
            open.closes_tag = true;
        } else {
            separate("<br>");
        }
        break;
    case Mode::flat_cell: {
        // Its own paragraphs, so every one in it lies on its colour: its
        // own, its row's or its table's. A cell that only holds tables
        // leaves them their own colours, with none of its own between them.
        std::string background = background_of(node);
        if (background.empty() && !m_open.empty() && lowered(name_of(m_open.back().node)) == "tr") {
            background = background_of(m_open.back().node);
        }
        if (background.empty() && !m_tables.empty()) {
            background = m_tables.back().flat_background;
        }
        if (!background.empty() && !holds_only(node, {"table"}) && !m_price.text_only() &&
            m_price.pay(price::element())) {
            new_block();
            m_out += "<div style=\"background-color: " + background + "\">";
            m_after_block = false;
            open.closes_tag = true;
        }
        break;
    }
    case Mode::unwrapped:
        // What is left out leaves its anchor names to the content after it.
        for (const char* key : {"id", "name"}) {
            const std::optional<std::string> value =
                key == std::string_view("id") || name == "a" ? attribute(node, key) : std::nullopt;
            if (const std::optional<std::string> clean = value ? anchor_name(*value) : std::nullopt) {
                wait_anchor(*clean);
            }
        }
        break;
    }
    if (m_price.stopped()) {
        // What the height stopped is closed with the rest.
        if (mode == Mode::written && m_start_written) {
            leave(open);
        }
        return false;
    }
    if (node->children != nullptr && !is_void(name)) {
        m_open.push_back(open);
        return true;
    }
    leave(open);
    return false;
}

void Writer::leave(const Open& open) {
    const std::string name = lowered(name_of(open.node));
    switch (open.mode) {
    case Mode::written: {
        if (!is_void(name)) {
            m_out += "</";
            m_out += name;
            m_out += '>';
        }
        // The toolkit styles each node of an element's content again with
        // the rules the element matched, and for a rule with a part for any
        // ancestor, walks up the element's ancestors each time.
        const double held = m_nodes - open.first_node;
        m_style.count(name, open.classes, open.id, {1, held, held * open.depth});
        if (name == "table") {
            m_tables.pop_back();
            --m_table_depth;
            m_line_content = false;
        }
        m_pre -= name == "pre" ? 1 : 0;
        if (is_block(name)) {
            new_block();
            m_after_block = true;
        }
        break;
    }
    case Mode::flat_table:
        m_tables.pop_back();
        --m_flat_tables;
        --m_table_depth;
        separate("<br>");
        break;
    case Mode::flat_row:
        m_out += open.closes_tag ? "</div>" : "";
        m_after_block = m_after_block || open.closes_tag;
        if (!open.closes_tag) {
            separate("<br>");
        }
        new_block();
        break;
    case Mode::flat_cell:
        m_out += open.closes_tag ? "</div>" : "";
        m_after_block = m_after_block || open.closes_tag;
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
        m_after_block = m_after_block && with != "<br>";
    }
    m_line_content = m_line_content && with != "<br>";
}

std::string Writer::with_breaks(std::string_view text) {
    // In preformatted text and where the page keeps lines whole, the
    // toolkit breaks a line too long for the box anywhere, in the same time.
    const bool blanks_break = m_pre == 0 && (m_open.empty() || !m_open.back().no_wrap);
    const bool lines_kept = keeps_breaks();
    // A word that may fit a line at the narrowest width stays whole: a run
    // longer than that is given its break after a blank, at the end of a
    // word, and only a word too long for any line is given one inside.
    const double longest = std::max(kMaxRun, std::floor(text_width() / price::kMinCharPx));
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 1;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
            c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        }
        // A word joiner would keep the ideographs around it from breaking,
        // however many: it is left out, as it shows nothing.
        if (c == 0x2060 || c == 0xFEFF) {
            at += length;
            continue;
        }
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
        bool break_after = false;
        // A preformatted line ends at its line break.
        if (breaks_line(c, blanks_break) || (lines_kept && c == '\n')) {
            m_run = 0;
            m_word = 0;
        } else if (blank) {
            m_word = 0;
            break_after = ++m_run > longest;
        } else if (++m_word > longest) {
            out += "\xE2\x80\x8B"; // a zero-width space, in UTF-8
            m_run = 1;
            m_word = 1;
        } else {
            ++m_run;
        }
        out += text.substr(at, std::min(length, text.size() - at));
        if (break_after) {
            out += "\xE2\x80\x8B";
            m_run = 0;
        }
        at += length;
    }
    return out;
}

void Writer::text(std::string_view text) {
    const bool blank = std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    });
    const bool preformatted = keeps_breaks();
    if ((!blank || preformatted) && !pay_line()) {
        return;
    }
    std::string shown(text);
    double breaks = 0;
    if (preformatted) {
        // Each line of preformatted text is a paragraph of its own, in a
        // list one of the list's blocks.
        breaks = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
        Open* const list = list_around();
        const double listed = list != nullptr ? list->list_blocks : 0;
        double paid = 0;
        double cost = 0;
        while (!m_price.text_only() && paid < breaks) {
            const double line =
                price::preformatted_lines(1) + (list != nullptr ? price::list_block(listed + paid + 1) : 0);
            if (cost + line > m_price.left()) {
                break;
            }
            cost += line;
            ++paid;
        }
        if (list != nullptr) {
            list->list_blocks += paid;
        }
        m_price.pay(cost);
        if (paid < breaks) {
            // The block ends at the last line the budget lays out, and the
            // page with it: its lines past the cut would run on as one.
            double seen = 0;
            const auto cut = std::find_if(shown.begin(), shown.end(),
                                          [&](char c) { return c == '\n' && ++seen > paid; });
            shown.erase(cut, shown.end());
            m_price.stop();
            breaks = paid;
        }
    }
    // A character is as wide as the font it may be in at most (a "W"
    // nearly), and a line holds whole characters, one at least. Text runs
    // on in the line before it: a paragraph's own line is reckoned apart.
    const double font = font_px();
    const double chars = characters(shown);
    const auto ascii = static_cast<double>(
        std::count_if(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    const double text_px =
        font * ascii + kCharPx * font / kMaxFontPx * (static_cast<double>(shown.size()) - ascii);
    const double char_px = chars > 0 ? text_px / chars : font;
    const double lines = chars / std::max(1.0, std::floor(text_width() / char_px));
    const double height = (lines + breaks) * kLinePx;
    if (height > m_price.height_left()) {
        // As much of it as fits, and no more of the page.
        std::size_t fits =
            static_cast<std::size_t>(static_cast<double>(shown.size()) * m_price.height_left() / height);
        while (fits > 0 && fits < shown.size() && (static_cast<unsigned char>(shown[fits]) & 0xC0) == 0x80) {
            --fits;
        }
        shown.resize(fits);
        m_price.pay_height(height);
    } else {
        m_price.pay_height(height);
    }
    if (m_pre > 0 || (!m_open.empty() && m_open.back().no_wrap)) {
        fit_line(shown, preformatted);
    } else {
        m_line_px = 0;
    }
    if (!m_price.text_only()) {
        m_price.pay(price::text(static_cast<double>(shown.size())));
    }
    if (!m_waiting_anchors.empty() && (!blank || preformatted) && !shown.empty()) {
        place_anchors(m_after_block);
    }
    m_after_block = m_after_block && (blank || shown.empty());
    m_line_content = m_line_content || (!blank && !shown.empty());
    m_out += escape_markup(with_breaks(shown));
    m_nodes += 1;
}

// A line that is not wrapped grows as wide as its text, each character as
// wide as it is reckoned for the height: past the width, as much of it as
// fits, and no more of the page.
void Writer::fit_line(std::string& shown, bool preformatted) {
    const double font = font_px();
    for (std::size_t at = 0; at < shown.size(); ++at) {
        const auto c = static_cast<unsigned char>(shown[at]);
        if (preformatted && c == '\n') {
            m_line_px = 0;
            continue;
        }
        m_line_px += c < 0x80 ? font : kCharPx * font / kMaxFontPx;
        if (m_line_px > kMaxWidth) {
            while (at > 0 && (static_cast<unsigned char>(shown[at]) & 0xC0) == 0x80) {
                --at;
            }
            shown.resize(at);
            m_price.stop();
            return;
        }
    }
}

Writer::Mode Writer::mode_for(const xmlNode* element, std::string_view name) {
    const bool table_part = name == "tr" || is_section(name) || is_cell(name);
    const Open* parent = m_open.empty() ? nullptr : &m_open.back();
    const std::string parent_name = parent != nullptr ? lowered(name_of(parent->node)) : std::string();
    const bool parent_written = parent != nullptr && parent->mode == Mode::written;
    if (table_part) {
        // A row or cell is written only where the grid counted it; any
        // other is laid out as a flat table's.
        const bool in_place = (name == "tr" && (parent_name == "table" || is_section(parent_name))) ||
                              (is_section(name) && parent_name == "table") ||
                              (is_cell(name) && parent_name == "tr");
        if (in_place && parent_written) {
            return Mode::written;
        }
        return name == "tr" ? Mode::flat_row : is_cell(name) ? Mode::flat_cell : Mode::unwrapped;
    }
    if (!is_known(name) || (name == "body" && m_body_written)) {
        return Mode::unwrapped;
    }
    // An inline element holding nothing shows nothing; written right after
    // a block, the toolkit would lay the text after it into the block.
    if (!is_block(name) && !is_void(name) && !holds_content(element)) {
        return Mode::unwrapped;
    }
    if (name == "table") {
        if (m_price.text_only() || m_flat_tables > 0) {
            return Mode::flat_table;
        }
        // The table's content is laid out once more for each table it lies
        // in: it takes that share of the budget up front, with its grid.
        const Grid grid = grid_of(element);
        if (grid.stray) {
            return Mode::flat_table;
        }
        const auto sized = m_table_sizes.find(element);
        const double size = (sized != m_table_sizes.end() ? sized->second : 0) +
                            static_cast<double>(grid.cells()) * price::element();
        const double share = price::table(size, m_table_depth);
        return m_price.pay_ahead(share) ? Mode::written : Mode::flat_table;
    }
    if (m_price.text_only()) {
        return Mode::unwrapped;
    }
    // The tables an element lies in paid for its extra layouts up front.
    if (!m_price.pay(price::element())) {
        return Mode::unwrapped;
    }
    return Mode::written;
}

// A table written flat as the only content of a written cell: the cell
// takes the table's colour, so the colour of a table around it (a border
// drawn as a dark table around a light one) does not show between the flat
// table's paragraphs.
void Writer::colour_cell_under(const std::string& panel) {
    if (panel.empty() || m_open.empty()) {
        return;
    }
    const Open& cell = m_open.back();
    if (cell.mode != Mode::written || !cell.tag_end || !is_cell(lowered(name_of(cell.node)))) {
        return;
    }
    const std::string_view since = std::string_view(m_out).substr(*cell.tag_end + 1);
    const bool nothing_since = std::all_of(since.begin(), since.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    });
    if (nothing_since) {
        m_out.insert(*cell.tag_end, " bgcolor=\"" + panel + "\"");
    }
}

// The colour of a table's first cell that has one: what a dark table drawn
// as a border around a light cell shows most of.
std::optional<std::string> Writer::first_cell_colour(const xmlNode* table) const {
    std::optional<std::string> found;
    const auto in_row = [&](const xmlNode* row) {
        for_children(row, [&](const xmlNode* cell, std::string_view name) {
            if (!found && is_cell(name)) {
                const std::string colour = background_of(cell);
                if (!colour.empty()) {
                    found = colour;
                }
            }
        });
    };
    for_children(table, [&](const xmlNode* child, std::string_view name) {
        if (name == "tr") {
            in_row(child);
        } else if (is_one_of(name, {"thead", "tbody", "tfoot"})) {
            for_children(child, [&](const xmlNode* row, std::string_view row_name) {
                if (row_name == "tr") {
                    in_row(row);
                }
            });
        }
    });
    return found;
}

std::string Writer::background_of(const xmlNode* element) const {
    if (const std::optional<std::string> colour = attribute(element, "bgcolor")) {
        if (const std::optional<std::string> read = page_style::colour(*colour)) {
            return *read;
        }
    }
    if (const std::optional<std::string> style = attribute(element, "style")) {
        const page_style::Declarations read =
            page_style::declarations(*style, m_limits, [](std::string_view) { return std::nullopt; });
        const std::size_t at = read.text.find("background-color: ");
        if (at != std::string::npos) {
            const std::size_t end = read.text.find(';', at);
            return read.text.substr(at + 18, end - at - 18);
        }
    }
    return {};
}

void Writer::note_sheet(const xmlNode* element, std::string_view name) {
    if (name == "style") {
        std::string text;
        for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
            if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) &&
                child->content != nullptr) {
                text += reinterpret_cast<const char*>(child->content);
            }
        }
        const std::optional<std::string> media = attribute(element, "media");
        const std::string shown = media ? lowered(*media) : "";
        if (!media || shown.empty() || shown.find("screen") != std::string::npos ||
            shown.find("all") != std::string::npos) {
            m_style.add_sheet(true, std::move(text));
        }
    } else if (name == "link") {
        const std::string rel = lowered(attribute(element, "rel").value_or(""));
        const std::optional<std::string> href = attribute(element, "href");
        if (href && rel.find("stylesheet") != std::string::npos &&
            rel.find("alternate") == std::string::npos) {
            if (const std::optional<std::string> address = web_address(*href, m_base)) {
                m_style.add_sheet(false, *address);
            }
        }
    }
}

void Writer::note_sheets(const xmlNode* top) {
    const xmlNode* node = top->children;
    while (node != nullptr) {
        if (node->type == XML_ELEMENT_NODE) {
            note_sheet(node, lowered(name_of(node)));
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
        }
        while (node != top && node->next == nullptr) {
            node = node->parent;
        }
        node = node != top ? node->next : nullptr;
    }
}

void Writer::write_start(const xmlNode* element, std::string_view name) {
    if (is_block(name)) {
        new_block();
    }
    if (name == "br" || name == "img" || name == "hr") {
        pay_line();
    }
    if (name == "br") {
        m_run = 0;
        m_word = 0;
        m_line_px = 0;
        ++m_block_lines;
        m_price.pay(price::line_break(m_block_lines));
        if (m_price.stopped() || !m_price.pay_height(kLinePx) || m_price.text_only()) {
            // Past the budget a break is a blank.
            m_out += ' ';
            return;
        }
    }
    if (m_price.stopped()) {
        return;
    }
    if (name == "li") {
        // An item is one of its list's blocks.
        if (Open* const list = list_around()) {
            list->list_blocks += 1;
            m_price.pay(price::list_block(list->list_blocks));
        }
    }
    m_body_written = m_body_written || name == "body";
    m_start_written = true;
    // A picture wider than the line is laid out on a line of its own, but
    // the toolkit gives the line before it the picture's height, which
    // pushes a caption before it down by half the picture: it is given a
    // line of its own first. The toolkit lays out what follows a paragraph
    // in the paragraph's last line.
    if (name == "img" && m_line_content && picture_wider_than_line(element)) {
        ++m_block_lines;
        m_price.pay(price::line_break(m_block_lines));
        if (m_price.pay_height(kLinePx)) {
            m_out += "<br>";
        }
    }
    m_line_content = !is_block(name) && name != "br" && (m_line_content || name == "img");
    if (name == "img" && !m_waiting_anchors.empty()) {
        place_anchors(true);
    }
    m_start_anchors_wait = !is_void(name) && (attribute(element, "id") || attribute(element, "name")) &&
                           starts_with_picture(element);
    m_after_block = m_after_block && !is_block(name) && !is_void(name);
    m_out += '<';
    m_out += name;
    std::optional<std::size_t> picture;
    std::optional<std::string> width;
    std::optional<std::string> height;
    double vertical = 0;
    page_style::Declarations box;
    std::string style_text;
    for (const xmlAttr* a = element->properties; a != nullptr; a = a->next) {
        const std::string key = a->name != nullptr ? lowered(reinterpret_cast<const char*>(a->name)) : "";
        const std::string value = attribute_value(a);
        if (name == "img" && (key == "src" || key == "source")) {
            if (!picture) {
                picture = picture_for(value);
                if (picture) {
                    write_attribute("src", picture_name(*picture));
                }
            }
            continue;
        }
        if (key == "style") {
            const page_style::Declarations style = page_style::declarations(
                value, m_limits, [this](std::string_view reference) -> std::optional<std::string> {
                    const std::optional<std::size_t> shown = picture_for(reference);
                    return shown && m_price.pay_background_picture()
                               ? std::optional<std::string>(picture_name(*shown))
                               : std::nullopt;
                });
            vertical += style.vertical_px;
            box.horizontal_px += style.horizontal_px;
            box.width = style.width ? style.width : box.width;
            box.no_wrap = box.no_wrap || style.no_wrap;
            box.keeps_lines = box.keeps_lines || style.keeps_lines;
            box.keeps_breaks = box.keeps_breaks || style.keeps_breaks;
            box.floats = box.floats || style.floats;
            box.font.add(style.font);
            style_text = style.text;
            continue;
        }
        const std::optional<std::string> clean = clean_attribute(element, name, key, value);
        if (!clean) {
            continue;
        }
        if (key == "width" && name == "img") {
            width = clean;
            continue;
        }
        if (key == "height") {
            if (name == "img") {
                height = clean;
                continue;
            }
            vertical += page_style::length(*clean).value_or(page_style::Length{}).value;
        }
        if (key == "id" || (key == "name" && name == "a")) {
            if (m_start_anchors_wait) {
                wait_anchor(*clean);
                continue;
            }
            if (!pay_anchor(*clean)) {
                continue;
            }
        }
        if (name == "img" && key == "align" && (*clean == "left" || *clean == "right")) {
            box.floats = true;
        }
        if (key == "class") {
            m_start_classes = *clean;
        } else if (key == "id") {
            m_start_id = *clean;
        }
        write_attribute(key, *clean);
    }
    // In a table a preformatted line too long for its cell's share would
    // take the room of the cells beside it: it wraps where it may break.
    if (!m_tables.empty() &&
        (name == "pre" || box.keeps_lines || m_style.box(name, m_start_classes, m_start_id).keeps_lines)) {
        style_text += "white-space: pre-wrap; ";
    }
    // A rule's line given a proportional height of nothing takes none, and
    // the toolkit draws every such rule of the page on its first screen.
    if (name == "hr") {
        style_text += "line-height: normal; ";
    }
    if (!style_text.empty()) {
        write_attribute("style", style_text);
    }
    if (name == "img") {
        // A picture stands on a line of its own height at most.
        ++m_block_pictures;
        m_price.pay(price::picture(m_block_pictures));
        // Whatever height is written counts, the page's or the picture's own.
        vertical += write_picture_size(picture.value_or(m_pictures.size()), width, height);
        if (box.floats || m_style.box(name, m_start_classes, m_start_id).floats) {
            ++m_block_floats;
            ++m_page_floats;
            m_price.pay(price::floating_picture(m_block_floats, m_page_floats, m_picture_area));
        }
    }
    if (name == "table") {
        const Grid grid = grid_of(element);
        const auto number = [element](const char* key, long most) {
            const std::optional<std::string> text = attribute(element, key);
            const std::optional<long> read = text ? leading_integer(*text) : std::nullopt;
            return static_cast<double>(std::clamp(read.value_or(2), 0L, most));
        };
        // Each row takes its cells' spacing, padding and borders.
        vertical += static_cast<double>(grid.rows) *
                    (number("cellspacing", kMaxCellSpacing) + 2 * number("cellpadding", kMaxCellSpacing) +
                     2 * number("border", kMaxBorder));
        ++m_table_depth;
    }
    m_start_width = content_width(element, name, box);
    const SheetBox sheet = m_style.box(name, m_start_classes, m_start_id);
    // The toolkit sizes the headings, <big> and <font size> from the
    // page's font; the page's sizes are taken as if each applied.
    page_style::FontBound font = box.font;
    font.add(sheet.font);
    if (is_one_of(name, {"h1", "h2", "h3", "h4", "h5", "h6", "big"}) ||
        (name == "font" && attribute(element, "size"))) {
        font.add({0, 0, page_style::kMostAdjustedFont});
    }
    m_start_font_px = std::min(kMaxFontPx, font.most(m_start_font_px, m_page_font_px));
    m_start_no_wrap =
        name == "nobr" || (is_cell(name) && attribute(element, "nowrap")) || box.no_wrap || sheet.no_wrap;
    m_start_keeps_breaks = name == "pre" || box.keeps_breaks || sheet.keeps_breaks;
    m_pre += name == "pre" ? 1 : 0;
    m_nodes += 1;
    m_price.pay_height(vertical);
    // Closed in the tag, as the toolkit reads a void element.
    m_out += is_void(name) ? " />" : ">";
}

void Writer::write_attribute(std::string_view key, std::string_view value) {
    m_out += ' ';
    m_out += key;
    m_out += "=\"";
    m_out += escape_markup(value);
    m_out += '"';
}

std::optional<std::string> Writer::clean_attribute(const xmlNode* element, std::string_view name,
                                                   std::string_view key, const std::string& value) {
    const auto keyword =
        [&value](std::initializer_list<std::string_view> allowed) -> std::optional<std::string> {
        const std::string word = lowered(trimmed(value));
        return is_one_of(word, allowed) ? std::optional<std::string>(word) : std::nullopt;
    };
    const auto length = [this, &value](bool percent) -> std::optional<std::string> {
        const std::optional<page_style::Length> read = page_style::length(value);
        if (!read || (read->percent && !percent)) {
            return std::nullopt;
        }
        if (read->percent) {
            return page_style::number_text(std::clamp(read->value, 0.0, 100.0)) + "%";
        }
        return page_style::number_text(std::clamp(read->value, 0.0, m_limits.max_length));
    };
    const auto number = [&value](long low, long high) -> std::optional<std::string> {
        const std::optional<long> read = leading_integer(value);
        return read ? std::optional<std::string>(std::to_string(std::clamp(*read, low, high))) : std::nullopt;
    };
    const bool block = is_block(name) && name != "table" && !is_cell(name) && name != "tr";
    if (key == "class") {
        std::string classes;
        std::size_t kept = 0;
        for (const std::string_view each : split_text(value, " ")) {
            if (is_ident(each) && kept++ < kMaxClasses) {
                classes += classes.empty() ? std::string(each) : " " + std::string(each);
            }
        }
        return classes.empty() ? std::nullopt : std::optional<std::string>(classes);
    }
    if (key == "id") {
        // An id is an anchor's name too ("method.new"), which no selector
        // the style reader keeps asks for.
        return anchor_name(value);
    }
    if (key == "dir") {
        return keyword({"ltr", "rtl"});
    }
    if (key == "align" && block) {
        return keyword({"left", "right", "center", "justify"});
    }
    if (name == "a") {
        if (key == "href") {
            return link(value);
        }
        if (key == "name") {
            return anchor_name(value);
        }
        return std::nullopt;
    }
    if (key == "bgcolor" && is_one_of(name, {"body", "table", "tr", "td", "th"})) {
        return page_style::colour(value);
    }
    if (key == "background" && is_one_of(name, {"body", "table", "tr", "td", "th"})) {
        const std::optional<std::size_t> picture = picture_for(value);
        return picture && m_price.pay_background_picture()
                   ? std::optional<std::string>(picture_name(*picture))
                   : std::nullopt;
    }
    if (name == "font") {
        if (key == "color") {
            return page_style::colour(value);
        }
        if (key == "size") {
            const std::string_view text = trimmed(value);
            const std::optional<long> read = leading_integer(text);
            if (!read) {
                return std::nullopt;
            }
            const bool relative = !text.empty() && (text.front() == '+' || text.front() == '-');
            const long size = relative ? std::clamp(*read, -6L, 6L) : std::clamp(*read, 1L, 7L);
            return relative && size >= 0 ? "+" + std::to_string(size) : std::to_string(size);
        }
        if (key == "face") {
            return page_style::font_families(value, false);
        }
        return std::nullopt;
    }
    if (name == "img") {
        if (key == "width" || key == "height") {
            return length(true);
        }
        if (key == "align") {
            return keyword({"left", "right", "middle", "top", "bottom"});
        }
        return std::nullopt;
    }
    if (name == "table") {
        if (key == "border") {
            return number(0, kMaxBorder);
        }
        if (key == "cellspacing" || key == "cellpadding") {
            return number(0, kMaxCellSpacing);
        }
        if (key == "width" || key == "height") {
            return length(key == "width");
        }
        if (key == "align") {
            return keyword({"left", "right", "center"});
        }
        return std::nullopt;
    }
    if (is_cell(name) || name == "tr") {
        if (key == "align") {
            return keyword({"left", "right", "center", "justify"});
        }
        if (key == "valign") {
            return keyword({"top", "middle", "bottom", "baseline"});
        }
        if (is_cell(name) && (key == "colspan" || key == "rowspan")) {
            return std::to_string(span_of(element, key == "colspan" ? "colspan" : "rowspan"));
        }
        if (is_cell(name) && (key == "width" || key == "height")) {
            return length(key == "width");
        }
        if (is_cell(name) && key == "nowrap") {
            return std::string("nowrap");
        }
        return std::nullopt;
    }
    if (name == "ol" || name == "ul") {
        if (key == "type") {
            const std::string_view type = trimmed(value);
            return is_one_of(type, {"1", "a", "A", "i", "I", "disc", "circle", "square"})
                       ? std::optional<std::string>(type)
                       : std::nullopt;
        }
        if (key == "start") {
            return number(0, 1'000'000);
        }
        return std::nullopt;
    }
    if (name == "hr" && key == "width") {
        return length(true);
    }
    return std::nullopt;
}

// A picture is laid out at its own size, or the size the page gives it,
// kept in proportion and within the longest length a page may give; the
// size is written whenever it is known, as the picture may be held smaller.
// Gives the height written, in px.
Writer::Sized Writer::picture_box(std::size_t picture, const std::optional<std::string>& width,
                                  const std::optional<std::string>& height) const {
    const PictureSize own =
        picture < m_resources.picture_sizes.size() ? m_resources.picture_sizes[picture] : PictureSize{};
    const auto px = [](const std::optional<std::string>& text) -> std::optional<double> {
        const std::optional<page_style::Length> read = text ? page_style::length(*text) : std::nullopt;
        return read && !read->percent && read->value > 0 ? std::optional<double>(read->value) : std::nullopt;
    };
    std::optional<double> wide = px(width);
    std::optional<double> tall = px(height);
    if (own.width > 0 && own.height > 0) {
        const double aspect = static_cast<double>(own.width) / own.height;
        if (!wide && !tall && !width && !height) {
            wide = own.width;
            tall = own.height;
        } else if (wide && !height) {
            tall = *wide / aspect;
        } else if (tall && !width) {
            wide = *tall * aspect;
        }
        if (wide && tall) {
            const double most = m_limits.max_length;
            const double scale = std::min({1.0, most / *wide, most / *tall});
            wide = *wide * scale;
            tall = *tall * scale;
        }
    }
    // In a table a picture wider than its cell's share would take the room
    // of the cells beside it, down to a character a line: it is made no
    // wider than the share, in proportion, but never narrower than a
    // quarter of the box, which leaves the cells beside it room enough; an
    // icon in a narrow cell widens it, as a browser's does.
    const double share = std::max(text_width(), m_view_width / 4);
    if (!m_tables.empty() && wide && *wide > share) {
        tall = tall ? std::optional<double>(*tall * share / *wide) : std::nullopt;
        wide = share;
    }
    return {wide, tall};
}

// Whether a picture is wider than the narrowest line it may stand in.
bool Writer::picture_wider_than_line(const xmlNode* element) {
    std::optional<std::string> source = attribute(element, "src");
    source = source ? source : attribute(element, "source");
    const std::optional<std::string> address = source ? web_address(trimmed(*source), m_base) : std::nullopt;
    if (!address) {
        return false;
    }
    const auto known = std::find(m_pictures.begin(), m_pictures.end(), *address);
    const auto index = static_cast<std::size_t>(known - m_pictures.begin());
    const auto given = [&](const char* key) -> std::optional<std::string> {
        const std::optional<std::string> value = attribute(element, key);
        return value ? clean_attribute(element, "img", key, *value) : std::nullopt;
    };
    const std::optional<double> wide = picture_box(index, given("width"), given("height")).wide;
    return wide && *wide > text_width();
}

double Writer::write_picture_size(std::size_t picture, const std::optional<std::string>& width,
                                  const std::optional<std::string>& height) {
    auto [wide, tall] = picture_box(picture, width, height);
    const auto written = [](const std::optional<std::string>& given, const std::optional<double>& read) {
        return read ? std::optional<std::string>(std::to_string(std::max(1L, std::lround(*read)))) : given;
    };
    if (const std::optional<std::string> text = written(width, wide)) {
        write_attribute("width", *text);
    }
    const std::optional<std::string> written_height = written(height, tall);
    m_picture_area = 0;
    if (!written_height) {
        return 0;
    }
    write_attribute("height", *written_height);
    const std::optional<page_style::Length> read = page_style::length(*written_height);
    m_picture_area = wide && tall ? *wide * *tall : 0;
    return read && !read->percent ? read->value : 0;
}

// A link as the page wrote it, parsed and encoded, when it leads to a web
// address or a place in the page; the box resolves it against the page's
// address as the writer did.
std::optional<std::string> Writer::link(std::string_view reference) const {
    reference = trimmed(reference);
    if (reference.size() > kMaxAnchor) {
        return std::nullopt;
    }
    const QUrl parsed(QString::fromUtf8(reference.data(), static_cast<qsizetype>(reference.size())),
                      QUrl::TolerantMode);
    if (!parsed.isValid() || !is_web_url(m_base.resolved(parsed))) {
        return std::nullopt;
    }
    return parsed.toEncoded().toStdString();
}

std::optional<std::size_t> Writer::picture_for(std::string_view reference) {
    const std::optional<std::string> address = web_address(trimmed(reference), m_base);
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

SafePage Writer::take(bool cut) {
    // Anchors at the page's end land there.
    if (!m_waiting_anchors.empty() && !m_price.stopped()) {
        m_out += "<p>";
        place_anchors(true);
        m_out += "</p>";
    }
    // Rules are written before the body, which the toolkit styles as it
    // reads it, and priced by the elements written.
    // A sheet cut by the budget leaves the page's text whole: no mark.
    const bool stopped = m_price.stopped();
    const bool cut_before = m_price.cut();
    std::string rules =
        m_style.write(m_price, m_nodes, [this](std::string_view address) -> std::optional<std::string> {
            const std::optional<std::size_t> shown = picture_for(address);
            return shown ? std::optional<std::string>(picture_name(*shown)) : std::nullopt;
        });
    m_price.set_stopped(stopped);
    m_price.set_cut(cut_before);
    std::string html = "<html><head>";
    if (!rules.empty()) {
        html += "<style>" + rules + "</style>";
    }
    html += "</head>";
    html += m_out;
    html += "</html>";
    SafePage page{std::move(html), std::move(m_pictures), m_style.take_wanted(), m_price.cut() || cut,
                  m_price.spent()};
    return page;
}

} // namespace

SafePage safe_page(std::string_view source, std::string_view address, const PageView& view,
                   const PageResources& resources) {
    const QUrl base(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())),
                    QUrl::TolerantMode);
    Writer writer(base, view, resources);
    const std::unique_ptr<htmlParserCtxt, ParserFree> parser(htmlNewParserCtxt());
    if (!parser) {
        return writer.take(true);
    }
    const std::optional<std::string> cut_source = with_long_texts_cut(source);
    const std::string_view read = cut_source ? std::string_view(*cut_source) : source;
    const std::unique_ptr<xmlDoc, DocFree> doc(htmlCtxtReadMemory(
        parser.get(), read.data(), static_cast<int>(std::min<std::size_t>(read.size(), INT32_MAX)), nullptr,
        "UTF-8", kParseOptions));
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

} // namespace page
