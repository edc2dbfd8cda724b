/*
 * Runs the challenge pages of two realms with one RealmPanel class, each instance driven by its
 * own RealmConfig. A click goes through the bound handlers to fight or auto_sweep, and run then
 * carries out single fights and sweeps until no next step is left. A fight's answer either leads
 * to the sweep or starts a replay, whose end comes back through on_fight_end and may ask for
 * another fight. The repeat check box is read afresh whenever the chain could go on, so it can be
 * unticked midway.
 */
#include "combat/realm_panel.h"

#include "core/display_scale.h"
#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/pumped_wait.h"
#include "core/services/character.h"
#include "core/services/shell.h"
#include "platform/controls.h"
#include "platform/handler_registry.h"
#include "platform/random_source.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <cmath>
#include <limits>
#include <span>
#include <string_view>

namespace combat {
namespace {

using platform::int64_to_text;

constexpr int kReplayPeriod = 200;
constexpr int kSweepPause = 1000;
constexpr int kBoardReloadWins = 50;

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

bool ticked(const char* name) {
    return main_window().check_box(name).checked();
}

void show_hint(const RealmConfig& realm, const std::string& text) {
    main_window().label(realm.hint_label).set_caption(text);
}

// The illusion realm's guardians by floor band; each of a band is as likely.
std::span<const int> guardian_band(std::int64_t floor) {
    static constexpr int kBand1[] = {1, 2, 3, 4, 5, 17};
    static constexpr int kBand2[] = {4, 5, 6, 7, 15, 20, 17, 18};
    static constexpr int kBand3[] = {7, 8, 9, 10, 11, 29, 30, 31};
    static constexpr int kBand4[] = {11, 12, 13, 14, 22, 24, 26, 21};
    static constexpr int kBand5[] = {16, 25, 26, 21, 20, 14, 23, 22};
    static constexpr int kBand6[] = {16, 25, 20, 23, 32, 34, 19};
    static constexpr int kBand7[] = {19, 33, 34, 35, 27, 28, 32};
    static constexpr int kTop[] = {16};
    // The upper bounds are inclusive and tested in rising order: floor 30 still draws from the
    // first band, floor 31 from the second, and 251 or more gets the single top guardian.
    if (floor <= 30) {
        return kBand1;
    }
    if (floor <= 50) {
        return kBand2;
    }
    if (floor <= 75) {
        return kBand3;
    }
    if (floor <= 100) {
        return kBand4;
    }
    if (floor <= 150) {
        return kBand5;
    }
    if (floor <= 200) {
        return kBand6;
    }
    if (floor <= 250) {
        return kBand7;
    }
    return kTop;
}

// The secret realm ignores the floor and has its own number range.
std::int64_t draw_guardian(const RealmConfig& realm, std::int64_t floor) {
    if (realm.secret) {
        return platform::random_int(38, 42);
    }
    const std::span<const int> band = guardian_band(floor);
    if (band.size() == 1) {
        return band[0];
    }
    // The draw counts from 1, so a 6 in the first band picks element 5, which is 17.
    return band[static_cast<std::size_t>(platform::random_int(1, static_cast<int>(band.size())) - 1)];
}

} // namespace

// The values are matched by position, so a new setting needs the same place in both realm tables.
const RealmConfig kIllusionRealm{
    "illusion_realm",
    "hj",
    "幻境",
    "幻境守护神",
    false,
    1,
    110,
    core::BoardType::illusion_realm_top,
    core::BoardType::illusion_realm_reward,
    core::board_illusion_realm,
    "hj_num",
    "动画框4",
    "动画框3",
    "动画框_幻境",
    "按钮_挑战幻境",
    "按钮_挑战幻境1",
    "选择框_设置自动BOSS幻境",
    "选择框_设置幻境重置",
    "标签_幻境扫荡提示",
    "提示：只有终身会员才能扫荡",
    "当<红>失败次数<白>达到后将使用<黄>幻境重置卷<白>来重置幻境<br>设置幻境失败<绿>次数<白>：",
    "10级后才允许进入幻境。",
    core::main_page_illusion_realm};

const RealmConfig kSecretRealm{
    "secret_realm",
    "mj",
    "秘境",
    "秘境守护神",
    true,
    37,
    250,
    core::BoardType::secret_realm_top,
    core::BoardType::secret_realm_reward,
    core::board_secret_realm,
    "mj_num",
    "动画框11",
    "动画框10",
    "动画框_幻境3",
    "按钮_挑战幻境2",
    "按钮_挑战幻境3",
    "选择框_设置自动BOSS幻境3",
    "选择框_设置秘境重置",
    "标签_秘境扫荡提示",
    "提示：巅峰人物才能挑战秘境",
    "当<红>失败次数<白>达到后将使用<黄>秘境重置卡<白>来重置秘境<br>设置秘境失败<绿>次数<白>：",
    "10级后才允许查看秘境。",
    core::main_page_secret_realm};

// For floor 50 this gives 15000 in the secret realm and 1000 in the illusion realm.
double guardian_hp(const RealmConfig& realm, std::int64_t floor) {
    const auto f = static_cast<double>(floor);
    return realm.secret ? f * 100 + 10000 : f * 20;
}

void RealmPanel::setup() {
    build_scene({m_config->rows_canvas, m_config->scene_canvas, m_config->cells_canvas,
                 m_config->decoration_picture, 301, m_config->row_kind});
    board_mode(100, true);
    set_guardian_picture(m_config->setup_guardian);
}

// Maximum and current value are set together, so a new guardian starts with a full bar.
void RealmPanel::set_guardian_hp(double hp) {
    m_enemy_hp = hp;
    m_enemy_hp_bar.set_max(hp);
    m_enemy_hp_bar.set_current(hp);
}

void RealmPanel::set_floor(std::int64_t passed) {
    // A count at the top of the range has no next floor to show.
    const std::int64_t floor = passed < std::numeric_limits<std::int64_t>::max() ? passed + 1 : passed;
    // Leaving early on an unchanged floor keeps the guardian already drawn and its present HP;
    // otherwise a repeated update would draw another figure and refill the bar.
    if (m_floor == floor) {
        return;
    }
    m_floor = floor;
    m_counter.show_number(m_floor);
    set_guardian_hp(guardian_hp(*m_config, m_floor));
    set_guardian_picture(draw_guardian(*m_config, m_floor));
}

// Each realm has its own frame counter, so animating one does not advance the other.
void RealmPanel::animate() {
    RealmScene::animate(m_config->secret ? secret_guardian_frame() : illusion_guardian_frame());
}

void RealmPanel::fight() {
    run(Next::fight);
}

void RealmPanel::auto_sweep() {
    run(Next::sweep);
}

// Fight and sweep return their successor instead of calling each other, so a long chain does not
// deepen the call stack. When a step returns none, a fight noted in m_pending by on_fight_end is
// taken instead, and cleared so that it runs once.
void RealmPanel::run(Next next) {
    while (next != Next::none) {
        next = next == Next::fight ? fight_once() : sweep_loop();
        if (next == Next::none) {
            next = m_pending;
            m_pending = Next::none;
        }
    }
}

RealmPanel::Next RealmPanel::fight_once() {
    const core::JsonValue answer = m_fight.send(core::GameRequest(m_config->module, "fight")
                                                    .field("id", int64_to_text(m_floor))
                                                    .field("cz", int64_to_text(m_reset_count))
                                                    .text());
    if (answer.is_null()) {
        return Next::none;
    }
    Next next = Next::none;
    // An answer with "sd" brings no replay: its text and sections are applied here and the chain
    // goes on with the sweep.
    if (!answer.member("sd").is_null()) {
        show_hint(*m_config, m_reset_count > 0 ? "失败" + int64_to_text(m_reset_count) + "次自动重置"
                                               : std::string(m_config->plain_hint));
        core::log_message(answer.member("t").as_text(), core::kHintChannel);
        core::apply_answer_sections(answer);
        next = Next::sweep;
    } else {
        FightReplay& replay = fight_replay();
        replay.set_own_name(core::user_data().member("name").as_text());
        replay.set_enemy_name(m_config->enemy_name);
        replay.attach_hp_bars(&m_own_hp_bar, &m_enemy_hp_bar);
        // A replay that ends at once tells on_fight_end inside start().
        m_in_start = true;
        // The handler bound for this realm's kind receives the end of the replay. The bars and
        // names have to be in place by now, since the replay may finish within this call.
        m_fight.start_replay(m_config->kind, answer, kReplayPeriod);
        m_in_start = false;
    }
    const std::int64_t failures = answer.member("user").member(m_config->failure_key).as_int64();
    // The failure count is shown only while automatic reset is on, and a negative one is passed
    // over.
    if (m_reset_count > 0 && failures >= 0) {
        show_hint(*m_config, "已失败" + int64_to_text(failures) + "次");
    }
    return next;
}

// Repeats sweep requests for the current floor. A null answer ends the loop: with the repeat box
// ticked the chain turns to a fight, otherwise it stops.
RealmPanel::Next RealmPanel::sweep_loop() {
    for (;;) {
        const core::JsonValue answer = m_fight.send(
            core::GameRequest(m_config->module, "auto").field("id", int64_to_text(m_floor)).text());
        if (answer.is_null()) {
            return ticked(m_config->repeat_box) ? Next::fight : Next::none;
        }
        core::apply_answer_sections(answer);
        if (const std::string text = answer.member("t").as_text(); !text.empty()) {
            core::shell_services().drop_statistics.add_reward_text(text);
            core::log_message(text, core::kHintChannel);
        }
        // Tested after the rewards are applied, so unticking the box during a request does not
        // lose that round's answer.
        if (!ticked(m_config->repeat_box)) {
            m_fight.lower();
            return Next::none;
        }
        // Messages are handled during the pause, which lets the user untick the box between two
        // rounds.
        core::wait_pumping_messages(kSweepPause, 0);
    }
}

// Closes a finished fight and decides whether another follows. An empty result stops the chain
// even when the repeat box is ticked.
void RealmPanel::on_fight_end(const FightResult& result) {
    if (!result) {
        // No fight came back: no win, and nothing to repeat.
        m_fight.lower();
        return;
    }
    // The count goes up only on a win, because the first test guards the increment. The 50th win
    // sets it back to 0 and reloads both boards, which spares a reload after each fight.
    if (*result == 1 && ++m_win_count >= kBoardReloadWins) {
        m_win_count = 0;
        load_top_list();
        load_reward_list();
    }
    m_own_hp_bar.set_current(m_own_hp_bar.max());
    if (!ticked(m_config->repeat_box)) {
        m_fight.lower();
        return;
    }
    // Inside start_replay, run is still on the stack, so the next fight is only noted for it to
    // pick up. Once start_replay has returned, a new chain has to be started here.
    if (m_in_start) {
        m_pending = Next::fight;
    } else {
        fight();
    }
}

// Board 0 feeds the rows and board 1 the cells; the two loaders must keep to their own index.
void RealmPanel::load_top_list() {
    core::load_board(m_boards[0], m_config->top_board);
    fill_rows(m_boards[0].list);
}

void RealmPanel::load_reward_list() {
    core::load_board(m_boards[1], m_config->reward_board);
    fill_cells(m_boards[1].list);
}

// Automatic reset is switched off first, so an unticked box, a cancelled dialog or a refused
// number all leave the count at 0. The last two also untick the box to match.
void RealmPanel::on_reset_box_click() {
    show_hint(*m_config, m_config->plain_hint);
    set_reset_count(0);
    const platform::CheckBox box = main_window().check_box(m_config->reset_box);
    if (!box.checked()) {
        return;
    }
    if (!core::show_message_dialog(m_config->reset_prompt, core::message_input, "自动重置", "200")) {
        box.set_checked(false);
        return;
    }
    const std::string input = core::message_box_input();
    const double count = platform::text_to_double(input);
    // The small margin tolerates rounding at both ends of 1 to 200. A fraction is cut off
    // afterwards, so 12.7 is stored as 12.
    if (count >= 1 - 0.0000001 && count <= 200 + 0.0000001) {
        show_hint(*m_config, "失败" + input + "次自动重置");
        set_reset_count(static_cast<std::int64_t>(std::trunc(count)));
        return;
    }
    core::log_message("<黄>失败次数只能是1-200之间的数字", core::kSystemChannel);
    box.set_checked(false);
}

void RealmPanel::open() {
    const core::JsonValue user = core::user_data();
    // Entry is refused only when "met" is 0 and the level is below 10; either a nonzero "met" or
    // level 10 is enough. A refusal leaves the current tab and the lists untouched.
    if (user.member("met").as_int64() == 0 && user.member("lvl").as_int64() < 10) {
        core::log_message(m_config->entry_refusal, core::kHintChannel);
        return;
    }
    core::show_main_tab(m_config->main_page);
    load_top_list();
    load_reward_list();
}

// The panel is made on the first call and keeps its address, which the bound handlers rely on.
RealmPanel& illusion_realm_panel() {
    static RealmPanel panel(kIllusionRealm);
    return panel;
}

RealmPanel& secret_realm_panel() {
    static RealmPanel panel(kSecretRealm);
    return panel;
}

int& illusion_guardian_frame() {
    static int frame = 0;
    return frame;
}

int& secret_guardian_frame() {
    static int frame = 0;
    return frame;
}

// New values are assigned into the existing panels, so pointers held by handlers stay valid.
void reset_realm_panels() {
    illusion_realm_panel() = RealmPanel(kIllusionRealm);
    secret_realm_panel() = RealmPanel(kSecretRealm);
    illusion_guardian_frame() = 0;
    secret_guardian_frame() = 0;
}

// Handler names are built from the realm's name, as in "on_illusion_realm_fight_click", so
// changing handler_name means changing the names the window uses.
void bind_realm_handlers() {
    for (RealmPanel* panel : {&illusion_realm_panel(), &secret_realm_panel()}) {
        const RealmConfig& realm = panel->config();
        const std::string name = realm.handler_name;
        const char* window = core::kMainWindowName;
        platform::bind_handler(window, "open_" + name, [panel] { panel->open(); });
        // Wraps a panel action as a click handler that is refused while a fight runs. The clicked
        // control stays disabled until the action returns; since a sweep handles messages while it
        // waits, a second click could otherwise enter the same action again.
        const auto guarded = [panel](void (RealmPanel::*action)()) {
            return [panel, action](const platform::Event& e) {
                if (core::is_fight_running()) {
                    core::log_message("战斗结束后再点。", core::kHintChannel);
                    return;
                }
                e.source.set_disabled(true);
                (panel->*action)();
                e.source.set_disabled(false);
            };
        };
        platform::bind_handler(window, "on_" + name + "_fight_click", guarded(&RealmPanel::fight));
        platform::bind_handler(window, "on_" + name + "_sweep_click", guarded(&RealmPanel::auto_sweep));
        platform::bind_handler(window, "on_" + name + "_reset_box_click",
                               [panel] { panel->on_reset_box_click(); });
        platform::bind_handler(window, "on_" + name + "_cells_mouse_moved",
                               [panel](const platform::Event& e) { panel->cells_mouse_move(e.x, e.y); });
        platform::bind_handler(window, "on_" + name + "_rows_click",
                               [panel](const platform::Event& e) { panel->rows_click(e.x, e.y); });
        set_fight_end_handler(realm.kind,
                              [panel](const FightResult& result) { panel->on_fight_end(result); });
    }
}

} // namespace combat
