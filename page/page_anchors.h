#pragma once
// The anchor names a page gives its places: each set of names an element's
// text is given is paid for once, and a name without content of its own
// waits for the content after it, where the writer places it.

#include "page/page_price.h"

#include <cstddef>
#include <string>
#include <vector>

namespace page::html {

// Names of anchors without content of their own, waiting for the content
// they stand before.
inline constexpr std::size_t kMaxWaitingAnchors = 16;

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
    bool waiting() const { return !m_waiting.empty(); }
    // The waiting names, written to `out` just before the content now
    // written, within the names `around`; with a zero-width space each,
    // where an empty anchor would join the content to the block before.
    void place(std::string& out, std::size_t around, bool with_character);

    // A block was closed and nothing stands after it yet: the toolkit lays
    // the text after an empty anchor there into the block's last line.
    bool after_block() const { return m_after_block; }
    void close_block() { m_after_block = true; }
    // Something is written after the block closed last, unless `still`.
    void after_block_while(bool still) { m_after_block = m_after_block && still; }

private:
    PagePrice& m_price;
    std::vector<std::string> m_waiting;
    std::size_t m_started = 0;
    bool m_after_block = false;
};

} // namespace page::html
