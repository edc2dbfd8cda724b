/*
 * Shows the maps page by page as tiles, fills the boss page for a chosen map and connects the
 * window's events to the panel. setup() must run first, since it creates the tiles, the boss
 * figure, the hp bar and the hero that the other methods draw on. A click on a tile leads to
 * show_map_boss(), which stores the map number that the hunting, challenge and sweep requests send
 * and loads the frames tick_boss_picture() animates. The battle state in combat_globals() steers
 * both: 0 idle, 1 hunting, 2 boss fight; several handlers test it before they act.
 */
#include "combat/map_battle_panel.h"

#include "combat/combat_globals.h"
#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/fight_state.h"
#include "core/globals.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/package_numbers.h"
#include "core/services/character.h"
#include "core/ui_picture.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/text_util.h"
#include "platform/window.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace combat {
namespace {

using core::dpi_scale;
using platform::int64_to_text;

constexpr int kBoardPage = 2;

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

platform::SpriteCanvas canvas_of(const char* name) {
    return platform::SpriteCanvas(main_window().control(name));
}

const core::JsonValue& map_table() {
    return core::core_data_tables().map_table;
}

// Element n of a table, null for a number outside it.
core::JsonValue element_of(const core::JsonValue& table, std::int64_t n) {
    // Tested in 64 bits before the cast below, so a huge number cannot wrap round to a valid
    // element.
    if (n < 1 || n > table.count()) {
        return {};
    }
    return table.element(static_cast<std::int32_t>(n));
}

std::string range_text(const core::JsonValue& boss, const char* low, const char* high) {
    return int64_to_text(boss.member(low).as_int64()) + " - " + int64_to_text(boss.member(high).as_int64());
}

} // namespace

void MapBattlePanel::setup() {
    const std::int64_t maps = map_table().count();
    m_current_page = 1;
    // Rounds up, so a last page that is only partly filled counts too: with 20 tiles to a page, 41
    // maps make 3 pages.
    m_page_count = static_cast<int>(maps / kMapTiles + (maps % kMapTiles != 0 ? 1 : 0));

    const platform::Window main = main_window();
    m_page_buttons.clear();
    if (m_page_count > 1) {
        // Copies come out as scaled as their template: only the offset
        // along the row is scaled here.
        const platform::Button page_template = main.button("按钮9");
        for (int i = 1; i <= m_page_count; ++i) {
            const platform::Button copy = platform::copy_control(page_template);
            copy.set_visible(true);
            // The buttons stand 45 apart, starting at 15: the first three come to 15, 60 and 105
            // before scaling.
            copy.set_left(dpi_scale((i - 1) * 45 + 15));
            copy.set_caption(int64_to_text(i));
            m_page_buttons.push_back(copy);
        }
    }

    const platform::SpriteCanvas board = canvas_of("动画框_地图");
    for (int r = 1; r <= 5; ++r) {
        for (int c = 1; c <= 4; ++c) {
            // Numbers the tiles row by row from 1: row 2, column 3 gives k = 7, so index 6 and the
            // unscaled place (375, 98).
            const int k = (r - 1) * 4 + c;
            m_tiles[k - 1].create(board, k, dpi_scale(c * 180 - 165), dpi_scale(r * 85 - 72), dpi_scale(160),
                                  dpi_scale(70));
        }
    }
    // Needs the tiles created above. Page 0 is raised to 1 by the limit in show_map_page().
    show_map_page(0);

    const platform::SpriteCanvas boss = canvas_of("动画框_BOSS图片");
    m_boss_object = boss.create_object(0, 0, 0, true, "boss");
    m_help_object = boss.create_object(0, dpi_scale(-4), dpi_scale(155), false, "help");
    core::zoom_to_display(boss, m_help_object);
    m_boss_hp_bar.create(boss, dpi_scale(97), dpi_scale(60));

    m_hero.set_canvas(canvas_of("动画框1"));
    m_hero.create(dpi_scale(80), dpi_scale(50));
}

