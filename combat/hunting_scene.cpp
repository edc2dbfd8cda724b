// The hunting scene of the map battle panel: while idle hunting runs, the
// hero looks for the nearest monster on `动画框1`, walks to it, fights it for
// two ticks and clears it, with a line in the fight log for each step. For
// show only: nothing is sent to the server.
#include "combat/battle_log.h"
#include "combat/combat_globals.h"
#include "combat/map_battle_panel.h"
#include "core/display_scale.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "platform/controls.h"
#include "platform/desktop.h"
#include "platform/lifetime.h"
#include "platform/random_source.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <cstdlib>

namespace combat {
namespace {

using core::dpi_scale;

// Below this the scene is refilled with 5 to 8 more, so 4 left over can grow to at most 12.
constexpr std::size_t kFewestFigures = 5;

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

} // namespace

// Gives the direction of point a as seen from point b, followed by a's coordinates. Screen y grows
// downwards, so a smaller ay points up: a at (300, 100) seen from (200, 200) gives ↗ and X:300,
// Y:100. Two equal points keep the initial ↑.
std::string direction_text(int ax, int ay, int bx, int by) {
    const char* arrow = "<红>↑<黄>";
    if (ax > bx) {
        arrow = ay < by ? "<红>↗<黄>" : ay == by ? "<红>→<黄>" : "<红>↘<黄>";
    } else if (ax < bx) {
        arrow = ay > by ? "<红>↙<黄>" : ay == by ? "<红>←<黄>" : "<红>↖<黄>";
    } else if (ay > by) {
        arrow = "<红>↓<黄>";
    }
    return std::string(arrow) + "(X:" + platform::int64_to_text(ax) + ",Y:" + platform::int64_to_text(ay) +
           ")<白>";
}

// Returns a position counted from 1, with 0 for an empty scene, so callers subtract 1 before
// indexing.
int MapBattlePanel::nearest_monster() const {
    const int hx = m_hero.centre_x();
    const int hy = m_hero.centre_y();
    int best = 0;
    long long best_distance = 0;
    for (std::size_t i = 0; i < m_monsters.size(); ++i) {
        // Distance is the sum of both axes: from (100, 100) to (130, 150) it is 80. Of two equally
        // far monsters the earlier one stays chosen.
        const long long d = std::llabs(static_cast<long long>(hx) - m_monsters[i].centre_x()) +
                            std::llabs(static_cast<long long>(hy) - m_monsters[i].centre_y());
        // A figure on the hero's own spot gives way to any other.
        if (best == 0 || d < best_distance || best_distance == 0) {
            best = static_cast<int>(i) + 1;
            best_distance = d;
        }
    }
    return best;
}

// One tick first refills the scene, then advances the hero's state and acts on the state it gets
// back. Resting and walking match no branch, so such ticks only refill; a walk is ended by
// on_hero_move_stopped, not here.
void MapBattlePanel::tick_hunting_animation() {
    const platform::Window main = main_window();
    // Picking a random name below needs at least one entry. The timer's period is set to 0 before
    // the message box opens.
    if (m_monster_names.empty()) {
        main.timer("时钟_地图").set_period(0);
        platform::show_plain_message_box("", "预载入地图数据发生致命错误，请重新登录。");
        platform::exit_program(0);
    }
    const platform::SpriteCanvas scene(main.control("动画框1"));
    if (m_monsters.size() < kFewestFigures) {
        const int n = platform::random_int(5, 8);
        for (int i = 0; i < n; ++i) {
            MonsterSprite monster;
            monster.create(scene);
            const std::string& name = m_monster_names[static_cast<std::size_t>(
                platform::random_int(0, static_cast<int>(m_monster_names.size()) - 1))];
            const int x = platform::random_int(dpi_scale(50), scene.width() - dpi_scale(100));
            const int y = platform::random_int(dpi_scale(50), scene.height() - dpi_scale(50));
            monster.set_label(name, x, y);
            m_monsters.push_back(monster);
        }
    }
    // Without a value this keeps the state, except that it counts a fight down; the tick that ends
    // the countdown already returns target_dead and clears the monster below.
    const int state = m_hero.update_state();
    const bool quiet = main.check_box("选择框_设置安静模式").checked();
    auto& g = combat_globals();
    if (state == HeroWalkerSprite::searching) {
        if (const int t = nearest_monster(); t > 0) {
            const MonsterSprite& target = m_monsters[static_cast<std::size_t>(t - 1)];
            // Kept in the globals because the death message, some ticks later, names the monster
            // again.
            g.approached_monster_name = target.label();
            g.approached_monster_direction =
                direction_text(target.centre_x(), target.centre_y(), m_hero.centre_x(), m_hero.centre_y());
            if (!quiet) {
                append_battle_log("<黄>" + g.approached_monster_name + "<白> 出现在 " +
                                      g.approached_monster_direction + "，接近目标...",
                                  core::kInfoChannel);
            }
            // The hero remembers t itself. Refills only append to the list, so the number still
            // means the same monster when the fight ends.
            m_hero.walk_to(t, target.centre_x(), target.centre_y());
        }
    } else if (state == HeroWalkerSprite::fighting) {
        if (!quiet) {
            append_battle_log("正在战斗中...", core::kFightChannel);
        }
    } else if (state == HeroWalkerSprite::target_dead) {
        if (!quiet) {
            append_battle_log("<黄>" + g.approached_monster_name + "<白> 死亡，清理战场，继续探索...",
                              core::kHintChannel);
        }
        const int target = m_hero.target();
        // Guards the index, since the hero's target starts at 0 and the list must hold that
        // position.
        if (target >= 1 && target <= static_cast<int>(m_monsters.size())) {
            // Has to come before the erase, which moves the following monsters down one place, so
            // the same index would then mean another monster.
            m_monsters[static_cast<std::size_t>(target - 1)].remove();
            m_monsters.erase(m_monsters.begin() + (target - 1));
        }
        // Setting the state also reads the hero's place back from the canvas, so the next search
        // measures from where the walk ended.
        m_hero.update_state(HeroWalkerSprite::searching);
    }
}

void MapBattlePanel::on_hero_move_stopped(int object_id) {
    // walk_to moves the name and bar objects too. Counting only the plate's stop keeps a stop of
    // one of those from setting the countdown back to 3.
    if (object_id == m_hero.figure_object()) {
        m_hero.start_fight();
    }
}

} // namespace combat
