/*
 * Runs a prize wheel: a draw asks the server for the winning position, and a timer then walks a
 * highlight round 26 cells until it rests there. go() stores the answer and makes the first tick()
 * call, which arms the timer; later ticks come through the timer handler. Countdown and period
 * live in a state object outside the panel, while the panel holds the target, the pending answer
 * and the busy flag. end_spin() applies the stored answer and clears that flag.
 */
#include "economy/treasure_hunt_panel.h"

#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/help.h"
#include "core/item_record.h"
#include "core/item_tooltip.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/package_numbers.h"
#include "core/pumped_wait.h"
#include "core/resource_pack.h"
#include "core/sound_effect.h"
#include "core/ui_picture.h"
#include "economy/page_controls.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/window.h"

#include <string_view>
#include <vector>

namespace economy {
namespace {

using core::dpi_scale;

constexpr int kTreasurePage = 24;
constexpr int kHelpTopic = 52;
constexpr int kCellGround = 211;
constexpr int kMarkGround = 244;
constexpr int kStepSound = 19;
// Nominal length only: tick() takes 100 off 5 * 1000 at each step whatever the timer period is.
constexpr std::int64_t kSpinSeconds = 5;

bool automatic() {
    const platform::Control box = main_control("选择框_设置自动BOSS幻境4");
    return box.exists() && platform::CheckBox(box).checked();
}

void set_timer_period(std::int64_t period) {
    if (const platform::Control timer = main_control("时钟_寻宝"); timer.exists()) {
        platform::Timer(timer).set_period(static_cast<int>(period));
    }
}

// The ring's place of position i (1..26), clockwise from the top left of an
// 8 x 7 ring, unscaled multiples of the steps.
std::pair<int, int> ring_place(int i) {
    // The corners are 1 at (0, 0), 8 at (7, 0), 14 at (7, 6) and 21 at (0, 6); 26 ends at (0, 1),
    // just below 1.
    if (i <= 8) {
        return {i - 1, 0};
    }
    if (i <= 14) {
        return {7, i - 8};
    }
    if (i <= 21) {
        return {21 - i, 6};
    }
    return {0, 27 - i};
}

} // namespace

TreasureHuntPanel& treasure_panel() {
    static TreasureHuntPanel panel;
    return panel;
}

TreasureSpinState& treasure_spin_state() {
    static TreasureSpinState state;
    return state;
}

// Resetting the panel alone would leave an old countdown and highlight in the spin state. Both are
// assigned in place, so references to them stay valid.
void reset_treasure_hunt() {
    treasure_panel() = TreasureHuntPanel{};
    treasure_spin_state() = TreasureSpinState{};
}

void TreasureHuntPanel::setup() {
    const platform::Window window = main_window();
    if (!window.has_control("动画框_寻宝背景") || !window.has_control("动画框_世界BOSS1")) {
        return;
    }
    const platform::SpriteCanvas ring(window.control("动画框_寻宝背景"));
    const platform::SpriteCanvas board(window.control("动画框_世界BOSS1"));
    const std::string ground = core::load_pack_resource(kCellGround, core::kUiPackage);
    for (int i = 1; i <= kRing; ++i) {
        core::ItemCell& cell = m_prize_cells.at(static_cast<std::size_t>(i - 1));
        // Ring cells take numbers 1201 to 1226 and board cells 1231 to 1266, so none collide. The
        // loop below moves each cell to its place.
        cell.create(ring, 1200 + i, dpi_scale(4), dpi_scale(5), dpi_scale(36), dpi_scale(33));
        cell.set_background(ground);
    }
    if (window.has_control("图片框21")) {
        core::show_ui_picture(window.picture_box("图片框21"), 246);
    }
    core::show_ui_background(ring, 245);
    core::show_ui_background(board, 183);
    const int x0 = dpi_scale(20);
    const int y0 = dpi_scale(22);
    const int dx = dpi_scale(58);
    const int dy = dpi_scale(48);
    for (int i = 1; i <= kRing; ++i) {
        const auto [column, row] = ring_place(i);
        m_prize_cells.at(static_cast<std::size_t>(i - 1)).move_background(x0 + column * dx, y0 + row * dy);
    }
    for (int j = 1; j <= 3; ++j) {
        for (int k = 1; k <= 12; ++k) {
            // Counts row by row: row 2, column 3 gives n = 15, at unscaled x = 40 * 3 - 37 = 83
            // and y = 35 * 2 - 33 = 37.
            const int n = (j - 1) * 12 + k;
            m_board_cells.at(static_cast<std::size_t>(n - 1))
                .create(board, 1230 + n, dpi_scale(40 * k - 37), dpi_scale(35 * j - 33), dpi_scale(36),
                        dpi_scale(33));
        }
    }
    core::register_item_grid(ring);
    core::register_item_grid(board);
}

void TreasureHuntPanel::load() {
    if (!m_help_loaded) {
        m_help_loaded = true;
        const std::string help = core::show_help_topic(kHelpTopic, false);
        if (const platform::Control box = main_control("超级编辑框_寻宝说明"); box.exists()) {
            core::show_tagged_text(platform::RichTextBox(box), help, core::rtf_prologue());
        }
    }
    const core::JsonValue answer = core::send_game_request(core::GameRequest("db", "load").text());
    const core::JsonValue prizes = answer.member("db");
    // Unchanged text skips the parse, and a null member leaves the ring as it is.
    if (!prizes.is_null() && prizes.as_text() != m_prize_text) {
        m_prize_text = prizes.as_text();
        parse_prizes();
    }
}

// Record 0 goes to position 1. Records past the 26th are ignored, and cells with a null record or
// none keep the item they had.
void TreasureHuntPanel::parse_prizes() {
    const std::vector<core::JsonValue> records = core::item_list_records(m_prize_text);
    for (std::size_t i = 0; i < records.size() && i < m_prize_cells.size(); ++i) {
        // A piece without a count is no prize to show.
        if (!records[i].is_null()) {
            m_prize_cells[i].set_item(records[i]);
        }
    }
}

void TreasureHuntPanel::prizes_hover(int x, int y) {
    for (auto& cell : m_prize_cells) {
        cell.hover(x, y);
    }
}

void TreasureHuntPanel::go() {
    if (m_busy) {
        core::log_message("正在寻宝中，请稍后再点。", core::kInfoChannel);
        return;
    }
    // Busy while the paid draw is under way too: a press during the request
    // would pay for a second draw whose answer nothing applies.
    m_busy = true;
    m_draw_answer = core::send_game_request(core::GameRequest("db", "go").text());
    if (m_draw_answer.is_null()) {
        m_busy = false;
        return;
    }
    if (const core::JsonValue prizes = m_draw_answer.member("db"); prizes.as_text() != m_prize_text) {
        m_prize_text = prizes.as_text();
        parse_prizes();
    }
    // Clamping before the cast keeps a huge id from wrapping into the ring: anything above 26
    // becomes 27 and fails the range test below.
    m_target =
        static_cast<int>(std::clamp<std::int64_t>(m_draw_answer.member("id").as_int64(), -1, kRing + 1));
    m_spin_seconds = kSpinSeconds;
    if (m_target < 1 || m_target > kRing) {
        // The highlight could never stop: the draw ends at once, and an
        // automatic run with it.
        end_spin();
        return;
    }
    tick();
}

void TreasureHuntPanel::tick() {
    TreasureSpinState& s = treasure_spin_state();
    if (s.remaining <= 0) {
        s.remaining = m_spin_seconds * 1000;
        s.period = 100;
        set_timer_period(100);
        s.slow_steps = 0;
        return;
    }
    s.remaining -= 100;
    // Speeding up: the period follows the countdown, from 4900 / 60 = 81 at the first step to 1200
    // / 60 = 20 at the 38th. Then this test fails, and slow_steps keeps it from passing again when
    // the period grows.
    if (s.period > 20 && s.slow_steps == 0) {
        s.period = s.remaining / 60;
    } else {
        s.period += 80;
        // The slowing periods run 100, 180, then 260 cut to 200, where they stay.
        if (s.period > 200 && m_target > 0) {
            s.period = 200;
        }
        ++s.slow_steps;
    }
    set_timer_period(s.period);
    // Before the first spin current_cell is 0, which makes both cells 1. Unmarking must come
    // before marking, or that step would erase its own highlight.
    s.previous_cell = s.current_cell == 0 ? 1 : s.current_cell;
    s.current_cell = s.current_cell >= kRing ? 1 : s.current_cell + 1;
    unmark_cell(s.previous_cell);
    mark_cell(s.current_cell);
    // From the sixth slow step on, position decides instead of the countdown: 0 on the target ends
    // the spin, while 100 buys exactly one more step, after which this test runs again. At most 25
    // further steps are needed.
    if (s.slow_steps > 5) {
        s.remaining = s.current_cell == m_target ? 0 : 100;
    }
    if (s.remaining > 0) {
        return;
    }
    // end_spin() clears the busy flag, without which go() would refuse. If a draw started during
    // the wait is still running, this go() only logs that.
    end_spin();
    if (automatic()) {
        core::wait_pumping_messages(500, 0);
        go();
    }
}

// The timer stops first: with remaining at 0, another tick would set up a new countdown and start
// the highlight moving again.
void TreasureHuntPanel::end_spin() {
    set_timer_period(0);
    core::apply_answer_sections(m_draw_answer);
    if (const core::JsonValue t = m_draw_answer.member("t"); !t.is_null()) {
        core::log_message(t.as_text(), core::kInfoChannel);
    }
    m_busy = false;
}

// Ends the ticks and lets go() run again without applying the stored answer, unlike end_spin().
void TreasureHuntPanel::stop_timer() {
    set_timer_period(0);
    m_busy = false;
}

// The highlight is only a background picture, which unmark_cell() swaps back for the plain one.
void TreasureHuntPanel::mark_cell(int position) {
    if (position < 1 || position > kRing) {
        return;
    }
    m_prize_cells.at(static_cast<std::size_t>(position - 1))
        .set_background(core::load_pack_resource(kMarkGround, core::kUiPackage));
    if (!automatic()) {
        core::play_sound_effect(kStepSound);
    }
}

void TreasureHuntPanel::unmark_cell(int position) {
    if (position < 1 || position > kRing) {
        return;
    }
    m_prize_cells.at(static_cast<std::size_t>(position - 1))
        .set_background(core::load_pack_resource(kCellGround, core::kUiPackage));
}

void TreasureHuntPanel::board_hover(int x, int y) {
    for (auto& cell : m_board_cells) {
        cell.hover(x, y);
    }
}

void TreasureHuntPanel::load_board() {
    core::load_board(m_board, core::BoardType::treasure_hunt_reward);
    for (int i = 1; i <= kBoardCells; ++i) {
        m_board_cells.at(static_cast<std::size_t>(i - 1)).set_item(m_board.list.element(i));
    }
}

// Empties the cells only; the list in m_board stays.
void TreasureHuntPanel::clear_board() {
    for (auto& cell : m_board_cells) {
        cell.clear();
    }
}

void TreasureHuntPanel::put_board_item(const core::JsonValue& record) {
    core::put_into_matching_cell(m_board_cells, record);
}

void bind_treasure_hunt_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "open_treasure_hunt", [] {
        core::show_main_tab(kTreasurePage);
        treasure_panel().load();
        treasure_panel().load_board();
    });
    bind_handler(window, "start_treasure_hunt", [] { treasure_panel().go(); });
    bind_handler(window, "on_treasure_timer", [] { treasure_panel().tick(); });
    bind_handler(window, "on_treasure_ring_mouse_move",
                 [](const platform::Event& event) { treasure_panel().prizes_hover(event.x, event.y); });
    bind_handler(window, "on_treasure_board_mouse_move",
                 [](const platform::Event& event) { treasure_panel().board_hover(event.x, event.y); });
}

} // namespace economy
