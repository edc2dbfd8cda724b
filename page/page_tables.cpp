/*
 * Measures HTML tables in a libxml2 tree: their grid, what laying them out costs, the room their
 * cells get, the height their rows add and the background they show. The grid comes from walking a
 * table's own rows, directly under it or inside a section, so a nested table's rows never count
 * towards the outer one. The cost, the cell room and the row height all build on that grid and on
 * spans held within fixed bounds. Nothing here changes the tree or keeps state between calls.
 */
#include "page/page_tables.h"

#include "page/page_elements.h"
#include "page/page_price.h"
#include "page/page_style.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace page::html {
namespace {

// Bounds both colspan and rowspan, so a single cell can add at most this many columns or rows to a
// grid, whatever number the page gives.
constexpr long kMaxSpan = 64;

} // namespace

long span_of(const xmlNode* cell, const char* name) {
    const std::optional<std::string> text = attribute(cell, name);
    const std::optional<long> span = text ? leading_integer(*text) : std::nullopt;
    // A missing or unreadable span counts as 1, and so does 0 or a negative one; 1000 becomes 64.
    // Callers can rely on a result of at least 1.
    return std::clamp(span.value_or(1), 1L, kMaxSpan);
}

// Whether every child of a table, section or row is one of `allowed`.
bool holds_only(const xmlNode* parent, std::initializer_list<std::string_view> allowed) {
    for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
        // Blank text between the tags is let through, since indented markup is full of it; other
        // text or an element outside the list makes the answer false.
        const bool element_allowed = child->type == XML_ELEMENT_NODE && is_one_of(name_of(child), allowed);
        if (!element_allowed && !is_blank_text(child)) {
            return false;
        }
    }
    return true;
}

// Walks the rows in document order, carrying the columns that rowspans from earlier rows still
// cover. A row's width is those columns plus the colspans of its own cells.
Grid grid_of(const xmlNode* table) {
    std::int64_t rows = 0;
    std::int64_t reach = 0;
    std::int64_t widest = 0;
    std::int64_t covered = 0;
    std::map<std::int64_t, std::int64_t> ends; // the row a span stops covering, its columns
    bool stray = !holds_only(table, {"tr", "thead", "tbody", "tfoot", "col", "colgroup"});
    const auto add_row = [&](const xmlNode* row) {
        stray = stray || !holds_only(row, {"td", "th"});
        // Spans that end at or before this row stop covering it. The map is ordered by that row,
        // so the loop can stop at the first later one. A cell with rowspan 3 in row 0 is stored
        // under 3: it widens rows 1 and 2 and is dropped on reaching row 3.
        for (auto it = ends.begin(); it != ends.end() && it->first <= rows; it = ends.erase(it)) {
            covered -= it->second;
        }
        // Taken before this row's cells are read: their own rowspans raise `covered` for later
        // rows only, and their columns are added to `width` directly.
        std::int64_t width = covered;
        for_children(row, [&](const xmlNode* cell, std::string_view name) {
            if (is_cell(name)) {
                const long columns = span_of(cell, "colspan");
                const long down = span_of(cell, "rowspan");
                width += columns;
                reach = std::max(reach, rows + down);
                if (down > 1) {
                    ends[rows + down] += columns;
                    covered += columns;
                }
            }
        });
        widest = std::max(widest, width);
        ++rows;
    };
    for_children(table, [&](const xmlNode* child, std::string_view name) {
        if (name == "tr") {
            add_row(child);
        } else if (is_section(name)) {
            stray = stray || !holds_only(child, {"tr"});
            for_children(child, [&](const xmlNode* row, std::string_view row_name) {
                if (row_name == "tr") {
                    add_row(row);
                }
            });
        }
    });
    // A span may reach below the last row written: one row holding a cell with rowspan 5 makes a
    // grid of 5 rows.
    return {std::max(rows, reach), widest, stray};
}

// The elements and text of each table's content, what laying it out once
// costs: read once for the whole tree, without recursion.
std::unordered_map<const xmlNode*, double> table_sizes(const xmlNode* top) {
    std::unordered_map<const xmlNode*, double> sizes;
    // The tables being summed, and within them the cells spanning rows.
    struct Open {
        const xmlNode* node;
        double size;
        long rows; // 0 for a table
    };
    // Works as a stack, innermost last. Only nodes with children are pushed, because only those
    // are entered and left again.
    std::vector<Open> open;
    // What lies in a cell spanning rows counts once for each row; a table's
    // grid, which its own share holds, counts again only for those.
    const auto add = [&open](double size, bool grid) {
        // Going from the innermost outwards, `times` at each table holds just the spans between
        // the content and that table; a span further out doesn't raise an inner table's size. With
        // a factor of 3 from one spanning cell, text priced 10 adds 30 to the table around it, but
        // a nested grid of 10 adds 20.
        double times = 1;
        for (auto each = open.rbegin(); each != open.rend(); ++each) {
            if (each->rows > 0) {
                // Past the whole budget is as much as any more: cells
                // spanning rows inside each other stay a finite number.
                times = std::min(times * price::row_span(static_cast<double>(each->rows)), price::kBudget);
            } else {
                each->size += size * (grid ? times - 1 : times);
            }
        }
    };
    const auto leave = [&open, &sizes](const xmlNode* left) {
        if (!open.empty() && open.back().node == left) {
            // Spanning cells only multiply what lies in them, so tables alone get an entry.
            if (open.back().rows == 0) {
                sizes[left] = open.back().size;
            }
            open.pop_back();
        }
    };
    const xmlNode* node = top->children;
    while (node != nullptr) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            add(node->content != nullptr ? price::text(static_cast<double>(
                                               std::strlen(reinterpret_cast<const char*>(node->content))))
                                         : 0,
                false);
        } else if (node->type == XML_ELEMENT_NODE) {
            // Added before the node itself is pushed, so a table's own element and grid count
            // towards the tables around it, not in its own entry.
            add(price::element(), false);
            const std::string_view name = name_of(node);
            if (name == "table") {
                add(static_cast<double>(grid_of(node).cells()), true);
                // An empty table is summed at once: only a table entered is
                // left again.
                if (node->children != nullptr) {
                    open.push_back({node, 0.0, 0});
                } else {
                    sizes[node] = 0;
                }
            } else if (is_cell(name) && node->children != nullptr && !open.empty()) {
                const long rows = span_of(node, "rowspan");
                if (rows > 1) {
                    open.push_back({node, 0.0, rows});
                }
            }
        }
        if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
            node = node->children;
            continue;
        }
        // Climbs by parent links until a node has a next sibling, closing each table or spanning
        // cell on the way. Reaching `top` ends the walk; `top` itself is never priced or given an
        // entry.
        while (node != top && node->next == nullptr) {
            node = node->parent;
            if (node != top) {
                leave(node);
            }
        }
        if (node != top) {
            leave(node);
        }
        node = node != top ? node->next : nullptr;
    }
    return sizes;
}

