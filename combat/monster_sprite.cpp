/*
 * Shows a monster's name plate with its outlined name and reports the plate's centre. create must
 * run before set_label, which uses the stored canvas and plate widths to fit the plate to the
 * name. The centre methods read the plate's size back from the canvas, and remove deletes the
 * drawn objects.
 */
#include "combat/monster_sprite.h"

#include "combat/name_plate.h"
#include "core/display_scale.h"
#include "core/globals.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "core/ui_picture.h"

namespace combat {
namespace {

constexpr int kLayer = 10;

} // namespace

void MonsterSprite::create(const platform::SpriteCanvas& canvas) {
    m_canvas = canvas;
    m_plate_widths = plate_widths();
}

void MonsterSprite::set_label(std::string_view name, int x, int y) {
    m_x = x;
    m_y = y;
    m_label_text.assign(name);
    m_plate_object = m_canvas.create_object(0, x, y, true);
    m_canvas.set_layer(m_plate_object, kLayer);
    const int c = name_length_class(name.size());
    const int p = name_padding(name.size());
    // The class is 1 to 6, so the index stays in range; a 5-byte name has class 3 and takes
    // element 2.
    const int w = m_plate_widths[c - 1];
    // A monster scales the product, the hero each 12.
    m_name.create(m_canvas, x + w - core::dpi_scale(c * 12) - p, y + core::dpi_scale(7), name);
    for (const int id : m_name.copies()) {
        m_canvas.set_layer(id, kLayer);
    }
    m_canvas.set_picture(m_plate_object, core::load_pack_resource(20 + c, core::kUiPackage));
    core::zoom_to_display(m_canvas, m_plate_object);
}

int MonsterSprite::flags(std::optional<int> value) {
    if (value) {
        m_flag_word = *value;
    }
    return m_flag_word;
}

int MonsterSprite::centre_x() const {
    const auto plate = m_canvas.object_state(m_plate_object);
    // Zoom counts in thousandths: width 80 at zoom 1500 shows as 120, so the centre is m_x + 60.
    // Without a plate the result is m_x.
    return m_x + (plate ? plate->width * plate->zoom_x / 1000 : 0) / 2;
}

int MonsterSprite::centre_y() const {
    const auto plate = m_canvas.object_state(m_plate_object);
    return m_y + (plate ? plate->height * plate->zoom_y / 1000 : 0) / 2;
}

void MonsterSprite::remove() {
    m_canvas.delete_object(m_plate_object);
    for (const int id : m_name.copies()) {
        m_canvas.delete_object(id);
    }
    m_plate_object = 0;
}

} // namespace combat
