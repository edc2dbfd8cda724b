#pragma once
// The anchor names a page gives its places: each set of names an element's
// text is given is paid for once, and a name without content of its own
// waits for the content after it, where the writer places it.

#include "page/page_price.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace page::html {

// Names of anchors without content of their own, waiting for the content
// they stand before.
inline constexpr std::size_t kMaxWaitingAnchors = 16;

// A table, a row (or a section of rows) and a cell: the toolkit keeps no
// anchor name an element of these is given, so the name is written on the
// element's first content, with the element's kind and how many tables
// out from that content the element lies, and the layout finds the
// element's top from there. A page's own names hold no blank, so these
// never meet one.
enum class AnchorElement : std::uint8_t { table, row, cell };
struct ElementAnchor {
    AnchorElement element = AnchorElement::table;
    int tables_out = 0;
    std::string name;
};
std::string written_name(const ElementAnchor& anchor);
std::optional<ElementAnchor> element_anchor(std::string_view written);
// The kind of element `name` is, when it is one of these.
std::optional<AnchorElement> anchor_element(std::string_view name);

class PageAnchors {
public:
    explicit PageAnchors(PagePrice& price);

    // An element starts within the anchor names `around` (one key): the
    // names it pays for join them.
    void start(std::size_t around);
    // The key of the names the element being started is given.
    std::size_t started() const { return m_started; }
    // The element being started is given `name`, when the page may pay for it.
    bool pay(const std::string& name);
    // `name` stands before the content after it.
    void wait(std::string name);
    // `name` is that of a table's `element` that lies `tables` deep in
    // tables, itself counted.
    void wait(AnchorElement element, std::string name, int tables);
    bool waiting() const { return !m_waiting.empty(); }
    // The waiting names, written to `out` just before the content now
    // written, `tables` deep in tables, within the names `around`; with a
    // zero-width space each, where an empty anchor would join the content
    // to the block before.
    void place(std::string& out, std::size_t around, bool with_character, int tables);

    // A block was closed and nothing stands after it yet: the toolkit lays
    // the text after an empty anchor there into the block's last line.
    bool after_block() const { return m_after_block; }
    void close_block() { m_after_block = true; }
    // Something is written after the block closed last, unless `still`.
    void after_block_while(bool still) { m_after_block = m_after_block && still; }

private:
    struct Waiting {
        std::string name;
        std::optional<AnchorElement> element;
        int tables = 0;
    };
    void add_waiting(Waiting waiting);

    PagePrice& m_price;
    std::vector<Waiting> m_waiting;
    std::size_t m_started = 0;
    bool m_after_block = false;
};

} // namespace page::html
