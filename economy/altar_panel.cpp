/*
 * Loads and shows the server's altar data and sends the player's altar actions. Requests go out
 * with "jt" as their first part; the "jt" record of an answer is merged into the stored numbers by
 * `fill`, which then redraws the captions, bars and boss from them. `setup` has to come first,
 * since it binds the canvases and creates the sprites, cells and rows the other methods draw with.
 * Handlers reach the one shared panel through `altar_panel()`; the boss frame counter is kept
 * beside it, not in it.
 */
#include "economy/altar_panel.h"

#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/item_tooltip.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/package_numbers.h"
#include "core/services/character.h"
#include "core/text_format.h"
#include "core/ui_picture.h"
#include "economy/page_controls.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <cmath>
#include <string_view>

namespace economy {
namespace {

using core::dpi_scale;

constexpr int kAltarPage = 27;
// Base of the numbers given to the reward cells on their canvas: cell 1 gets 301, cell 36 gets
// 336.
constexpr int kFirstCell = 300;

std::string decimal(std::int64_t value) {
    return platform::int64_to_text(value);
}

// A control that does not exist is skipped, so a record can be filled in without it.
void set_caption(std::string_view name, std::string_view text) {
    if (const platform::Control label = main_control(name); label.exists()) {
        platform::Label(label).set_caption(text);
    }
}

void set_bar(std::string_view name, double position) {
    if (const platform::Control bar = main_control(name); bar.exists()) {
        // Converting NaN or an infinity to int is undefined in C++, so such a position is shown as
        // 0.
        platform::ProgressBar(bar).set_value(std::isfinite(position) ? static_cast<int>(position) : 0);
    }
}

// An answer's altar record, then its sections and message: the order each
// action gives.
enum class FillOrder { before_sections, after_sections, none };

// Common tail of the altar actions. A null answer changes nothing; otherwise the message "t" is
// logged last, after the record and the sections, and only when it has text.
void run_action(const core::JsonValue& answer, FillOrder order) {
    if (answer.is_null()) {
        return;
    }
    if (order == FillOrder::before_sections) {
        altar_panel().fill(answer.member("jt"));
    }
    core::apply_answer_sections(answer);
    if (order == FillOrder::after_sections) {
        altar_panel().fill(answer.member("jt"));
    }
    if (const std::string t = answer.member("t").as_text(); !t.empty()) {
        core::log_message(t, core::kHintChannel);
    }
}

} // namespace

AltarPanel& altar_panel() {
    static AltarPanel panel;
    return panel;
}

int& altar_boss_frame() {
    static int frame = 0;
    return frame;
}

void reset_altar() {
    // Assigning a fresh object keeps references from `altar_panel()` valid, but its canvases,
    // cells and rows are blank again until `setup` runs. The frame counter is no member, so it
    // needs its own reset.
    altar_panel() = AltarPanel{};
    altar_boss_frame() = 0;
}

void AltarPanel::setup() {
    const platform::Window window = main_window();
    // All three canvases must be present. If one is missing the panel stays as constructed,
    // without a boss sprite, cells or rows.
    if (!window.has_control("动画框12") || !window.has_control("动画框13") ||
        !window.has_control("动画框_幻境4")) {
        return;
    }
    m_rank_canvas = platform::SpriteCanvas(window.control("动画框13"));
    m_boss_canvas = platform::SpriteCanvas(window.control("动画框12"));
    m_cell_canvas = platform::SpriteCanvas(window.control("动画框_幻境4"));
    m_boss_sprite = m_boss_canvas.create_object(0, 0, 0, true, "boss");
    bar_maximum(100, true);
    choose_boss(kCalmBoss);
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 12; ++j) {
            // Numbers the cells row by row, 12 to a row: i = 2, j = 5 gives n = 17, so cell number
            // 317 at x 163, y 37 before display scaling.
            const int n = (i - 1) * 12 + j;
            m_cells.at(static_cast<std::size_t>(n - 1))
                .create(m_cell_canvas, kFirstCell + n, dpi_scale(40 * j - 37), dpi_scale(35 * i - 33),
                        dpi_scale(36), dpi_scale(33));
        }
    }
    for (int j = 1; j <= kRows; ++j) {
        // Ranking rows lie 47 units apart before scaling, starting at 8: row 3 is at y 102.
        m_rows.at(static_cast<std::size_t>(j - 1))
            .create(core::board_altar, m_rank_canvas, j, dpi_scale(8), dpi_scale((j - 1) * 47 + 8));
    }
    core::show_ui_background(m_cell_canvas, 183);
    core::register_item_grid(m_cell_canvas);
}

// The "jt" record is merged before the answer's sections are applied, the reverse of
// `exchange_reset`.
void AltarPanel::donate(int id) {
    // The multiplier goes out as typed (the server decides), encoded so that
    // a typed "&" adds no field.
    const std::string multiplier = platform::EditBox(main_control("编辑框_捐赠倍率")).text();
    run_action(core::send_game_request(
                   core::GameRequest("jt", "give").field("id", id).typed("num", multiplier).text()),
               FillOrder::before_sections);
}

