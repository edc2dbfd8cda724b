// The digging tab's clock and the digging-skill upgrade, and the guild log
// tab of the own-guild page.
#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/help.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/server_time.h"
#include "core/services/combat.h"
#include "core/text_format.h"
#include "platform/controls.h"
#include "platform/random_source.h"
#include "platform/text_number.h"
#include "platform/window.h"
#include "social/guild_panel.h"
#include "social/guild_record.h"
#include "social/main_controls.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>

namespace social {
namespace {

// One entry is drawn at random on each tick past the cap; the bounds 0 and 4 in dig_clock_tick
// must follow the size of this array.
constexpr std::uint32_t kCapColours[] = {core::kRed, core::kGreen, core::kMagenta, core::kCyan,
                                         core::kYellow};

// NaN and the infinities give 0. The clamp comes before the cast because casting a double outside
// the 32-bit range is undefined in C++; 3000000000.0 becomes 2147483647.
std::int32_t to_int32(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// "2016-5-21 9时3分": the date without leading zeros, a blank, then the time
// of day down to its last part that is not 0.
std::string current_time_text(std::int64_t now) {
    const auto seconds = static_cast<std::time_t>(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm counts years from 1900 and months from 0: 116 and 4 give 2016-5.
    return std::to_string(local.tm_year + 1900) + "-" + std::to_string(local.tm_mon + 1) + "-" +
           std::to_string(local.tm_mday) + " " + core::trimmed_time_text(local);
}

} // namespace

void GuildPanel::dig_clock_tick() {
    const std::int64_t now = core::local_time_now();
    // The seconds are counted up locally once a start is known. The stored start time is read
    // again only while the count is 0 or less, which is why resetting it to 0 makes the next tick
    // start over from guajitime.
    if (m_dig_seconds <= 0) {
        // A start the clock cannot read counts from now.
        const std::int64_t start =
            core::read_server_time(guild_info().member("guajitime").as_text()).value_or(now);
        m_dig_seconds = to_int32(static_cast<double>(now - start) + core::globals().server_clock_offset);
    }
    // Stops at the largest 32-bit value instead of overflowing.
    if (m_dig_seconds < std::numeric_limits<std::int32_t>::max()) {
        ++m_dig_seconds;
    }
    const std::int64_t cap = core::combat_services().map_battle_panel.idle_hours_cap();
    const platform::Label elapsed(main_control("标签_贡献值8"));
    // Reaching the cap already counts: with a cap of 8, 28800 seconds give a difference of 0,
    // which passes, while 28799 give about -0.00028, which does not. A cap of 0 or less switches
    // the check off.
    if (cap > 0 && static_cast<double>(m_dig_seconds) / 3600.0 - static_cast<double>(cap) > -0.0000001) {
        elapsed.set_text_colour(kCapColours[platform::random_int(0, 4)]);
        elapsed.set_caption("挖矿时间已超过" + platform::int64_to_text(cap) + "小时");
    } else {
        elapsed.set_caption(core::format_duration(m_dig_seconds));
    }
    set_label("标签_贡献值10", current_time_text(now));
    // Widened to 64 bits so that doubling cannot overflow; 250 seconds show 500, 250 and, by
    // whole-number division, 2.
    const std::int64_t seconds = m_dig_seconds;
    set_label("标签_贡献值13", platform::int64_to_text(seconds * 2));
    set_label("标签_贡献值9", platform::int64_to_text(seconds));
    set_label("标签_贡献值11", platform::int64_to_text(seconds / 100));
}

void GuildPanel::show_log(const core::JsonValue& list) {
    std::string text;
    for (std::int32_t i = 1; i <= list.count(); ++i) {
        const core::JsonValue entry = list.element(i);
        text += "<灰>[" + entry.member("date").as_text() + "] <绿>" + entry.member("username").as_text() +
                "<白>：" + entry.member("log").as_text() + "<br>";
    }
    const platform::RichTextBox box(main_control("超级编辑框4"));
    core::show_tagged_text(box, text, core::rtf_prologue_spaced());
    box.scroll_to_end();
}

void upgrade_digging_skill() {
    if (core::is_fight_running()) {
        core::log_message("战斗结束后再点。", core::kHintChannel);
        return;
    }
    if (!core::show_message_dialog("确定升级挖掘技能？", core::message_confirmation)) {
        return;
    }
    const platform::Control button = main_control("按钮_开始挖矿1");
    button.set_disabled(true);
    const core::JsonValue answer = core::send_game_request(core::GameRequest("user", "wklvlup").text());
    // Enabled again before the null check, so a request without an answer does not leave the
    // button locked.
    button.set_disabled(false);
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    core::log_message("<黄>" + answer.member("t").as_text(), core::kSystemChannel);
}

} // namespace social