void MapBattlePanel::show_map_page(int page) {
    // The inner maximum keeps the upper limit at 1 when the table is empty; page 1 is then shown
    // with all its tiles hidden.
    page = std::min(std::max(page, 1), std::max(m_page_count, 1));
    m_current_page = page;
    const core::JsonValue& maps = map_table();
    for (int i = 1; i <= kMapTiles; ++i) {
        MapTile& tile = m_tiles[i - 1];
        // The map number runs on across the pages: with 20 tiles to a page, tile 5 of page 3 is
        // map 45.
        const std::int64_t m = static_cast<std::int64_t>(page - 1) * kMapTiles + i;
        const core::JsonValue map = element_of(maps, m);
        if (map.is_null()) {
            tile.set_visible(false);
            continue;
        }
        // Each picture number stands for three entries in a row: picture 4 gives v = 10 and loads
        // 10, 11 and 12.
        const std::int64_t v = (map.member("picture").as_int64() - 1) * 3 + 1;
        tile.set_images(core::load_pack_resource(v, core::kMapPackage),
                        core::load_pack_resource(v + 1, core::kMapPackage),
                        core::load_pack_resource(v + 2, core::kMapPackage));
        // This text is more than a caption: click_map_tile() and set_highest_open_map() read the
        // map number back from it, so it has to stay a plain number.
        tile.set_text(int64_to_text(m));
        tile.set_locked(m > m_highest_open_map);
        tile.set_visible(true);
    }
}

void MapBattlePanel::set_highest_open_map(std::int64_t map) {
    // One map beyond the given one is open as well: 7 stores 8, so map 8 is unlocked and map 9
    // locked. The largest value is kept as it is, since adding 1 would overflow.
    m_highest_open_map = map < std::numeric_limits<std::int64_t>::max() ? map + 1 : map;
    for (MapTile& tile : m_tiles) {
        tile.set_locked(platform::text_to_int64(tile.text()) > m_highest_open_map);
    }
}

void MapBattlePanel::show_map_boss(std::int64_t n) {
    const core::JsonValue map = element_of(map_table(), n);
    // A number without a map (user "guajimap" 0 before any hunt) would ask
    // the boss package for entries 0 and below, which ends the program.
    if (map.is_null()) {
        return;
    }
    auto& g = combat_globals();
    // Changing to another map takes its predecessor's monsters off the scene, except while
    // hunting, when the running hunt still uses them. The test needs the old selection, so
    // m_selected_map_number is assigned only further down.
    if (n != m_selected_map_number && g.hang_up_state != 1) {
        for (MonsterSprite& monster : m_monsters) {
            monster.remove();
        }
        m_monsters.clear();
    }
    const platform::SpriteCanvas canvas = canvas_of("动画框_BOSS图片");
    // The help picture is shown only as long as the user's "map" is 0.
    if (core::user_data().member("map").as_int64() == 0) {
        canvas.set_picture(m_help_object, core::load_pack_resource(191, core::kUiPackage));
        canvas.set_object_visible(m_help_object, true);
    } else {
        canvas.set_object_visible(m_help_object, false);
    }

    m_selected_map_number = n;
    const core::JsonValue boss =
        element_of(core::core_data_tables().monster_table, map.member("boss").as_int64());
    // Each boss has four frames in a row: picture 3 gives first = 8 and loads entries 9 to 12.
    const std::int64_t first = (boss.member("picture").as_int64() - 1) * 4;
    for (int i = 1; i <= 4; ++i) {
        m_boss_frames[i - 1] = core::load_pack_image(first + i, core::kBossPackage);
    }
    // Makes the next tick_boss_picture() put the new frames on the figure; otherwise it would go
    // on showing the former boss.
    m_boss_frames_on_figure.reset();

    m_monster_names = monster_names_of(map);

    const platform::Window main = main_window();
    const std::string tag = int64_to_text(n);
    // Both buttons carry the map number as their tag, while the requests themselves send
    // m_selected_map_number.
    main.button("按钮_开始挂机").set_tag(tag);
    main.button("按钮_挑战BOSS").set_tag(tag);

    m_boss_title = "<黄>" + boss.member("name").as_text() + "<品5>(Lv." +
                   int64_to_text(boss.member("lvl").as_int64()) + ")<白>";
    // During a boss fight the bar holds the hp still left, so opening the page again must not fill
    // it up.
    if (g.hang_up_state != 2) {
        m_boss_hp_bar.set_max(static_cast<double>(boss.member("zhp").as_int64()));
        m_boss_hp_bar.set_current(m_boss_hp_bar.max());
    }

    const auto label = [&main](const char* name, const std::string& caption) {
        main.label(name).set_caption(caption);
    };
    label("标签_属性_boss气血", "气血：" + platform::double_to_text(m_boss_hp_bar.max()));
    label("标签_属性_boss法力", "法力：" + int64_to_text(boss.member("zmp").as_int64()));
    label("标签_属性_boss等级", "等级：" + int64_to_text(boss.member("lvl").as_int64()));
    label("标签_属性_boss转生", "转生：" + int64_to_text(boss.member("met").as_int64()));
    label("标签_属性_boss攻击", "攻击：" + range_text(boss, "za1", "za2"));
    label("标签_属性_boss魔法", "魔法：" + range_text(boss, "zb1", "zb2"));
    label("标签_属性_boss道术", "道术：" + range_text(boss, "zc1", "zc2"));
    label("标签_属性_boss防御", "防御：" + range_text(boss, "zd1", "zd2"));
    label("标签_属性_boss魔防", "魔防：" + range_text(boss, "ze1", "ze2"));
    label("标签_属性_boss幸运", "幸运：" + int64_to_text(boss.member("zf1").as_int64()));
    core::show_main_tab(core::main_page_map_boss);
}