// Setter and getter in one: with `store` false, `value` is ignored and the stored maximum comes
// back unchanged.
std::int64_t AltarPanel::bar_maximum(std::int64_t value, bool store) {
    if (store) {
        m_bar_maximum = value;
    }
    return m_bar_maximum;
}

// Takes only the "jt" record from the answer; unlike `run_action` it applies no sections and logs
// no message.
void AltarPanel::load() {
    const core::JsonValue answer = core::send_game_request(core::GameRequest("jt", "load").text());
    if (!answer.is_null()) {
        fill(answer.member("jt"));
    }
}

void AltarPanel::fill(const core::JsonValue& jt) {
    // A null member leaves the field as it was. Everything below is therefore drawn from the
    // stored fields, not from `jt`, so that a partial record still gives complete captions.
    const auto keep = [&jt](const char* key, std::int32_t& field) {
        if (const core::JsonValue value = jt.member(key); !value.is_null()) {
            field = static_cast<std::int32_t>(value.as_int64());
        }
    };
    keep("jt_exp", m_jt_exp);
    keep("jt_aexp", m_jt_aexp);
    keep("user_exp", m_user_exp);
    keep("user_buy", m_user_buy);
    if (const core::JsonValue gold = jt.member("user_gold"); !gold.is_null()) {
        set_caption("标签_爵位累计捐献", decimal(gold.as_int64()));
    }
    if (const core::JsonValue ranking = jt.member("user_ranking"); !ranking.is_null()) {
        const platform::Control own = main_control("标签_爵位我的");
        // The rank number stays in the label's tag while its caption shows the rank's name.
        own.set_tag(decimal(ranking.as_int64()));
        const double n = platform::text_to_double(own.tag());
        const core::JsonValue& ranks = core::core_data_tables().nobility_table;
        // Ranks count from 1 and the last one is included: with 10 entries, 10 is accepted, while
        // 0 and 11 give an empty caption.
        const bool known = n >= 1 && n < static_cast<double>(ranks.count()) + 1;
        set_caption("标签_爵位我的",
                    known ? ranks.element(static_cast<std::int32_t>(n)).member("name").as_text()
                          : std::string());
    }
    // Reaching the goal exactly counts as reached: 499 of 500 shows the calm boss, 500 of 500 the
    // risen one.
    choose_boss(m_jt_exp < m_jt_aexp ? kCalmBoss : kRisenBoss);
    set_caption("透明标签_经验4", decimal(m_jt_exp) + "/" + decimal(m_jt_aexp));
    // Without a goal the share is undefined: the bar stays empty.
    set_bar("进度条2", m_jt_aexp == 0 ? 0.0 : static_cast<double>(m_jt_exp) / m_jt_aexp * 100);
    // What was already exchanged is taken off the donated total, widened first so the subtraction
    // cannot overflow 32 bits. With `m_user_exp` 2500 and `m_user_buy` 2000 the caption reads
    // 500/1000 and the bar stands at 50.
    const std::int64_t progress = std::int64_t{m_user_exp} - m_user_buy;
    set_caption("透明标签_祭坛我的进度", decimal(progress) + "/1000");
    set_bar("进度条4", static_cast<double>(progress) / 1000 * 100);
    const platform::Window window = main_window();
    if (window.has_control("汽球提示框1") && window.has_control("透明标签_祭坛我的进度")) {
        // The tip's first line is the remaining progress, the second the donated total before the
        // subtraction.
        platform::BalloonTip(window.control("汽球提示框1"))
            .set_tip(window.control("透明标签_祭坛我的进度"),
                     "<font color=yellow>当前捐赠：" + core::group_digits_by_four(decimal(progress)) +
                         "</font><br><br><font color=yellow>累计捐赠：" +
                         core::group_digits_by_four(decimal(m_user_exp)));
    }
}

void AltarPanel::load_rank_board() {
    core::load_board(m_boards[0], core::BoardType::altar_top);
    // List elements and rows both count from 1, the array from 0. The loop covers all ten rows
    // whatever the list's length, so rows past its end are refilled too.
    for (int i = 1; i <= kRows; ++i) {
        m_rows.at(static_cast<std::size_t>(i - 1)).fill(m_boards[0].list.element(i));
    }
}

void AltarPanel::load_reward_board() {
    core::load_board(m_boards[1], core::BoardType::altar_reward);
    for (int i = 1; i <= kCells; ++i) {
        m_cells.at(static_cast<std::size_t>(i - 1)).set_item(m_boards[1].list.element(i));
    }
}

void AltarPanel::reset_realm() {
    // With `none`, `run_action` reads no "jt" record here; only the answer's sections and message
    // are used.
    run_action(core::send_game_request(core::GameRequest("jt", "getcz").text()), FillOrder::none);
}

