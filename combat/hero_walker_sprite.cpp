/*
 * Moves the hero's plate, name and HP bar over one canvas and keeps the state of the hunt. The
 * canvas must be set before create, and draw_name must follow create, because it builds the name
 * and bar that walk_to moves. walk_to enters walking, start_fight arms a countdown, and repeated
 * update_state calls run it down to target_dead. The stored position is read back from the canvas
 * only when a state is set.
 */
#include "combat/hero_walker_sprite.h"

#include "combat/combat_globals.h"
#include "combat/name_plate.h"
#include "core/display_scale.h"
#include "core/globals.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "core/services/character.h"
#include "core/ui_picture.h"

namespace combat {
namespace {

constexpr int kLayer = 20;
constexpr int kOverlayLayer = 21;

} // namespace

void HeroWalkerSprite::create(int x, int y) {
    m_x = x;
    m_y = y;
    m_plate_object = m_canvas.create_object(0, x, y, true);
    m_fight_overlay = m_canvas.create_object(0, x, y, false);
    m_canvas.set_picture(m_fight_overlay, core::load_pack_resource(17, core::kUiPackage));
    m_canvas.set_layer(m_fight_overlay, kOverlayLayer);
    core::zoom_to_display(m_canvas, m_fight_overlay);
    m_plate_widths = plate_widths();
    // A new plate has no name yet.
    combat_globals().hero_name_plate_drawn = 0;
}

void HeroWalkerSprite::draw_name() {
    const std::string name = core::user_data().member("name").as_text();
    // The size is in bytes. The class counts from 1: class 2 takes picture 32 and the width in
    // slot 1.
    const int c = name_length_class(name.size());
    const int p = name_padding(name.size());
    const int w = m_plate_widths[c - 1];
    const int half = w / 2;
    auto& drawn = combat_globals().hero_name_plate_drawn;
    if (drawn == 1) {
        // A renamed or switched hero: the plate of the new class on the same
        // centre, the name from its new left edge; bar and objects stay.
        if (name == m_name.text()) {
            return;
        }
        // Must be read before set_text below replaces the old name. An 80 wide plate at x 100 has
        // its centre at 140, so a 60 wide one goes to 110.
        const int old_half = m_plate_widths[name_length_class(m_name.text().size()) - 1] / 2;
        const int centre = m_canvas.object_left(m_plate_object) + old_half;
        const int top = m_canvas.object_top(m_plate_object);
        const int left = centre - half;
        m_canvas.set_picture(m_plate_object, core::load_pack_resource(30 + c, core::kUiPackage));
        m_canvas.move_object(m_plate_object, left, top);
        m_name.move_to(left + w - c * core::dpi_scale(12) - p, top + core::dpi_scale(7));
        m_name.set_text(name);
        return;
    }
    m_canvas.set_layer(m_plate_object, kLayer);
    m_name.create(m_canvas, m_x + w - c * core::dpi_scale(12) - p - half, m_y + core::dpi_scale(7), name);
    for (const int id : m_name.copies()) {
        m_canvas.set_layer(id, kLayer);
    }
    m_canvas.set_picture(m_plate_object, core::load_pack_resource(30 + c, core::kUiPackage));
    m_canvas.move_object(m_plate_object, m_x - half, m_y);
    core::zoom_to_display(m_canvas, m_plate_object);
    m_hp_bar.create(m_canvas, m_x - core::dpi_scale(16), m_y - core::dpi_scale(5), kOverlayLayer);
    drawn = 1;
}

int HeroWalkerSprite::update_state(std::optional<int> value) {
    m_canvas.set_object_visible(m_fight_overlay, false);
    // A plain tick leaves the stored position alone; setting a state picks up where the canvas has
    // moved the plate.
    if (value) {
        m_state = *value;
        m_x = m_canvas.object_left(m_plate_object);
        m_y = m_canvas.object_top(m_plate_object);
    }
    if (m_state == fighting) {
        // start_fight sets 3 and its own call here makes that 2. The next tick leaves 1, and the
        // one after reaches 0 and turns to target_dead.
        --m_countdown;
        m_canvas.move_object(m_fight_overlay, centre_x() - core::dpi_scale(7),
                             centre_y() - core::dpi_scale(50));
        m_canvas.set_object_visible(m_fight_overlay, true);
        if (m_countdown < 1) {
            // The nested call hides the effect again and changes m_state, so the return below
            // already reports target_dead.
            update_state(target_dead);
        }
    }
    return m_state;
}

// The plate's drawn size: its picture's size at the plate's zoom.
int HeroWalkerSprite::centre_x() const {
    const auto plate = m_canvas.object_state(m_plate_object);
    // Zoom is in thousandths: a picture 120 wide at zoom 1500 is drawn 180 wide and adds 90.
    // Without an object state the corner itself is returned.
    return m_x + (plate ? plate->width * plate->zoom_x / 1000 : 0) / 2;
}

int HeroWalkerSprite::centre_y() const {
    const auto plate = m_canvas.object_state(m_plate_object);
    return m_y + (plate ? plate->height * plate->zoom_y / 1000 : 0) / 2;
}

void HeroWalkerSprite::walk_to(int target, int x, int y) {
    m_target_index = target;
    // One distance, measured from the plate's centre, serves all the objects, so name and bar keep
    // their places around the plate.
    const int dx = x - centre_x();
    const int dy = y - centre_y();
    m_canvas.start_move(m_plate_object, dx, dy);
    for (const int id : m_name.copies()) {
        m_canvas.start_move(id, dx, dy);
    }
    m_hp_bar.advance_by(dx, dy);
    update_state(walking);
}

void HeroWalkerSprite::start_fight() {
    m_countdown = 3;
    update_state(fighting);
}

void HeroWalkerSprite::set_hp(double current, double maximum) {
    // The maximum goes first because set_current caps at it and does the redraw.
    m_hp_bar.set_max(maximum);
    m_hp_bar.set_current(current);
}

} // namespace combat
