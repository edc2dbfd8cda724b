#pragma once
// The illusion realm (main page 9) and the secret realm (main page 26): two
// towers of floors, one design. The floor to challenge is the floors passed
// + 1 as the server reports them; fights replay through the shared fight
// replay against the floor's guardian, sweeps come back without a fight.
// "自动" repeats fights and sweeps, "自动重置" lets the server reset the
// realm after a number of failures. The two differ only in `RealmConfig`.

#include "combat/fight_flag.h"
#include "combat/fight_replay.h"
#include "combat/realm_scene.h"
#include "core/board_cache.h"

#include <cstdint>
#include <string>

namespace combat {

struct RealmConfig {
    // Names the page's handlers: "open_" + it, "on_" + it + "_fight_click"...
    const char* handler_name;
    const char* module;
    const char* kind;
    const char* enemy_name;
    bool secret;
    int setup_guardian;
    int decoration_picture;
    core::BoardType top_board;
    core::BoardType reward_board;
    int row_kind;
    const char* failure_key;
    const char* rows_canvas;
    const char* scene_canvas;
    const char* cells_canvas;
    const char* fight_button;
    const char* sweep_button;
    const char* repeat_box;
    const char* reset_box;
    const char* hint_label;
    const char* plain_hint;
    const char* reset_prompt;
    const char* entry_refusal;
    int main_page;
};

extern const RealmConfig kIllusionRealm;
extern const RealmConfig kSecretRealm;

// The guardian's HP on floor f of a realm.
double guardian_hp(const RealmConfig& realm, std::int64_t floor);

class RealmPanel : public RealmScene {
public:
    explicit RealmPanel(const RealmConfig& config) : m_config(&config) {}

    void setup();
    void set_guardian_hp(double hp);
    // Floors passed; the floor already shown changes nothing.
    void set_floor(std::int64_t passed);
    void set_guardian_picture(std::int64_t monster) { set_figure_picture(monster); }
    void animate();

    // Fights and sweeps run as one loop in here: a sweep answer to a fight
    // hands over to the sweep loop, a failed sweep back to a fight, so hours
    // of automatic play keep one frame of stack.
    void fight();
    void auto_sweep();
    void on_fight_end(const FightResult& result);
    void load_top_list();
    void load_reward_list();
    void set_reset_count(std::int64_t count) { m_reset_count = count; }
    // The reset box was clicked.
    void on_reset_box_click();
    // The entry button: the level gate, the page and both boards.
    void open();

    const RealmConfig& config() const { return *m_config; }
    std::int64_t floor() const { return m_floor; }
    double enemy_hp() const { return m_enemy_hp; }
    bool is_fighting() const { return m_fight.raised(); }
    int win_count() const { return m_win_count; }
    std::int64_t reset_count() const { return m_reset_count; }
    const core::BoardCache& top_board() const { return m_boards[0]; }
    const core::BoardCache& reward_board() const { return m_boards[1]; }

private:
    enum class Next { none, fight, sweep };
    void run(Next next);
    Next fight_once();
    Next sweep_loop();

    const RealmConfig* m_config;
    std::int64_t m_floor = 0;
    core::BoardCache m_boards[2];
    FightFlag m_fight;
    int m_win_count = 0;
    std::int64_t m_reset_count = 0;
    // Set while the replay starts; a fight end heard then (a replay that
    // ended at once) leaves its next step in m_pending instead of nesting.
    bool m_in_start = false;
    Next m_pending = Next::none;
};

RealmPanel& illusion_realm_panel();
RealmPanel& secret_realm_panel();
void reset_realm_panels();
// The frame globals of the two guardians, 1 to 4 (0 at start).
int& illusion_guardian_frame();
int& secret_guardian_frame();

void bind_realm_handlers();

} // namespace combat
