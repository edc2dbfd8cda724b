/*
 * Draws five skill rows and a radar chart on one canvas, runs a counter of seconds and sends the
 * requests of the row buttons. create builds the widgets that load then fills from a skill list;
 * load also keeps the levels and skill ids and has the radar redrawn when a level differs. The
 * button handlers take the row from the tag of the control that fired and end in send_row_action,
 * which sends the id that load stored. Answers go through the shared section code and are not
 * written into the rows here. start_clock sets the counter that clock_tick advances.
 */
#include "character/five_elements_panel.h"

#include "character/skill_card.h"
#include "character/user_record.h"
#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/item_tooltip.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_log.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "core/saturate.h"
#include "core/server_time.h"
#include "core/text_format.h"
#include "core/ui_picture.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace character {
namespace {

constexpr int kFiveElementsPage = 25;
constexpr const char* kCanvas = "动画框_五行";
constexpr double kPi = 3.1415926535;
// Indexed by row less one, like kBarColours: seat 9 gives the attack row and seat 13 the magic
// defence row. Reordering one of these arrays alone would mix up the rows.
constexpr std::array<const char*, 5> kBonusPrefixes = {"攻击：+", "魔法：+", "道术：+", "防御：+", "魔防：+"};
constexpr std::array<std::uint32_t, 5> kBarColours = {core::kCyan, core::kAzure, core::kGreen, core::kYellow,
                                                      core::kMagenta};

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

std::string text(std::int64_t value) {
    return platform::int64_to_text(value);
}

core::JsonValue integer(std::int64_t value) {
    core::JsonValue number;
    number.set_int64(value);
    return number;
}

int d(int value) {
    return core::dpi_scale(value);
}

// Each coordinate truncated toward zero, as the board has always drawn it.
int truncated(double value) {
    return core::saturate<int>(value);
}

// The copy that fired stays disabled while its request runs.
template <class Action> void on_row_button(Action action) {
    const platform::Control source = platform::event_source();
    // The tag is checked as a 64-bit number before it is narrowed, so a huge value cannot wrap
    // into 1 to 5. A tag outside the rows runs no action, but the control is still enabled again
    // below.
    const auto row = platform::text_to_int64(source.tag());
    source.set_disabled(true);
    if (row >= 1 && row <= FiveElementsPanel::kRows) {
        action(static_cast<int>(row));
    }
    source.set_disabled(false);
}

void apply_and_log_yellow(const core::JsonValue& answer) {
    // The sections come first, so whatever they change is already in place when the message
    // appears.
    core::apply_answer_sections(answer);
    // Logged even when empty.
    core::log_message("<黄>" + answer.member("t").as_text(), core::kSystemChannel);
}

} // namespace

// Sums, over the levels from 1 to lvl, one for a level below 10 and the level div 10 for the
// others. Level 25 gives 9 for levels 1 to 9, 10 for 10 to 19 and 6 * 2 = 12 for 20 to 25, so 31.
// A negative level gives 0.
std::int64_t five_elements_bonus(std::int64_t lvl) {
    if (lvl <= 9) {
        return std::max<std::int64_t>(lvl, 0);
    }
    // Levels 10 to lvl add lvl div 10 each: whole decades below the last,
    // then the levels of the last one.
    const double q = static_cast<double>(lvl / 10);
    const double rest = static_cast<double>(lvl % 10);
    return core::saturate<std::int64_t>(9 + 10 * (q - 1) * q / 2 + (rest + 1) * q);
}

// Scales the levels against the highest one, so the chart shows their proportions and not their
// size: with r = 100, levels 10 and 5 get radii 100 and 50. The points run clockwise on the screen
// from the top, in row order.
std::vector<std::pair<int, int>> five_elements_radar(const std::array<std::int64_t, 5>& levels, int cx,
                                                     int cy, int r) {
    // Not below 0, so five levels of 0 or less give radius 0 throughout and the polygon shrinks to
    // its centre instead of dividing by zero.
    const std::int64_t highest = std::max<std::int64_t>(*std::max_element(levels.begin(), levels.end()), 0);
    std::array<double, 5> radius{};
    for (std::size_t k = 0; k < radius.size(); ++k) {
        radius[k] = highest == 0 ? 0
                                 : static_cast<double>(truncated(
                                       r * (static_cast<double>(levels[k]) / static_cast<double>(highest))));
    }
    // The corners lie 72 degrees apart. Measured from the horizontal, the upper side corners are
    // at 18 degrees (c1, s1) and the lower ones at 54 degrees (c3, s3). Since y grows downward,
    // the upper corners subtract the sine and the lower ones add it.
    const double c1 = std::cos(kPi / 10);
    const double s1 = std::sin(kPi / 10);
    const double c3 = std::cos(3 * kPi / 10);
    const double s3 = std::sin(3 * kPi / 10);
    return {
        {cx, truncated(cy - radius[0])},
        {truncated(cx + radius[1] * c1), truncated(cy - radius[1] * s1)},
        {truncated(cx + radius[2] * c3), truncated(cy + radius[2] * s3)},
        {truncated(cx - radius[3] * c3), truncated(cy + radius[3] * s3)},
        {truncated(cx - radius[4] * c1), truncated(cy - radius[4] * s1)},
    };
}

