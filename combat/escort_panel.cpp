/*
 * Runs the player's own cart and the robbing of other carts, with the server deciding both.
 * load_state() asks for the own cart and either puts the scene at rest or hands the record to
 * show_cart(), which also starts the countdown; rob() uses show_cart() for the cart under attack.
 * The main button's caption, written by load_state(), decides whether the next click starts an
 * escort or claims its reward. load_list() fills the rows, whose buttons carry the cart ids that
 * rob() receives. animate() draws from the frames set_cart_type() loaded, so setup() comes before
 * the rest.
 */
#include "combat/escort_panel.h"

#include "core/display_scale.h"
#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_log.h"
#include "core/package_numbers.h"
#include "core/server_time.h"
#include "core/services/character.h"
#include "core/services/shell.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace combat {
namespace {

using core::dpi_scale;

// rob() starts the replay under this word and the end handler is registered under it, so the two
// must match for the flag to be lowered.
constexpr const char* kKind = "押镖";
constexpr int kReplayPeriod = 200;
constexpr int kCountdownPeriod = 1000;
constexpr const char* kMainButton = "按钮_开始押镖";
constexpr const char* kCountdownTimer = "时钟_押镖计次";

constexpr CartTypeLook kCartTypes[] = {
    {"的[普通镖车]", core::kWhite},
    {"的[高级镖车]", core::kYellow},
    {"的[超级镖车]", core::kMagenta},
};

// Lives outside the panel, so replacing the panel does not clear it; reset_escort_panel() does
// that separately.
bool& list_loaded_flag() {
    static bool loaded = false;
    return loaded;
}

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

double user_hp() {
    return core::user_data().member("zhp").as_double();
}

// Seconds the cart has run: from its start to now on the local clock plus
// the server's lead, whole seconds, never below 0. A start that is no date
// counts as now.
std::int64_t seconds_since(const core::JsonValue& date) {
    const std::int64_t now = core::local_time_now();
    const std::int64_t start = core::read_server_time(date.as_text()).value_or(now);
    // With a start of 1000, a local time of 1030 and an offset of 2.5 this gives 32.
    const double elapsed = std::trunc(static_cast<double>(now) - static_cast<double>(start) +
                                      core::globals().server_clock_offset);
    // Written as a negation so that a NaN also ends up as 0.
    if (!(elapsed >= 1)) {
        return 0;
    }
    // The cap is tested while the value is still a double, so a huge one is never converted to an
    // integer it does not fit.
    return elapsed >= static_cast<double>(kEscortRunSeconds) ? kEscortRunSeconds
                                                             : static_cast<std::int64_t>(elapsed);
}

} // namespace

const CartTypeLook& cart_type_look(std::int64_t clamped_type) {
    // Clamping keeps the index within the three entries: type 0 takes the first look, type 9 the
    // third.
    return kCartTypes[std::clamp<std::int64_t>(clamped_type, 1, 3) - 1];
}

// ---------------------------------------------------------------- EscortListRow

void EscortListRow::create(const platform::SpriteCanvas& canvas, int row_index, int x, int y) {
    create_row(canvas, row_index, x, y);
    // The copy comes out as scaled as its template and stands at the row's
    // right end, inside the list's column (the scene takes the page's right
    // part); the row's place is on the canvas, which may not sit at the
    // page's origin.
    m_rob_button = platform::copy_control(main_window().button("按钮_申请加入3"));
    // The row number is only a first value; set_escort() replaces it with the cart's id, which is
    // what a click sends.
    m_rob_button.set_tag(platform::int64_to_text(row_index));
    m_rob_button.move(m_canvas.left() + x + dpi_scale(200), m_canvas.top() + y + dpi_scale(9));
    m_rob_button.set_visible(true);
    create_label(m_name_label, 125);
}

