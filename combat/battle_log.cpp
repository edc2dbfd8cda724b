/*
 * Keeps a short rolling text in the shared combat globals and redraws the whole box from it on
 * each call, since dropping the oldest line changes the text from its start.
 */
#include "combat/battle_log.h"

#include "combat/combat_globals.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "platform/controls.h"
#include "platform/window.h"

#include <string>

namespace combat {

namespace {
constexpr std::size_t kBattleLogLines = 5;
}

void append_battle_log(std::string_view text, int channel) {
    auto& lines = combat_globals().battle_log_lines;
    lines.push_back("<头>" + core::channel_prefix(channel) + "<尾>" + std::string(text) + "<br>");
    // A call adds one line, so dropping one is enough to hold the limit.
    if (lines.size() > kBattleLogLines) {
        lines.erase(lines.begin());
    }
    std::string joined;
    for (const std::string& line : lines) {
        joined += line;
    }
    const platform::RichTextBox box =
        platform::find_window(core::kMainWindowName).rich_text_box("超级编辑框2");
    core::show_tagged_text(box, joined, core::rtf_prologue_spaced());
    box.scroll_to_end();
}

} // namespace combat
