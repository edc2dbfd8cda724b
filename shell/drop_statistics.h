#pragma once
// The drop statistics: rewards announced in the answers' message texts,
// added up since a starting moment and shown with the minutes elapsed in
// the movable frame "外形框_统计" of the main window.
//
// The whole state is one colour-tagged text, the store: a header
// "<绿>统计时间<白>:<绿>/" + start + "]" (start in milliseconds of the
// monotonic clock) and one entry "<黄>" + name + "<白>×<黄>" + "/" + total
// + "]" per reward name, in the order the names were first counted.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace shell {

class DropStatistics {
public:
    // Adds up the rewards of a text of pieces "name×count" separated by
    // blanks (and "<br>"), then refreshes the frame.
    void add_reward_text(std::string_view text);
    // Counting starts again from now.
    void reset();
    // Rewrites "超级编辑框_统计" from the store.
    void show() const;
    // Adds to an entry (key: "<黄>" + name + "<白>×<黄>"); a new key is only
    // recorded with a count above 0.
    void accumulate(std::string_view key, double count);

    const std::string& store() const { return m_store; }
    // The text the frame shows, as colour-tag text.
    std::string display_text() const;

private:
    std::string m_store;
};

// The text between the first `start` and the first `end` after it; empty
// when either is missing.
std::string text_between_markers(std::string_view text, std::string_view start, std::string_view end);
// Replaces that stretch; the text stays as it is when either is missing.
void replace_between_markers(std::string& text, std::string_view start, std::string_view end,
                             std::string_view replacement);

// The one instance for the whole run.
DropStatistics& drop_statistics();

// Milliseconds of the clock the statistics count with; tests replace it
// (an empty function restores the monotonic clock).
void set_statistics_clock(std::function<std::int64_t()> clock);

void toggle_statistics_panel();
void close_statistics_panel();
void clear_drop_statistics();
void drag_statistics_panel();

void bind_drop_statistics_handlers();

// An empty store and the real clock (tests; a new run).
void reset_drop_statistics_state();

} // namespace shell