FiveElementsPanel& five_elements_panel() {
    static FiveElementsPanel panel;
    return panel;
}

// Does nothing when the window lacks the canvas. Positions are given unscaled and pass through
// d(), with rows 93 units apart: the name of row 1 sits at y = 93 - 67 = 26 and that of row 2 at
// 119.
void FiveElementsPanel::create() {
    const platform::Window window = main_window();
    if (!window.has_control(kCanvas)) {
        return;
    }
    m_canvas = platform::SpriteCanvas(window.control(kCanvas));
    core::show_ui_background(m_canvas, 249);
    core::register_item_grid(m_canvas);
    const std::string material_ground = core::load_pack_resource(211, core::kUiPackage);
    for (int r = 1; r <= kRows; ++r) {
        const std::size_t k = index(r);
        m_names[k].create(m_canvas, d(519), d(93 * r - 67), "", core::kYellow);
        m_names[k].set_alignment(core::OutlinedLabel::align_start);
        m_experience[k].create(m_canvas, d(718), d(93 * r - 67), "", core::kCyan);
        m_experience[k].set_alignment(core::OutlinedLabel::align_end);
        m_bonuses[k].create(m_canvas, d(493), d(93 * r - 19), "", core::kWhite);
        m_bonuses[k].set_alignment(core::OutlinedLabel::align_start);
        m_bars[k].create(m_canvas, d(520), d(93 * r - 50), d(200), d(10), core::kRed);
        m_bars[k].set_colour(kBarColours[k]);
        m_cells[k].create(m_canvas, 1300 + r, d(475), d(93 * r - 70), d(36), d(33));
        m_cells[k].set_background(material_ground);
        m_cells[k].move_background(d(475), d(93 * r - 70));
    }
    fill_material_cells();
}

// The records are built here and not taken from the server: one piece each of items 491 to 495,
// for rows 1 to 5.
void FiveElementsPanel::fill_material_cells() {
    for (int r = 1; r <= kRows; ++r) {
        core::JsonValue record;
        record.set_member("id", integer(1));
        record.set_member("num", integer(1));
        record.set_member("itemid", integer(490 + r));
        m_cells[index(r)].set_item(record);
    }
}

void FiveElementsPanel::hover(int x, int y) {
    for (core::ItemCell& cell : m_cells) {
        cell.hover(x, y);
    }
}

void FiveElementsPanel::draw_radar() {
    // The old polygon has to go first, since a smaller new one would not cover it. The centre and
    // radius are scaled with the same d() as the cleared area, so the two must be changed
    // together.
    m_canvas.clear_area(d(120), d(90), d(210), d(210));
    const auto points = five_elements_radar(m_levels, d(226), d(207), d(100));
    m_canvas.set_brush_kind(15);
    m_canvas.set_brush_colour(core::kYellow);
    m_canvas.set_pen_colour(core::kAzure);
    m_canvas.set_pen_width(2);
    m_canvas.draw_polygon(points);
}

