/*
 * Turns an accepted login answer into a running main window, and later reloads the role's data on
 * request. enter_game works in a fixed order: resources and core data, the main window and its
 * panels, the role's records, and last the sections of the login answer itself. Its progress bar
 * and account name come from the login window, so that window is destroyed after their last use.
 * The re-login button goes through several of the same loaders, but collects their results to name
 * what is missing. Both rely on the session token and the user data held in the core globals.
 */
#include "shell/enter_game.h"

#include "core/check_value.h"
#include "core/core_data.h"
#include "core/fight_state.h"
#include "core/game_entry.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/item_tooltip.h"
#include "core/json_value.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "core/services/character.h"
#include "core/services/combat.h"
#include "core/services/items.h"
#include "core/services/social.h"
#include "platform/handler_registry.h"
#include "platform/sound.h"
#include "platform/text_number.h"
#include "platform/window.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/role_creation.h"
#include "shell/settings_page.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace shell {
namespace {

// Warehouse pages the re-login reloads at most.
constexpr int kWarehousePages = 5;

// The answer's sections; its message, when there is one, under channel 7.
bool load_and_log(const char* module, const char* action) {
    // False means that no answer came. True says that an answer was applied, not that its content
    // was what the caller hoped for.
    const core::JsonValue answer = core::send_game_request(core::GameRequest(module, action).text());
    if (answer.is_null()) {
        return false;
    }
    core::apply_answer_and_log(answer, core::kHintChannel);
    return true;
}

void relogin_log(const std::string& text) {
    core::log_message(text, core::kHintChannel);
}

// {"技能", "宝石"} becomes "技能、宝石"; an empty list gives an empty text.
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        out += (out.empty() ? "" : "、") + part;
    }
    return out;
}

} // namespace

bool load_user_data() {
    const std::string& token = core::globals().session_token;
    // The token serves as both inputs of the check value, so a token must be held before this is
    // called.
    const auto request = core::GameRequest("user", "load").field("val", core::make_check_value(token, token));
    const core::JsonValue answer = core::send_game_request(request.text());
    if (answer.is_null()) {
        return false;
    }
    // Applied without logging a message, unlike the loaders that go through load_and_log.
    core::apply_answer_sections(answer);
    return true;
}

bool load_skills() {
    return load_and_log("skill", "skill");
}

bool load_five_elements() {
    return load_and_log("skill", "wx");
}

void enter_game(const core::JsonValue& answer) {
    auto& g = core::globals();
    if (g.session_token.empty()) {
        core::show_message_dialog("进入游戏时发生错误，请联系管理员。", core::message_notice);
        return;
    }
    core::job_names() = {"战士", "法师", "道士"};

    const platform::Window login = platform::find_window(kLoginWindow);
    const platform::ProgressBar bar = login.progress_bar("进度条1");
    bar.set_range(0, kEntryProgressMaximum);
    bar.set_visible(true);
    bar.set_value(1);

    core::register_resource_packages();
    bar.set_value(5);
    core::load_core_data();
    bar.set_value(10);

    // Bound here so the button works however the window's handlers were set up.
    platform::bind_handler(kMainWindow, "on_relogin_button", [] { on_relogin_button(); });
    const platform::Window main = load_main_window();
    core::item_tooltip_a().create();
    core::item_tooltip_b().create();
    core::bind_item_tooltip_timer();
    core::character_services().show_member_rank(0);

    // The settings section is named after the account box of the login window, so it has to be
    // read before that window is destroyed below.
    set_account_settings_section(login.edit_box("编辑框1").text());
    load_account_settings(account_settings_section());
    main.activate();

    // The enum values are run in numeric order up to count, so their declaration order is the
    // setup order. The bar reads 12 after setup 1 and 13 after setup 2.
    for (int i = 0; i < static_cast<int>(core::PanelSetup::count); ++i) {
        core::run_entry_step(static_cast<core::PanelSetup>(i));
        // The first setup moves the bar no further; each later one by one.
        if (i > 0) {
            bar.set_value(11 + i);
        }
    }

    // The loaders' results are dropped from here on: a part that fails to load does not stop the
    // entry, and the bar advances all the same.
    const auto& items = core::item_services();
    load_user_data();
    bar.set_value(40);
    load_skills();
    bar.set_value(41);
    // List 3 is the worn equipment and list 1 the bag, as the names noted in on_relogin_button
    // tell.
    items.load_item_list(3, 0);
    bar.set_value(42);
    items.load_item_list(1, 0);
    bar.set_value(43);
    core::social_services().guild_panel.load(1);
    bar.set_value(44);
    load_five_elements();
    bar.set_value(45);

    for (int i = 0; i < static_cast<int>(core::LateSetup::count); ++i) {
        core::run_entry_step(static_cast<core::LateSetup>(i));
    }

    platform::stop_music();
    login.destroy();
    main.set_visible(true);

    // Read from the user data, so load_user_data must have run. Zero or less leaves the battle
    // state alone; a value beyond int is cut to the largest int, so 5000000000 becomes 2147483647.
    const std::int64_t guaji = core::user_data().member("guaji").as_int64();
    if (guaji > 0) {
        core::combat_services().map_battle_panel.set_battle_state(
            static_cast<int>(std::min<std::int64_t>(guaji, std::numeric_limits<int>::max())));
    }
    core::character_services().hero_slots_panel.refresh_hero_avatar();
    core::character_services().hero_slots_panel.refresh_hero_slot_buttons();
    for (int i = 0; i < static_cast<int>(core::ClosingSetup::count); ++i) {
        core::run_entry_step(static_cast<core::ClosingSetup>(i));
    }

    // The login answer waits until all setup steps have run; the caption and tray are refreshed
    // after its sections are in.
    core::apply_answer_sections(answer);
    refresh_caption_and_tray();
}

