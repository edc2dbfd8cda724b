/*
 * Loads the game's main window, lays out its panels when it is created, and connects its events to
 * the rest of the program. The forms are registered and the handlers bound before the load,
 * because the created event runs during it and arrives through those bindings. From then on
 * control comes in through events: closing, position changes, tray clicks, an animation timer and
 * two request buttons. Caption and tray tip are rebuilt from the globals and the role's record on
 * each call, so neither text is stored. The state kept here is the name of the account's settings
 * section.
 */
#include "shell/main_window.h"

#include "core/display_scale.h"
#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/help.h"
#include "core/item_tooltip.h"
#include "core/json_value.h"
#include "core/main_tabs.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "core/services/character.h"
#include "core/services/combat.h"
#include "core/services/economy.h"
#include "core/services/shell.h"
#include "core/ui_picture.h"
#include "core/window_forms.h"
#include "core/window_scaling.h"
#include "platform/bmp_writer.h"
#include "platform/desktop.h"
#include "platform/handler_registry.h"
#include "platform/lifetime.h"
#include "platform/sprite_canvas.h"
#include "platform/tray_icon.h"
#include "platform/window.h"
#include "shell/frame_drag.h"
#include "shell/server_data_view.h"
#include "shell/settings_page.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace shell {
namespace {

// Held in one struct so that reset_main_window_state can restore it by assigning a fresh value; a
// field added here is reset with it.
struct ShellState {
    std::string account_section;
};

// Built on first use, so callers do not depend on the order in which statics of different source
// files are initialised.
ShellState& state() {
    static ShellState s;
    return s;
}

// Looked up by name on each call, so no handler here works on a handle kept from an earlier
// window.
platform::Window main_window() {
    return platform::find_window(kMainWindow);
}

// Controls that later panels add to the definition may be missing yet.
platform::Control find(const platform::Window& window, std::string_view name) {
    // Callers use the result without testing it, so they rely on an empty Control accepting calls
    // such as move and set_disabled.
    return window.has_control(name) ? window.control(name) : platform::Control();
}

// An absent size stays absent instead of turning into 0.
std::optional<int> scaled(std::optional<int> value) {
    return value ? std::optional<int>(core::dpi_scale(*value)) : std::nullopt;
}

// Takes unscaled coordinates and scales them itself, so callers must not scale beforehand. Leaving
// out width and height hands move no size at all.
void place(const platform::Window& window, std::string_view name, int left, int top,
           std::optional<int> width = {}, std::optional<int> height = {}) {
    find(window, name).move(core::dpi_scale(left), core::dpi_scale(top), scaled(width), scaled(height));
}

// The tips share one balloon control, which must exist whenever the named control does; only the
// named control is tested for.
void attach_tip(const platform::Window& window, std::string_view name, std::string_view markup) {
    if (window.has_control(name)) {
        window.balloon_tip("汽球提示框1").set_tip(window.control(name), markup);
    }
}

// A missing check box counts as unticked, so the close refusal and the hiding to the tray stay off
// without their settings controls.
bool ticked(const platform::Window& window, std::string_view name) {
    return window.has_control(name) && window.check_box(name).checked();
}

// The two character-page requests: disable the button, send, enable it,
// then apply and log the answer.
void send_zone_request(std::string_view button_name, std::string_view action) {
    const platform::Window window = main_window();
    const platform::Control button = find(window, button_name);
    // Disabled while the answer is awaited, so a second click cannot send the same request again.
    button.set_disabled(true);
    const core::JsonValue answer = core::send_game_request(core::GameRequest("login", action).text());
    // Enabled before the null test, so that a failed request does not leave the button dead.
    button.set_disabled(false);
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_and_log(answer, core::kHintChannel);
}

std::string make_tray_picture() {
    // A 16 x 16 gold coin with a dark ring and the tail of a "Q" on the
    // window's blue.
    return platform::encode_bmp24(16, 16, [](int x, int y) -> std::uint32_t {
        // The centre of 16 pixels lies between pixels 7 and 8. Doubling the coordinates keeps it
        // in whole numbers: x = 7 gives -1, x = 8 gives 1, and the edges give -15 and 15.
        const int dx = 2 * x - 15;
        const int dy = 2 * y - 15;
        const int d2 = dx * dx + dy * dy; // in quarter pixels
        std::uint32_t rgb = 0x203050;     // background
        // A radius of 15 half pixels, or 7.5 pixels. Pixel (1, 7) gives 169 + 1 = 170 and is gold;
        // the corner (0, 0) gives 450 and stays background.
        if (d2 <= 15 * 15) {
            rgb = 0xE8B830; // gold
        }
        // Between 3.5 and 5.5 pixels from the centre. Pixel (12, 8) gives 81 + 1 = 82, which lies
        // between 49 and 121, so it belongs to the ring.
        if (d2 <= 11 * 11 && d2 >= 7 * 7) {
            rgb = 0x902020; // ring
        }
        // Tested last so that it overrides the gold. The tail starts inside the ring at (9, 10),
        // where d2 is 34, and ends outside it at (11, 12), where d2 is 130.
        if (x >= 9 && x <= 11 && y >= 10 && y <= 12) {
            rgb = 0x902020; // the tail of the "Q"
        }
        return rgb;
    });
}

void bind_log_box(const platform::Window& window) {
    const platform::RichTextBox log_box = window.rich_text_box("超级编辑框_全部");
    log_box.use_log_layout();
    if (window.has_control("超级编辑框_聊天")) {
        window.rich_text_box("超级编辑框_聊天").use_log_layout();
    }
    // The lambda holds its own copy of the box handle, because the message log keeps calling it
    // after this function has returned.
    core::set_message_log_view([log_box](const std::string& rtf) {
        log_box.set_rtf(rtf);
        log_box.scroll_to_end();
    });
}

} // namespace