void MapBattlePanel::set_hero_name() {
    m_hero.draw_name();
}

void MapBattlePanel::set_hero_hp(double hp) {
    // The same value serves as current and as full hp, so the hero is shown unhurt.
    m_hero.set_hp(hp, hp);
}

int MapBattlePanel::battle_state() const {
    return combat_globals().hang_up_state;
}

void MapBattlePanel::tick_boss_picture() {
    const platform::SpriteCanvas canvas = canvas_of("动画框_BOSS图片");
    if (!canvas.object_exists(m_boss_object)) {
        return;
    }
    int& frame = combat_globals().map_boss_frame;
    // Runs 1, 2, 3, 4 and back to 1; a start value of 0 leads to 1. The arrays count from 0, hence
    // frame - 1 below.
    frame = frame >= 4 ? 1 : frame + 1;
    const core::PackImage& picture = m_boss_frames[frame - 1];
    // Each frame brings its own offset, so the figure is moved on every tick, even when only the
    // frame changes.
    canvas.move_object(m_boss_object, picture.x + dpi_scale(90), picture.y + dpi_scale(130));
    // Empty means the frames are not on the figure yet, true that they can be shown by number, and
    // false that each tick has to set its picture.
    if (!m_boss_frames_on_figure.has_value()) {
        // The figure holds the four frames from the first tick on, so each
        // is decoded once; a frame that is no single picture would shift the
        // others, and then every tick takes its frame's picture anew.
        canvas.set_picture(m_boss_object, m_boss_frames[0].bytes);
        for (std::size_t i = 1; i < m_boss_frames.size(); ++i) {
            canvas.add_frame(m_boss_object, m_boss_frames[i].bytes, 0);
        }
        const auto state = canvas.object_state(m_boss_object);
        m_boss_frames_on_figure = state && state->frame_count == static_cast<int>(m_boss_frames.size());
    }
    if (*m_boss_frames_on_figure) {
        canvas.show_frame(m_boss_object, frame - 1);
    } else {
        canvas.set_picture(m_boss_object, picture.bytes);
    }
    canvas.set_object_visible(m_boss_object, true);
}

void MapBattlePanel::clear_boss_picture() {
    canvas_of("动画框_BOSS图片").set_picture(m_boss_object, {});
    // The figure has lost its frames, so the next tick must load them again and not just switch
    // between them.
    m_boss_frames_on_figure.reset();
}

void MapBattlePanel::hover_map_tiles(int x, int y) {
    // Every tile gets the position, so the one the pointer has left can drop its highlight.
    for (MapTile& tile : m_tiles) {
        tile.on_mouse_move(x, y);
    }
}

void MapBattlePanel::click_map_tile(int x, int y) {
    // The highlights go first, even when the click then hits no tile.
    unselect_map_tiles();
    for (const MapTile& tile : m_tiles) {
        const int id = tile.hit_test(x, y);
        // A negative result is a miss, and the first hit ends the search. The map number comes
        // from the tile's text and not from the id, because the same tiles serve every page.
        if (id >= 0) {
            combat_globals().selected_map_tile = id;
            show_map_boss(platform::text_to_int64(tile.text()));
            return;
        }
    }
}

void MapBattlePanel::unselect_map_tiles() {
    for (MapTile& tile : m_tiles) {
        tile.clear_hover();
    }
}

// Splits the "present" text of a map at "|" and keeps the order: "a||b" gives "a" and "b".
std::vector<std::string> monster_names_of(const core::JsonValue& map) {
    std::vector<std::string> names;
    // The pieces are views into this text: it has to outlive the loop.
    const std::string present = map.member("present").as_text();
    // An empty piece would spawn a figure without a name.
    for (const std::string_view name : platform::split_text(present, "|")) {
        if (!name.empty()) {
            names.emplace_back(name);
        }
    }
    return names;
}

