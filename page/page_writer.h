#pragma once
// The page writer: it walks the parsed page once, writing each element it
// keeps and the text it holds, and pays for each from the page's budget.
// It owns the open elements and the widths and fonts they give their
// content; the paragraph's lines (PageLines), the anchor names
// (PageAnchors), the pictures (PagePictures) and the style (PageStyleWriter)
// keep their own state, and an element's attributes are read by
// page_attributes.h.

#include "page/page_anchors.h"
#include "page/page_lines.h"
#include "page/page_pictures.h"
#include "page/page_price.h"
#include "page/page_style.h"
#include "page/page_style_writer.h"
#include "page/safe_page.h"

#include <libxml/tree.h>

#include <QUrl>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace page::html {

// What the toolkit indents a list's items by at each level, a block
// quotation on each side, and a definition.
inline constexpr double kListIndentPx = 40;
inline constexpr double kQuoteIndentPx = 80;
inline constexpr double kDefinitionIndentPx = 40;
// Lengths are clamped to about four heights of the help box.
inline constexpr double kMaxLength = 2048;
inline constexpr double kSideShare = 8;

class Writer {
public:
    // `budget` is what the page's layout may cost (price::kBudget for one
    // layout).
    Writer(const QUrl& base, const PageView& view, const PageResources& resources, double budget);

    // Writes the page, or as much of it as makes `written_at_most` bytes of
    // markup, a table it began whole; past that only its pictures are
    // named, in the order the whole page names them.
    void write(xmlDoc* doc, std::size_t written_at_most);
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
        // The largest its text's font may be, in px, and the line-height its
        // lines may have.
        double font_px = 0;
        page_style::LineBound line;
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
    void name_pictures(const xmlNode* node);
    void leave(const Open& open);
    void text(std::string_view text);
    Mode mode_for(const xmlNode* element, std::string_view name);
    Open* list_around();
    bool keeps_breaks() const;
    bool wraps() const;
    std::size_t anchors_around() const;
    void leave_names_to_content(const xmlNode* node, std::string_view name);
    int tables_laid() const;
    void new_block();
    void separate(std::string_view with);
    void start_line_after_block();
    // Writes the start tag of `open`'s element and gives `open` what the
    // element gives its content; false when no start tag was written.
    bool write_start(const xmlNode* element, std::string_view name, Open& open);
    void write_attribute(std::string_view key, std::string_view value);
    void colour_cell_under(const std::string& panel);
    double text_width() const;
    double font_px() const;
    // How tall a line of the text now written may be, in px.
    double line_px() const;
    // The narrowest `open`'s element may lay its content out at.
    double content_width(const xmlNode* element, std::string_view name, const page_style::Declarations& style,
                         const Open& open);

    QUrl m_base;
    double m_view_width;
    double m_page_font_px;
    // The font and line-height the page's root gives all it holds, by the
    // rules for it.
    double m_root_font_px;
    page_style::LineBound m_root_line;
    page_style::Limits m_limits;
    // Declared before the parts that hold it.
    PagePrice m_price;
    PageStyleWriter m_style;
    PageLines m_lines;
    PageAnchors m_anchors;
    PagePictures m_pictures;
    std::string m_out;
    std::vector<Open> m_open;
    std::vector<OpenTable> m_tables;
    std::unordered_map<const xmlNode*, double> m_table_sizes;
    // How many tables the element being written lies in, written or flat.
    int m_table_depth = 0;
    int m_flat_tables = 0;
    int m_pre = 0;
    bool m_body_written = false;
    std::size_t m_written_at_most = kWholePage;
    bool m_written_enough = false;
    // Nodes written (elements and texts): what a style rule for any element
    // is checked against.
    double m_nodes = 0;
    // Where the markup ended just after a <div> that held only text was
    // closed, while nothing follows it yet.
    std::optional<std::size_t> m_text_div_end;
};

} // namespace page::html
