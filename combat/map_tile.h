#pragma once
// One tile of the map board: a picture object of the board's canvas with a
// normal, a hover and a locked picture, its rectangle, and the map number
// as its caption. A locked or hidden tile never answers a click, but still
// notes the pointer over it.

#include "platform/sprite_canvas.h"

#include <string>

namespace combat {

class MapTile {
public:
    // The hidden picture object at (x, y); all values already scaled.
    void create(const platform::SpriteCanvas& canvas, int id, int x, int y, int width, int height);
    // 1 while (px, py) lies strictly inside; repaints when that changes.
    int on_mouse_move(int px, int py);
    void set_text(std::string caption) { m_caption = std::move(caption); }
    const std::string& text() const { return m_caption; }
    void paint() const;
    void clear_hover();
    void set_locked(bool locked);
    void set_visible(bool visible);
    // The tile's id when (px, py) lies strictly inside an open, visible
    // tile; else -1.
    int hit_test(int px, int py) const;
    void set_images(std::string normal, std::string hover, std::string locked);
    void clear_picture() const;

    int id() const { return m_id; }
    int object() const { return m_object; }
    bool hovered() const { return m_hovered; }
    bool visible() const { return m_visible; }
    bool locked() const { return m_locked; }

private:
    bool inside(int px, int py) const;

    platform::SpriteCanvas m_canvas;
    int m_object = 0;
    std::string m_normal_image;
    std::string m_hover_image;
    std::string m_locked_image;
    int m_id = 0;
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_hovered = false;
    bool m_visible = false;
    bool m_locked = false;
    std::string m_caption;
};

} // namespace combat
