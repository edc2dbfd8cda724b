#pragma once
// What the realm pages and the world boss page share: a fight scene with the
// figure's counter, decoration, hero avatar, both HP bars and the animated
// guardian; a reward board of 36 item cells and a top-10 board of ranking
// rows. The realm panels and the world boss panel build on it.

#include "combat/hp_bar_sprite.h"
#include "core/digit_counter_sprite.h"
#include "core/item_cell.h"
#include "core/json_value.h"
#include "core/ranking_row_sprite.h"
#include "core/resource_pack.h"
#include "platform/sprite_canvas.h"

#include <array>
#include <cstdint>

namespace combat {

inline constexpr int kRewardCells = 36;
inline constexpr int kRankingRows = 10;

struct RealmSceneLayout {
    // No ranking rows without a canvas for them.
    const char* rows_canvas;
    const char* scene_canvas;
    const char* cells_canvas;
    // 0: no decoration.
    int decoration_picture;
    int first_cell_id;
    int row_kind;
    // The number the counter shows at first; below 0: no counter.
    int counter_start = 1;
    // Moves the hero's avatar, its frame and its HP bar along x (unscaled).
    int avatar_shift = 0;
};

class RealmScene {
public:
    void set_avatar(int picture) const;
    void set_own_hp(double hp);
    // The next of the figure's four frames; `frame` is the page's frame
    // global, 1 to 4.
    void animate(int& frame) const;
    std::int64_t board_mode(std::int64_t value, bool set);
    void put_item(const core::JsonValue& record);
    int clear_cells();
    int cells_mouse_move(int x, int y);
    int rows_click(int x, int y) const;

    const core::DigitCounterSprite& counter() const { return m_counter; }
    const HpBarSprite& own_hp_bar() const { return m_own_hp_bar; }
    const HpBarSprite& enemy_hp_bar() const { return m_enemy_hp_bar; }
    const std::array<core::ItemCell, kRewardCells>& reward_cells() const { return m_reward_cells; }
    const std::array<core::RankingRowSprite, kRankingRows>& rows() const { return m_rows; }
    std::int64_t share_total() const { return m_share_total; }
    std::int64_t figure_number() const { return m_figure_number; }
    int figure_object() const { return m_figure_object; }
    int avatar_object() const { return m_avatar_object; }
    double own_hp() const { return m_own_hp; }

protected:
    // Scene objects, bars, cells and rows; the figure is left to the owner.
    void build_scene(const RealmSceneLayout& layout);
    // A number beyond the monster table leaves the frames as they are.
    void set_figure_picture(std::int64_t monster);
    // The four frames of a figure picture of the boss package.
    void set_figure_frames(std::int64_t picture);
    void fill_rows(const core::JsonValue& list);
    void fill_cells(const core::JsonValue& list);

    platform::SpriteCanvas m_rows_canvas;
    platform::SpriteCanvas m_scene_canvas;
    platform::SpriteCanvas m_cells_canvas;
    core::DigitCounterSprite m_counter;
    int m_decoration_object = 0;
    int m_avatar_object = 0;
    int m_avatar_frame_object = 0;
    HpBarSprite m_own_hp_bar;
    HpBarSprite m_enemy_hp_bar;
    std::array<core::PackImage, 4> m_figure_frames;
    int m_figure_object = 0;
    std::array<core::ItemCell, kRewardCells> m_reward_cells;
    std::array<core::RankingRowSprite, kRankingRows> m_rows;
    std::int64_t m_share_total = 0;
    std::int64_t m_figure_number = 0;
    double m_enemy_hp = 0;
    double m_own_hp = 0;
};

} // namespace combat