void AltarPanel::exchange_reset() {
    // The record is merged last, so the progress caption and bar are redrawn from it after the
    // sections have been applied.
    run_action(core::send_game_request(core::GameRequest("jt", "buy").text()), FillOrder::after_sections);
}

void AltarPanel::claim_yesterday() {
    run_action(core::send_game_request(core::GameRequest("jt", "getczbl").text()), FillOrder::none);
}

void AltarPanel::clear_cells() {
    for (auto& cell : m_cells) {
        cell.clear();
    }
}

void AltarPanel::cells_hover(int x, int y) {
    for (auto& cell : m_cells) {
        cell.hover(x, y);
    }
}

void AltarPanel::put_cell_item(const core::JsonValue& record) {
    core::put_into_matching_cell(m_cells, record);
}

void AltarPanel::choose_boss(std::int64_t monster) {
    const core::JsonValue& monsters = core::core_data_tables().monster_table;
    // The table counts from 1. A number outside it keeps the previous boss and its frames.
    if (monster < 1 || monster > monsters.count()) {
        return;
    }
    m_boss_number = monster;
    const std::int64_t picture =
        monsters.element(static_cast<std::int32_t>(monster)).member("picture").as_int64();
    // Four consecutive images belong to one picture number: picture 5 uses images 17 to 20. Only
    // the frames are loaded here; the canvas changes at the next `animate_boss`.
    for (int k = 1; k <= 4; ++k) {
        m_boss_frames.at(static_cast<std::size_t>(k - 1)) =
            core::load_pack_image((picture - 1) * 4 + k, core::kBossPackage);
    }
}

void AltarPanel::animate_boss() {
    if (!m_boss_canvas.object_exists(m_boss_sprite)) {
        return;
    }
    int& frame = altar_boss_frame();
    // Steps 1, 2, 3, 4 and back to 1. The starting 0, or any value outside the range, also leads
    // to 1, which keeps the index below valid.
    frame = frame >= 4 || frame < 1 ? 1 : frame + 1;
    const core::PackImage& picture = m_boss_frames.at(static_cast<std::size_t>(frame - 1));
    // Each frame carries its own offset, so the sprite is moved along with every change of
    // picture.
    m_boss_canvas.move_object(m_boss_sprite, picture.x + dpi_scale(210), picture.y + dpi_scale(230));
    m_boss_canvas.set_picture(m_boss_sprite, picture.bytes);
}

void AltarPanel::board_click(int x, int y) {
    for (const auto& row : m_rows) {
        // The first row that reports a hit ends the search.
        if (row.click(x, y) > 0) {
            return;
        }
    }
}

namespace {

// Button name to donation number. The names jump from 165 to 175, so the number cannot be computed
// from the name.
constexpr std::pair<std::string_view, int> kDonations[] = {
    {"按钮160", 1}, {"按钮161", 2}, {"按钮162", 3}, {"按钮163", 4},
    {"按钮164", 5}, {"按钮165", 6}, {"按钮175", 7},
};

void donate_from_source() {
    const platform::Control button = platform::event_source();
    const std::string name = button.name();
    for (const auto& [donation, id] : kDonations) {
        if (name == donation) {
            // Disabled until the donation's answer has been handled, which keeps a second click
            // from sending it again meanwhile. A source not in the table does nothing.
            button.set_disabled(true);
            altar_panel().donate(id);
            button.set_disabled(false);
            return;
        }
    }
}

void open_altar() {
    const core::JsonValue user = core::user_data();
    // Both conditions must hold to be refused: "met" 0 with level 9 is turned away, "met" 1 with
    // level 1 gets in. Nothing is requested or shown before this test.
    if (user.member("met").as_int64() == 0 && user.member("lvl").as_int64() < 10) {
        core::log_message("10级后才允许查看祭坛。", core::kHintChannel);
        return;
    }
    core::show_main_tab(kAltarPage);
    AltarPanel& panel = altar_panel();
    panel.load();
    panel.load_rank_board();
    panel.load_reward_board();
}

} // namespace

void bind_altar_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "open_altar", open_altar);
    bind_handler(window, "donate_at_altar", donate_from_source);
    // The panel is looked up when the event arrives, not captured at binding, so these handlers
    // keep working after `reset_altar`.
    bind_handler(window, "reset_realm_at_altar", [] { altar_panel().reset_realm(); });
    bind_handler(window, "exchange_altar_reset", [] { altar_panel().exchange_reset(); });
    bind_handler(window, "claim_yesterday_altar", [] {
        const platform::Control button = platform::event_source();
        button.set_disabled(true);
        altar_panel().claim_yesterday();
        // Enabled again whatever the answer was; the server's reply does not decide the button's
        // state.
        button.set_disabled(false);
    });
    bind_handler(window, "on_altar_cells_mouse_move",
                 [](const platform::Event& event) { altar_panel().cells_hover(event.x, event.y); });
    bind_handler(window, "on_altar_rows_click",
                 [](const platform::Event& event) { altar_panel().board_click(event.x, event.y); });
}

} // namespace economy