void EscortListRow::set_escort(std::int64_t list_index, const core::JsonValue& record) {
    m_number_label.set_text(platform::int64_to_text(list_index));
    m_record = record.copy();
    m_cart_type = record.member("type").as_int64();
    const std::string owner = record.member("username").as_text();
    // A type outside 1 to 3 shows the bare name in white instead of being clamped, and m_cart_type
    // keeps the number as received.
    if (m_cart_type >= 1 && m_cart_type <= 3) {
        const CartTypeLook& look = cart_type_look(m_cart_type);
        m_name_label.set_text(owner + look.suffix, look.colour);
    } else {
        m_name_label.set_text(owner, core::kWhite);
    }
    m_rob_button.set_tag(platform::int64_to_text(record.member("id").as_int64()));
    m_rob_button.set_visible(true);
    const bool robbable = record.member("state").as_int64() == 1;
    m_rob_button.set_disabled(!robbable);
    m_rob_button.set_caption(robbable ? "劫镖" : "已劫镖");
}

void EscortListRow::clear() {
    m_number_label.set_text("");
    m_name_label.set_text("");
    m_rob_button.set_visible(false);
    // rob() turns away ids below 1, so this tag can never start a robbery.
    m_rob_button.set_tag("0");
    m_cart_type = 0;
    // An empty row opens nobody's profile.
    m_record = core::JsonValue{};
}

int EscortListRow::click(int x, int y) const {
    if (!inside(x, y, 200, 40)) {
        return 0;
    }
    core::show_player_profile_by_id(m_record.member("userid").as_int64());
    return 1;
}

void EscortListRow::restore_rob_button() const {
    m_rob_button.set_disabled(m_record.member("state").as_int64() != 1);
}

// ---------------------------------------------------------------- EscortPanel

void EscortPanel::setup() {
    const platform::SpriteCanvas rows(main_window().control("动画框_镖车格子"));
    for (int i = 1; i <= kEscortRows; ++i) {
        // Before scaling the rows stand 33 apart, from y 37 for the first to y 400 for the
        // twelfth.
        m_rows[static_cast<std::size_t>(i - 1)].create(rows, i, dpi_scale(2), dpi_scale(i * 33 + 4));
    }
    build_scene({.rows_canvas = nullptr,
                 .scene_canvas = "动画框2",
                 .cells_canvas = "动画框_幻境1",
                 .decoration_picture = 206,
                 .first_cell_id = 701,
                 .row_kind = 0,
                 .counter_start = 0});
    m_cart_state = 1;
    set_cart_type(1);
    for (core::OutlinedLabel* label : {&m_cart_name_label, &m_robbed_label}) {
        const int y = label == &m_cart_name_label ? 197 : 211;
        label->create(m_scene_canvas, dpi_scale(232), dpi_scale(y), "", std::nullopt, std::nullopt,
                      list_row_font());
        label->set_alignment(core::OutlinedLabel::align_centre);
    }
    m_list_page = 1;
}

void EscortPanel::open() {
    const core::JsonValue user = core::user_data();
    // Both conditions must hold to be refused: a player whose met is not 0 gets in below level 10
    // too.
    if (user.member("met").as_int64() == 0 && user.member("lvl").as_int64() < 10) {
        core::log_message("押镖10级后开放。", core::kHintChannel);
        return;
    }
    core::show_main_tab(core::main_page_escort);
    load_state();
    load_top_list();
    // Later openings leave the rows and the page number as they were; paging, the refresh button,
    // a robbery, a start or a claim load the list again.
    if (!list_loaded_flag()) {
        list_loaded_flag() = true;
        load_list();
    }
}

void EscortPanel::rob(std::int64_t escort_id) {
    if (escort_id < 1) {
        return;
    }
    const core::JsonValue answer = m_fight.send(core::GameRequest("yb", "pk").field("id", escort_id).text());
    if (answer.is_null()) {
        return;
    }
    // The scene shows the attacked cart before the replay starts, and the names, bars and HP are
    // handed to the shared replay first because start_replay() is the call that sets it going.
    show_cart(answer.member("ybone"));
    FightReplay& replay = fight_replay();
    replay.set_own_name(core::user_data().member("name").as_text());
    replay.set_enemy_name("镖师");
    replay.attach_hp_bars(&m_own_hp_bar, &m_enemy_hp_bar);
    replay.set_own_hp(user_hp());
    if (m_fight.start_replay(kKind, answer, kReplayPeriod)) {
        load_list();
    }
}