MapBattlePanel& map_battle_panel() {
    static MapBattlePanel panel;
    return panel;
}

void reset_map_battle_panel() {
    // The battle state and the boss frame counter live in the combat globals, so both are reset
    // together. The fresh panel has no tiles or figures until setup() runs again.
    map_battle_panel() = MapBattlePanel{};
    reset_combat_globals();
}

void bind_map_battle_handlers() {
    const char* window = core::kMainWindowName;
    platform::bind_handler(window, "on_map_board_mouse_move",
                           [](const platform::Event& e) { map_battle_panel().hover_map_tiles(e.x, e.y); });
    platform::bind_handler(window, "on_map_board_click",
                           [](const platform::Event& e) { map_battle_panel().click_map_tile(e.x, e.y); });
    platform::bind_handler(window, "on_map_page_button_click", [](const platform::Event& e) {
        if (core::is_fight_running()) {
            core::log_message("战斗结束后再点。", core::kHintChannel);
            return;
        }
        const platform::Button button(e.source);
        button.set_disabled(true);
        // The caption is the page number. It is clamped to the range of int for the cast, and
        // show_map_page() then limits it to the existing pages.
        const std::int64_t page = platform::text_to_int64(button.caption());
        map_battle_panel().show_map_page(static_cast<int>(std::clamp<std::int64_t>(
            page, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
        button.set_disabled(false);
    });
    platform::bind_handler(window, "on_map_return_click", [] {
        // Going back to the board is allowed only when idle, because it also clears the boss
        // picture.
        if (combat_globals().hang_up_state != 0) {
            core::log_message("<黄>请先停止战斗再返回地图！", core::kSystemChannel);
            return;
        }
        core::show_main_tab(kBoardPage);
        map_battle_panel().clear_boss_picture();
    });
    platform::bind_handler(window, "on_hunting_button_click", [](const platform::Event& e) {
        const platform::Button button(e.source);
        button.set_disabled(true);
        MapBattlePanel& panel = map_battle_panel();
        // One button both starts and stops the hunt, depending on the state; during a boss fight a
        // click does nothing.
        switch (combat_globals().hang_up_state) {
        case 0:
            panel.start_hunting();
            break;
        case 1:
            panel.stop_hunting();
            break;
        default:
            break;
        }
        button.set_disabled(false);
    });
    platform::bind_handler(window, "on_battle_timer", [] { map_battle_panel().tick_battle_timer(); });
    // finish_boss_fight() calls this handler too for the automatic repeat, so it must work from
    // the event alone: e.source has to be the challenge button.
    platform::bind_handler(window, "on_map_boss_challenge_click", [](const platform::Event& e) {
        if (core::is_fight_running()) {
            core::log_message("<黄>战斗结束后再点！", core::kSystemChannel);
            return;
        }
        const platform::Button button(e.source);
        button.set_disabled(true);
        map_battle_panel().challenge_map_boss();
        button.set_disabled(false);
    });
    platform::bind_handler(window, "on_sweep_click", [](const platform::Event& e) {
        // A sweep needs the idle state, so a running hunt blocks it just as a boss fight does.
        if (combat_globals().hang_up_state != 0) {
            core::log_message("<黄>当前状态不允许挑战BOSS！", core::kSystemChannel);
            return;
        }
        const platform::Button button(e.source);
        button.set_disabled(true);
        map_battle_panel().sweep_map_boss();
        button.set_disabled(false);
    });
    platform::bind_handler(window, "on_hunting_animation_timer",
                           [] { map_battle_panel().tick_hunting_animation(); });
    platform::bind_handler(window, "on_hunting_scene_move_stopped", [](const platform::Event& e) {
        map_battle_panel().on_hero_move_stopped(e.object);
    });
    platform::bind_handler(window, "on_map_button_click", [] {
        MapBattlePanel& panel = map_battle_panel();
        // Returns to what is going on: the hunted map from the user data, or the selected map
        // during a boss fight. When idle it opens the board.
        switch (combat_globals().hang_up_state) {
        case 1:
            panel.show_map_boss(core::user_data().member("guajimap").as_int64());
            break;
        case 2:
            panel.show_map_boss(panel.selected_map());
            break;
        default:
            core::show_main_tab(kBoardPage);
            break;
        }
    });
}

} // namespace combat
