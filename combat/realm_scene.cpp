/*
 * Draws and updates a fight page: a scene with a figure, an avatar and two HP bars, a grid of item
 * cells and an optional ranking board. The owner calls build_scene first, because the other
 * methods work on the canvases, object ids and cells it stores. Pictures for the figure are loaded
 * ahead by set_figure_frames, and animate then only switches between them. Lists reach the board
 * through fill_rows and fill_cells, single records through put_item. Nothing here talks to the
 * server; the data is handed in.
 */
#include "combat/realm_scene.h"

#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/globals.h"
#include "core/item_tooltip.h"
#include "core/main_tabs.h"
#include "core/package_numbers.h"
#include "core/ui_picture.h"
#include "platform/window.h"

namespace combat {
namespace {

using core::dpi_scale;

constexpr int kAvatarFramePicture = 63;
constexpr int kCellsBackgroundPicture = 183;

platform::SpriteCanvas canvas_of(const char* name) {
    return platform::SpriteCanvas(platform::find_window(core::kMainWindowName).control(name));
}

} // namespace

void RealmScene::build_scene(const RealmSceneLayout& layout) {
    if (layout.rows_canvas != nullptr) {
        m_rows_canvas = canvas_of(layout.rows_canvas);
    }
    m_scene_canvas = canvas_of(layout.scene_canvas);
    m_cells_canvas = canvas_of(layout.cells_canvas);
    const platform::SpriteCanvas& scene = m_scene_canvas;

    if (layout.counter_start >= 0) {
        m_counter.create(scene, dpi_scale(60), dpi_scale(15));
        m_counter.show_number(layout.counter_start);
    }

    // The shift arrives already scaled and is added after x is scaled, so it must not pass through
    // dpi_scale again. Picture 0 creates the object without an image, as for the avatar, whose
    // image comes later from set_avatar.
    const auto zoomed_object = [&](int x, int y, int picture, int shift = 0) {
        const int id = scene.create_object(0, dpi_scale(x) + shift, dpi_scale(y), true);
        core::zoom_to_display(scene, id);
        if (picture > 0) {
            scene.set_picture(id, core::load_pack_resource(picture, core::kUiPackage));
        }
        return id;
    };
    if (layout.decoration_picture > 0) {
        m_decoration_object = zoomed_object(10, 10, layout.decoration_picture);
    }
    const int shift = dpi_scale(layout.avatar_shift);
    m_avatar_frame_object = zoomed_object(400, 10, kAvatarFramePicture, shift);
    m_avatar_object = zoomed_object(405, 15, 0, shift);
    m_own_hp_bar.create(scene, dpi_scale(420) + shift, dpi_scale(95));
    // Created at the origin with no image; animate gives it both its place and its picture.
    m_figure_object = scene.create_object(0, 0, 0, true, "boss");
    m_enemy_hp_bar.create(scene, dpi_scale(217), dpi_scale(190));

    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 12; ++j) {
            // k counts the cells row by row from 1 to 36. Row 2, column 3 gives k = 15: array
            // index 14, id first_cell_id + 14, placed at x 83 and y 37 before scaling.
            const int k = (i - 1) * 12 + j;
            m_reward_cells[static_cast<std::size_t>(k - 1)].create(
                m_cells_canvas, layout.first_cell_id + k - 1, dpi_scale(j * 40 - 37), dpi_scale(i * 35 - 33),
                dpi_scale(36), dpi_scale(33));
        }
    }
    for (int j = 1; layout.rows_canvas != nullptr && j <= kRankingRows; ++j) {
        m_rows[static_cast<std::size_t>(j - 1)].create(layout.row_kind, m_rows_canvas, j, dpi_scale(8),
                                                       dpi_scale((j - 1) * 47 + 8));
    }
    core::show_ui_background(m_cells_canvas, kCellsBackgroundPicture);
    core::register_item_grid(m_cells_canvas);
}

