#include "page/page_writer.h"

#include "page/page_attributes.h"
#include "page/page_elements.h"
#include "page/page_price.h"
#include "page/page_sheets.h"
#include "page/page_style.h"
#include "page/page_style_writer.h"
#include "page/page_tables.h"
#include "page/page_text.h"
#include "platform/text_util.h"

#include <QUrl>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <libxml/tree.h>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace page::html {

using price::kCharPx;
using price::kMaxFontPx;

using page_style::lowered;
using platform::escape_markup;

namespace {

// The written markup with only the classes the rules written name (each
// lowered in `named`), and no class attribute where it names none: the
// toolkit reads an element's classes for every rule that names a class,
// and slowly. A '"' in the text or in a value is written as a reference:
// ' class="' begins an attribute there, and the next '"' ends it.
std::string with_classes_named(const std::string& out, const std::unordered_set<std::string>& named) {
    constexpr std::string_view kClass = " class=\"";
    std::string kept;
    kept.reserve(out.size());
    std::size_t at = 0;
    for (std::size_t found = out.find(kClass); found != std::string::npos; found = out.find(kClass, at)) {
        const std::size_t end = out.find('"', found + kClass.size());
        if (end == std::string::npos) {
            break;
        }
        kept.append(out, at, found - at);
        std::string classes;
        const std::string_view value(out.data() + found + kClass.size(), end - found - kClass.size());
        for (const std::string_view word : platform::split_text(value, " ")) {
            if (!word.empty() && named.contains(lowered(word))) {
                classes += classes.empty() ? std::string(kClass) : " ";
                classes += word;
            }
        }
        kept += classes.empty() ? classes : classes + '"';
        at = end + 1;
    }
    kept.append(out, at);
    return kept;
}

} // namespace

Writer::Writer(const QUrl& base, const PageView& view, const PageResources& resources, double budget)
    : m_base(base), m_view_width(std::max(64, view.width)),
      m_page_font_px(std::clamp(static_cast<double>(view.font_pixels), 1.0, kMaxFontPx)),
      m_root_font_px(m_page_font_px), m_price(budget), m_style(base, resources, m_limits), m_lines(m_price),
      m_anchors(m_price), m_pictures(base, resources, {m_view_width, kMaxLength}, m_price) {
    m_limits.max_length = kMaxLength;
    // A page's side margins were meant for a wider window, or for floats
    // the toolkit does not lay out: they keep most of the box for text.
    m_limits.max_side = m_view_width / kSideShare;
    m_limits.max_font = kMaxFontPx;
}

void Writer::write(xmlDoc* doc, std::size_t written_at_most) {
    const xmlNode* top = reinterpret_cast<const xmlNode*>(doc);
    m_table_sizes = table_sizes(top);
    // The rules are written and priced after the body, by what they style;
    // what they take from the text's width is known before.
    note_sheets(top, m_base, m_style);
    m_written_at_most = written_at_most;
    m_style.read_boxes();
    const SheetBox root = m_style.box("html", std::string(), std::string());
    m_root_font_px = std::min(kMaxFontPx, root.font.most(m_page_font_px, m_page_font_px));
    m_root_line = root.line;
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

// The pictures an element and what it holds show, named as the written
// page names them, so a page written in part asks for the pictures the
// whole page shows under the same numbers.
void Writer::name_pictures(const xmlNode* element) {
    const xmlNode* node = element;
    while (node != nullptr) {
        const std::string name = node->type == XML_ELEMENT_NODE ? lowered(name_of(node)) : std::string();
        if (name == "img") {
            for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
                const std::string key =
                    a->name != nullptr ? lowered(reinterpret_cast<const char*>(a->name)) : "";
                if (key == "src" || key == "source") {
                    (void)m_pictures.picture_for(attribute_value(a));
                    break;
                }
            }
        }
        if (!name.empty() && !is_dropped(name) && node->children != nullptr) {
            node = node->children;
            continue;
        }
        while (node != element && node->next == nullptr) {
            node = node->parent;
        }
        node = node != element ? node->next : nullptr;
    }
}

// The written list whose blocks the text's paragraphs are, if any.
Writer::Open* Writer::list_around() {
    return !m_open.empty() && m_open.back().list ? &m_open[*m_open.back().list] : nullptr;
}

bool Writer::keeps_breaks() const {
    return m_pre > 0 || (!m_open.empty() && m_open.back().keeps_breaks);
}