void on_relogin_button() {
    if (core::is_fight_running()) {
        relogin_log("战斗结束后再点。");
        return;
    }
    const platform::Window main = platform::find_window(kMainWindow);
    const platform::Button button = main.button("按钮30");
    // Stays disabled while the requests run, so a second click cannot start another reload on top
    // of this one. It is enabled again on the last line, whether or not parts failed.
    button.set_disabled(true);
    relogin_log("正在登录,不要任何操作稍等");

    // What did not load; the player is told instead of being told all is well.
    std::vector<std::string> failed;
    // The load has already run when note is called, since it is the argument. A failure is only
    // written down, and the later parts are still tried.
    const auto note = [&failed](bool loaded, std::string what) {
        if (!loaded) {
            failed.push_back(std::move(what));
        }
    };

    note(load_user_data(), "角色数据");
    relogin_log("登录完成20%");

    const auto& items = core::item_services();
    // Emptied before loading, so pieces that the new answer no longer holds do not stay on show.
    // The bag, warehouse and gem seats follow the same order.
    items.equipment_doll.clear();
    note(items.load_item_list(3, 0), "身上装备");
    relogin_log("登录完成40%");

    items.bag_panel.clear();
    note(items.load_item_list(1, 0), "背包");
    relogin_log("登录完成60%");

    items.warehouse_panel.clear_all();
    note(items.load_item_list(2, 1), "仓库第1页");
    // ku comes from the user data reloaded above. Page 1 is already loaded, so ku 0 gives last
    // page 1 and the loop does nothing; ku 2 loads pages 2 and 3; ku 9 would give 10 and is held
    // at 5.
    const std::int64_t ku = core::user_data().member("ku").as_int64();
    const int last_page = static_cast<int>(std::clamp<std::int64_t>(ku + 1, 1, kWarehousePages));
    for (int page = 2; page <= last_page; ++page) {
        note(items.load_item_list(2, page), "仓库第" + platform::int64_to_text(page) + "页");
    }
    relogin_log("登录完成80%");

    note(load_skills(), "技能");
    items.gem_seat_panel.clear(0);
    note(items.load_item_list(4, 0), "宝石");
    relogin_log("登录完成90%");

    note(core::social_services().guild_panel.load(1), "行会");
    relogin_log("登录完成100%");
    if (failed.empty()) {
        relogin_log("重新登录成功！");
    } else {
        relogin_log("<红>重新登录未完成：" + joined(failed) + "未能载入，请稍后再试。");
    }
    button.set_disabled(false);
}

void register_enter_game() {
    // hand_over_to_game runs whatever hook is set here; until this is called it does nothing with
    // an answer.
    set_enter_game_hook([](const core::JsonValue& answer) { enter_game(answer); });
    bind_role_creation_handlers();
    platform::bind_handler(kMainWindow, "on_relogin_button", [] { on_relogin_button(); });
}

} // namespace shell