// The result does not matter here. Lowering the flag lets load_state() work again; until that
// runs, the scene can still show the robbed cart.
void EscortPanel::on_fight_end(const FightResult&) {
    m_fight.lower();
}

void EscortPanel::main_button() {
    const platform::Button button = main_window().button(kMainButton);
    button.set_disabled(true);
    // The caption serves as the state: load_state() writes this one when there is no cart and
    // another when there is one. It is read once, before either branch can change it.
    if (button.caption() == "开始押镖") {
        start_escort();
    } else {
        claim_reward();
    }
    button.set_disabled(false);
}

void EscortPanel::claim_reward() {
    const core::JsonValue answer = core::send_game_request(core::GameRequest("yb", "getitem").text());
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_and_log(answer, core::kHintChannel);
    load_state();
    // load_state() leaves both labels alone when it finds no cart, so the claimed cart's name
    // would stay on the scene without these two lines.
    m_robbed_label.set_text("");
    m_cart_name_label.set_text("");
    load_list();
}

void EscortPanel::start_escort() {
    const core::JsonValue answer = core::send_game_request(core::GameRequest("yb", "yb").text());
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    // Asking for the state again brings in the new cart's record, which changes the caption and
    // starts the countdown.
    load_state();
    load_list();
}

void EscortPanel::load_state() {
    // While the flag is raised the scene belongs to the fight; going on would put the own cart's
    // name, type and HP over it.
    if (m_fight.raised()) {
        return;
    }
    const core::JsonValue answer = core::send_game_request(core::GameRequest("yb", "geti").text());
    if (answer.is_null()) {
        m_robbed_label.set_text("");
        return;
    }
    core::apply_answer_sections(answer);
    const core::JsonValue cart = answer.member("ybone");
    if (!cart.is_null()) {
        main_window().button(kMainButton).set_caption("领取奖励");
        show_cart(cart);
        return;
    }
    // The cart's HP is copied from m_own_hp, so the player's HP has to be set first. The guard's
    // bar then starts full at the same value.
    set_own_hp(user_hp());
    m_cart_hp = m_own_hp;
    m_enemy_hp_bar.set_max(m_cart_hp);
    m_enemy_hp_bar.set_current(m_cart_hp);
    main_window().button(kMainButton).set_caption("开始押镖");
    m_counter.show_number(0);
    m_cart_state = 1;
    set_cart_type(1);
}

void EscortPanel::show_cart(const core::JsonValue& record) {
    set_own_hp(user_hp());
    const std::string owner = record.member("username").as_text();
    // Only the player's own cart sets the HP and the countdown. For someone else's cart the
    // elapsed time and the timer are left untouched, so a running countdown of the own cart goes
    // on.
    if (owner == core::user_data().member("name").as_text()) {
        m_cart_hp = m_own_hp;
        m_enemy_hp_bar.set_max(m_cart_hp);
        m_enemy_hp_bar.set_current(m_cart_hp);
        m_elapsed_seconds = seconds_since(record.member("date"));
        main_window().timer(kCountdownTimer).set_period(kCountdownPeriod);
    }
    m_robbed_label.set_text("");
    // A type the table does not know is drawn as the nearest known one, because set_cart_type()
    // computes picture numbers from it.
    m_cart_type = static_cast<int>(std::clamp<std::int64_t>(record.member("type").as_int64(), 1, 3));
    set_cart_type(m_cart_type);
    const CartTypeLook& look = cart_type_look(m_cart_type);
    const std::string robber = record.member("djname").as_text();
    // Both a state of 0 and a robber's name are needed for the line. It was emptied above, so an
    // earlier cart's robber cannot remain.
    if (record.member("state").as_int64() == 0 && !robber.empty()) {
        m_robbed_label.set_text("☆被" + robber + "劫镖☆", look.colour);
    }
    m_cart_name_label.set_text(owner + look.suffix, look.colour);
    // State 2 selects the six running frames. An own cart already at 100 seconds gets it too,
    // until the next tick stops the timer and sets state 1.
    m_cart_state = 2;
}

