#include "core/message_log.h"

#include "core/display_scale.h"
#include "core/globals.h"
#include "core/markup_colours.h"
#include "core/text_format.h"
#include "platform/codepage.h"
#include "platform/controls.h"
#include "platform/rtf_reader.h"

#include <algorithm>
#include <utility>

namespace core {
namespace {

// The rich text's colour table is the markup's colour table: the tags'
// colour numbers and the colours the panels draw with cannot drift apart.
std::string colour_table() {
    std::string table = R"({\colortbl )";
    for (const MarkupColour& colour : kMarkupColours) {
        table += "\\red" + std::to_string(colour.red) + "\\green" + std::to_string(colour.green) + "\\blue" +
                 std::to_string(colour.blue) + ";";
    }
    return table + "}";
}

const std::string& prologue() {
    // Built on first use: other units may ask for it during their own static set-up.
    static const std::string text =
        R"({\rtf1\ansi\ansicpg936\deff0\deflang1033\deflangfe2052{\fonttbl{\f0\fmodern\fcharset134 \'cb\'ce\'cc\'e5;}})" +
        colour_table() + R"({\*\generator Msftedit 5.41.15.1515;}\viewkind4\pard\cf0\b0)";
    return text;
}

constexpr std::string_view k_spaced_suffix = R"(\sa80)";

constexpr std::size_t k_log_cap = 5000;
// The most a line of `capped_log_line` takes: its text at the bound, the
// cut's size note, a channel or time prefix and "<br>".
constexpr std::size_t k_line_bound = kLongTextShownBytes + 64;
constexpr std::string_view k_line_break = "<br>";

// Every tag of the markup besides the colours, and the control words it
// becomes. The converters and the cut that must not split a tag all take
// their tags from here.
struct LayoutTag {
    std::string_view tag;
    std::string_view words; // written before the size, if any
    int half_points;        // the font size it sets at 100 %; 0 for none
    bool in_tooltip;        // an item tooltip's text knows it too
};
constexpr LayoutTag k_layout_tags[] = {
    {"<br>", "\\par", 0, true}, {"<头>", "\\cf1\\b", 21, true},  {"<尾>", "\\cf0\\b0", 18, true},
    {"<字18>", "", 18, false},  {"<字19>", "", 19, false},       {"<字20>", "", 20, false},
    {"<字21>", "", 21, false},  {"<字22>", "", 22, false},       {"<字23>", "", 23, false},
    {"<字24>", "", 24, false},  {"<粗>", "\\b", 0, false},       {"<细>", "\\b0", 0, false},
    {"<画>", "\\ul", 0, false}, {"</画>", "\\ulnone", 0, false},
};

constexpr std::size_t k_longest_tag = [] {
    std::size_t longest = 0;
    for (const LayoutTag& layout : k_layout_tags) {
        longest = std::max(longest, layout.tag.size());
    }
    for (const MarkupColour& colour : kMarkupColours) {
        longest = std::max(longest, colour.tag.size());
    }
    return longest;
}();

struct MessageLog {
    std::string text;
    LogRichText rich_text;
    MessageLogView view;
    int holds = 0;
    bool unshown = false; // lines came while held
};

MessageLog& state() {
    static MessageLog log;
    return log;
}

void show_log(MessageLog& log) {
    if (log.holds > 0) {
        log.unshown = true;
        return;
    }
    log.unshown = false;
    if (log.view) {
        // A copy: the view may unbind itself while it runs.
        const MessageLogView view = log.view;
        view(log.rich_text.render(log.text));
    }
}

std::string size_word(int half_points) {
    return "\\fs" + std::to_string(dpi_scale(half_points));
}

// Every control word ends with its delimiting blank, so text or digits
// right after a tag ("<粗>abc", "<细>12") stay text.
TagReplacement layout_replacement(const LayoutTag& layout, int half_points) {
    std::string rtf(layout.words);
    if (half_points > 0) {
        rtf += size_word(half_points);
    }
    rtf += ' ';
    return {layout.tag, std::move(rtf)};
}

void replace_all(std::string& text, std::string_view tag, std::string_view replacement) {
    std::size_t pos = text.find(tag);
    if (pos == std::string::npos) {
        return;
    }
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t from = 0;
    while (pos != std::string::npos) {
        out.append(text, from, pos - from);
        out.append(replacement);
        from = pos + tag.size();
        pos = text.find(tag, from);
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

} // namespace

void replace_tags(std::string& body, const std::vector<TagReplacement>& replacements) {
    for (const auto& [tag, rtf] : replacements) {
        replace_all(body, tag, rtf);
    }
}

const std::vector<TagReplacement>& colour_tag_replacements() {
    static const std::vector<TagReplacement> colours = [] {
        std::vector<TagReplacement> list;
        for (std::size_t k = 0; k < kMarkupColours.size(); ++k) {
            list.push_back({kMarkupColours[k].tag, "\\cf" + std::to_string(k) + " "});
        }
        return list;
    }();
    return colours;
}

std::vector<TagReplacement> layout_tag_replacements() {
    std::vector<TagReplacement> list;
    for (const LayoutTag& layout : k_layout_tags) {
        list.push_back(layout_replacement(layout, layout.half_points));
    }
    return list;
}

std::vector<TagReplacement> tooltip_layout_tag_replacements(int half_points) {
    std::vector<TagReplacement> list;
    for (const LayoutTag& layout : k_layout_tags) {
        if (layout.in_tooltip) {
            list.push_back(layout_replacement(layout, layout.half_points > 0 ? half_points : 0));
        }
    }
    return list;
}

namespace {

// The converted text alone, without the prologue and the body size.
std::string rtf_body(std::string_view text) {
    // Escaping comes first: the control words put in below must stay control words.
    std::string body = platform::escape_rtf_text(text);
    // A tag holds "<" only at its start and no control word holds one, so
    // tags never overlap and the order they are replaced in makes no odds.
    replace_tags(body, layout_tag_replacements());
    replace_tags(body, colour_tag_replacements());
    return body;
}

} // namespace

std::string_view rtf_prologue() {
    return prologue();
}

std::string_view rtf_prologue_spaced() {
    // Built on first use: other units may ask for it during their own static set-up.
    static const std::string spaced = prologue() + std::string(k_spaced_suffix);
    return spaced;
}

void show_tagged_text(const platform::RichTextBox& box, std::string_view text, std::string_view prologue) {
    box.set_rtf(tags_to_rtf(text, prologue), text.size());
}

std::string tags_to_rtf(std::string_view text, std::string_view prologue) {
    const std::string body = rtf_body(text);
    std::string out;
    out.reserve(prologue.size() + body.size() + 8);
    out.append(prologue);
    out.append(size_word(18));
    out.push_back(' ');
    out.append(body);
    return out;
}

void append_capped_line(std::string& log, std::string_view line) {
    const std::size_t old_size = log.size();
    log += line;
    if (log.size() <= k_log_cap) {
        return;
    }
    // The oldest line goes once per line, so one long line stays whole
    // until as many lines came after it as stood before it ...
    std::size_t cut = log.find(k_line_break);
    if (cut == std::string::npos || cut + k_line_break.size() > old_size) {
        return;
    }
    cut += k_line_break.size();
    // ... and more go while the rest exceeds the cap and one line, so that
    // long lines after short ones cannot pile up.
    while (log.size() - cut > k_log_cap + k_line_bound) {
        const std::size_t next = log.find(k_line_break, cut);
        if (next == std::string::npos || next + k_line_break.size() > old_size) {
            break;
        }
        cut = next + k_line_break.size();
    }
    log.erase(0, cut);
}

std::string capped_log_line(std::string_view prefix, std::string_view text) {
    std::string line(prefix);
    line += bounded_text(text, kLongTextShownBytes);
    line += k_line_break;
    return line;
}

std::size_t markup_fitting_length(std::string_view text, std::size_t limit) {
    const std::size_t end = platform::gbk_fitting_length(text, limit);
    if (end == text.size() || end == 0) {
        return end;
    }
    // A tag cut at `end` starts at the last "<" before it; "<" is never the
    // second byte of a GBK pair.
    const std::size_t open = text.rfind('<', end - 1);
    if (open == std::string_view::npos || end - open >= k_longest_tag) {
        return end;
    }
    const std::string_view rest = text.substr(open);
    const auto cut = [&](std::string_view tag) { return rest.starts_with(tag) && open + tag.size() > end; };
    const auto& colours = colour_tag_replacements();
    const bool inside = std::ranges::any_of(k_layout_tags, [&](const LayoutTag& l) { return cut(l.tag); }) ||
                        std::ranges::any_of(colours, [&](const TagReplacement& r) { return cut(r.tag); });
    return inside ? open : end;
}

const std::string& LogRichText::render(const std::string& text) {
    const int dpi = globals().dpi_percent;
    std::size_t dropped = 0;
    if (dpi != m_dpi || !follows(text, dropped)) {
        m_rtf = tags_to_rtf(text, rtf_prologue());
    } else {
        if (dropped > 0) {
            const std::size_t head = rtf_prologue().size() + size_word(18).size() + 1;
            m_rtf.erase(head, rtf_body(std::string_view(m_text).substr(0, dropped)).size());
        }
        m_rtf += rtf_body(std::string_view(text).substr(m_text.size() - dropped));
    }
    m_text = text;
    m_dpi = dpi;
    return m_rtf;
}

// Whether `text` is the text shown less its first `dropped` bytes (nothing,
// or the oldest line) plus lines at its end. When more lines went at once it
// is not, and the whole text, which the cap bounds, is converted anew.
bool LogRichText::follows(const std::string& text, std::size_t& dropped) const {
    if (!m_text.empty() && !m_text.ends_with(k_line_break)) {
        return false;
    }
    const std::size_t first_break = m_text.find(k_line_break);
    for (const std::size_t candidate : {std::size_t{0}, first_break + k_line_break.size()}) {
        if (candidate > m_text.size()) {
            continue; // no "<br>" at all
        }
        const std::string_view kept = std::string_view(m_text).substr(candidate);
        if (std::string_view(text).starts_with(kept)) {
            dropped = candidate;
            return true;
        }
    }
    return false;
}

std::string channel_prefix(LogCategory category) {
    switch (category) {
    case 0:
        return "<蓝>「信息」<白>";
    case 1:
        return "<绿>「挂机」<白>";
    case 2:
        return "<红>「战斗」<白>";
    case 3:
        return "<黄>「奖励」<白>";
    case 4:
        return "<紫>「任务」<白>";
    case 5:
        return "<紫>「聊天」<白>";
    case 6:
        return "<品4>「战报」<白>";
    case 7:
        return "<紫>「提示」<白>";
    case 8:
        return "<红>「系统」<白>";
    case 9:
        return "<品5>「BOSS」<白>";
    case 10:
        return "<品5>「战斗」<白>";
    case 11:
        return "<紫>属性改变：<白>";
    default:
        return "<蓝>「提示」<白>";
    }
}

void log_message(std::string_view text, LogCategory category) {
    MessageLog& log = state();
    append_capped_line(log.text, capped_log_line(channel_prefix(category), text));
    show_log(log);
}

const std::string& message_log_text() {
    return state().text;
}

void set_message_log_view(MessageLogView view) {
    MessageLog& log = state();
    log.view = std::move(view);
    if (log.view && !log.text.empty()) {
        const MessageLogView bound = log.view;
        bound(log.rich_text.render(log.text));
    }
}

MessageLogHold::MessageLogHold() {
    ++state().holds;
}

MessageLogHold::~MessageLogHold() {
    MessageLog& log = state();
    // A reset meanwhile has already let go of every hold.
    if (log.holds > 0 && --log.holds == 0 && log.unshown) {
        show_log(log);
    }
}

void reset_message_log() {
    state() = MessageLog{};
}

} // namespace core
