// Idle hunting and the map-boss fight of the map battle panel: the battle
// state, the hunting clock, the start, stop, challenge and sweep requests,
// and the replay of a boss fight on the battle clock.
#include "combat/battle_log.h"
#include "combat/combat_globals.h"
#include "combat/map_battle_panel.h"
#include "core/core_data.h"
#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_log.h"
#include "core/server_time.h"
#include "core/services/character.h"
#include "core/sound_effect.h"
#include "core/text_format.h"
#include "platform/controls.h"
#include "platform/desktop.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/random_source.h"
#include "platform/text_number.h"
#include "platform/text_util.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace combat {
namespace {

using platform::int64_to_text;

constexpr int kHuntingPeriod = 1000;
constexpr int kReplayPeriod = 500;
// tick_battle_timer() picks from these with a random index from 0 to 4, so the range there has to
// follow the number of colours.
constexpr std::uint32_t kFullColours[] = {core::kRed, core::kGreen, core::kMagenta, core::kCyan,
                                          core::kYellow};

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

platform::Label hunting_label() {
    return main_window().label("标签_挂机时间");
}

void set_timer(const char* name, int period) {
    main_window().timer(name).set_period(period);
}

bool ticked(const char* name) {
    return main_window().check_box(name).checked();
}

} // namespace

// Sets no battle state itself: that is left to the applied sections of the answer. A null answer
// changes nothing.
void MapBattlePanel::start_hunting() {
    const core::JsonValue answer = core::send_game_request(
        core::GameRequest("fight", "guaji").field("id", int64_to_text(m_selected_map_number)).text());
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    core::log_message("<黄>" + answer.member("t").as_text() + "！", core::kHuntingChannel);
}

void MapBattlePanel::stop_hunting() {
    const core::JsonValue answer = core::send_game_request(core::GameRequest("fight", "guajioff").text());
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    core::log_message("<黄>" + answer.member("t").as_text(), core::kSystemChannel);
    const platform::Label label = hunting_label();
    // A full hunting clock gives the label random colours, so yellow is restored here when hunting
    // stops.
    if (label.text_colour() != core::kYellow) {
        label.set_text_colour(core::kYellow);
    }
}

void MapBattlePanel::set_hunting_start_time(std::string_view date_time) {
    // Has to be set before set_battle_state(1), which works out the elapsed seconds from it.
    // Without a start time the elapsed part counts as 0.
    m_hunting_start = core::read_server_time(date_time);
}

void MapBattlePanel::set_idle_hours_cap(std::int64_t hours) {
    // A value below 1 switches the limit off in tick_battle_timer().
    combat_globals().idle_hours_cap = hours;
}

// State 0 is idle, 1 hunting and 2 a boss fight; any other number changes nothing. The hunting
// clock and the boss replay share the timer "时钟_刷新挂机时间", so each state sets its period anew: 0,
// 1000 or 500.
void MapBattlePanel::set_battle_state(int state) {
    auto& g = combat_globals();
    const platform::Window main = main_window();
    switch (state) {
    case 0:
        g.hang_up_state = 0;
        m_hero.update_state(HeroWalkerSprite::resting);
        set_timer("时钟_地图", 0);
        set_timer("时钟_刷新挂机时间", 0);
        hunting_label().set_caption("状态：空闲中");
        main.button("按钮_开始挂机").set_caption("开始挂机");
        break;
    case 1: {
        g.hang_up_state = 1;
        const double elapsed =
            m_hunting_start ? static_cast<double>(core::local_time_now() - *m_hunting_start) : 0.0;
        // The offset corrects the local clock to the server's: 125.4 seconds elapsed with an
        // offset of -3 give 122.
        const double seconds = std::trunc(elapsed + core::globals().server_clock_offset);
        // Converting a double outside the 64-bit range is undefined, hence the clamp; an infinite
        // or NaN value counts as 0.
        m_hunting_seconds =
            std::isfinite(seconds) ? static_cast<std::int64_t>(std::clamp(seconds, -9e18, 9e18)) : 0;
        set_timer("时钟_刷新挂机时间", kHuntingPeriod);
        // The hunted map is taken from the user data, because the map selected on the page can be
        // another one. A number outside the table gives an empty list of names.
        const std::int64_t map = core::user_data().member("guajimap").as_int64();
        const core::JsonValue& maps = core::core_data_tables().map_table;
        m_monster_names = map >= 1 && map <= maps.count()
                              ? monster_names_of(maps.element(static_cast<std::int32_t>(map)))
                              : std::vector<std::string>{};
        m_hero.update_state(HeroWalkerSprite::searching);
        set_timer("时钟_地图", kHuntingPeriod);
        main.button("按钮_开始挂机").set_caption("结束挂机");
        break;
    }
    case 2:
        g.hang_up_state = 2;
        hunting_label().set_caption("状态：挑战BOSS中");
        m_boss_fight_index = 0;
        m_hero_hp = static_cast<double>(core::user_data().member("zhp").as_int64());
        m_boss_hp_bar.set_current(m_boss_hp_bar.max());
        set_timer("时钟_刷新挂机时间", kReplayPeriod);
        append_battle_log("BOSS遭遇战开始：", core::kFightChannel);
        break;
    default:
        break;
    }
}

