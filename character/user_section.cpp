/*
 * Takes the user section of a server answer into the character record and refreshes whatever
 * depends on it. One table drives the work: for each key present, in table order, the change is
 * noted, the value stored and then the key's effect run. Effects mostly read the record rather
 * than the section, so they also see values that an earlier section brought. The order of the
 * table therefore matters, as an effect finds the new values of keys above it but still the old
 * ones of keys below. Stat changes are gathered on the way and logged as one message at the end.
 */
#include "character/user_section.h"

#include "character/character_panel.h"
#include "character/user_record.h"
#include "core/check_value.h"
#include "core/core_data.h"
#include "core/globals.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/saturate.h"
#include "core/server_time.h"
#include "core/services/character.h"
#include "core/services/combat.h"
#include "core/services/items.h"
#include "core/text_format.h"
#include "platform/desktop.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace character {
namespace {

using core::JsonValue;
using platform::int64_to_text;

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

void set_label(const char* name, const std::string& caption) {
    main_window().label(name).set_caption(caption);
}

// Reads the record, not the section, so a key must be stored before a caption is built from it.
std::string stored_decimal(const char* key) {
    return int64_to_text(stored_int(key));
}

// A loot filter: ticked with its threshold above 0, else unticked and "0".
void show_filter(const char* box, const char* edit, std::int64_t value, double divisor) {
    const platform::Window window = main_window();
    // The tick follows from the threshold alone: zero and negative values both untick the box.
    window.check_box(box).set_checked(value > 0);
    // The divisor turns the stored unit into the shown one: 25 appears as 2.5 with divisor 10 and
    // as 25 with divisor 1.
    window.edit_box(edit).set_text(value > 0 ? platform::double_to_text(static_cast<double>(value) / divisor)
                                             : "0");
}

// Called for the low and for the high key alike, since a section may bring just one of them. When
// both come, the first call still pairs the new low bound with the old high one, and the second
// call puts the caption right.
void show_range(const char* label, const char* caption, const char* low, const char* high) {
    set_label(label, std::string(caption) + stored_decimal(low) + " - " + stored_decimal(high));
}

// One key of the user section and what happens when it arrives. The functions are plain pointers,
// so the lambdas in the table cannot capture and get their data from the record or the passed
// value.
struct Key {
    const char* name;
    // The name of its attribute-change piece; null for the other keys.
    const char* stat;
    // False for values that are not written to the record; an effect of such a key has to use the
    // value it is given.
    bool stored;
    // Runs after the value was stored. Null when storing the key is enough.
    void (*effect)(const JsonValue& value);
};

auto& combat() {
    return core::combat_services();
}

auto& heroes() {
    return core::character_services().hero_slots_panel;
}

// Only the value 1 counts as owned. The apply button is then disabled with a caption saying so,
// and the second button appears only for an owner.
void apply_jy() {
    const platform::Window window = main_window();
    const bool owned = stored_int("jy") == 1;
    window.label("标签_属性_攻击43").set_caption(owned ? "交易权限：已拥有" : "交易权限：无");
    const platform::Button apply = window.button("按钮225");
    apply.set_caption(owned ? "已开通交易权限" : "申请交易权限");
    apply.set_disabled(owned);
    window.button("按钮101").set_visible(owned);
}

void apply_title() {
    const std::int64_t title = stored_int("title");
    // Without a title both labels keep their present text.
    if (title < 1) {
        return;
    }
    const JsonValue& titles = core::core_data_tables().title_table;
    // A number beyond the table gives an empty name, so the first label goes blank and the second
    // shows just its prefix. The comparison also protects the narrowing cast.
    const std::string name = title <= titles.count()
                                 ? titles.element(static_cast<std::int32_t>(title)).member("name").as_text()
                                 : "";
    set_label("标签_姓名46", name);
    set_label("标签_职业", "称谓：" + name);
}

void apply_xldate() {
    const platform::Window window = main_window();
    // An empty date means no cultivation is running; a text of any kind starts the clock.
    if (stored_text("xldate").empty()) {
        window.button("按钮147").set_caption("开始修炼");
        // Cultivation is over: its clock stops rather than counting on.
        window.timer("时钟_五行").set_period(0);
        return;
    }
    window.button("按钮147").set_caption("刷新修炼");
    // The clock is started before its timer gets a period, so the first tick finds it set up.
    core::character_services().five_elements_start_clock();
    window.timer("时钟_五行").set_period(1000);
}

void apply_mail() {
    const std::int64_t mail = stored_int("mail");
    const platform::Label badge = main_window().label("标签_邮箱数量");
    // The badge stops at 99: 100 mails still read "99". With no mail the caption is "0", but the
    // next line hides the label.
    badge.set_caption(mail > 99 ? "99" : int64_to_text(mail));
    badge.set_visible(mail >= 1);
}

void apply_item102(const JsonValue& value) {
    const std::string text = value.as_text();
    const platform::Label notice = main_window().label("标签_临时背包提示");
    // This word stands for no notice. Other texts are shown as they come.
    if (text == "无") {
        notice.set_caption("");
        // Lets pending events run between emptying the caption and hiding the label. Window
        // handles taken before this call should not be used after it.
        platform::wait_processing_events(0);
        // The events may have closed the window: look the label up again.
        main_window().label("标签_临时背包提示").set_visible(false);
        return;
    }
    notice.set_caption(text);
    notice.set_visible(true);
}

void apply_severtime(const JsonValue& value) {
    // An unreadable time leaves the offset as it was.
    if (const auto server = core::read_server_time(value.as_text())) {
        // The offset is server minus local, so adding it to the local time gives the server's:
        // server 1000 and local 940 store 60.
        core::globals().server_clock_offset = static_cast<double>(*server - core::local_time_now());
    }
}

// A call carries either the job or the sex key and passes null for the other. The half it does not
// know goes on as nullopt, so it is not mistaken for a real value of 0.
void hero_slot(int slot, const char* job_key, const char* sex_key) {
    if (job_key) {
        heroes().set_hero_slot(slot, stored_int(job_key), std::nullopt);
    } else {
        heroes().set_hero_slot(slot, std::nullopt, stored_int(sex_key));
    }
}

// Health is shown in one label and also handed to four battle panels, which take it as their own
// starting point instead of reading the record. A new panel that shows the hero's health needs a
// line here.
void apply_zhp() {
    const std::int64_t hp = stored_int("zhp");
    set_label("标签_属性_气血", "生命：" + int64_to_text(hp));
    combat().map_battle_panel.set_hero_hp(hp);
    combat().illusion_realm_panel.set_own_hp(static_cast<double>(hp));
    combat().secret_realm_panel.set_own_hp(static_cast<double>(hp));
    combat().world_boss_panel.set_own_hp(static_cast<double>(hp));
}

// In the order the effects must run: "severtime" before the hunting keys,
// "lvl" and "met" before "dj" and "exp", each low bound before its high one.
const Key kKeys[] = {
    {"key", nullptr, false,
     [](const JsonValue& v) {
         // Taken from the passed value, because this key is not stored and the record would not
         // have it.
         const std::string key = v.as_text();
         core::globals().session_token = core::make_check_value(key, key);
     }},
    {"id", nullptr, true, nullptr},
    {"name", nullptr, true,
     [](const JsonValue&) {
         set_label("标签_姓名", stored_text("name"));
         // Passes no name along, so this has to follow the storing of the new one.
         combat().map_battle_panel.set_hero_name();
     }},
    {"job", nullptr, true, [](const JsonValue&) { heroes().set_hero_job(stored_int("job")); }},
    {"sex", nullptr, true, [](const JsonValue&) { heroes().set_hero_sex(stored_int("sex")); }},
    {"lvl", nullptr, true, [](const JsonValue&) { show_level_caption(); }},
    {"met", nullptr, true,
     [](const JsonValue&) {
         // The caption is redrawn for "lvl" and again here. If both keys arrive, the first drawing
         // still uses the old "met", and this one shows the final pair.
         show_level_caption();
         show_peak_state();
         // The number of open gem seats depends on "met", so it is renewed together with the
         // caption.
         core::item_services().gem_seat_panel.set_open_seats(stored_int("met"));
     }},
    {"dj", nullptr, true, [](const JsonValue&) { update_levelup_button(); }},
    {"cbexp", nullptr, true,
     [](const JsonValue&) {
         // Digits are grouped by four to keep a long number legible.
         set_label("标签_属性_攻击23", core::group_digits_by_four(stored_decimal("cbexp")));
     }},
    {"exp", nullptr, true, [](const JsonValue&) { show_experience(); }},
    {"money", nullptr, true,
     [](const JsonValue&) { set_label("标签_属性_金币", "金币：" + stored_decimal("money")); }},
    {"qian", nullptr, true,
     [](const JsonValue&) { set_label("标签_属性_灵符", "灵符：" + stored_decimal("qian")); }},
    {"gold", nullptr, true,
     [](const JsonValue&) { set_label("标签_属性_元宝", "元宝：" + stored_decimal("gold")); }},
    {"goldlog", nullptr, true,
     [](const JsonValue&) {
         set_label("标签_属性_攻击21", core::group_digits_by_four(stored_decimal("goldlog")));
     }},
    {"tggold", nullptr, true, nullptr},
    {"war", nullptr, true,
     [](const JsonValue&) { set_label("标签_属性_战功", "战功：" + stored_decimal("war")); }},
    {"vip", nullptr, true, [](const JsonValue&) { show_member_rank(core::clamp_to_int(stored_int("vip"))); }},
    {"rep", nullptr, true,
     [](const JsonValue&) { set_label("标签_属性_声望", "声望：" + stored_decimal("rep")); }},
    {"zhp", "气血", true, [](const JsonValue&) { apply_zhp(); }},
    {"zmp", "法力", true,
     [](const JsonValue&) { set_label("标签_属性_法力", "法力：" + stored_decimal("zmp")); }},
    {"za1", "前攻击", true, [](const JsonValue&) { show_range("标签_属性_攻击", "攻击：", "za1", "za2"); }},
    {"za2", "后攻击", true, [](const JsonValue&) { show_range("标签_属性_攻击", "攻击：", "za1", "za2"); }},
    {"zb1", "前魔法", true, [](const JsonValue&) { show_range("标签_属性_魔法", "魔法：", "zb1", "zb2"); }},
    {"zb2", "后魔法", true, [](const JsonValue&) { show_range("标签_属性_魔法", "魔法：", "zb1", "zb2"); }},
    {"zc1", "前道术", true, [](const JsonValue&) { show_range("标签_属性_道术", "道术：", "zc1", "zc2"); }},
    {"zc2", "后道术", true, [](const JsonValue&) { show_range("标签_属性_道术", "道术：", "zc1", "zc2"); }},
    {"zd1", "前防御", true, [](const JsonValue&) { show_range("标签_属性_防御", "防御：", "zd1", "zd2"); }},
    {"zd2", "后防御", true, [](const JsonValue&) { show_range("标签_属性_防御", "防御：", "zd1", "zd2"); }},
    {"ze1", "前魔防", true, [](const JsonValue&) { show_range("标签_属性_魔防", "魔防：", "ze1", "ze2"); }},
    {"ze2", "后魔防", true, [](const JsonValue&) { show_range("标签_属性_魔防", "魔防：", "ze1", "ze2"); }},
    {"zf1", "幸运", true,
     [](const JsonValue&) { set_label("标签_属性_幸运值", "幸运：+ " + stored_decimal("zf1")); }},
    {"speed", "速度", true, nullptr},
    {"severtime", nullptr, false, apply_severtime},
    {"guajitime", nullptr, true,
     [](const JsonValue&) { combat().map_battle_panel.set_hunting_start_time(stored_text("guajitime")); }},
    {"guajimap", nullptr, true,
     [](const JsonValue&) { combat().map_battle_panel.set_hunting_map(stored_int("guajimap")); }},
    {"guaji", nullptr, true,
     [](const JsonValue& v) {
         // The start time and the map stand above this key in the table, so the battle panel
         // already has both when the new state reaches it. The value is clamped to the int range
         // first.
         combat().map_battle_panel.set_battle_state(core::clamp_to_int(v.as_int64()));
     }},
    {"map", nullptr, true,
     [](const JsonValue&) {
         // The panel learns the new map before the experience line is refreshed, and the record
         // already holds it by then.
         combat().map_battle_panel.set_highest_open_map(stored_int("map"));
         show_next_map_experience();
     }},
    {"mapboss", nullptr, true,
     [](const JsonValue&) {
         // The same remaining count appears on the challenge button and on two labels of other
         // pages, so the three are updated together.
         const std::string left = stored_text("mapboss");
         main_window().button("按钮_挑战BOSS").set_caption("挑战BOSS(剩" + left + ")次");
         set_label("标签_世界BOSS次数", "剩余BOSS挑战次数：" + left + "次");
         set_label("标签_幻境最高3", "剩余BOSS挑战次数：" + left + "次");
     }},
    {"jobset", nullptr, true, [](const JsonValue&) { heroes().set_active_hero_slot(stored_int("jobset")); }},
    {"job1", nullptr, true, [](const JsonValue&) { hero_slot(1, "job1", nullptr); }},
    {"job2", nullptr, true, [](const JsonValue&) { hero_slot(2, "job2", nullptr); }},
    {"job3", nullptr, true, [](const JsonValue&) { hero_slot(3, "job3", nullptr); }},
    {"sex1", nullptr, true, [](const JsonValue&) { hero_slot(1, nullptr, "sex1"); }},
    {"sex2", nullptr, true, [](const JsonValue&) { hero_slot(2, nullptr, "sex2"); }},
    {"sex3", nullptr, true, [](const JsonValue&) { hero_slot(3, nullptr, "sex3"); }},
    {"set_xishu", nullptr, true,
     [](const JsonValue&) {
         show_filter("选择框_设置过滤系数", "编辑框_设置系数", stored_int("set_xishu"), 1);
     }},
    {"set_xingyun", nullptr, true,
     [](const JsonValue&) {
         show_filter("选择框_设置过滤幸运", "编辑框_设置幸运", stored_int("set_xingyun"), 1);
     }},
    {"set_fujia", nullptr, true,
     [](const JsonValue&) {
         // Stored in tenths, unlike the two filters above: 15 is shown as 1.5.
         show_filter("选择框_设置过滤附加", "编辑框_设置附加", stored_int("set_fujia"), 10);
     }},
    {"ranking", nullptr, true,
     [](const JsonValue&) { set_label("标签_排名", "我的排名：" + stored_decimal("ranking")); }},
    {"floor", nullptr, true,
     [](const JsonValue&) { set_label("标签_幻境次数6", "我的层数：" + stored_decimal("floor")); }},
    {"pknum", nullptr, true,
     [](const JsonValue&) {
         set_label("标签_挑战次数", "挑战次数：" + stored_decimal("pknum"));
         // The tower panel shows the count as well and gets it as a number, separate from the
         // caption.
         combat().legend_tower_panel.show_challenge_count(stored_int("pknum"));
     }},
    {"pkwar", nullptr, true,
     [](const JsonValue&) { set_label("标签_累计战功", "累计战功：" + stored_decimal("pkwar")); }},
    {"pkdate", nullptr, true,
     [](const JsonValue&) { set_label("标签_挑战时间", "挑战时间：" + stored_text("pkdate")); }},
    {"vipdate", nullptr, true,
     [](const JsonValue&) {
         const std::string date = stored_text("vipdate");
         // An empty date is shown as the word for none instead of leaving a blank label.
         set_label("标签_属性_攻击33", date.empty() ? "无" : date);
     }},
    {"vipguaji", nullptr, true,
     [](const JsonValue&) {
         const std::int64_t hours = stored_int("vipguaji");
         // A negative number is not passed on, so the panel keeps its former cap; 0 is a valid cap
         // and does go through.
         if (hours >= 0) {
             combat().map_battle_panel.set_idle_hours_cap(hours);
         }
     }},
    {"hj_num", nullptr, true, nullptr},
    {"hj_lvl", nullptr, true,
     [](const JsonValue&) { combat().illusion_realm_panel.set_floor(stored_int("hj_lvl")); }},
    {"hj_top", nullptr, true,
     [](const JsonValue&) { set_label("标签_幻境最高", "最高幻境记录：" + stored_text("hj_top") + "层"); }},
    {"mj_num", nullptr, true, nullptr},
    {"mj_lvl", nullptr, true,
     [](const JsonValue&) { combat().secret_realm_panel.set_floor(stored_int("mj_lvl")); }},
    {"mj_top", nullptr, true,
     [](const JsonValue&) { set_label("标签_幻境最高6", "最高秘境记录：" + stored_text("mj_top") + "层"); }},
    {"jf", nullptr, false, [](const JsonValue& v) { set_label("标签_姓名73", int64_to_text(v.as_int64())); }},
    {"bt_num", nullptr, true,
     [](const JsonValue&) { set_label("标签_每日福利_藏宝图", stored_text("bt_num")); }},
    {"yb_num", nullptr, true,
     [](const JsonValue&) { set_label("标签_幻境最高2", "剩余押镖次数：" + stored_text("yb_num") + "次"); }},
    {"yb_djnum", nullptr, true,
     [](const JsonValue&) {
         // Read as text, so the server's wording is shown unchanged.
         set_label("标签_幻境最高1", "剩余劫镖次数：" + stored_text("yb_djnum") + "次");
     }},
    {"jy", nullptr, true, [](const JsonValue&) { apply_jy(); }},
    {"title", nullptr, true, [](const JsonValue&) { apply_title(); }},
    {"redbagon", nullptr, false, nullptr},
    {"redbag", nullptr, true, [](const JsonValue&) { set_label("标签3", stored_decimal("redbag")); }},
    {"wk_lvl", nullptr, true, [](const JsonValue&) { set_label("标签_贡献值22", stored_decimal("wk_lvl")); }},
    {"xldate", nullptr, true, [](const JsonValue&) { apply_xldate(); }},
    {"wxexp", nullptr, true,
     [](const JsonValue&) { set_label("标签_世界BOSS次数1", "修炼经验：" + stored_text("wxexp")); }},
    {"w0", nullptr, true,
     [](const JsonValue&) { set_label("标签_属性_幸运值4", "巅峰点：" + stored_decimal("w0")); }},
    {"w1", nullptr, true,
     [](const JsonValue&) { set_label("标签_属性_攻击6", "攻击：" + stored_decimal("w1")); }},
    {"w2", nullptr, true,
     [](const JsonValue&) { set_label("标签_属性_魔法4", "魔法：" + stored_decimal("w2")); }},
    {"w3", nullptr, true,
     [](const JsonValue&) { set_label("标签_属性_道术4", "道术：" + stored_decimal("w3")); }},
    {"w4", nullptr, true,
     [](const JsonValue&) { set_label("标签_属性_防御4", "防御：" + stored_decimal("w4")); }},
    {"w5", nullptr, true,
     [](const JsonValue&) { set_label("标签_属性_魔防4", "魔防：" + stored_decimal("w5")); }},
    {"ku", nullptr, true, nullptr},
    {"bxnum", nullptr, true,
     [](const JsonValue&) { set_label("标签_黄金宝箱", stored_decimal("bxnum") + "/10"); }},
    {"exptwo", nullptr, true,
     [](const JsonValue&) { set_label("标签_属性_攻击24", stored_decimal("exptwo") + "%"); }},
    {"mail", nullptr, true, [](const JsonValue&) { apply_mail(); }},
    {"item102", nullptr, false, apply_item102},
};

} // namespace

