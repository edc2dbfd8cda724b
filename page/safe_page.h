#pragma once
// A server's page written anew before the toolkit's rich text lays it out.
// The page is read with a maintained HTML parser and written out as markup
// of our own that holds only what the toolkit lays out, and lays out
// cheaply: known elements with known attributes, known style properties,
// every value parsed and put in a range. Everything else is left out, the
// text of an unknown element kept. Every resource the page names is
// resolved against its own address and kept only as an http or https
// address the client fetches itself (a <base> is not followed); pictures
// get names of the client's own, and style sheets (the page's own and the
// ones it names) are written into the page, rule by rule.
//
// What the toolkit's layout costs is bounded by one budget a page, spent as
// the page is written: each element and piece of text (more for each table
// it lies in), each table's grid, the pictures of one paragraph, the lines
// of one paragraph, and each style rule by the elements it is checked
// against. A table the budget cannot take is written flat, its cells'
// colours kept; past the budget only text is written. The page's height is
// bounded the same way: the toolkit's layout does not finish for a document
// some millions of pixels tall, so past its bound nothing more is written.

#include "page/page_resources.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace page {

// The box the page is shown in, in pixels, and the size of its font: the
// page's text is in that size where the page gives it none.
struct PageView {
    int width = 746;
    int height = 534;
    int font_pixels = 48;
};

struct SafePage {
    std::string html; // UTF-8
    // The web addresses (encoded) of the page's pictures, each once, in the
    // order the page names them; picture i is named picture_name(i).
    std::vector<std::string> pictures;
    // Style sheets the page names that are not among the resources yet.
    std::vector<std::string> sheets;
    // The page was not written whole: past the budget, or cut by the parser.
    bool cut = false;
    // What the page cost of its budget, in units of about an element laid
    // out once.
    double cost = 0;
    // Written only as far as it was asked to be: its markup ends early, and
    // its pictures are all the page's.
    bool partial = false;
    // How tall its layout was reckoned to be at most, in px.
    double height = 0;
};

// A page's markup as the parser read it, to be written more than once (as
// it shows until its sheets come, and with them) without reading it again.
class ParsedPage {
public:
    // `source` is the page's text (UTF-8).
    explicit ParsedPage(std::string_view source);
    ~ParsedPage();
    ParsedPage(const ParsedPage&) = delete;
    ParsedPage& operator=(const ParsedPage&) = delete;

private:
    friend SafePage safe_page(const ParsedPage&, std::string_view, const PageView&, const PageResources&,
                              std::size_t, double);
    struct Tree;
    std::unique_ptr<Tree> m_tree;
};

// `address` is the page's own address. A page is written whole; where
// `written_at_most` is given, it stops before what begins past that many
// bytes of markup outside every table, and names the pictures of the rest
// all the same. Its layout may cost `budgets` times the budget of one
// layout (price::kBudget).
inline constexpr std::size_t kWholePage = static_cast<std::size_t>(-1);
SafePage safe_page(const ParsedPage& parsed, std::string_view address, const PageView& view = {},
                   const PageResources& resources = {}, std::size_t written_at_most = kWholePage,
                   double budgets = 1);
// Reads `source` (UTF-8) and writes it.
SafePage safe_page(std::string_view source, std::string_view address, const PageView& view = {},
                   const PageResources& resources = {}, std::size_t written_at_most = kWholePage,
                   double budgets = 1);

// The name a written page gives its picture `index`, and back.
std::string picture_name(std::size_t index);
std::optional<std::size_t> picture_index(std::string_view name);

} // namespace page