void RealmScene::set_avatar(int picture) const {
    m_scene_canvas.set_picture(m_avatar_object, core::load_pack_resource(picture, core::kUiPackage));
}

void RealmScene::set_own_hp(double hp) {
    m_own_hp = hp;
    m_own_hp_bar.set_max(hp);
    m_own_hp_bar.set_current(hp);
}

// The range is tested before the cast to 32 bits, so a huge number is turned away instead of being
// cut down to a valid one. A refused number also leaves m_figure_number unchanged.
void RealmScene::set_figure_picture(std::int64_t monster) {
    const core::JsonValue& monsters = core::core_data_tables().monster_table;
    if (monster < 1 || monster > monsters.count()) {
        return;
    }
    m_figure_number = monster;
    set_figure_frames(monsters.element(static_cast<std::int32_t>(monster)).member("picture").as_int64());
}

// Each picture takes four consecutive entries of the package: picture 3 gives entries 9 to 12.
void RealmScene::set_figure_frames(std::int64_t picture) {
    for (int i = 1; i <= 4; ++i) {
        m_figure_frames[static_cast<std::size_t>(i - 1)] =
            core::load_pack_image((picture - 1) * 4 + i, core::kBossPackage);
    }
}

void RealmScene::animate(int& frame) const {
    if (!m_scene_canvas.object_exists(m_figure_object)) {
        return;
    }
    // Runs 1, 2, 3, 4 and back to 1. A start value of 0 or one out of range becomes 1, which keeps
    // the index below within 0 to 3.
    frame = frame >= 4 || frame < 1 ? 1 : frame + 1;
    const core::PackImage& picture = m_figure_frames[static_cast<std::size_t>(frame - 1)];
    // Each frame has its own offset, so the figure is moved with every picture change.
    m_scene_canvas.move_object(m_figure_object, picture.x + dpi_scale(210), picture.y + dpi_scale(250));
    m_scene_canvas.set_picture(m_figure_object, picture.bytes);
}

// Reads and writes through one call: with set false the value is ignored and the stored total
// comes back.
std::int64_t RealmScene::board_mode(std::int64_t value, bool set) {
    if (set) {
        m_share_total = value;
    }
    return m_share_total;
}

// A record whose id is already on the board replaces the item in each cell holding that id;
// otherwise it takes the first empty cell. On a full board a new id is dropped.
void RealmScene::put_item(const core::JsonValue& record) {
    const std::int64_t id = record.member("id").as_int64();
    bool held = false;
    for (core::ItemCell& cell : m_reward_cells) {
        if (cell.has_item() && cell.item_id() == id) {
            cell.set_item(record);
            held = true;
        }
    }
    if (held) {
        return;
    }
    for (core::ItemCell& cell : m_reward_cells) {
        if (!cell.has_item()) {
            cell.set_item(record);
            return;
        }
    }
}

// The result is the number of cells, not of items removed.
int RealmScene::clear_cells() {
    for (core::ItemCell& cell : m_reward_cells) {
        cell.clear();
    }
    return kRewardCells;
}

int RealmScene::cells_mouse_move(int x, int y) {
    for (core::ItemCell& cell : m_reward_cells) {
        cell.hover(x, y);
    }
    return kRewardCells;
}

int RealmScene::rows_click(int x, int y) const {
    for (const core::RankingRowSprite& row : m_rows) {
        if (const int answer = row.click(x, y); answer > 0) {
            return answer;
        }
    }
    return kRankingRows;
}

void RealmScene::fill_rows(const core::JsonValue& list) {
    for (int j = 1; j <= kRankingRows; ++j) {
        m_rows[static_cast<std::size_t>(j - 1)].fill(list.element(j));
    }
}

// Entry i goes to cell i without comparing ids, so a reload overwrites what put_item placed.
void RealmScene::fill_cells(const core::JsonValue& list) {
    for (int i = 1; i <= kRewardCells; ++i) {
        m_reward_cells[static_cast<std::size_t>(i - 1)].set_item(list.element(i));
    }
}

} // namespace combat