void MapBattlePanel::tick_battle_timer() {
    const int state = combat_globals().hang_up_state;
    if (state == 1) {
        // Stops at the largest value, since going past it would overflow a signed number.
        if (m_hunting_seconds < std::numeric_limits<std::int64_t>::max()) {
            ++m_hunting_seconds;
        }
        const std::int64_t cap = combat_globals().idle_hours_cap;
        const platform::Label label = hunting_label();
        // Compares in hours with a small tolerance for rounding. With a cap of 8, 28800 seconds
        // give a difference of 0 and count as full, while 28799 give about -0.00028 and do not.
        if (cap >= 1 &&
            static_cast<double>(m_hunting_seconds) / 3600.0 - static_cast<double>(cap) > -0.0000001) {
            label.set_text_colour(kFullColours[platform::random_int(0, 4)]);
            label.set_caption("挂机：已挂满" + int64_to_text(cap) + "小时");
        } else {
            label.set_caption("挂机：" + core::format_duration(m_hunting_seconds));
        }
        return;
    }
    if (state != 2) {
        return;
    }
    ++m_boss_fight_index;
    // The fight ends one tick after its last line: with 3 lines the fourth tick finishes it, and
    // with none the first tick does.
    if (m_boss_fight_index > static_cast<int>(m_boss_fight_lines.size())) {
        finish_boss_fight();
        return;
    }
    const auto fields =
        platform::split_text(m_boss_fight_lines[static_cast<std::size_t>(m_boss_fight_index - 1)], "|");
    // A line without a damage field has no blow to show: its tick passes
    // without a line.
    if (fields.size() < 2 || fields[1].empty()) {
        return;
    }
    // The log shows the damage as the server wrote it; only the hp sums use the number.
    const std::string damage(fields[1]);
    const double amount = platform::text_to_double(damage);
    const std::string hero = "<黄>" + hero_name() + "<白>";
    std::string attacker;
    std::string defender;
    std::string damage_text;
    // A first field of "2" means the boss strikes: "2|150" takes 150 from the hero. Anything else
    // counts as a blow by the hero.
    if (fields[0] == "2") {
        m_hero_hp -= amount;
        // A blow larger than the rest leaves 0: 100 hp less 150 gives -50, which becomes 0. A tiny
        // rounding error below zero passes, and the truncation below removes it from the display.
        if (m_hero_hp < -0.0000001) {
            m_hero_hp = 0;
        }
        m_hero.set_hp(std::trunc(m_hero_hp), static_cast<double>(core::user_data().member("zhp").as_int64()));
        attacker = m_boss_title;
        defender = hero;
        damage_text = "<绿>" + damage;
    } else {
        // The bar itself keeps the boss's remaining hp, and finish_boss_fight() reads it back from
        // there.
        m_boss_hp_bar.set_current(m_boss_hp_bar.current() - amount);
        attacker = hero;
        defender = m_boss_title;
        damage_text = "<红>" + damage;
    }
    append_battle_log(attacker + " 攻击 " + defender + " 造成 <头>" + damage_text + "<尾><白> 点伤害。",
                      core::kBossChannel);
}