std::string format_stat_change(std::string_view name, const JsonValue& old_value,
                               const JsonValue& new_value) {
    // No earlier value means nothing to compare with. This keeps the first section after a reset
    // from reporting the hero's whole stats as gains.
    if (old_value.is_null()) {
        return {};
    }
    // Subtracting in double avoids the overflow that two int64 values of opposite sign could
    // cause; the result is narrowed to 32 bits afterwards.
    const double difference =
        static_cast<double>(new_value.as_int64()) - static_cast<double>(old_value.as_int64());
    const std::int32_t d = core::saturate<std::int32_t>(difference);
    // An unchanged stat adds no piece, so sections that merely repeat values stay silent.
    if (d == 0) {
        return {};
    }
    // A gain is green and a loss red. Going from 100 to 120 on "气血" gives "<br><绿>气血:+20", and
    // going back gives "<br><红>气血:-20".
    std::string piece = d > 0 ? "<br><绿>" : "<br><红>";
    piece += name;
    // Only a gain needs its sign written here; the minus of a loss comes with the number.
    piece += d > 0 ? ":+" : ":";
    piece += int64_to_text(d);
    return piece;
}

// Walks the key table and not the section, so the effects run in table order however the server
// ordered its members. Members the table does not know are ignored.
void apply_user_section(const JsonValue& section) {
    std::string stat_changes;
    for (const Key& key : kKeys) {
        const JsonValue value = section.member(key.name);
        // An absent or null member leaves the record as it was, so a section may carry just the
        // keys that changed.
        if (value.is_null()) {
            continue;
        }
        JsonValue& record = user_record();
        if (key.stat) {
            // Has to run before the store below, which overwrites the old value it compares with.
            stat_changes += format_stat_change(key.stat, record.member(key.name), value);
        }
        if (key.stored) {
            // Must precede the effect, as effects fetch their value through stored_int and
            // stored_text and would otherwise show the previous one.
            record.set_member(key.name, value.copy());
        }
        if (key.effect) {
            key.effect(value);
        }
    }
    // The pieces go out as a single message after the loop, and nothing is logged when no stat
    // moved.
    if (!stat_changes.empty()) {
        core::log_message(stat_changes, core::kStatChangeChannel);
    }
}

} // namespace character
