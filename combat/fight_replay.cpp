/*
 * Carries one fight at a time through a single shared object. A panel sets kind, names, HP and
 * bars first, then start copies the answer, splits its process into lines and sets the timer's
 * period; each tick calls step, which shows one line, and the tick after the last line calls
 * finish. From start until late in finish m_running makes the setters and a second start do
 * nothing, while m_finishing keeps ticks and nested calls out of the end. The fight's kind then
 * selects the handler that hears the result.
 */
#include "combat/fight_replay.h"

#include "combat/fight_flag.h"
#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/character.h"
#include "core/services/shell.h"
#include "core/sound_effect.h"
#include "core/text_format.h"
#include "platform/controls.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/text_util.h"
#include "platform/window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace combat {
namespace {

using platform::double_to_text;

// Holds only until FightFlag::start_replay sets the panel's own period, right after start returns
// 1.
constexpr int kStartPeriod = 200;

// Slot i belongs to kFightKinds[i], and the array takes its size from that list, so a new kind
// gets its slot by itself.
std::array<FightEndHandler, std::size(kFightKinds)>& fight_end_handlers() {
    static std::array<FightEndHandler, std::size(kFightKinds)> handlers;
    return handlers;
}

// The position of a kind in kFightKinds, or -1.
int kind_position(std::string_view kind) {
    for (std::size_t i = 0; i < std::size(kFightKinds); ++i) {
        if (kFightKinds[i] == kind) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool feeds_drop_statistics(std::string_view kind) {
    return kind == "幻境" || kind == "BOSS之家" || kind == "世界BOSS" || kind == "秘境";
}

bool main_window_box_ticked(const char* name) {
    return platform::find_window(core::kMainWindowName).check_box(name).checked();
}

// The integer part of a decimal field, kept inside 64 bits.
std::int64_t integer_part(std::string_view field) {
    const double value = std::trunc(platform::text_to_double(field));
    // A NaN would pass through the clamp unchanged, and casting it to an integer is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // Slightly below the 64-bit maximum of about 9.22e18, so the cast stays in range even for an
    // absurd field. A value of 12.9 gives 12, and -3.7 gives -3.
    constexpr double kLimit = 9.2e18;
    return static_cast<std::int64_t>(std::clamp(value, -kLimit, kLimit));
}

} // namespace

// With a limit of 3 and a count starting at 0, the first two calls return false and the third
// unticks the box and returns true. The limit is read from the edit box on each call, so a change
// made during the chain counts from the next fight on.
bool count_repeated_fight(std::int64_t& count, const char* limit_box, const char* count_label,
                          const char* repeat_box) {
    const platform::Window main = platform::find_window(core::kMainWindowName);
    const double limit = platform::text_to_double(main.edit_box(limit_box).text());
    // No limit: the count and its label stay as they are and the chain is not ended here.
    if (limit <= 0.0000001) {
        return false;
    }
    ++count;
    main.label(count_label).set_caption("已挑战" + platform::int64_to_text(count) + "次");
    if (static_cast<double>(count) < limit - 0.0000001) {
        return false;
    }
    main.check_box(repeat_box).set_checked(false);
    return true;
}

void set_fight_end_handler(std::string_view kind, FightEndHandler handler) {
    const int position = kind_position(kind);
    if (position >= 0) {
        fight_end_handlers()[static_cast<std::size_t>(position)] = std::move(handler);
    }
}

void clear_fight_end_handlers() {
    // Assigning a fresh array destroys the stored handlers together with whatever they captured.
    fight_end_handlers() = {};
}

std::string fight_result_text(std::int64_t result) {
    if (result == 0) {
        return "战斗结束，平局！";
    }
    return result == 1 ? "战斗胜利！" : "战斗失败！";
}

// Shared by finish and by FightFlag when a start is refused, so both roads treat the answer alike.
// An empty "t" reaches neither the statistics nor the log.
void apply_fight_answer(std::string_view kind, const core::JsonValue& answer) {
    core::apply_answer_sections(answer);
    if (const std::string text = answer.member("t").as_text(); !text.empty()) {
        if (feeds_drop_statistics(kind)) {
            core::shell_services().drop_statistics.add_reward_text(text);
        }
        core::log_message(text, core::kHintChannel);
    }
}

void FightReplay::set_kind(std::string kind) {
    if (!m_running) {
        m_kind = std::move(kind);
    }
}

void FightReplay::set_own_name(std::string name) {
    if (!m_running) {
        m_own_name = std::move(name);
    }
}

void FightReplay::set_enemy_name(std::string name) {
    if (!m_running) {
        m_enemy_name = std::move(name);
    }
}

// The own bar is required: without it the call changes nothing. A missing enemy bar is replaced by
// a blank one, so the bar of an earlier fight is not moved by mistake.
void FightReplay::attach_hp_bars(const HpBarSprite* own_bar, const HpBarSprite* enemy_bar) {
    if (own_bar == nullptr || m_running) {
        return;
    }
    m_bars_attached = true;
    m_own_bar = *own_bar;
    m_enemy_bar = enemy_bar != nullptr ? *enemy_bar : HpBarSprite{};
}

void FightReplay::set_own_hp(double hp) {
    if (!m_running) {
        own_hp_to(hp);
    }
}

void FightReplay::set_enemy_hp(double hp) {
    if (!m_running) {
        enemy_hp_to(hp);
    }
}

// Skips the running check of set_own_hp because start calls it with m_running already true. The
// maximum goes first, as set_current caps at it: a bar with maximum 100 given 500 the other way
// round would stay at 100.
void FightReplay::own_hp_to(double hp) {
    m_own_hp = hp;
    if (m_bars_attached) {
        m_own_bar.set_max(hp);
        m_own_bar.set_current(hp);
    }
}

void FightReplay::enemy_hp_to(double hp) {
    m_enemy_hp = hp;
    if (m_bars_attached) {
        m_enemy_bar.set_max(hp);
        m_enemy_bar.set_current(hp);
    }
}

// Names and HP found in the answer win over what the panel set; an empty name or an HP of 0 leaves
// the panel's value standing.
int FightReplay::start(const core::JsonValue& answer) {
    if (m_running) {
        return -1;
    }
    m_running = true;
    // The replay outlives this call, and finish still needs the sections, text and result, so it
    // keeps its own copy.
    m_answer = answer;
    const core::JsonValue fight = m_answer.member("fight");

    if (std::string name = fight.member("aname").as_text(); !name.empty()) {
        m_own_name = std::move(name);
    }
    if (std::string name = fight.member("bname").as_text(); !name.empty()) {
        m_enemy_name = std::move(name);
    }
    if (const double hp = fight.member("ahp").as_double(); hp > 0) {
        own_hp_to(hp);
    }
    if (const double hp = fight.member("bhp").as_double(); hp > 0) {
        enemy_hp_to(hp);
    }
    // Sets only the enemy's current HP, leaving the bar's maximum alone: bhp 1000 with dhp 400
    // starts the bar at 40 percent. It must follow bhp, which would fill the bar again.
    if (const double hp = fight.member("dhp").as_double(); hp > 0) {
        m_enemy_hp = hp;
        if (m_bars_attached) {
            m_enemy_bar.set_current(hp);
        }
    }

    // With nothing to replay the end comes at once, within this call, so the panel's handler runs
    // before start returns 0.
    if (!fight.has_member("process")) {
        finish();
        return 0;
    }
    const core::JsonValue process = fight.member("process");
    m_lines.clear();
    // The answer's elements count from 1, while m_lines counts from 0.
    for (std::int32_t i = 1; i <= process.count(); ++i) {
        m_lines.push_back(process.element(i).as_text());
    }
    m_line_index = 0;
    core::log_message("<红>战斗开始：我方气血:<黄>(" + double_to_text(m_own_hp) + ")<红>，对方气血:<黄>(" +
                          double_to_text(m_enemy_hp) + ")",
                      core::kFightChannel);
    set_fight_replay_period(kStartPeriod);
    return 1;
}

void FightReplay::step() {
    // While the end is applied its sections may wait with events processed
    // (a chat poll): the ticks that come meanwhile belong to no line.
    if (!m_running || m_finishing) {
        return;
    }
    // Counts the lines taken so far, so the first tick reads m_lines[0]. With three lines the
    // fourth tick raises it to 4 and ends the fight.
    ++m_line_index;
    if (m_line_index > static_cast<int>(m_lines.size())) {
        finish();
        return;
    }
    const bool quiet = main_window_box_ticked("选择框_设置安静模式");
    // Said on the first line only, so a long quiet fight logs it once.
    if (quiet && m_line_index == 1) {
        core::log_message("静默战斗中，请耐心等待结果。", core::kHintChannel);
    }

    // The fields are the striker, the damage, the skill text and the HP left to the one struck;
    // the last two may be absent.
    const std::vector<std::string_view> fields = platform::split_text(m_lines[m_line_index - 1], "|");
    // Without a damage field the line says nothing the replay could show.
    if (fields.size() < 2) {
        return;
    }
    std::string skill;
    if (fields.size() > 2) {
        std::string escaped(fields[2]);
        skill = "<品4>" + core::unescape_unicode_text(escaped) + "。";
    }
    const std::int64_t hp = fields.size() > 3 ? integer_part(fields[3]) : 0;
    const std::int64_t damage = integer_part(fields[1]);

    // "2" marks a blow from the enemy, which costs the player HP; any other value is the player's
    // own blow.
    const bool opponent_strikes = fields[0] == "2";
    double& struck_hp = opponent_strikes ? m_own_hp : m_enemy_hp;
    struck_hp -= static_cast<double>(damage);
    // A blow larger than the HP left stops at zero: 20 HP less 50 damage gives 0, not -30.
    if (struck_hp < -0.0000001) {
        struck_hp = 0;
    }
    // A positive HP in the line overrides the subtraction: 500 less 30 gives 470, but a fourth
    // field of 480 sets 480. A missing field or a 0 keeps the computed value.
    if (hp > 0) {
        struck_hp = static_cast<double>(hp);
    }
    if (m_bars_attached) {
        (opponent_strikes ? m_own_bar : m_enemy_bar).set_current(struck_hp);
    }
    // Quiet mode drops only the strike text; HP and bars have already moved.
    if (quiet) {
        return;
    }

    const std::string own = "<黄>" + m_own_name + "<白>";
    const std::string& attacker = opponent_strikes ? m_enemy_name : own;
    const std::string& defender = opponent_strikes ? own : m_enemy_name;
    const char* colour = opponent_strikes ? "<绿>" : "<红>";
    std::string line = "<黄>" + attacker + " <白>攻击<黄> " + defender;
    if (skill.empty()) {
        line += " <白>造成<红> " + std::string(colour) + platform::int64_to_text(damage) + "<白> 点伤害。";
    } else if (damage == 0) {
        // A skill that did no damage is logged as failed, while a plain blow of 0 is still logged
        // with its damage.
        line += " <白>失败，" + skill;
    } else {
        line += " <白>造成<红> " + std::string(colour) + platform::int64_to_text(damage) + "<白> 点伤害，" +
                skill;
    }
    core::log_message(line, core::kFightStrikeChannel);
}

void FightReplay::finish() {
    if (m_finishing) {
        return;
    }
    m_finishing = true;
    m_line_index = 0;
    // Stays empty when the answer has no fight, which lets the handler tell that case from a draw,
    // stored as 0.
    FightResult result;
    if (m_answer.has_member("fight")) {
        core::log_message("<黄>战斗结束<白>，我方气血(<蓝>" + double_to_text(m_own_hp) + "<白>)，" +
                              m_enemy_name + "气血(<红>" + double_to_text(m_enemy_hp) + "<白>)。",
                          core::kFightReportChannel);
        result = m_answer.member("fight").member("result").as_int64();
        core::log_message(fight_result_text(*result), core::kFightReportChannel);
        if (*result != 0 && *result != 1 && main_window_box_ticked("选择框_设置死亡音效")) {
            core::play_sound_effect(core::user_data().member("sex").as_int64() == 1 ? 9 : 13);
        }
    }

    apply_fight_answer(m_kind, m_answer);

    // Both bars go back to full for the next fight, except that a 世界BOSS keeps showing the HP it
    // has left.
    if (m_bars_attached) {
        m_own_bar.set_current(m_own_bar.max());
        if (m_kind != "世界BOSS") {
            m_enemy_bar.set_current(m_enemy_bar.max());
        }
    }
    // The bars served this fight; the next one moves only what its panel
    // attaches.
    m_bars_attached = false;
    // Cleared before the handler is called, so that the handler can set up and start the next
    // fight from inside its own call.
    m_running = false;
    m_finishing = false;

    const int position = kind_position(m_kind);
    if (position >= 0) {
        // A copy: the panel may start its next fight, or register again.
        const FightEndHandler handler = fight_end_handlers()[static_cast<std::size_t>(position)];
        if (handler) {
            // Must stay the last step: the handler may start another fight on this same object,
            // and any later change here would hit the new one.
            handler(result);
        }
    }
}

FightReplay& fight_replay() {
    static FightReplay replay;
    return replay;
}

void reset_fight_replay() {
    // Replaces the whole state, so a running fight is dropped without telling its handler. The
    // registered handlers live elsewhere and stay.
    fight_replay() = FightReplay{};
}

void set_fight_replay_period(int milliseconds) {
    platform::find_window(core::kMainWindowName).timer("时钟_幻境").set_period(milliseconds);
}

void bind_fight_replay_handlers() {
    platform::bind_handler(core::kMainWindowName, "on_fight_replay_timer", [] { fight_replay().step(); });
}

bool replay_fight_without_scene(FightFlag& flag, std::string_view kind, const core::JsonValue& answer,
                                int period) {
    // Has to come before the start, which locks the name; an "aname" in the answer still replaces
    // it.
    fight_replay().set_own_name(core::user_data().member("name").as_text());
    return flag.start_replay(kind, answer, period);
}

} // namespace combat
