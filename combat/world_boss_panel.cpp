/*
 * Runs the world boss page, from the challenge request to the replay and on to the next try. A
 * click clears the retry mark and the count and enters fight(), which sends, waits and starts
 * replays in one loop. The end of a replay comes back through on_fight_end, which reloads the
 * rewards and decides whether to go on. m_fight ties these together: while it is raised, load()
 * refreshes the ranking but leaves the boss's level and HP alone.
 */
#include "combat/world_boss_panel.h"

#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/pumped_wait.h"
#include "core/services/character.h"
#include "platform/controls.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"

namespace combat {
namespace {

constexpr const char* kKind = "世界BOSS";
constexpr const char* kRepeatBox = "选择框_设置自动BOSS1";
// Put in the repeat box's tag once the retry is spent. fight() only asks whether the tag is empty,
// so the wording is not compared.
constexpr const char* kRetryMark = "已经使用";
constexpr int kBossMonster = 33;
constexpr int kReplayPeriod = 200;
constexpr int kRetryPause = 1000;

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

} // namespace

void WorldBossPanel::setup() {
    // The cells get the ids 1101 to 1136. The last two layout fields keep their defaults: the
    // counter starts at 1 and the avatar is not shifted.
    build_scene({"动画框8", "动画框7", "动画框_世界BOSS", 239, 1101, core::board_world_boss});
    set_boss_picture(kBossMonster);
}

void WorldBossPanel::set_boss_hp(double hp) {
    m_enemy_hp = hp;
    m_enemy_hp_bar.set_current(hp);
}

void WorldBossPanel::set_boss_max_hp(double hp) {
    m_enemy_hp_bar.set_max(hp);
}

void WorldBossPanel::set_boss_level(std::int64_t level) {
    m_boss_level = level;
    m_counter.show_number(level);
}

void WorldBossPanel::animate() {
    RealmScene::animate(world_boss_frame());
}

// Each pass sends one request. A null answer is retried once if the box is checked; an answer
// without a fight is tried again for as long as it is checked. A fight is replayed, and the loop
// goes on only if on_fight_end set m_again. The box is read anew each time, so unchecking it
// during a wait counts after the next answer.
void WorldBossPanel::fight() {
    const platform::CheckBox box = main_window().check_box(kRepeatBox);
    for (;;) {
        const core::JsonValue answer = m_fight.send(core::GameRequest("boss", "fight").text());
        if (answer.is_null()) {
            if (box.checked() && box.tag().empty()) {
                // The mark is cleared by on_challenge_click, not here, so all fights repeated
                // after one click share the one retry.
                box.set_tag(kRetryMark);
                // Still this panel's fight while the retry waits.
                m_fight.raise();
                core::wait_pumping_messages(kRetryPause, 0);
                continue;
            }
            return;
        }
        // Only an answer with a fight readies the replay: bars attached for
        // none would stay with the replay and move in a later fight of a
        // page without bars.
        const bool fights = !answer.member("fight").is_null();
        if (fights) {
            FightReplay& replay = fight_replay();
            replay.set_own_name(core::user_data().member("name").as_text());
            replay.set_enemy_name(kKind);
            replay.attach_hp_bars(&m_own_hp_bar, &m_enemy_hp_bar);
        }
        if (const core::JsonValue level = answer.member("boss_lvl"); !level.is_null()) {
            set_boss_level(level.as_int64());
        }
        // boss_hp is the bar's maximum, as in load(); the remaining HP is a separate field,
        // boss_zhp, which is not read here.
        if (const core::JsonValue hp = answer.member("boss_hp"); !hp.is_null()) {
            set_boss_max_hp(hp.as_double());
        }
        if (!fights) {
            if (const std::string text = answer.member("t").as_text(); !text.empty()) {
                core::log_message(text, core::kHintChannel);
            }
            // Without a replay no on_fight_end follows, so the flag has to be lowered here.
            if (!box.checked()) {
                m_fight.lower();
                return;
            }
            core::wait_pumping_messages(kRetryPause, 0);
            continue;
        }
        // Cleared before the start, because on_fight_end may set it inside start_replay; clearing
        // it afterwards would lose that request.
        m_again = false;
        m_in_start = true;
        m_fight.start_replay(kKind, answer, kReplayPeriod);
        m_in_start = false;
        if (!m_again) {
            return;
        }
    }
}

void WorldBossPanel::reset_challenge_count() {
    m_challenge_count = 0;
    main_window().label("标签_世界boss挑战次数").set_caption("");
}

// The result is not looked at: a win and a loss repeat alike. The rewards are reloaded first, so
// they are also fresh when the series stops.
void WorldBossPanel::on_fight_end(const FightResult&) {
    load_reward_list();
    if (!main_window().check_box(kRepeatBox).checked()) {
        m_fight.lower();
        return;
    }
    // Reached only with the box checked, so single fights are not counted. True ends the series.
    if (count_repeated_fight(m_challenge_count, "编辑框_世界boss挑战次数", "标签_世界boss挑战次数",
                             kRepeatBox)) {
        m_fight.lower();
        return;
    }
    if (m_in_start) {
        m_again = true;
    } else {
        fight();
    }
}

// Sends the stamp of the list held and redraws the rows only if the answer is kept as a new list.
// Level and HP are read from the same answer either way.
void WorldBossPanel::load() {
    const core::JsonValue answer = core::send_game_request("m=boss&a=load&time=" + m_boards[0].stamp);
    if (core::keep_board_answer(m_boards[0], answer)) {
        fill_rows(m_boards[0].list);
    }
    // The replay moves the HP bar during a fight; the server's numbers would make it jump.
    if (m_fight.raised()) {
        return;
    }
    if (const core::JsonValue level = answer.member("boss_lvl"); !level.is_null()) {
        set_boss_level(level.as_int64());
    }
    if (const core::JsonValue hp = answer.member("boss_hp"); !hp.is_null()) {
        set_boss_max_hp(hp.as_double());
    }
    if (const core::JsonValue hp = answer.member("boss_zhp"); !hp.is_null()) {
        set_boss_hp(hp.as_double());
    }
}

void WorldBossPanel::load_reward_list() {
    core::load_board(m_boards[1], core::BoardType::world_boss_reward);
    fill_cells(m_boards[1].list);
}

void WorldBossPanel::open() {
    const core::JsonValue user = core::user_data();
    // Both conditions must hold to be turned away: level 12 with met at 1 gets in, and so does
    // level 30 with met at 0.
    if (user.member("met").as_int64() == 0 && user.member("lvl").as_int64() < 30) {
        core::log_message("世界BOSS30级后开放。", core::kHintChannel);
        return;
    }
    core::show_main_tab(core::main_page_world_boss);
    load();
    load_reward_list();
}

void WorldBossPanel::on_challenge_click() {
    if (core::is_fight_running()) {
        core::log_message("战斗结束后再点。", core::kHintChannel);
        return;
    }
    const platform::Window main = main_window();
    main.check_box(kRepeatBox).set_tag("");
    const platform::Button button = main.button("按钮_开始押镖3");
    // fight() handles window messages while it waits, so another click could arrive and start a
    // second loop. It may return with the replay still running; from then on the check at the top
    // has to answer clicks.
    button.set_disabled(true);
    reset_challenge_count();
    fight();
    button.set_disabled(false);
}

WorldBossPanel& world_boss_panel() {
    static WorldBossPanel panel;
    return panel;
}

int& world_boss_frame() {
    static int frame = 0;
    return frame;
}

// The panel loses its canvases and object ids, so setup() must run before it draws again. The
// frame number lives outside the panel and needs its own reset.
void reset_world_boss_panel() {
    world_boss_panel() = WorldBossPanel{};
    world_boss_frame() = 0;
}

void bind_world_boss_handlers() {
    const char* window = core::kMainWindowName;
    platform::bind_handler(window, "open_world_boss", [] { world_boss_panel().open(); });
    platform::bind_handler(window, "on_world_boss_challenge_click",
                           [] { world_boss_panel().on_challenge_click(); });
    platform::bind_handler(window, "on_world_boss_cells_mouse_moved",
                           [](const platform::Event& e) { world_boss_panel().cells_mouse_move(e.x, e.y); });
    platform::bind_handler(window, "on_world_boss_rows_click",
                           [](const platform::Event& e) { world_boss_panel().rows_click(e.x, e.y); });
    // The same kind that fight() passes to start_replay, which brings the end of the replay back
    // to this panel.
    set_fight_end_handler(kKind, [](const FightResult& result) { world_boss_panel().on_fight_end(result); });
}

} // namespace combat
