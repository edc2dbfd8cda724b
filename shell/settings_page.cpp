/*
 * Moves the player's options between the controls of the settings page and the ini file, and
 * applies them. load_account_settings fills the controls and then registers the boss key from
 * them. save_account_settings checks the scale, writes the controls back, replaces the boss key
 * and sends the loot filter to the server. The controls themselves hold the options; the shared
 * state has only the hooks and the boss key id. For skins and hot keys a hook that is set takes
 * the place of the shell's own function.
 */
#include "shell/settings_page.h"

#include "core/game_request.h"
#include "core/globals.h"
#include "core/json_value.h"
#include "core/main_tabs.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/startup.h"
#include "platform/handler_registry.h"
#include "platform/profile.h"
#include "platform/text_number.h"
#include "platform/window.h"
#include "shell/hot_keys.h"
#include "shell/main_window.h"
#include "shell/skins.h"

#include <cmath>
#include <utility>

namespace shell {
namespace {

struct SettingsState {
    SettingsPageHooks hooks;
    // Kept so that the next save can release the key; 0 means there is none to release.
    int boss_hot_key_id = 0;
};

SettingsState& state() {
    static SettingsState s;
    return s;
}

// Slack for comparing a scale read from text: 80 and 300 themselves are accepted, 79.9 is not.
constexpr double kTolerance = 0.0000001;
constexpr const char* kBossKeyBox = "编辑框_设置老板键";
constexpr const char* kDpiBox = "编辑框_设置dpi";

// Ties a key in the ini file to its check box and to the default handed to the read.
struct BoolOption {
    const char* key;
    const char* control;
    bool default_on;
};

// The first nine, in loading order.
constexpr BoolOption kFirstOptions[] = {
    {"音效", "选择框_设置音效", true},          {"死亡音效", "选择框_设置死亡音效", true},
    {"使用仓库", "选择框_设置使用仓库", false}, {"小图标", "选择框_设置小图标", true},
    {"老板键", "选择框_设置老板键", false},     {"装备对比", "选择框_显示装备对比", true},
    {"允许广播", "选择框_允许广播", true},      {"整理装备", "选择框_设置整理装备", false},
    {"空闲警告", "选择框_设置空闲警告", true},
};
// These two stand outside the table because loading and saving handle them at their own places in
// the order.
constexpr BoolOption kNoRedEnvelopes{"禁止红包", "选择框_设置音效1", false};
constexpr BoolOption kQuietMode{"安静模式", "选择框_设置安静模式", false};

// Entry i of this array, of the boxes and of the buttons means the same warehouse page, so the
// three must keep the same order and length.
constexpr const char* kWarehouseKeys[] = {"仓库1", "仓库2", "仓库3", "仓库4", "仓库5"};
constexpr const char* kWarehouseBoxes[] = {"编辑框_设置老板键1", "编辑框_设置老板键2", "编辑框_设置老板键3",
                                           "编辑框_设置老板键4", "编辑框_设置老板键5"};
// The five warehouse page buttons, in the order of the name boxes.
constexpr const char* kWarehouseButtons[] = {"按钮172", "按钮_存取6", "按钮_存取7", "按钮_存取8",
                                             "按钮_存取5"};

platform::Window main_window() {
    return platform::find_window(kMainWindow);
}

platform::CheckBox check_box(const platform::Window& window, const char* name) {
    return window.check_box(name);
}

void load_bool(const platform::Window& window, std::string_view section, const BoolOption& option) {
    check_box(window, option.control)
        .set_checked(
            platform::read_profile_bool(core::settings_file(), section, option.key, option.default_on));
}

void save_bool(const platform::Window& window, std::string_view section, const BoolOption& option) {
    platform::write_profile_bool(core::settings_file(), section, option.key,
                                 check_box(window, option.control).checked());
}

// Finds an option by key, so that saving can use another order than the table. An unknown key
// yields the first entry, so a mistyped one would save "音效" again instead of the option meant.
const BoolOption& first_option(std::string_view key) {
    for (const auto& option : kFirstOptions) {
        if (key == option.key) {
            return option;
        }
    }
    return kFirstOptions[0];
}

void copy_warehouse_names(const platform::Window& window) {
    for (int i = 0; i < 5; ++i) {
        // The warehouse page buttons come with the warehouse panel.
        if (window.has_control(kWarehouseButtons[i])) {
            window.button(kWarehouseButtons[i]).set_caption(window.edit_box(kWarehouseBoxes[i]).text());
        }
    }
}

void register_boss_key(const platform::Window& window) {
    const std::string key_name = window.edit_box(kBossKeyBox).text();
    // Reads the controls and not the file, so both must be up to date before the call. An unticked
    // box or an empty name leaves the stored id as it is.
    if (!check_box(window, "选择框_设置老板键").checked() || key_name.empty()) {
        return;
    }
    const auto& hook = state().hooks.register_boss_key;
    state().boss_hot_key_id = hook ? hook(key_name) : shell::register_boss_key(key_name);
}

int current_skin() {
    const auto& hook = state().hooks.skin_index;
    return hook ? hook() : skin_index();
}

bool dpi_out_of_range(double dpi) {
    return dpi < 80 - kTolerance || dpi > 300 + kTolerance;
}

struct LootFilter {
    const char* box;
    const char* number;
};
constexpr LootFilter kLootFilters[] = {
    {"选择框_设置过滤系数", "编辑框_设置系数"},
    {"选择框_设置过滤幸运", "编辑框_设置幸运"},
    {"选择框_设置过滤附加", "编辑框_设置附加"},
};

// The loot filter goes to the server: an unticked filter keeps nothing back,
// so its box becomes "0". The answer, null when the request failed.
core::JsonValue send_loot_filter(const platform::Window& window) {
    for (const auto& [box, number] : kLootFilters) {
        if (!check_box(window, box).checked()) {
            window.edit_box(number).set_text("0");
        }
    }
    const double xishu = platform::text_to_double(window.edit_box("编辑框_设置系数").text());
    const double xingyun = platform::text_to_double(window.edit_box("编辑框_设置幸运").text());
    // The third value is sent tenfold: 1.5 in the box goes out as 15.
    const double fujia = platform::text_to_double(window.edit_box("编辑框_设置附加").text()) * 10;
    // Built from the parsed numbers, so the typed text itself never enters the request body.
    const std::string body = "m=user&a=setguaji&xishu=" + platform::double_to_text(xishu) +
                             "&xingyun=" + platform::double_to_text(xingyun) +
                             "&fujia=" + platform::double_to_text(fujia);
    return core::send_game_request(body);
}

} // namespace

void set_settings_page_hooks(SettingsPageHooks hooks) {
    // Replaces the whole set; a hook absent from the new one is no longer called.
    state().hooks = std::move(hooks);
}

int boss_hot_key_id() {
    return state().boss_hot_key_id;
}

void reset_settings_page_state() {
    state() = SettingsState{};
}

void open_settings_page() {
    core::show_main_tab(core::main_page_settings);
}

void load_account_settings(std::string_view section) {
    const platform::Window window = main_window();
    if (!window.exists()) {
        return;
    }
    const auto file = core::settings_file();
    for (const auto& option : kFirstOptions) {
        load_bool(window, section, option);
    }
    for (int i = 0; i < 5; ++i) {
        // The key is also the default name, so pages without a stored name are called "仓库1" to
        // "仓库5".
        window.edit_box(kWarehouseBoxes[i])
            .set_text(platform::read_profile_string(file, section, kWarehouseKeys[i], kWarehouseKeys[i]));
    }
    copy_warehouse_names(window);
    // Shows the scale held in the globals and not the one in the file, as a saved change takes
    // effect only after a restart.
    window.edit_box(kDpiBox).set_text(platform::int64_to_text(core::globals().dpi_percent));
    load_bool(window, section, kNoRedEnvelopes);
    window.edit_box(kBossKeyBox)
        .set_text(platform::read_profile_string(file, section, "老板键内容", "F10键"));
    // Must come after the tick and the key name have been loaded, because it reads both from their
    // controls.
    register_boss_key(window);
    load_bool(window, section, kQuietMode);
    // Read from the system section, so this choice is the same whichever account's section is
    // being loaded.
    check_box(window, "选择框_设置聊天界面")
        .set_checked(platform::read_profile_bool(file, core::kSystemSection, "右侧聊天", true));
    const auto& hooks = state().hooks;
    if (hooks.apply_chat_layout) {
        hooks.apply_chat_layout();
    }
    // The boxes are set from the skin in use; the stored skin is not read here.
    if (hooks.set_skin_radio_buttons) {
        hooks.set_skin_radio_buttons(current_skin());
    } else {
        set_skin_radio_buttons(current_skin());
    }
}

void on_save_settings_button() {
    const platform::Button button = main_window().button("按钮29");
    // Disabled for the whole save, which includes a server request. It is enabled again even when
    // the save stops early at a wrong scale.
    button.set_disabled(true);
    save_account_settings(account_settings_section());
    button.set_disabled(false);
}

void save_account_settings(std::string_view section) {
    const platform::Window window = main_window();
    if (!window.exists()) {
        return;
    }
    const auto file = core::settings_file();
    const auto& hooks = state().hooks;

    const double dpi = platform::text_to_double(window.edit_box(kDpiBox).text());
    // Checked before the first write: with 350 in the box the player gets the message, the box
    // returns to 100, and the file, the boss key and the server's filter stay as they were.
    if (dpi_out_of_range(dpi)) {
        core::show_message_dialog("缩放比例范围再80-300之间，你输入的内容有误！", core::message_notice);
        window.edit_box(kDpiBox).set_text("100");
        return;
    }

    for (const char* key : {"音效", "死亡音效", "使用仓库", "小图标", "老板键"}) {
        save_bool(window, section, first_option(key));
    }
    platform::write_profile_string(file, section, "老板键内容", window.edit_box(kBossKeyBox).text());
    save_bool(window, section, kQuietMode);
    for (const char* key : {"装备对比", "允许广播", "空闲警告", "整理装备"}) {
        save_bool(window, section, first_option(key));
    }
    save_bool(window, section, kNoRedEnvelopes);
    for (int i = 0; i < 5; ++i) {
        platform::write_profile_string(file, section, kWarehouseKeys[i],
                                       window.edit_box(kWarehouseBoxes[i]).text());
    }
    // Shows the new names on the warehouse buttons at once, without a reload.
    copy_warehouse_names(window);

    // Clicking a skin box changes only the value for the run; it reaches the file here.
    platform::write_profile_string(file, core::kSystemSection, "皮肤",
                                   platform::int64_to_text(current_skin()));
    platform::write_profile_string(file, core::kSystemSection, "dpi", platform::double_to_text(dpi));
    platform::write_profile_bool(file, core::kSystemSection, "右侧聊天",
                                 check_box(window, "选择框_设置聊天界面").checked());

    // The broadcast choice takes effect right away: ticked, the chat is polled if a hook is set;
    // unticked, the timer's period becomes 0.
    if (check_box(window, "选择框_允许广播").checked()) {
        if (hooks.poll_chat) {
            hooks.poll_chat();
        }
    } else {
        window.timer("时钟_推送").set_period(0);
    }

    // The old key is released before the new one is registered. Otherwise its id would be
    // overwritten and the key could no longer be released.
    if (state().boss_hot_key_id > 0) {
        if (hooks.unregister_hot_key) {
            hooks.unregister_hot_key(state().boss_hot_key_id);
        } else {
            unregister_boss_key(state().boss_hot_key_id);
        }
    }
    // Cleared by hand because register_boss_key does not touch the id when the box is unticked or
    // the name is empty.
    state().boss_hot_key_id = 0;
    register_boss_key(window);

    // Comes after the local writes, so a failed request affects only the loot filter and the other
    // options are already stored.
    const core::JsonValue answer = send_loot_filter(window);
    std::string message;
    if (answer.is_null()) {
        // The request's own failure is already in the log; the player must
        // not read that everything was saved.
        message = "<红>本机设置已保存，挂机过滤设置未能保存到服务器，请稍后再试。";
    } else {
        core::apply_answer_sections(answer);
        // The server's own text is shown if it sent one; the fixed text stands in for an empty
        // one.
        message = answer.member("t").as_text();
        if (message.empty()) {
            message = "保存成功！";
        }
    }
    core::log_message(message, core::kHintChannel);

    // Compared with the scale in the globals, which this save does not change. Saving the same new
    // scale twice therefore shows the notice twice.
    if (std::fabs(dpi - core::globals().dpi_percent) > kTolerance) {
        core::show_message_dialog(
            "修改缩放后重新打开游戏生效！<br>如过大无法改回，可修改游戏目录里pz.ini文件中dpi=100",
            core::message_notice);
    }
}

void bind_settings_page_handlers() {
    using platform::bind_handler;
    bind_handler(kMainWindow, "open_settings_page", [] { open_settings_page(); });
    bind_handler(kMainWindow, "on_save_settings_button", [] { on_save_settings_button(); });
    // Hot keys and skins are bound along with the page, so one call covers all three.
    bind_hot_key_handlers();
    bind_skin_handlers();
}

} // namespace shell
