#pragma once
// The cart escort (main page 13): the player sends out a cart, watches it
// travel for 100 seconds of server time on the scene and claims its reward;
// the running carts of others are listed 12 a page and robbed, the robbery
// fought by the server and replayed against the cart's guard with both HP
// bars. A board of 36 cells shows the escort's rewards.

#include "combat/fight_flag.h"
#include "combat/fight_replay.h"
#include "combat/list_row.h"
#include "combat/realm_scene.h"
#include "core/board_cache.h"
#include "core/json_value.h"
#include "core/resource_pack.h"
#include "platform/controls.h"

#include <array>
#include <cstdint>
#include <string>

namespace combat {

inline constexpr int kEscortRows = 12;
inline constexpr int kEscortRunSeconds = 100;

// The owner's name suffix and the colour of a cart type 1 to 3.
struct CartTypeLook {
    const char* suffix;
    std::uint32_t colour;
};
const CartTypeLook& cart_type_look(std::int64_t clamped_type);

class EscortListRow : public ListRow {
public:
    void create(const platform::SpriteCanvas& canvas, int row_index, int x, int y);
    // Shows a cart at its position in the whole list.
    void set_escort(std::int64_t list_index, const core::JsonValue& record);
    void clear();
    // 1 when (x, y) lies in the row's 200 x 40 box (the owner's profile
    // opens), else 0.
    int click(int x, int y) const;
    // The rob button takes the state the shown cart gives it.
    void restore_rob_button() const;

    const platform::Button& rob_button() const { return m_rob_button; }
    const core::OutlinedLabel& name_label() const { return m_name_label; }
    const core::JsonValue& record() const { return m_record; }
    std::int64_t cart_type() const { return m_cart_type; }

private:
    core::JsonValue m_record;
    core::OutlinedLabel m_name_label;
    platform::Button m_rob_button;
    std::int64_t m_cart_type = 0;
};

class EscortPanel : public RealmScene {
public:
    void setup();
    // The entry button: the level gate, the page, the own cart, the board
    // and, the first time in the run, the list.
    void open();
    void rob(std::int64_t escort_id);
    void on_fight_end(const FightResult& result);
    void main_button();
    void claim_reward();
    void start_escort();
    void load_state();
    void show_cart(const core::JsonValue& record);
    void countdown_tick();
    void load_list();
    void turn_page(int step);
    int rows_mouse_move(int x, int y);
    void set_cart_type(int type);
    void animate();
    void load_top_list();
    bool is_fighting() const { return m_fight.raised(); }
    int rows_click(int x, int y) const;

    const std::array<EscortListRow, kEscortRows>& rows() const { return m_rows; }
    int cart_state() const { return m_cart_state; }
    int cart_type() const { return m_cart_type; }
    int frame_cart_type() const { return m_frame_cart_type; }
    std::int64_t elapsed_seconds() const { return m_elapsed_seconds; }
    std::int64_t list_page() const { return m_list_page; }
    double cart_hp() const { return m_cart_hp; }
    const core::OutlinedLabel& cart_name_label() const { return m_cart_name_label; }
    const core::OutlinedLabel& robbed_label() const { return m_robbed_label; }
    const core::BoardCache& board() const { return m_board; }

private:
    std::array<EscortListRow, kEscortRows> m_rows;
    std::array<core::PackImage, 4> m_idle_frames;
    std::array<core::PackImage, 6> m_running_frames;
    int m_frame_cart_type = 0;
    int m_cart_state = 1;
    core::BoardCache m_board;
    std::int64_t m_list_page = 1;
    int m_cart_type = 1;
    std::int64_t m_elapsed_seconds = 0;
    core::OutlinedLabel m_cart_name_label;
    core::OutlinedLabel m_robbed_label;
    FightFlag m_fight;
    double m_cart_hp = 0;
};

EscortPanel& escort_panel();
// `cart_frame_counter`: the cart frame shown last.
int& cart_frame_counter();
// `escort_list_loaded`: true once the entry has loaded the list.
bool escort_list_loaded();
void reset_escort_panel();

void bind_escort_handlers();

} // namespace combat
