#pragma once
// The shared replay of the activity fights: the server computes a fight and
// sends it whole; `fight_replay()` writes one process line per tick of the
// main window's timer "时钟_幻境" into the message log, moves the HP bars the
// starting panel attached, and at the end logs the summary and result,
// applies the answer's sections, feeds the drop statistics and tells the
// panel of the fight's kind how it ended.

#include "combat/hp_bar_sprite.h"
#include "core/json_value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace combat {

class FightFlag;

// The server's "fight"."result" (0 draw, 1 win, any other a loss), or none
// when the answer carried no fight at all: such an answer is no win.
using FightResult = std::optional<std::int64_t>;

// The kinds a panel names its fights by, in the order they are looked up.
inline constexpr std::string_view kFightKinds[] = {"幻境", "竞技场",   "押镖", "BOSS之家",
                                                   "城池", "世界BOSS", "秘境", "传说塔"};

using FightEndHandler = std::function<void(const FightResult& result)>;
// The panel of `kind` hears the end of each of its fights here; a kind
// outside kFightKinds is ignored, an empty handler empties the kind.
void set_fight_end_handler(std::string_view kind, FightEndHandler handler);
void clear_fight_end_handlers();

// The log text of a result: "战斗结束，平局！", "战斗胜利！", "战斗失败！".
std::string fight_result_text(std::int64_t result);

// What a fight answer brings besides the fight, as the end of its replay
// applies it: the sections, then "t" to the drop statistics when `kind`
// counts there, and to the log.
void apply_fight_answer(std::string_view kind, const core::JsonValue& answer);

// One fight replays at a time: while it runs, the setters and `start` leave
// it alone, so it goes on whole and tells the panel that started it.
class FightReplay {
public:
    void set_kind(std::string kind);
    // Copies of the panel's bars: they draw the panel's sprite objects, but
    // the panel's own objects keep their values. They serve this fight only.
    void attach_hp_bars(const HpBarSprite* own_bar, const HpBarSprite* enemy_bar = nullptr);
    void set_own_name(std::string name);
    void set_enemy_name(std::string name);
    void set_own_hp(double hp);
    void set_enemy_hp(double hp);
    // 1 when the replay runs on the timer, 0 when it ended at once (the
    // panel has already been told), -1 when another fight replays: refused,
    // nothing changed and nobody told.
    int start(const core::JsonValue& answer);
    // One tick: the next process line, or the end after the last. Nothing
    // once the end has begun.
    void step();
    // The end, once: a call while it runs (its sections may wait with events
    // processed) does nothing. Still running until the panel is told.
    void finish();

    const std::string& kind() const { return m_kind; }
    bool bars_attached() const { return m_bars_attached; }
    const HpBarSprite& own_bar() const { return m_own_bar; }
    const HpBarSprite& enemy_bar() const { return m_enemy_bar; }
    const std::string& own_name() const { return m_own_name; }
    const std::string& enemy_name() const { return m_enemy_name; }
    double own_hp() const { return m_own_hp; }
    double enemy_hp() const { return m_enemy_hp; }
    bool running() const { return m_running; }
    int line_index() const { return m_line_index; }

private:
    void own_hp_to(double hp);
    void enemy_hp_to(double hp);

    std::string m_kind;
    bool m_bars_attached = false;
    HpBarSprite m_own_bar;
    HpBarSprite m_enemy_bar;
    std::vector<std::string> m_lines;
    core::JsonValue m_answer;
    std::string m_enemy_name;
    double m_enemy_hp = 0;
    std::string m_own_name;
    double m_own_hp = 0;
    bool m_running = false;
    bool m_finishing = false;
    int m_line_index = 0;
};

FightReplay& fight_replay();
void reset_fight_replay();

// Sets the period of the main window's "时钟_幻境" (nothing without a window).
void set_fight_replay_period(int milliseconds);

// Replays a fight of a page without a scene: the kind, the player's name and
// the answer go to the replay, which takes the enemy and the HP from the
// answer. True when it replays, at `period` milliseconds a line; the flag as
// `FightFlag::start_replay` leaves it.
bool replay_fight_without_scene(FightFlag& flag, std::string_view kind, const core::JsonValue& answer,
                                int period);

// Counts one more fight of a repeated chain when the main window's edit box
// `limit_box` holds a limit above 0, and shows the count in `count_label`.
// True when the limit is reached: `repeat_box` is then unticked and the
// chain ends.
bool count_repeated_fight(std::int64_t& count, const char* limit_box, const char* count_label,
                          const char* repeat_box);

// Binds "on_fight_replay_timer" of the main window.
void bind_fight_replay_handlers();

} // namespace combat
