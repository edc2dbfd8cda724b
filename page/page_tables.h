#pragma once
// What a table costs the toolkit to lay out, read before it is written: its
// grid, and the size of each table's content.

#include "page/page_style.h"

#include <libxml/tree.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace page::html {

inline constexpr int kMaxBorder = 16;
inline constexpr int kMaxCellSpacing = 64;

// The grid the toolkit builds for a table as it is written: its rows (or
// the furthest a cell spans down) by its widest row, counting in each row
// the columns taken by cells spanning down from the rows above. Only rows
// in the table or its sections, and cells in those rows, are written as
// such.
struct Grid {
    std::int64_t rows = 0;
    std::int64_t columns = 0;
    // Something stands in the table outside its cells: the toolkit lays it
    // out in rows of its own or not at all, so the table is written flat.
    bool stray = false;
    std::int64_t cells() const { return rows * columns; }
};

// A cell's column or row span, in range.
long span_of(const xmlNode* cell, const char* name);
// Whether every child of a table, section or row is one of `allowed`.
bool holds_only(const xmlNode* parent, std::initializer_list<std::string_view> allowed);
Grid grid_of(const xmlNode* table);
// A table's border, spacing or padding attribute as the toolkit reads it:
// 2 where it is missing, within 0 and `most`.
double table_number(const xmlNode* table, const char* name, long most);
// The elements and text of each table's content, what laying it out once
// costs.
std::unordered_map<const xmlNode*, double> table_sizes(const xmlNode* top);

// What a table `width` px wide leaves each cell given no width of its own,
// and what a cell's padding and borders take, in px.
struct CellRoom {
    double free = 0;
    double inset = 0;
};
CellRoom cell_room(const xmlNode* table, double width);
// What the table's rows take in height apart from their content: their
// cells' spacing, padding and borders.
double rows_px(const xmlNode* table);

// The colour a table, row or cell is given by its bgcolor or its style, or
// "" when none; and that of a table's first cell that has one.
std::string background_of(const xmlNode* element, const page_style::Limits& limits);
std::optional<std::string> first_cell_colour(const xmlNode* table, const page_style::Limits& limits);

} // namespace page::html