// Refers to the live state, so the text changes with the next set or reset; copy it to keep a
// value.
const std::string& account_settings_section() {
    return state().account_section;
}

void set_account_settings_section(std::string section) {
    state().account_section = std::move(section);
}

void reset_main_window_state() {
    state() = ShellState{};
}

// Encoded once on the first call; the reference then stays good for the rest of the run.
const std::string& tray_picture() {
    static const std::string picture = make_tray_picture();
    return picture;
}

// The window as a whole is scaled first; the place calls that follow take unscaled numbers and
// convert them themselves.
void on_main_window_created(const platform::Window& window) {
    const auto& g = core::globals();
    core::scale_window_for_dpi(window);
    // Only the plain caption for now; refresh_caption_and_tray later replaces it with one that
    // carries zone and role.
    window.set_caption(g.game_caption);
    core::character_services().hero_slots_panel.reset_new_hero_choice();

    // Frames that share a place on their pages; the pages show one at a time.
    place(window, "图片框_创建英雄", 18, 290);
    place(window, "外形框9", 435, 158);
    place(window, "外形框15", 7, 5, 175, 270);
    place(window, "图片框_锻造说明", 188, 269);
    place(window, "外形框17", 184, 98, 64, 171);
    place(window, "外形框81", 184, 98, 64, 171);
    place(window, "外形框18", 5, 261, 178, 209);
    place(window, "外形框19", 5, 261, 178, 209);
    place(window, "动画框_仓库", 251, 10);
    place(window, "外形框_创建行会", 122, 437);
    place(window, "动画框_Varnhold战役", 484, 3, 260, 433);
    place(window, "动画框_Varnhold战役1", 484, 3, 260, 433);
    place(window, "外形框45", 0, 0, 483, 328);
    place(window, "图片框_转生界面", 387, 151, 252, 223);
    place(window, "图片框_渡劫界面", 387, 151, 252, 247);

    // The profile's paper doll comes with the profile viewer.
    if (window.has_control("动画框_纸娃娃_查看")) {
        // Picture 9 is also what the profile viewer draws for a record whose sex is not 2, so the
        // doll has a background before the first look-up.
        core::show_ui_background(platform::SpriteCanvas(window.control("动画框_纸娃娃_查看")), 9);
    }

    place(window, "外形框_帮助弹窗", 265, 180);
    attach_tip(window, "按钮154", "<font color=red>右键刷新红包</font>");
    attach_tip(window, "按钮7", "<font color=red>右键点击升10级</font>");
    place(window, "外形框74", 6, 1);
    place(window, "图片框_宝石", 188, 269);
    place(window, "图片框_内功", 188, 269);
    place(window, "图片框_天书", 188, 269);
    place(window, "图片框_修改手续费", 370, 256, 330, 80);

    // Pairs of a gem button's name and its tip. A button missing from the window is passed over by
    // attach_tip, so a row may stand here ahead of its control.
    static constexpr std::pair<std::string_view, std::string_view> gem_tips[] = {
        {"图形按钮7", "<center><font color=yellow>在武器部位放入宝石</font><br><font "
                      "color=red>放入攻击、魔法、道术宝石</font></center>"},
        {"图形按钮11", "<center><font color=yellow>在头盔部位放入宝石</font><br><font "
                       "color=red>放入防御宝石</font></center>"},
        {"图形按钮8", "<center><font color=yellow>在衣服部位放入宝石</font><br><font "
                      "color=red>放入攻击、魔法、道术宝石</font></center>"},
        {"图形按钮9", "<center><font color=yellow>在手镯部位放入宝石</font><br><font "
                      "color=red>放入攻击、魔法、道术宝石</font></center>"},
        {"图形按钮10", "<center><font color=yellow>在腰带部位放入宝石</font><br><font "
                       "color=red>放入攻击、魔法、道术宝石</font></center>"},
        {"图形按钮12", "<center><font color=yellow>在项链部位放入宝石</font><br><font "
                       "color=red>放入魔防宝石</font></center>"},
        {"图形按钮13", "<center><font color=yellow>在戒指部位放入宝石</font><br><font "
                       "color=red>放入气血宝石</font></center>"},
        {"图形按钮14", "<center><font color=yellow>在靴子部位放入宝石</font><br><font "
                       "color=red>放入法力宝石</font></center>"},
    };
    for (const auto& [name, tip] : gem_tips) {
        attach_tip(window, name, tip);
    }

    // Item grids count for the bubbles' check from the moment they exist.
    core::register_item_grids_of(window);
    bind_log_box(window);
    core::set_up_help_controls(window);
    attach_server_data_view(window);
    // on_main_window_position_changed looks for the iconified state, so hiding to the tray depends
    // on a state change raising that event.
    platform::raise_position_changed_on_state_change(window);
}

