/*
 * Lists the bosses of the core data twelve to a page, shows the chosen one and runs its fights.
 * setup builds the rows and the scene that the page fills later; open_page does the first fill
 * once and reloads the reward board whenever the level gate lets the player in. A row click goes
 * through BossListRow back to show_boss_info, which sets the boss that fight names to the server.
 * The end of a replay comes back through on_fight_end, which either lowers the fight flag or asks
 * for another round.
 */
#include "combat/boss_home_panel.h"

#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_log.h"
#include "core/services/character.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <string>

namespace combat {
namespace {

using core::dpi_scale;

constexpr const char* kKind = "BOSS之家";
constexpr const char* kRepeatBox = "选择框_设置自动BOSS幻境1";
constexpr const char* kCountLabel = "标签_boss次数";
constexpr int kReplayPeriod = 200;
constexpr std::uint32_t kNameColour = 0x80E000;

// Lives outside the panel object, so replacing the panel does not lower it; reset_boss_home_panel
// has to do both.
bool& opened_flag() {
    static bool opened = false;
    return opened;
}

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

const core::JsonValue& boss_table() {
    return core::core_data_tables().boss_table;
}

std::string decimal(const core::JsonValue& value) {
    return platform::int64_to_text(value.as_int64());
}

} // namespace

// ---------------------------------------------------------------- BossListRow

void BossListRow::create(const platform::SpriteCanvas& canvas, int row_index, int x, int y) {
    create_row(canvas, row_index, x, y);
    create_label(m_name_label, 120);
    create_label(m_level_label, 220);
}

int BossListRow::click(int x, int y) const {
    if (!inside(x, y, 255, 25)) {
        return -1;
    }
    // Choosing a boss changes m_selected_boss and refills the enemy HP bar. The refusal keeps both
    // steady during a replay, and a chain of repeated fights stays on the same boss.
    if (boss_home_panel().is_fighting()) {
        core::log_message("正在战斗中，请稍后再点！", core::kHintChannel);
        return -1;
    }
    show_selection();
    if (m_boss_id > 0) {
        boss_home_panel().show_boss_info(m_boss_id);
    }
    return m_row_index;
}

// The row shows the position but keeps the entry's "id". click hands that id to show_boss_info,
// which uses it as a position in the boss table, so the list relies on the two being equal.
void BossListRow::set_boss(std::int64_t position, const core::JsonValue& entry) {
    m_number_label.set_text(platform::int64_to_text(position));
    m_name_label.set_text(entry.member("name").as_text(), kNameColour);
    m_level_label.set_text(decimal(entry.member("lvl")) + "级", core::kYellow);
    m_boss_id = entry.member("id").as_int64();
}

void BossListRow::clear() {
    for (core::OutlinedLabel* label : {&m_number_label, &m_name_label, &m_level_label}) {
        label->set_text("");
    }
    // With id 0 a click still selects the row but leaves the shown boss alone.
    m_boss_id = 0;
}

// ---------------------------------------------------------------- BossHomePanel

void BossHomePanel::setup() {
    const platform::SpriteCanvas rows(main_window().control("动画框_镖车格子2"));
    for (int i = 1; i <= kBossRows; ++i) {
        // Row indexes start at 1 and the array at 0. Rows are 33 unscaled pixels apart: row 1 sits
        // at 37, row 12 at 400.
        m_rows[static_cast<std::size_t>(i - 1)].create(rows, i, dpi_scale(2), dpi_scale(i * 33 + 4));
    }
    build_scene({.rows_canvas = nullptr,
                 .scene_canvas = "动画框5",
                 .cells_canvas = "动画框_幻境2",
                 .decoration_picture = 0,
                 .first_cell_id = 801,
                 .row_kind = 0,
                 .counter_start = -1,
                 .avatar_shift = -390});
}

void BossHomePanel::open_page() {
    const core::JsonValue user = core::user_data();
    // The level counts only while "met" is 0: level 19 with "met" 0 is refused, level 5 with "met"
    // 1 gets in.
    if (user.member("met").as_int64() == 0 && user.member("lvl").as_int64() < 20) {
        core::log_message("BOSS之家20级以后开放。", core::kHintChannel);
        return;
    }
    core::show_main_tab(core::main_page_boss_home);
    if (!opened_flag()) {
        // Raised before open runs, so the first fill happens once; the reward board below is
        // loaded on later openings too.
        opened_flag() = true;
        open();
    }
    load_top_list();
}

// Sets the maximum and the current value together, so a newly shown boss starts with a full bar.
void BossHomePanel::set_boss_hp(double hp) {
    m_enemy_hp = hp;
    m_enemy_hp_bar.set_max(hp);
    m_enemy_hp_bar.set_current(hp);
}

int BossHomePanel::rows_mouse_move(int x, int y) {
    for (BossListRow& row : m_rows) {
        row.hover(x, y);
    }
    return kBossRows;
}

int BossHomePanel::rows_click(int x, int y) {
    // The old selection goes first, so a click that misses the rows or is refused during a fight
    // leaves no row selected and m_selected_row at 0.
    deselect_rows();
    for (const BossListRow& row : m_rows) {
        if (const int index = row.click(x, y); index >= 0) {
            m_selected_row = index;
            return index;
        }
    }
    return kBossRows;
}

void BossHomePanel::deselect_rows() {
    for (const BossListRow& row : m_rows) {
        row.hide_selection();
    }
    m_selected_row = 0;
}

void BossHomePanel::load_top_list() {
    core::load_board(m_board, core::BoardType::boss_home_reward);
    fill_cells(m_board.list);
}

void BossHomePanel::reset_challenge_count() {
    m_challenge_count = 0;
    main_window().label(kCountLabel).set_caption("");
}

// One pass sends a challenge and starts its replay. The end of that replay may be reported before
// start_replay returns; on_fight_end then sets m_again and the loop goes round, so a long chain of
// such fights does not deepen the call stack. If the end comes later, this function has already
// returned and on_fight_end calls it afresh.
void BossHomePanel::fight() {
    for (;;) {
        const core::JsonValue answer =
            m_fight.send(core::GameRequest("fight", "boss").field("id", m_selected_boss).text());
        // Without an answer there is nothing to replay, and the chain stops here.
        if (answer.is_null()) {
            return;
        }
        FightReplay& replay = fight_replay();
        replay.set_own_name(core::user_data().member("name").as_text());
        replay.attach_hp_bars(&m_own_hp_bar, &m_enemy_hp_bar);
        // Name and HP are read again for each fight, so a change in the user data between two
        // rounds reaches the next replay.
        replay.set_own_hp(core::user_data().member("zhp").as_double());
        // Both flags must be set before start_replay, because on_fight_end may read and write them
        // during that call.
        m_again = false;
        m_in_start = true;
        m_fight.start_replay(kKind, answer, kReplayPeriod);
        m_in_start = false;
        if (!m_again) {
            return;
        }
    }
}

void BossHomePanel::on_fight_end(const FightResult& result) {
    // An answer without a fight ends a chain without counting.
    if (!result || !main_window().check_box(kRepeatBox).checked() ||
        core::user_data().member("mapboss").as_int64() <= 0) {
        m_fight.lower();
        return;
    }
    // A true result ends the chain. Otherwise the fight flag is left raised here, so the page
    // still counts as fighting between two rounds.
    if (count_repeated_fight(m_challenge_count, "编辑框_boss挑战次数", kCountLabel, kRepeatBox)) {
        m_fight.lower();
        return;
    }
    // Inside start_replay the loop in fight is still active and needs just a request; outside it
    // nobody is looping any more, so a new loop is started.
    if (m_in_start) {
        m_again = true;
    } else {
        fight();
    }
}

void BossHomePanel::open() {
    set_own_hp(core::user_data().member("zhp").as_double());
    show_boss_info(1);
    m_page = 1;
    const std::int64_t bosses = boss_table().count();
    // Rounds up and gives at least one page: 30 bosses make 30 / 12 = 2 full pages plus one for
    // the remaining 6, so 3; an empty table still shows 1.
    m_page_count = std::max<std::int64_t>(bosses / kBossRows + (bosses % kBossRows != 0 ? 1 : 0), 1);
    show_page(1);
}

void BossHomePanel::previous_page() {
    // On the first page nothing is redrawn, so the row selection stays.
    if (m_page - 1 >= 1) {
        --m_page;
        show_page((m_page - 1) * kBossRows + 1);
    } else {
        m_page = 1;
    }
}

void BossHomePanel::next_page() {
    if (m_page + 1 > m_page_count) {
        m_page = m_page_count;
    } else {
        ++m_page;
        // Positions count from 1, so page 3 starts at (3 - 1) * 12 + 1 = 25.
        show_page((m_page - 1) * kBossRows + 1);
    }
}

// Takes the position of the first boss, not a page number; the caption comes from m_page, which
// the caller has to set beforehand.
void BossHomePanel::show_page(std::int64_t first) {
    deselect_rows();
    main_window()
        .label("标签_行会页数6")
        .set_caption(platform::int64_to_text(m_page) + "/" + platform::int64_to_text(m_page_count));
    const std::int64_t bosses = boss_table().count();
    for (int i = 1; i <= kBossRows; ++i) {
        BossListRow& row = m_rows[static_cast<std::size_t>(i - 1)];
        const std::int64_t position = first + i - 1;
        // Rows past the end of the table are emptied so that they don't keep bosses of the page
        // before. With 30 bosses, page 3 fills rows 1 to 6 with 25 to 30 and clears rows 7 to 12.
        if (position < 1 || position > bosses) {
            row.clear();
        } else {
            row.set_boss(position, boss_table().element(static_cast<std::int32_t>(position)));
        }
    }
}

void BossHomePanel::show_boss_info(std::int64_t boss) {
    // An unknown number leaves the former boss shown and selected, so m_selected_boss is either 0
    // or a position that was in the table when it was chosen.
    if (boss < 1 || boss > boss_table().count()) {
        return;
    }
    m_selected_boss = boss;
    const core::JsonValue entry = boss_table().element(static_cast<std::int32_t>(boss));
    set_figure_frames(entry.member("picture").as_int64());
    set_boss_hp(entry.member("zhp").as_double());
    const platform::Window main = main_window();
    // Joins the low and high end of a stat, so 10 and 25 read "10 - 25".
    const auto range = [&entry](const char* low, const char* high) {
        return decimal(entry.member(low)) + " - " + decimal(entry.member(high));
    };
    main.label("标签_属性_boss气血1").set_caption("气血：" + decimal(entry.member("zhp")));
    main.label("标签_属性_boss法力1").set_caption("法力：" + decimal(entry.member("zmp")));
    main.label("标签_属性_boss等级1").set_caption("等级：" + decimal(entry.member("lvl")));
    main.label("标签_属性_boss转生1").set_caption("转生：" + decimal(entry.member("met")));
    main.label("标签_属性_boss攻击1").set_caption("攻击：" + range("za1", "za2"));
    main.label("标签_属性_boss魔法1").set_caption("魔法：" + range("zb1", "zb2"));
    main.label("标签_属性_boss道术1").set_caption("道术：" + range("zc1", "zc2"));
    main.label("标签_属性_boss防御1").set_caption("防御：" + range("zd1", "zd2"));
    main.label("标签_属性_boss魔防1").set_caption("魔防：" + range("ze1", "ze2"));
    main.label("标签_属性_boss幸运1").set_caption("幸运：" + decimal(entry.member("zf1")));
}

void BossHomePanel::animate() {
    RealmScene::animate(boss_frame_counter());
}

void BossHomePanel::on_challenge_click() {
    // Asks the game-wide fight state, not just this page's flag, so a fight started elsewhere also
    // blocks the challenge.
    if (core::is_fight_running()) {
        core::log_message("战斗结束后再点。", core::kHintChannel);
        return;
    }
    const platform::Button button = main_window().button("按钮_开始押镖2");
    button.set_disabled(true);
    // A click by hand starts a new count towards the typed limit; the rounds that on_fight_end
    // adds go straight to fight and keep counting.
    reset_challenge_count();
    fight();
    button.set_disabled(false);
}

BossHomePanel& boss_home_panel() {
    static BossHomePanel panel;
    return panel;
}

int& boss_frame_counter() {
    static int frame = 0;
    return frame;
}

bool boss_home_opened() {
    return opened_flag();
}

void reset_boss_home_panel() {
    boss_home_panel() = BossHomePanel{};
    boss_frame_counter() = 0;
    opened_flag() = false;
}

void bind_boss_home_handlers() {
    const char* window = core::kMainWindowName;
    platform::bind_handler(window, "open_boss_home", [] { boss_home_panel().open_page(); });
    platform::bind_handler(window, "on_boss_home_challenge_click",
                           [] { boss_home_panel().on_challenge_click(); });
    platform::bind_handler(window, "on_boss_previous_page_click", [] { boss_home_panel().previous_page(); });
    platform::bind_handler(window, "on_boss_next_page_click", [] { boss_home_panel().next_page(); });
    platform::bind_handler(window, "on_boss_rows_mouse_move",
                           [](const platform::Event& e) { boss_home_panel().rows_mouse_move(e.x, e.y); });
    platform::bind_handler(window, "on_boss_rows_click",
                           [](const platform::Event& e) { boss_home_panel().rows_click(e.x, e.y); });
    platform::bind_handler(window, "on_boss_cells_mouse_move",
                           [](const platform::Event& e) { boss_home_panel().cells_mouse_move(e.x, e.y); });
    // The replay finds this handler by kind, so the name must be the one fight passes to
    // start_replay.
    set_fight_end_handler(kKind, [](const FightResult& result) { boss_home_panel().on_fight_end(result); });
}

} // namespace combat