// Where a blank is a break: in preformatted text and where the page keeps
// lines whole, the toolkit breaks a line too long for the box anywhere.
bool Writer::wraps() const {
    return m_pre == 0 && (m_open.empty() || !m_open.back().no_wrap);
}

// The anchor names the text now written is given, as one key.
std::size_t Writer::anchors_around() const {
    return m_open.empty() ? 0 : m_open.back().anchors;
}

void Writer::new_block() {
    m_pictures.new_block();
    m_lines.new_block();
}

double Writer::text_width() const {
    return m_open.empty() ? m_view_width : m_open.back().width;
}

double Writer::font_px() const {
    return m_open.empty() ? m_root_font_px : m_open.back().font_px;
}

double Writer::line_px() const {
    const page_style::LineBound& line = m_open.empty() ? m_root_line : m_open.back().line;
    return price::line(font_px(), line.factor, line.px);
}

// The width an element's content may be laid out at, at the narrowest: what
// its parent's content has, less its indents, margins, padding and borders,
// and in a table the cell's share or width.
double Writer::content_width(const xmlNode* element, std::string_view name,
                             const page_style::Declarations& style, const Open& open) {
    const double outer = text_width();
    const SheetBox sheet = m_style.box(name, open.classes, open.id);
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
        const double width = std::max(0.0, std::min(outer, given(outer).value_or(outer)) - inset);
        const CellRoom room = cell_room(element, width);
        m_tables.push_back({width, room.free, room.inset, {}});
        return room.free;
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
    // Never inside a table: its columns take their widths from every row.
    if (m_out.size() >= m_written_at_most && m_table_depth == 0) {
        m_written_enough = true;
        name_pictures(node);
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
    // Whether a written element's start tag was written.
    bool started = false;
    open.width = text_width();
    open.font_px = font_px();
    open.line = m_open.empty() ? m_root_line : m_open.back().line;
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
        m_anchors.start(open.anchors);
        started = write_start(node, name, open);
        open.anchors = m_anchors.started();
        if (started && !is_void(name) && !m_out.empty() && m_out.back() == '>') {
            open.tag_end = m_out.size() - 1;
        }
        break;
    case Mode::flat_table: {
        ++m_flat_tables;
        ++m_table_depth;
        const std::string panel = background_of(node, m_limits);
        m_tables.push_back({open.width, open.width, 0, panel});
        colour_cell_under(first_cell_colour(node, m_limits).value_or(panel));
        separate("<br>");
        break;
    }
    case Mode::flat_row:
        // A flat table's row is a paragraph of its own; its cells carry its
        // colour.
        new_block();
        if (!m_price.text_only() && m_price.pay(price::element())) {
            m_out += "<div>";
            m_anchors.after_block_while(false);
            open.closes_tag = true;
        } else {
            separate("<br>");
        }
        break;
    case Mode::flat_cell: {
        // Its own paragraphs, so every one in it lies on its colour: its
        // own, its row's or its table's. A cell that only holds tables
        // leaves them their own colours, with none of its own between them.
        std::string background = background_of(node, m_limits);
        if (background.empty() && !m_open.empty() && lowered(name_of(m_open.back().node)) == "tr") {
            background = background_of(m_open.back().node, m_limits);
        }
        if (background.empty() && !m_tables.empty()) {
            background = m_tables.back().flat_background;
        }
        if (!background.empty() && !holds_only(node, {"table"}) && !m_price.text_only() &&
            m_price.pay(price::element())) {
            new_block();
            m_out += "<div style=\"background-color: " + background + "\">";
            m_anchors.after_block_while(false);
            open.closes_tag = true;
        }
        break;
    }
    case Mode::unwrapped:
        leave_names_to_content(node, name);
        break;
    }
    if (mode == Mode::flat_table || mode == Mode::flat_row || mode == Mode::flat_cell) {
        leave_names_to_content(node, name);
    }
    if (m_price.stopped()) {
        // What the height stopped is closed with the rest.
        if (mode == Mode::written && started) {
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

// What is left out, or written flat, leaves its anchor names to the
// content after it.
void Writer::leave_names_to_content(const xmlNode* node, std::string_view name) {
    for (const char* key : {"id", "name"}) {
        const std::optional<std::string> value =
            key == std::string_view("id") || name == "a" ? attribute(node, key) : std::nullopt;
        if (const std::optional<std::string> clean = value ? anchor_name(*value) : std::nullopt) {
            m_anchors.wait(*clean);
        }
    }
}

// The tables laid out as tables that the content now written lies in.
int Writer::tables_laid() const {
    return m_table_depth - m_flat_tables;
}

void Writer::leave(const Open& open) {
    const std::string name = lowered(name_of(open.node));
    switch (open.mode) {
    case Mode::written: {
        if (!is_void(name)) {
            const bool text_only_div = name == "div" && open.tag_end && m_out.size() > *open.tag_end + 1 &&
                                       m_out.find('<', *open.tag_end + 1) == std::string::npos;
            m_out += "</";
            m_out += name;
            m_out += '>';
            if (text_only_div) {
                m_text_div_end = m_out.size();
            }
        }
        // The toolkit styles each node of an element's content again with
        // the rules the element matched, and for a rule with a part for any
        // ancestor, walks up the element's ancestors each time.
        const double held = m_nodes - open.first_node;
        m_style.count(name, open.classes, open.id, {1, held, held * open.depth});
        if (name == "table") {
            m_tables.pop_back();
            --m_table_depth;
            m_lines.set_content(false);
        }
        m_pre -= name == "pre" ? 1 : 0;
        if (is_block(name)) {
            new_block();
            m_anchors.close_block();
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
        if (open.closes_tag) {
            m_anchors.close_block();
        } else {
            separate("<br>");
        }
        new_block();
        break;
    case Mode::flat_cell:
        m_out += open.closes_tag ? "</div>" : "";
        if (open.closes_tag) {
            m_anchors.close_block();
        }
        separate(" ");
        break;
    case Mode::unwrapped:
        break;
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

bool Writer::write_start(const xmlNode* element, std::string_view name, Open& open) {
    if (is_block(name)) {
        new_block();
    } else if (name != "br") {
        start_line_after_block();
    }
    // A line where the element stands, in the font around it.
    const double around_px = line_px();
    if (name == "br" || name == "img" || name == "hr") {
        m_lines.pay_line(m_pictures.page_floats(), around_px);
    }
    if (name == "br") {
        m_lines.end_line();
        m_lines.pay_break();
        if (m_price.stopped() || !m_price.pay_height(m_lines.break_px(around_px)) || m_price.text_only()) {
            // Past the budget a break is a blank.
            m_out += ' ';
            return false;
        }
    }
    if (m_price.stopped()) {
        return false;
    }
    if (name == "li") {
        // An item is one of its list's blocks.
        if (Open* const list = list_around()) {
            list->list_blocks += 1;
            m_price.pay(price::list_block(list->list_blocks));
        }
    }
    m_body_written = m_body_written || name == "body";
    // A picture wider than the line is laid out on a line of its own, but
    // the toolkit gives the line before it the picture's height, which
    // pushes a caption before it down by half the picture: it is given a
    // line of its own first. The toolkit lays out what follows a paragraph
    // in the paragraph's last line.
    if (name == "img" && m_lines.has_content() &&
        m_pictures.wider_than_line(element, text_width(), !m_tables.empty())) {
        m_lines.pay_break();
        if (m_price.pay_height(m_lines.break_px(around_px))) {
            m_out += "<br>";
        }
    }
    m_lines.set_content(!is_block(name) && name != "br" && (m_lines.has_content() || name == "img"));
    if (name == "img" && m_anchors.waiting()) {
        m_anchors.place(m_out, anchors_around(), true, tables_laid());
    }
    // The element shows a picture first, which the toolkit gives no anchor
    // name: its anchor names wait for the picture.
    const bool anchors_wait = !is_void(name) && (attribute(element, "id") || attribute(element, "name")) &&
                              starts_with_picture(element);
    m_anchors.after_block_while(!is_block(name) && !is_void(name));
    m_out += '<';
    m_out += name;
    std::optional<std::size_t> picture;
    std::optional<std::string> width;
    std::optional<std::string> height;
    double vertical = 0;
    double picture_px = 0;
    page_style::Declarations box;
    std::string style_text;
    const page_style::Reference background = [this](std::string_view reference) {
        return m_pictures.background(reference);
    };
    const AttributeRules rules{m_base, m_limits.max_length, background};
    for (const xmlAttr* a = element->properties; a != nullptr; a = a->next) {
        const std::string key = a->name != nullptr ? lowered(reinterpret_cast<const char*>(a->name)) : "";
        const std::string value = attribute_value(a);
        if (name == "img" && (key == "src" || key == "source")) {
            if (!picture) {
                picture = m_pictures.picture_for(value);
                if (picture) {
                    write_attribute("src", picture_name(*picture));
                }
            }
            continue;
        }
        if (key == "style") {
            const page_style::Declarations style = page_style::declarations(value, m_limits, background);
            vertical += style.vertical_px;
            box.horizontal_px += style.horizontal_px;
            box.width = style.width ? style.width : box.width;
            box.no_wrap = box.no_wrap || style.no_wrap;
            box.keeps_lines = box.keeps_lines || style.keeps_lines;
            box.keeps_breaks = box.keeps_breaks || style.keeps_breaks;
            box.floats = box.floats || style.floats;
            box.font.add(style.font);
            box.line.add(style.line);
            style_text = style.text;
            continue;
        }
        const std::optional<std::string> clean = clean_attribute(element, name, key, value, rules);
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
            // The toolkit keeps no name for a table, its rows or cells: the
            // name waits for their first content, which says how to find
            // their top.
            if (const std::optional<AnchorElement> kind = anchor_element(name)) {
                m_anchors.wait(*kind, *clean, tables_laid() + (name == "table" ? 1 : 0));
                continue;
            }
            if (anchors_wait) {
                m_anchors.wait(*clean);
                continue;
            }
            if (!m_anchors.pay(*clean)) {
                continue;
            }
        }
        if (name == "img" && key == "align" && (*clean == "left" || *clean == "right")) {
            box.floats = true;
        }
        if (key == "class") {
            open.classes = *clean;
        } else if (key == "id") {
            open.id = *clean;
        }
        write_attribute(key, *clean);
    }
    // In a table a preformatted line too long for its cell's share would
    // take the room of the cells beside it: it wraps where it may break.
    if (!m_tables.empty() &&
        (name == "pre" || box.keeps_lines || m_style.box(name, open.classes, open.id).keeps_lines)) {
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
        m_pictures.pay_picture();
        const PagePictures::Written size = m_pictures.written_size(
            picture.value_or(m_pictures.count()), width, height, text_width(), !m_tables.empty());
        if (size.width) {
            write_attribute("width", *size.width);
        }
        if (size.height) {
            write_attribute("height", *size.height);
        }
        // Whatever height is written counts, the page's or the picture's
        // own; and the picture may take the room left in its line, so that
        // what follows it runs on in a line of its own.
        picture_px = size.height_px;
        vertical += picture_px + m_lines.break_px(around_px);
        if (box.floats || m_style.box(name, open.classes, open.id).floats) {
            m_pictures.pay_float();
        }
    }
    if (name == "table") {
        vertical += rows_px(element);
        ++m_table_depth;
    }
    open.width = content_width(element, name, box, open);
    const SheetBox sheet = m_style.box(name, open.classes, open.id);
    // The toolkit sizes the headings, <big> and <font size> from the
    // page's font; the page's sizes are taken as if each applied.
    page_style::FontBound font = box.font;
    font.add(sheet.font);
    if (is_one_of(name, {"h1", "h2", "h3", "h4", "h5", "h6", "big"}) ||
        (name == "font" && attribute(element, "size"))) {
        font.add({0, 0, page_style::kMostAdjustedFont});
    }
    open.font_px = std::min(kMaxFontPx, font.most(open.font_px, m_page_font_px));
    open.line.add(box.line);
    open.line.add(sheet.line);
    // A break or a rule is a line in its own font and line-height, which
    // may be taller than the one paid where it stands; a picture's line is
    // as tall as the picture times a proportional line-height.
    if (name == "br" || name == "hr") {
        vertical += std::max(0.0, price::line(open.font_px, open.line.factor, open.line.px) - around_px);
    }
    vertical += picture_px * (std::max(1.0, open.line.factor) - 1);
    open.no_wrap = open.no_wrap || name == "nobr" || (is_cell(name) && attribute(element, "nowrap")) ||
                   box.no_wrap || sheet.no_wrap;
    open.keeps_breaks = open.keeps_breaks || name == "pre" || box.keeps_breaks || sheet.keeps_breaks;
    m_pre += name == "pre" ? 1 : 0;
    m_nodes += 1;
    m_price.pay_height(vertical);
    // Closed in the tag, as the toolkit reads a void element.
    m_out += is_void(name) ? " />" : ">";
    return true;
}

void Writer::write_attribute(std::string_view key, std::string_view value) {
    m_out += ' ';
    m_out += key;
    m_out += "=\"";
    m_out += escape_markup(value);
    m_out += '"';
}

void Writer::separate(std::string_view with) {
    const std::string_view out(m_out);
    const bool separated = out.size() >= 4 && out.substr(out.size() - 4) == "<br>";
    if (!separated && !(with == " " && !out.empty() && out.back() == ' ')) {
        m_out += with;
        m_anchors.after_block_while(with != "<br>");
    }
    m_lines.set_content(m_lines.has_content() && with != "<br>");
}

// The toolkit takes a <div> that held only text for no block once it is
// closed, and runs what follows it inline on in its last line: an empty
// element in it has the toolkit close it as a block.
void Writer::start_line_after_block() {
    if (m_text_div_end && *m_text_div_end == m_out.size()) {
        m_out.insert(m_out.size() - std::string_view("</div>").size(), "<span></span>");
    }
    m_text_div_end.reset();
}

void Writer::text(std::string_view text) {
    const bool blank = std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    });
    const bool preformatted = keeps_breaks();
    if (blank && !preformatted && m_anchors.after_block()) {
        // Blanks between a block and what follows it show nothing; written,
        // the toolkit lays them, and what follows them, into the block's
        // last line.
        return;
    }
    if ((!blank || preformatted) && !m_lines.pay_line(m_pictures.page_floats(), line_px())) {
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
            const auto cut =
                std::find_if(shown.begin(), shown.end(), [&](char c) { return c == '\n' && ++seen > paid; });
            shown.erase(cut, shown.end());
            m_price.stop();
            breaks = paid;
        }
    }
    // A character is as wide as the font it may be in at most (a "W"
    // nearly), and a line is as tall as that font and the line-height in
    // force make it. Text runs on in the line before it: a paragraph's own
    // line is reckoned apart.
    const double font = font_px();
    const double chars = characters(shown);
    const auto ascii = static_cast<double>(std::count_if(
        shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    const double text_px =
        font * ascii + kCharPx * font / kMaxFontPx * (static_cast<double>(shown.size()) - ascii);
    const double char_px = chars > 0 ? text_px / chars : font;
    const double lines = m_lines.lines_of(shown, font, char_px, text_width());
    const double height = m_lines.text_px(lines + breaks, line_px());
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
    // Past the budget the text runs on in one paragraph, which the toolkit
    // lays out at once: only so much of it.
    if (m_price.text_only() && !m_price.pay_text_only(price::text(static_cast<double>(shown.size())))) {
        return;
    }
    m_lines.fit_line(shown, wraps(), preformatted, font);
    if (!m_price.text_only()) {
        m_price.pay(price::text(static_cast<double>(shown.size())));
    }
    if (!shown.empty()) {
        start_line_after_block();
    }
    if (m_anchors.waiting() && (!blank || preformatted) && !shown.empty()) {
        m_anchors.place(m_out, anchors_around(), m_anchors.after_block(), tables_laid());
    }
    m_anchors.after_block_while(blank || shown.empty());
    m_lines.set_content(m_lines.has_content() || (!blank && !shown.empty()));
    const std::string broken = m_lines.with_breaks(shown, wraps(), preformatted, text_width());
    const std::size_t line_end = preformatted ? broken.rfind('\n') : std::string::npos;
    m_pictures.add_text(characters(line_end == std::string::npos
                                       ? std::string_view(broken)
                                       : std::string_view(broken).substr(line_end + 1)),
                        line_end != std::string::npos);
    m_out += escape_markup(broken);
    m_nodes += 1;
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

SafePage Writer::take(bool cut) {
    // Anchors at the page's end land there.
    if (m_anchors.waiting() && !m_price.stopped()) {
        m_out += "<p>";
        m_anchors.place(m_out, anchors_around(), true, tables_laid());
        m_out += "</p>";
    }
    // Rules are written before the body, which the toolkit styles as it
    // reads it, and priced by the elements written.
    // A sheet cut by the budget leaves the page's text whole: no mark.
    const bool stopped = m_price.stopped();
    const bool cut_before = m_price.cut();
    std::string rules =
        m_style.write(m_price, m_nodes, [this](std::string_view address) -> std::optional<std::string> {
            const std::optional<std::size_t> shown = m_pictures.picture_for(address);
            return shown ? std::optional<std::string>(picture_name(*shown)) : std::nullopt;
        });
    m_price.set_stopped(stopped);
    m_price.set_cut(cut_before);
    m_out = with_classes_named(m_out, m_style.classes_named());
    std::string html = "<html><head>";
    if (!rules.empty()) {
        html += "<style>" + rules + "</style>";
    }
    html += "</head>";
    html += m_out;
    html += "</html>";
    SafePage page{std::move(html), m_pictures.take(), m_style.take_wanted(), m_price.cut() || cut,
                  m_price.spent(), m_written_enough,  m_price.height()};
    return page;
}

} // namespace page::html
