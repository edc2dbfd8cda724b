#pragma once
// The page writer: it walks the parsed page once, writing each element it
// keeps and the text it holds, and pays for each from the page's budget.
// Its members are written in files by what they do: the walk and the
// widths (page_writer.cpp), the elements kept and their attributes
// (page_writer_elements.cpp), text and lines (page_writer_text.cpp),
// anchors and links (page_writer_anchors.cpp), pictures and backgrounds
// (page_writer_pictures.cpp), style sheets (page_writer_sheets.cpp).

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
inline constexpr double kMaxFontPx = 48;
// Lengths are clamped to about four heights of the help box.
inline constexpr double kMaxLength = 2048;
inline constexpr double kSideShare = 8;

inline constexpr int kMaxBorder = 16;
inline constexpr int kMaxCellSpacing = 64;
inline constexpr std::size_t kMaxAnchor = 4096;
inline constexpr std::size_t kMaxClasses = 8;
// Names of anchors without content of their own, waiting for the content
// they stand before.
inline constexpr std::size_t kMaxWaitingAnchors = 16;

class Writer {
public:
    Writer(const QUrl& base, const PageView& view, const PageResources& resources);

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

} // namespace page::html