void MapBattlePanel::challenge_map_boss() {
    // The whole answer is kept, because the replay spreads over many ticks. Its sections are
    // applied only in finish_boss_fight(), so they take effect after the last blow has been shown.
    m_boss_fight_answer = m_boss_request.send(
        core::GameRequest("fight", "fight").field("id", int64_to_text(m_selected_map_number)).text());
    // Lowered before any of the checks, so no early return leaves the flag raised.
    m_boss_request.lower();
    if (m_boss_fight_answer.is_null()) {
        return;
    }
    const core::JsonValue fight = m_boss_fight_answer.member("fight");
    if (fight.type() != core::json_object) {
        platform::show_plain_message_box("", "获取战斗数据出错！");
        return;
    }
    m_boss_fight_lines.clear();
    const core::JsonValue process = fight.member("process");
    for (std::int32_t i = 1; i <= process.count(); ++i) {
        m_boss_fight_lines.push_back(process.element(i).as_text());
    }
    // Comes last, because it starts the timer whose ticks read the lines gathered above.
    set_battle_state(2);
}

void MapBattlePanel::finish_boss_fight() {
    const std::int64_t result = m_boss_fight_answer.member("fight").member("result").as_int64();
    // Built before the bar and the hero's hp are filled up again below, as it reports what was
    // left at the end.
    const std::string summary = "我方气血(<蓝>" + platform::double_to_text(m_hero_hp) + "<白>)，" +
                                m_boss_title + "气血(<红>" +
                                platform::double_to_text(m_boss_hp_bar.current()) + "<白>)。";
    // 0 is a draw, 1 a win and every other number a defeat; only a defeat plays the sound below.
    const char* result_text = result == 0 ? "战斗结束，平局！" : result == 1 ? "战斗胜利！" : "战斗失败！";
    if (result != 0 && result != 1 && ticked("选择框_设置死亡音效")) {
        core::play_sound_effect(core::user_data().member("sex").as_int64() == 1 ? 9 : 13);
    }
    m_boss_hp_bar.set_current(m_boss_hp_bar.max());
    set_hero_hp(static_cast<double>(core::user_data().member("zhp").as_int64()));
    core::log_message(summary, core::kFightReportChannel);
    append_battle_log("战斗结束，" + summary, core::kFightReportChannel);
    append_battle_log(result_text, core::kFightChannel);
    // Idle first, so the kept answer's "guaji" decides what follows: a hunt
    // that still runs on the server resumes here.
    m_boss_fight_index = 0;
    set_battle_state(0);
    // A copy of its own, so a new challenge that replaces the member cannot change the answer in
    // use here.
    const core::JsonValue answer = m_boss_fight_answer;
    core::apply_answer_sections(answer);
    core::log_message(answer.member("t").as_text(), core::kHintChannel);
    if (ticked("选择框_设置自动BOSS")) {
        // Repeats the fight through the click handler, with the real button as source, so the
        // handler's running-fight check and button lock apply as for a click. It stands last
        // because it can start the next fight, which needs the old one fully closed.
        if (const platform::Handler handler =
                platform::find_handler(core::kMainWindowName, "on_map_boss_challenge_click")) {
            platform::Event event;
            event.window = main_window();
            event.source = main_window().control("按钮_挑战BOSS");
            handler(event);
        }
    }
}

void MapBattlePanel::sweep_map_boss() {
    const double number = platform::text_to_double(main_window().edit_box("编辑框_扫荡次数").text());
    // Written as a negated test so that NaN is refused as well.
    if (!(number >= 1)) {
        core::log_message("输入的扫荡次数错误！", core::kHintChannel);
        return;
    }
    // Drops the fraction, so 2.7 sweeps twice, and caps the number at 9e18 to keep the cast within
    // 64 bits.
    const auto count = static_cast<std::int64_t>(std::min(std::trunc(number), 9e18));
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("fight", "bosssd")
                                    .field("id", int64_to_text(m_selected_map_number))
                                    .field("num", int64_to_text(count))
                                    .text());
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    core::log_message(answer.member("t").as_text(), core::kInfoChannel);
}

} // namespace combat