// Updates just the rows whose skills occur in the list; the others keep their texts, levels and
// ids. When two entries share a seat, the later one wins.
void FiveElementsPanel::load(const core::JsonValue& list) {
    bool changed = false;
    for (std::int32_t n = 1; n <= list.count(); ++n) {
        const core::JsonValue entry = list.element(n);
        const core::JsonValue definition = skill_definition(entry.member("skillid").as_int64());
        const std::int64_t seat = definition.member("seat").as_int64();
        // The seat picks the row: seat 9 is row 1, seat 11 row 3, seat 13 row 5. Other skills in
        // the same list are passed over, which also keeps index() within the arrays.
        if (seat < 9 || seat > 13) {
            continue;
        }
        const int r = static_cast<int>(seat - 8);
        const std::size_t k = index(r);
        m_skill_ids[k] = entry.member("id").as_int64();
        const std::int64_t lvl = entry.member("lvl").as_int64();
        const std::int64_t exp = entry.member("exp").as_int64();
        const double level = static_cast<double>(lvl);
        // Experience needed at this level: level 4 needs 25 * 16 + 100 = 500. It is worked out in
        // doubles because the square of a large level would overflow, and it is at least 100, so
        // the bar's maximum is not zero.
        const std::int64_t need = core::saturate<std::int64_t>(25 * level * level + 100);
        m_names[k].set_text(definition.member("name").as_text() + "(Lv:" + text(lvl) + ")");
        m_experience[k].set_text(text(exp) + "/" + text(need));
        m_bars[k].set(static_cast<double>(exp), static_cast<double>(need));
        // Must compare before storing. New experience at an unchanged level updates the row's
        // texts and bar but leaves the radar alone.
        if (lvl != m_levels[k]) {
            m_levels[k] = lvl;
            changed = true;
        }
        m_bonuses[k].set_text(kBonusPrefixes[k] + text(five_elements_bonus(lvl)));
    }
    if (changed) {
        draw_radar();
    }
}

void FiveElementsPanel::start_clock() {
    // An unreadable date counts from now.
    const auto start = core::read_server_time(stored_text("xldate"));
    const double elapsed = start ? static_cast<double>(core::local_time_now() - *start) : 0.0;
    // The offset carries the span measured on the local clock over to the server's: 1000 seconds
    // with an offset of 5 start the counter at 1005.
    m_seconds = core::saturate<std::int64_t>(elapsed + core::globals().server_clock_offset);
}

// Adds one per call without reading a clock, so it keeps time only while it is called once a
// second. The count goes on even when the window has no label to show it.
void FiveElementsPanel::clock_tick() {
    // Stops at the largest value, as one more step would be signed overflow, which is undefined.
    if (m_seconds < std::numeric_limits<std::int64_t>::max()) {
        ++m_seconds;
    }
    const platform::Window window = main_window();
    if (window.has_control("标签_世界BOSS次数2")) {
        window.label("标签_世界BOSS次数2").set_caption("修炼时间：" + core::format_duration(m_seconds));
    }
}

void FiveElementsPanel::send_row_action(const char* action, int row) {
    // Checked before m_skill_ids is read: index(0) would turn -1 into a huge unsigned position.
    if (row < 1 || row > kRows) {
        return;
    }
    const core::JsonValue answer = core::send_game_request(
        core::GameRequest("skill", action).field("sysid", row).field("id", m_skill_ids[index(row)]).text());
    if (!answer.is_null()) {
        apply_and_log_yellow(answer);
    }
}

void FiveElementsPanel::inject(int row) {
    send_row_action("wxin", row);
}

void FiveElementsPanel::upgrade(int row) {
    send_row_action("wxlvup", row);
}

void start_cultivation() {
    const platform::Window window = main_window();
    const platform::Button button = window.button("按钮147");
    button.set_disabled(true);
    const core::JsonValue answer = core::send_game_request(core::GameRequest("skill", "xlshua").text());
    // Enabled again before the answer is looked at, so a null answer does not leave the button
    // dead.
    button.set_disabled(false);
    if (!answer.is_null()) {
        apply_and_log_yellow(answer);
    }
}

void reset_five_elements() {
    // Assigns into the one static panel, so references to it stay valid. The new state has no
    // widgets until create runs again.
    five_elements_panel() = FiveElementsPanel();
}

void bind_five_elements_handlers() {
    using platform::bind_handler;
    constexpr const char* kMain = core::kMainWindowName;
    bind_handler(kMain, "open_five_elements_page", [] { core::show_main_tab(kFiveElementsPage); });
    // The handlers fetch the panel when they fire and hold no copy, so they go on working after a
    // reset.
    bind_handler(kMain, "on_five_elements_mouse_moved",
                 [](const platform::Event& event) { five_elements_panel().hover(event.x, event.y); });
    bind_handler(kMain, "upgrade_five_element_row",
                 [] { on_row_button([](int row) { five_elements_panel().upgrade(row); }); });
    bind_handler(kMain, "inject_five_element_row",
                 [] { on_row_button([](int row) { five_elements_panel().inject(row); }); });
    bind_handler(kMain, "start_cultivation", [] { start_cultivation(); });
    bind_handler(kMain, "on_five_elements_clock", [] { five_elements_panel().clock_tick(); });
}

} // namespace character
