/*
 * Works out captions, bars and pictures from the stored user values and writes them into the main
 * window. Nothing is cached: values and controls are looked up at every call, so a display changes
 * only when its function is called again after the record has changed. Showing the level also
 * refreshes the level-up button, and showing the member rank refreshes the next map's experience.
 */
#include "character/character_panel.h"

#include "character/user_record.h"
#include "core/core_data.h"
#include "core/main_tabs.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "core/saturate.h"
#include "core/text_format.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace character {
namespace {

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

// For the small fields such as levels. exp and map are read through stored_int at full width.
int stored_int32(const char* key) {
    return static_cast<int>(stored_int(key));
}

} // namespace

void show_level_caption() {
    main_window()
        .label("标签_等级")
        .set_caption("等级：" + core::format_level_text(stored_int32("met"), stored_int32("lvl")));
    update_levelup_button();
}

void update_levelup_button() {
    const double met = stored_int32("met");
    const double lvl = stored_int32("lvl");
    const double dj = stored_int32("dj");
    const char* caption = "升级";
    // The cap is 60 levels plus 20 for each met: 60 at met 0, 120 at met 3. From met 10 on it is
    // 500 plus 100 for each dj, so 700 at dj 2. Both sides are whole numbers, so the tolerance
    // amounts to equality.
    if (met < 10 && std::abs(lvl - (met * 20 + 60)) < 1e-7) {
        caption = "转生";
    } else if (met >= 10 && std::abs(lvl - (dj * 100 + 500)) < 1e-7) {
        caption = "渡劫";
    }
    main_window().button("按钮7").set_caption(caption);
}

std::int64_t experience_need(int level) {
    // Below level 1 the power of a negative number is no number.
    const double steps = static_cast<double>(level < 1 ? 1 : level) - 1;
    // Level 1 needs 720: steps is 0, which leaves 60 / 5 * 60. The result is never 0, so
    // show_experience can divide by it. Saturating keeps very high levels within 64 bits.
    return core::saturate<std::int64_t>((std::pow(steps, 3.159) + 60) / 5 * (steps * 2 + 60));
}

void show_experience() {
    const std::int64_t need = experience_need(stored_int32("lvl"));
    const std::int64_t exp = stored_int("exp");
    const double share = static_cast<double>(exp) / static_cast<double>(need);
    const platform::Window window = main_window();
    window.progress_bar("进度条3").set_value(core::saturate<int>(share * 100));
    const std::string exp_text = platform::int64_to_text(exp);
    const std::string need_text = platform::int64_to_text(need);
    const platform::Label text = window.label("透明标签_经验");
    // More than 17 digits together do not go into the label as numbers, so it shows a percentage
    // with two decimals instead: a share of 0.123456 becomes 12.35%. The balloon tip carries both
    // numbers in full either way.
    if (exp_text.size() + need_text.size() > 17) {
        text.set_caption(platform::double_to_text(std::round(share * 10000) / 10000 * 100) + "%");
    } else {
        text.set_caption(exp_text + "/" + need_text);
    }
    window.balloon_tip("汽球提示框1")
        .set_tip(text, "<font color=yellow>当前经验：" + core::group_digits_by_four(exp_text) +
                           "</font><br><br><font color=yellow>需要经验：" +
                           core::group_digits_by_four(need_text));
}

void show_member_rank(int vip) {
    const platform::Window window = main_window();
    const char* rank = "玩家";
    if (vip == 1) {
        rank = "会员";
    } else if (vip == 2) {
        rank = "超级会员";
    } else if (vip == 3) {
        rank = "至尊会员";
    }
    window.label("标签_属性_攻击20").set_caption(rank);
    const platform::PictureButton picture = window.picture_button("图形按钮_VIP");
    if (picture.exists()) {
        picture.set_picture(core::load_pack_resource(vip <= 0 ? 85 : 87, core::kUiPackage));
        picture.set_picture(core::load_pack_resource(vip <= 0 ? 86 : 88, core::kUiPackage), true);
    }
    // Without a stored map there is no next map to work out, so that label is left as it is.
    if (user_record().has_member("map")) {
        show_next_map_experience();
    }
}

void show_peak_state() {
    const platform::Window window = main_window();
    const std::int64_t met = stored_int32("met");
    const platform::Label floors = window.label("标签_幻境次数1");
    if (met < 10) {
        floors.set_caption("允许挑战层数：0");
        return;
    }
    window.button("按钮_巅峰").set_visible(true);
    // Widened to 64 bits before adding, so the sum cannot overflow. Level 500 shows 600 floors.
    floors.set_caption("允许挑战层数：" + platform::int64_to_text(std::int64_t{stored_int32("lvl")} + 100) +
                       "层");
}

void show_next_map_experience() {
    const core::JsonValue& maps = core::core_data_tables().map_table;
    // Maps count from 1: with 10 maps, a stored 4 picks map 5 and a stored 10 stays on 10. An
    // empty table gives 0, which the next line turns into an empty value instead of a lookup.
    const std::int64_t next = std::min<std::int64_t>(stored_int("map") + 1, maps.count());
    const core::JsonValue map = next >= 1 ? maps.element(static_cast<std::int32_t>(next)) : core::JsonValue();
    main_window()
        .label("标签_属性_攻击31")
        .set_caption(platform::int64_to_text(static_cast<std::int32_t>(map.member("exp").as_int64())));
}

} // namespace character
