#pragma once
// The hero of the hunting scene: a name plate with the hero's outlined name
// and HP bar, which walks to a monster by the canvas's automatic move, fights
// it for a countdown of ticks and shows a fight effect meanwhile.

#include "combat/hp_bar_sprite.h"
#include "core/outlined_label.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <optional>

namespace combat {

class HeroWalkerSprite {
public:
    enum State : int { searching = 0, resting = 1, walking = 2, fighting = 3, target_dead = 4 };

    void set_canvas(const platform::SpriteCanvas& canvas) { m_canvas = canvas; }
    // The plate object and the hidden fight effect at (x, y), scaled.
    void create(int x, int y);
    // Draws the plate, name and bar for user "name" the first time; later
    // only a different name redraws plate and name, centred where the plate
    // stands.
    void draw_name();
    // Hides the fight effect; with a value, takes it as the state and reads
    // the plate's place back. While fighting, counts down and shows the
    // effect, turning to target_dead when the countdown runs out.
    int update_state(std::optional<int> value = std::nullopt);
    int centre_x() const;
    int centre_y() const;
    // Walks plate, name and bar together towards (x, y) for the centre.
    void walk_to(int target, int x, int y);
    int target() const { return m_target_index; }
    int figure_object() const { return m_plate_object; }
    void start_fight();
    void set_hp(double current, double maximum);

    int state() const { return m_state; }
    int countdown() const { return m_countdown; }
    int fight_overlay() const { return m_fight_overlay; }
    // Its text is the name the plate shows, the one whole copy of it.
    const core::OutlinedLabel& name() const { return m_name; }
    const HpBarSprite& hp_bar() const { return m_hp_bar; }
    const platform::SpriteCanvas& canvas() const { return m_canvas; }

private:
    platform::SpriteCanvas m_canvas;
    int m_plate_object = 0;
    int m_state = resting;
    int m_x = 0;
    int m_y = 0;
    int m_target_index = 0;
    core::OutlinedLabel m_name;
    std::array<int, 6> m_plate_widths{};
    int m_countdown = 0;
    int m_fight_overlay = 0;
    HpBarSprite m_hp_bar;
};

} // namespace combat
