#pragma once
// The running message log and the colour-tag markup every message of the
// game is written in ("<br>", "<黄>", "<头>" ...), with its translation into
// the rich text of our rich-text boxes.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class RichTextBox;
}

namespace core {

// The channel of a log line; any value outside 0..11 shows the default prefix.
using LogCategory = int;

// The channels the panels write to, by what `channel_prefix` heads them with.
inline constexpr LogCategory kInfoChannel = 0;         // 「信息」
inline constexpr LogCategory kHuntingChannel = 1;      // 「挂机」
inline constexpr LogCategory kFightChannel = 2;        // 「战斗」 in red
inline constexpr LogCategory kChatChannel = 5;         // 「聊天」
inline constexpr LogCategory kFightReportChannel = 6;  // 「战报」
inline constexpr LogCategory kHintChannel = 7;         // 「提示」
inline constexpr LogCategory kSystemChannel = 8;       // 「系统」
inline constexpr LogCategory kBossChannel = 9;         // 「BOSS」
inline constexpr LogCategory kFightStrikeChannel = 10; // 「战斗」 in orange, one strike of a fight
inline constexpr LogCategory kStatChangeChannel = 11;  // 属性改变

// The two fixed RTF heads (code page 936, font 宋体, the 14-colour table);
// the spaced one adds 80 twips after each paragraph.
std::string_view rtf_prologue();
std::string_view rtf_prologue_spaced();

// Rich text of colour-tag text under `prologue`. The text's own "\", "{" and
// "}" are escaped, so no message can end or alter the document.
std::string tags_to_rtf(std::string_view text, std::string_view prologue);

// Shows colour-tag text in a rich-text box as `tags_to_rtf` writes it; where
// the box shows only the start, the mark of the cut names the bytes of
// `text` itself.
void show_tagged_text(const platform::RichTextBox& box, std::string_view text, std::string_view prologue);

// One tag of the markup and the rich text it becomes.
struct TagReplacement {
    std::string_view tag;
    std::string rtf;
};

// Replaces every occurrence of each tag, the tags taken in the given order.
void replace_tags(std::string& body, const std::vector<TagReplacement>& replacements);

// The fourteen colour tags "<白>" ... "<品5>" and their colour words, which
// every converter of the markup shares.
const std::vector<TagReplacement>& colour_tag_replacements();

// The layout tags, every tag besides the colours ("<br>", "<头>", "<字20>",
// "<画>" ...), and the rich text the log writes for them, sizes at the
// display scale.
std::vector<TagReplacement> layout_tag_replacements();

// The few of them an item tooltip knows (the line break, head and tail),
// every size they set written as `half_points` at the display scale: a
// tooltip's text has one size.
std::vector<TagReplacement> tooltip_layout_tag_replacements(int half_points);

// Appends one line (ending in "<br>") to a log text capped like the message
// log and the chat box: past 5000 bytes the oldest line goes, once per call,
// and more old lines while it is longer than 5000 bytes plus the most one
// line of `capped_log_line` can take (70,600 bytes in all), but never the
// line just written.
void append_capped_line(std::string& log, std::string_view line);

// One line of such a log: the prefix, the text and "<br>". A text of up to
// 64 KB (far more than any real message) is kept whole; a longer one is cut
// as a message box cuts it (`bounded_text`), so that a line of any size
// costs the box a bounded amount.
std::string capped_log_line(std::string_view prefix, std::string_view text);

// How many bytes of the start of a colour-tag text fit `limit`, cut between
// characters and never inside a tag ("<br>", "<红>" ...), so that no part of
// a tag shows as text.
std::size_t markup_fitting_length(std::string_view text, std::size_t limit);

// `tags_to_rtf`(text, `rtf_prologue`) of a log text that changes by whole
// lines at its end and its start. A text that ends in "<br>" converts line
// by line to the same bytes as in one piece, so only the lines that came
// and the oldest line if it went since the last call are converted; any
// other change (several lines gone at once) converts the whole text again.
class LogRichText {
public:
    const std::string& render(const std::string& text);

private:
    bool follows(const std::string& text, std::size_t& dropped) const;

    std::string m_text; // what m_rtf shows
    std::string m_rtf;
    int m_dpi = -1; // sizes are written at the display scale of their time
};

// The coloured prefix of a log line's channel.
std::string channel_prefix(LogCategory category);

// Appends one line to the log (capped as `append_capped_line` caps) and
// hands the whole log, as rich text, to the registered view.
void log_message(std::string_view text, LogCategory category);

// The whole log as colour-tag text.
const std::string& message_log_text();

// While one lives, lines are logged (and capped) as usual but the view is
// not handed the log; when the last one ends, the view gets it once. An
// answer of many lines so lays out only what the cap kept of them.
class MessageLogHold {
public:
    MessageLogHold();
    ~MessageLogHold();
    MessageLogHold(const MessageLogHold&) = delete;
    MessageLogHold& operator=(const MessageLogHold&) = delete;
};

// The main window binds its log box here; it receives the whole log as rich
// text after every line (and at once when bound, so lines logged before the
// window existed show up). An empty function unbinds.
using MessageLogView = std::function<void(const std::string& rtf)>;
void set_message_log_view(MessageLogView view);

// Empties the log and unbinds the view (tests start from here).
void reset_message_log();

} // namespace core
