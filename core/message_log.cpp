#include "core/message_log.h"

#include "core/display_scale.h"
#include "platform/rtf_reader.h"

#include <utility>

namespace core {
namespace {

constexpr std::string_view k_prologue =
    R"({\rtf1\ansi\ansicpg936\deff0\deflang1033\deflangfe2052{\fonttbl{\f0\fmodern\fcharset134 \'cb\'ce\'cc\'e5;}})"
    R"({\colortbl \red255\green255\blue255;\red255\green255\blue0;\red0\green255\blue0;\red255\green0\blue255;)"
    R"(\red255\green0\blue0;\red255\green128\blue10;\red0\green255\blue255;\red172\green219\blue238;)"
    R"(\red150\green150\blue150;\red192\green192\blue192;\red0\green136\blue255;\red0\green255\blue255;)"
    R"(\red255\green80\blue128;\red255\green128\blue0;}{\*\generator Msftedit 5.41.15.1515;}\viewkind4\pard\cf0\b0)";

constexpr std::string_view k_spaced_suffix = R"(\sa80)";

constexpr std::size_t k_log_cap = 5000;
constexpr std::string_view k_line_break = "<br>";

struct MessageLog {
    std::string text;
    MessageLogView view;
};

MessageLog& state() {
    static MessageLog log;
    return log;
}

std::string size_word(int half_points) {
    return "\\fs" + std::to_string(dpi_scale(half_points));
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
    static const std::vector<TagReplacement> colours = {
        {"<白>", "\\cf0 "},   {"<黄>", "\\cf1 "},   {"<绿>", "\\cf2 "},   {"<紫>", "\\cf3 "},
        {"<红>", "\\cf4 "},   {"<橙>", "\\cf5 "},   {"<蓝>", "\\cf6 "},   {"<浅>", "\\cf7 "},
        {"<灰>", "\\cf8 "},   {"<品1>", "\\cf9 "},  {"<品2>", "\\cf10 "}, {"<品3>", "\\cf11 "},
        {"<品4>", "\\cf12 "}, {"<品5>", "\\cf13 "},
    };
    return colours;
}

std::string_view rtf_prologue() {
    return k_prologue;
}

std::string_view rtf_prologue_spaced() {
    // Built on first use: other units may ask for it during their own static set-up.
    static const std::string spaced = std::string(k_prologue) + std::string(k_spaced_suffix);
    return spaced;
}

std::string tags_to_rtf(std::string_view text, std::string_view prologue) {
    // Escaping comes first: the control words put in below must stay control words.
    std::string body = platform::escape_rtf_text(text);

    // Every control word ends with its delimiting blank, so text or digits
    // right after a tag ("<粗>abc", "<细>12") stay text.
    const std::vector<TagReplacement> before_colours = {
        {"<br>", "\\par "},
        {"<头>", "\\cf1\\b" + size_word(21) + " "},
        {"<尾>", "\\cf0\\b0" + size_word(18) + " "},
        {"<字18>", size_word(18) + " "},
        {"<字19>", size_word(19) + " "},
        {"<字20>", size_word(20) + " "},
        {"<字21>", size_word(21) + " "},
        {"<字22>", size_word(22) + " "},
        {"<字23>", size_word(23) + " "},
        {"<字24>", size_word(24) + " "},
        {"<粗>", "\\b "},
        {"<细>", "\\b0 "},
    };
    replace_tags(body, before_colours);
    replace_tags(body, colour_tag_replacements());
    replace_tags(body, {{"<画>", "\\ul "}, {"</画>", "\\ulnone "}});

    std::string out;
    out.reserve(prologue.size() + body.size() + 8);
    out.append(prologue);
    out.append(size_word(18));
    out.push_back(' ');
    out.append(body);
    return out;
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
    const std::size_t old_size = log.text.size();
    log.text += channel_prefix(category);
    log.text += text;
    log.text += k_line_break;

    // Drop the oldest line, once per call, but never the line just written:
    // a single over-long line stays until a later line pushes it out.
    if (log.text.size() > k_log_cap) {
        const std::size_t first_break = log.text.find(k_line_break);
        if (first_break != std::string::npos && first_break + k_line_break.size() <= old_size) {
            log.text.erase(0, first_break + k_line_break.size());
        }
    }

    if (log.view) {
        // A copy: the view may unbind itself while it runs.
        const MessageLogView view = log.view;
        view(tags_to_rtf(log.text, rtf_prologue()));
    }
}

const std::string& message_log_text() {
    return state().text;
}

void set_message_log_view(MessageLogView view) {
    MessageLog& log = state();
    log.view = std::move(view);
    if (log.view && !log.text.empty()) {
        const MessageLogView bound = log.view;
        bound(tags_to_rtf(log.text, rtf_prologue()));
    }
}

void reset_message_log() {
    state() = MessageLog{};
}

} // namespace core