bool on_main_window_close_query() {
    const platform::Window window = main_window();
    // Only hunting lets the close through while the box is ticked; the idle state and a map boss
    // fight both refuse it.
    if (ticked(window, "选择框_设置空闲警告") && core::battle_state() != battle_hunting) {
        core::log_message("<红>当前状态未挂机，请挂机后或在设置中关闭空闲警告再试。", core::kHintChannel);
        platform::beep();
        return false;
    }
    // Must come before the exit: Windows can leave the icon of an ended process standing in the
    // notification area.
    platform::remove_tray_icon();
    platform::exit_program(0);
}

void on_main_window_position_changed() {
    const platform::Window window = main_window();
    // The event also comes for other changes, so everything but an iconified window with the tray
    // option ticked is passed over.
    if (window.state() != platform::WindowState::iconified || !ticked(window, "选择框_设置小图标")) {
        return;
    }
    // This also puts the icon up, so it has to come before the test below; otherwise the first
    // minimise would find no icon and leave the window unhidden.
    update_tray_tooltip();
    // Without a notification area the window stays iconified on the
    // desktop, where the player can still find it.
    if (platform::tray_icon_shown()) {
        window.set_visible(false);
    }
}

void on_tray_icon_event(int kind) {
    const platform::Window window = main_window();
    // Setting and clearing the flag brings the window in front of other
    // programs' windows without leaving it topmost.
    window.set_always_on_top(true);
    if (kind == platform::tray_left_released) {
        // Restored before it shows: showing raises a position change, which
        // would send a still iconified window straight back to the tray.
        window.set_state(platform::WindowState::normal);
        window.set_visible(true);
        // The icon stays in the tray once the window is back; only its tip is renewed.
        update_tray_tooltip();
    }
    // Runs for the other kinds too: they bring the window forward but change neither its state nor
    // its visibility.
    window.set_always_on_top(false);
}