// From 97 elapsed seconds the ticks show 2, 1 and 0, and the third one stops the timer. A tick
// that starts at 100 is held there, so the counter never goes below 0.
void EscortPanel::countdown_tick() {
    ++m_elapsed_seconds;
    if (m_elapsed_seconds >= kEscortRunSeconds) {
        main_window().timer(kCountdownTimer).set_period(0);
        m_cart_state = 1;
        m_elapsed_seconds = kEscortRunSeconds;
    }
    m_counter.show_number(kEscortRunSeconds - m_elapsed_seconds);
}

void EscortPanel::load_list() {
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("yb", "get").field("page", m_list_page).text());
    const platform::Label page = main_window().label("标签_行会页数4");
    // No answer takes the page number one back, but not below 1, so asking for page 4 in vain
    // leaves 3 in the caption. The rows are emptied and no second request is sent.
    if (answer.is_null()) {
        m_list_page = std::max<std::int64_t>(m_list_page - 1, 1);
        page.set_caption(platform::int64_to_text(m_list_page));
        for (EscortListRow& row : m_rows) {
            row.clear();
        }
        return;
    }
    page.set_caption(platform::int64_to_text(m_list_page));
    const core::JsonValue carts = answer.member("yb");
    // An answer without a cart list keeps the rows shown before.
    if (carts.is_null()) {
        return;
    }
    for (int i = 1; i <= kEscortRows; ++i) {
        EscortListRow& row = m_rows[static_cast<std::size_t>(i - 1)];
        const core::JsonValue cart = carts.element(i);
        if (cart.is_null()) {
            row.clear();
        } else {
            // Numbers run on across pages: row 5 of page 3 is 29.
            row.set_escort((m_list_page - 1) * kEscortRows + i, cart);
        }
    }
}

void EscortPanel::turn_page(int step) {
    // Only the lower end is bounded here; past the last page it is load_list() that steps back
    // when no answer comes.
    m_list_page = std::max<std::int64_t>(m_list_page + step, 1);
    load_list();
}

int EscortPanel::rows_mouse_move(int x, int y) {
    for (EscortListRow& row : m_rows) {
        row.hover(x, y);
    }
    return kEscortRows;
}

// Expects 1 to 3. Each type owns 20 picture numbers: type 2 starts after 20, so its idle frames
// are 21 to 24 and its running frames 25 to 30. m_cart_type is not changed.
void EscortPanel::set_cart_type(int type) {
    m_frame_cart_type = type;
    const int first = (type - 1) * 20;
    for (int i = 1; i <= 4; ++i) {
        m_idle_frames[static_cast<std::size_t>(i - 1)] = core::load_pack_image(first + i, core::kCarPackage);
    }
    for (int i = 1; i <= 6; ++i) {
        m_running_frames[static_cast<std::size_t>(i - 1)] =
            core::load_pack_image(first + 4 + i, core::kCarPackage);
    }
}

void EscortPanel::animate() {
    if (!m_scene_canvas.object_exists(m_figure_object)) {
        return;
    }
    int& frame = cart_frame_counter();
    ++frame;
    const int frames = m_cart_state == 2 ? 6 : 4;
    // The counter is shared by both states, so a change from running to idle can leave it at 5 or
    // 6. Wrapping before the lookup keeps the index inside the four idle frames.
    if (frame > frames || frame < 1) {
        frame = 1;
    }
    const core::PackImage& picture = m_cart_state == 2 ? m_running_frames[static_cast<std::size_t>(frame - 1)]
                                                       : m_idle_frames[static_cast<std::size_t>(frame - 1)];
    // Each picture brings its own offset, so the figure has to be moved with every frame as well
    // as redrawn.
    m_scene_canvas.move_object(m_figure_object, picture.x + dpi_scale(210), picture.y + dpi_scale(250));
    m_scene_canvas.set_picture(m_figure_object, picture.bytes);
}

