/*
 * Draws one map tile as a single canvas object whose picture follows its hover, lock and
 * visibility flags. The setters store their value and call paint, which turns that state into a
 * picture. create has to run first, because everything drawn later goes through the object it
 * makes.
 */
#include "combat/map_tile.h"

#include "core/globals.h"
#include "core/ui_picture.h"

#include <utility>

namespace combat {

void MapTile::create(const platform::SpriteCanvas& canvas, int id, int x, int y, int width, int height) {
    m_canvas = canvas;
    m_id = id;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_object = m_canvas.create_object(0, 0, 0, false, "图片");
    m_canvas.move_object(m_object, x, y);
    core::zoom_to_display(m_canvas, m_object);
}

bool MapTile::inside(int px, int py) const {
    // Both edges are excluded: with m_x 100 and m_width 50, px 101 to 149 count.
    return m_x < px && px < m_x + m_width && m_y < py && py < m_y + m_height;
}

int MapTile::on_mouse_move(int px, int py) {
    const bool now = inside(px, py);
    if (now != m_hovered) {
        m_hovered = now;
        paint();
    }
    return now ? 1 : 0;
}

void MapTile::paint() const {
    if (!m_visible) {
        m_canvas.set_object_visible(m_object, false);
        return;
    }
    // Locked wins over hover, so a locked tile keeps its look under the pointer.
    m_canvas.set_picture(m_object, m_locked ? m_locked_image : (m_hovered ? m_hover_image : m_normal_image));
    m_canvas.set_object_visible(m_object, true);
}

void MapTile::clear_hover() {
    m_hovered = false;
    paint();
}

void MapTile::set_locked(bool locked) {
    m_locked = locked;
    paint();
}

void MapTile::set_visible(bool visible) {
    m_visible = visible;
    paint();
}

int MapTile::hit_test(int px, int py) const {
    if (m_locked || !m_visible) {
        return -1;
    }
    return inside(px, py) ? m_id : -1;
}

void MapTile::set_images(std::string normal, std::string hover, std::string locked) {
    m_normal_image = std::move(normal);
    m_hover_image = std::move(hover);
    m_locked_image = std::move(locked);
    paint();
}

void MapTile::clear_picture() const {
    // The stored picture names stay, so the next paint of a visible tile restores one.
    m_canvas.set_picture(m_object, {});
}

} // namespace combat