void update_tray_tooltip() {
    const auto& g = core::globals();
    const core::JsonValue user = core::user_data();
    // With caption "Game", zone "Z3", role "Moss" and id 7 the lines read "Game(Z3)", "角色名：Moss"
    // and "ID：7".
    const std::string tooltip = g.game_caption + "(" + g.area_name + ")\r\n角色名：" +
                                user.member("name").as_text() + "\r\nID：" + user.member("id").as_text();
    platform::set_tray_icon(main_window(), tray_picture(), tooltip);
}

void refresh_caption_and_tray() {
    const platform::Window window = main_window();
    // Other code reaches this through the shell services and may do so while no main window is
    // loaded.
    if (!window.exists()) {
        return;
    }
    const auto& g = core::globals();
    const core::JsonValue user = core::user_data();
    window.set_caption(g.game_caption + "(" + g.area_name + " - " + user.member("name").as_text() + "[" +
                       user.member("id").as_text() + "])");
    // Tested first because update_tray_tooltip would put up an icon where there is none.
    if (platform::tray_icon_shown()) {
        update_tray_tooltip();
    }
}

void on_panel_animation_timer() {
    const auto& combat = core::combat_services();
    // One timer serves all the animated panels. Only the panel of the current tab is advanced, and
    // the other tabs do nothing.
    switch (core::current_main_tab()) {
    case core::main_page_map_boss:
        combat.map_battle_panel.tick_boss_picture();
        break;
    case core::main_page_illusion_realm:
        combat.illusion_realm_panel.animate();
        break;
    case core::main_page_escort:
        combat.escort_panel.animate();
        break;
    case core::main_page_boss_home:
        combat.boss_home_panel.animate();
        break;
    case core::main_page_world_boss:
        combat.world_boss_panel.animate();
        break;
    case core::main_page_secret_realm:
        combat.secret_realm_panel.animate();
        break;
    case core::main_page_altar:
        core::economy_services().altar_panel.animate_boss();
        break;
    default:
        break;
    }
}

void transfer_to_permanent_zone() {
    // Declining ends here, before the button is touched or a request is sent.
    if (!core::show_message_dialog("确定转区到永久区？", core::message_confirmation)) {
        return;
    }
    send_zone_request("按钮245", "goarea");
}

void show_permanent_zone_help() {
    send_zone_request("按钮246", "goareahelp");
}

void bind_main_window_handlers() {
    using platform::bind_handler;
    using platform::Event;
    // The bound names are plain strings, so renaming a function does not change them and the
    // compiler reports no mismatch.
    bind_handler(kMainWindow, "on_main_window_created",
                 [](const Event& event) { on_main_window_created(event.window); });
    // The result has to be passed on here, since a false answer is what keeps the window open.
    bind_handler(kMainWindow, "on_main_window_close_query",
                 [](const Event&) { return on_main_window_close_query(); });
    bind_handler(kMainWindow, "on_main_window_position_changed", [] { on_main_window_position_changed(); });
    bind_handler(kMainWindow, "on_tray_icon_event",
                 [](const Event& event) { on_tray_icon_event(event.key); });
    bind_handler(kMainWindow, "on_panel_animation_timer", [] { on_panel_animation_timer(); });
    bind_handler(kMainWindow, "transfer_to_permanent_zone", [] { transfer_to_permanent_zone(); });
    bind_handler(kMainWindow, "show_permanent_zone_help", [] { show_permanent_zone_help(); });
    core::bind_help_handlers(drag_frame);
    bind_settings_page_handlers();
    core::shell_services().refresh_caption_and_tray.set([] { refresh_caption_and_tray(); });
}

platform::Window load_main_window() {
    core::register_window_forms();
    bind_main_window_handlers();
    return platform::load_window(kMainWindow);
}

} // namespace shell