double table_number(const xmlNode* table, const char* name, long most) {
    // A missing or unreadable number is taken as 2, a negative one as 0, and none goes above
    // `most`.
    const std::optional<std::string> text = attribute(table, name);
    const std::optional<long> read = text ? leading_integer(*text) : std::nullopt;
    return static_cast<double>(std::clamp(read.value_or(2), 0L, most));
}

// Cells given widths of their own leave the rest to the others.
CellRoom cell_room(const xmlNode* table, double width) {
    const Grid grid = grid_of(table);
    const double border = table_number(table, "border", kMaxBorder);
    double given_in_rows = 0;
    const auto add_row = [&](const xmlNode* row) {
        double sum = 0;
        for_children(row, [&](const xmlNode* cell, std::string_view cell_name) {
            const std::optional<std::string> text =
                is_cell(cell_name) ? attribute(cell, "width") : std::nullopt;
            const std::optional<page_style::Length> read = text ? page_style::length(*text) : std::nullopt;
            // A percentage is a share of `width`, held to 0 to 100: 25% of 400 gives 100. Cells
            // without a readable width add nothing.
            sum +=
                read ? (read->percent ? width * std::clamp(read->value, 0.0, 100.0) / 100 : read->value) : 0;
        });
        // The row that gives away the most decides, as it leaves the least for the other cells.
        given_in_rows = std::max(given_in_rows, sum);
    };
    for_children(table, [&](const xmlNode* child, std::string_view child_name) {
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
    // At least one column, so that a table without cells doesn't divide by zero below.
    const double columns = static_cast<double>(std::max<std::int64_t>(1, grid.columns));
    const double spacing = table_number(table, "cellspacing", kMaxCellSpacing) * (columns + 1);
    // There is a gap on both sides of every column, hence one more than the columns. With width
    // 400, 3 columns, spacing 2 and 92 given, (400 - 92 - 8) / 3 leaves 100 each.
    const double free = std::max(0.0, width - given_in_rows - spacing) / columns;
    return {free, 2 * table_number(table, "cellpadding", kMaxCellSpacing) + (border > 0 ? 2 : 0)};
}

// The height the rows take beyond their content: spacing 2, padding 2 and border 1 make 8 for a
// row, 80 for ten.
double rows_px(const xmlNode* table) {
    const Grid grid = grid_of(table);
    return static_cast<double>(grid.rows) * (table_number(table, "cellspacing", kMaxCellSpacing) +
                                             2 * table_number(table, "cellpadding", kMaxCellSpacing) +
                                             2 * table_number(table, "border", kMaxBorder));
}

// The colour of a table's first cell that has one: what a dark table drawn
// as a border around a light cell shows most of.
std::optional<std::string> first_cell_colour(const xmlNode* table, const page_style::Limits& limits) {
    std::optional<std::string> found;
    const auto in_row = [&](const xmlNode* row) {
        for_children(row, [&](const xmlNode* cell, std::string_view name) {
            // Once a colour is found the remaining cells are passed over, so the first in document
            // order wins.
            if (!found && is_cell(name)) {
                const std::string colour = background_of(cell, limits);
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

// A readable `bgcolor` wins over the style attribute; an unreadable one falls through to it. Empty
// means neither gave a colour.
std::string background_of(const xmlNode* element, const page_style::Limits& limits) {
    if (const std::optional<std::string> colour = attribute(element, "bgcolor")) {
        if (const std::optional<std::string> read = page_style::colour(*colour)) {
            return *read;
        }
    }
    if (const std::optional<std::string> style = attribute(element, "style")) {
        const page_style::Declarations read =
            page_style::declarations(*style, limits, [](std::string_view) { return std::nullopt; });
        const std::size_t at = read.text.find("background-color: ");
        if (at != std::string::npos) {
            const std::size_t end = read.text.find(';', at);
            // 18 is the length of "background-color: ", so the search text and this number must
            // change together. Without a closing semicolon `end` is npos, and substr then takes
            // all that remains.
            return read.text.substr(at + 18, end - at - 18);
        }
    }
    return {};
}

} // namespace page::html