void EscortPanel::load_top_list() {
    core::load_board(m_board, core::BoardType::escort_reward);
    fill_cells(m_board.list);
}

int EscortPanel::rows_click(int x, int y) const {
    // The first row that answers ends the search, so where two boxes overlap the upper row wins
    // and one profile opens.
    for (const EscortListRow& row : m_rows) {
        if (const int answer = row.click(x, y); answer > 0) {
            return answer;
        }
    }
    return kEscortRows;
}

EscortPanel& escort_panel() {
    static EscortPanel panel;
    return panel;
}

int& cart_frame_counter() {
    static int frame = 0;
    return frame;
}

bool escort_list_loaded() {
    return list_loaded_flag();
}

void reset_escort_panel() {
    // The panel is replaced inside its static object, so references to it stay valid. The frame
    // counter and the list flag are no members of it and need their own reset.
    escort_panel() = EscortPanel{};
    cart_frame_counter() = 0;
    list_loaded_flag() = false;
}

void bind_escort_handlers() {
    const char* window = core::kMainWindowName;
    platform::bind_handler(window, "open_escort", [] { escort_panel().open(); });
    platform::bind_handler(window, "on_start_escort_click", [] { escort_panel().main_button(); });
    platform::bind_handler(window, "on_my_cart_click", [] {
        // Refused during a fight, as load_state() would replace what the scene is showing.
        if (core::is_fight_running()) {
            core::log_message("战斗结束后再点。", core::kHintChannel);
            return;
        }
        const platform::Button button = main_window().button("按钮_开始押镖1");
        button.set_disabled(true);
        escort_panel().load_state();
        button.set_disabled(false);
    });
    platform::bind_handler(window, "on_refresh_carts_click", [] {
        const platform::Button button = main_window().button("按钮68");
        button.set_disabled(true);
        escort_panel().load_list();
        button.set_disabled(false);
    });
    platform::bind_handler(window, "on_escort_previous_page_click", [] { escort_panel().turn_page(-1); });
    platform::bind_handler(window, "on_escort_next_page_click", [] { escort_panel().turn_page(1); });
    platform::bind_handler(window, "on_rob_button_click", [](const platform::Event& e) {
        if (core::is_fight_running()) {
            core::log_message("战斗结束后再点。", core::kHintChannel);
            return;
        }
        // The copy stays disabled while its robbery is asked for, so a
        // second click cannot send a second one; then the row's cart
        // decides again.
        const platform::Button button(e.source);
        button.set_disabled(true);
        const double tag = platform::text_to_double(button.tag());
        // The limits keep the conversion within 64 bits: 37.9 becomes 37, anything below -1
        // becomes -1, and a tag that is not finite becomes 0. rob() ignores the last two.
        const std::int64_t escort_id =
            std::isfinite(tag) ? static_cast<std::int64_t>(std::clamp(std::trunc(tag), -1.0, 9.0e18)) : 0;
        escort_panel().rob(escort_id);
        // The row is found by its button, not by the cart's id, because rob() may have reloaded
        // the list and given the row another cart.
        for (const EscortListRow& row : escort_panel().rows()) {
            if (row.rob_button() == button) {
                row.restore_rob_button();
            }
        }
    });
    platform::bind_handler(window, "on_escort_rows_mouse_move",
                           [](const platform::Event& e) { escort_panel().rows_mouse_move(e.x, e.y); });
    platform::bind_handler(window, "on_escort_rows_click",
                           [](const platform::Event& e) { escort_panel().rows_click(e.x, e.y); });
    platform::bind_handler(window, "on_escort_cells_mouse_move",
                           [](const platform::Event& e) { escort_panel().cells_mouse_move(e.x, e.y); });
    platform::bind_handler(window, "on_escort_countdown_timer", [] { escort_panel().countdown_tick(); });
    set_fight_end_handler(kKind, [](const FightResult& result) { escort_panel().on_fight_end(result); });
}

} // namespace combat
