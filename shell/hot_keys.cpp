/*
 * Keeps a table of system-wide hot keys and runs the action of the one pressed, the boss key among
 * them. register_hot_key claims a key from the desktop and appends a record; the platform then
 * reports presses by id to hot_key_window_proc, which finds the action by position. Releasing a
 * key leaves its record in place, because removing it would shift the ids of those behind it. The
 * key-name table links the settings box, which holds a name, with the code that registration
 * needs.
 */
#include "shell/hot_keys.h"

#include "core/main_tabs.h"
#include "core/message_log.h"
#include "platform/global_hot_key.h"
#include "platform/handler_registry.h"
#include "platform/tray_icon.h"
#include "shell/main_window.h"

#include <QWidget>
#include <utility>

namespace shell {
namespace {

constexpr const char* kBossKeyBox = "编辑框_设置老板键";

// last_id equals the table's size: both grow together after a successful registration and are
// reset together.
struct HotKeyState {
    std::vector<HotKeyRecord> table;
    int last_id = 0;
};

HotKeyState& state() {
    static HotKeyState s;
    return s;
}

struct KeyName {
    int code;
    std::string name;
};

// No code and no name occurs twice in the list, so key_code_to_name and key_name_to_code undo each
// other for each listed key.
std::vector<KeyName> make_key_names() {
    std::vector<KeyName> names = {{16, "Shift键"}, {17, "Ctrl键"}, {18, "Alt键"}};
    for (int digit = 0; digit <= 9; ++digit) {
        names.push_back({48 + digit, "键" + std::to_string(digit)});
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // For letters the virtual-key code is the character's own code, so 'A' gives 65 and the
        // name "A键".
        names.push_back({letter, std::string(1, letter) + "键"});
    }
    for (int n = 1; n <= 16; ++n) {
        // F1 is 112 and F16 is 127.
        names.push_back({111 + n, "F" + std::to_string(n) + "键"});
    }
    const KeyName others[] = {
        {3, "Break键"},        {8, "退格键"},     {13, "回车键"},    {19, "Pause键"},     {20, "CapsLock键"},
        {27, "Esc键"},         {32, "空格键"},    {33, "PageUp键"},  {34, "PageDown键"},  {35, "End键"},
        {36, "Home键"},        {37, "左光标键"},  {38, "上光标键"},  {39, "右光标键"},    {40, "下光标键"},
        {45, "Ins键"},         {46, "Del键"},     {106, "乘号键"},   {107, "加号键"},     {144, "NumLock键"},
        {145, "ScrollLock键"}, {186, "分号键"},   {187, "等号键"},   {188, "逗号键"},     {189, "减号键"},
        {190, "圆点键"},       {191, "除号键"},   {192, "反撇号键"}, {219, "左中括号键"}, {220, "斜杠键"},
        {221, "右中括号键"},   {222, "单引号键"},
    };
    names.insert(names.end(), std::begin(others), std::end(others));
    return names;
}

const std::vector<KeyName>& key_names() {
    static const std::vector<KeyName> names = make_key_names();
    return names;
}

bool has_keyboard_focus(const platform::Control& control) {
    const QWidget* widget = control.widget();
    return widget && widget->hasFocus();
}

} // namespace

std::string key_code_to_name(int code) {
    for (const auto& key : key_names()) {
        if (key.code == code) {
            return key.name;
        }
    }
    return {};
}

int key_name_to_code(std::string_view name) {
    for (const auto& key : key_names()) {
        if (key.name == name) {
            return key.code;
        }
    }
    return 0;
}

bool on_boss_key_box_key_pressed(const platform::Window& window, int key_code) {
    window.edit_box(kBossKeyBox).set_text(key_code_to_name(key_code));
    return false;
}

int register_hot_key(const platform::Window& window, int modifiers, int key_code, HotKeyAction action) {
    auto& s = state();
    // Only the key code is compared, so a registration of the same key with other modifiers is
    // released too. The old record stays in the table.
    for (const auto& record : s.table) {
        if (record.key_code == key_code) {
            platform::unregister_global_hot_key(record.window, record.id);
        }
    }
    // The id is tried first and counted up only on success, which keeps the ids without gaps:
    // after a refusal of id 3, the next attempt uses 3 again.
    if (!platform::register_global_hot_key(window, s.last_id + 1, modifiers, key_code)) {
        return 0;
    }
    ++s.last_id;
    s.table.push_back({window, modifiers, key_code, s.last_id, std::move(action)});
    // The handler is needed once for all keys, so the first registration sets it; after
    // reset_hot_keys the ids start at 1 and it is set again.
    if (s.last_id == 1) {
        platform::set_global_hot_key_handler(hot_key_window_proc);
    }
    return s.last_id;
}

void unregister_hot_key(const platform::Window& window, int id) {
    // The record is kept, since hot_key_window_proc looks up id n at index n - 1.
    platform::unregister_global_hot_key(window, id);
}

// The window can be ignored because ids are counted across all windows. Id 1 is the first record;
// 0 or an id beyond the table does nothing.
void hot_key_window_proc(const platform::Window& /*window*/, int id) {
    const auto& table = state().table;
    if (id < 1 || id > static_cast<int>(table.size())) {
        return;
    }
    // A copy: the action may register keys and grow the table.
    const HotKeyAction action = table[static_cast<std::size_t>(id - 1)].action;
    if (action) {
        action();
    }
}

void toggle_boss_key() {
    const platform::Window window = platform::find_window(kMainWindow);
    if (!window.exists()) {
        return;
    }
    // While the box for picking the key has the focus, a press may be meant as a choice, so the
    // window stays and the player is told to leave the page first.
    if (core::current_main_tab() == core::main_page_settings && window.has_control(kBossKeyBox) &&
        has_keyboard_focus(window.edit_box(kBossKeyBox))) {
        core::log_message("请离开设置界面老板键生效！", core::kInfoChannel);
        return;
    }
    if (window.visible()) {
        window.set_visible(false);
        platform::remove_tray_icon();
        return;
    }
    // Shown iconified it would go straight back to the tray (an iconified
    // window is hidden there), so from the tray it comes back restored.
    if (window.state() == platform::WindowState::iconified) {
        window.set_state(platform::WindowState::normal);
    }
    window.set_visible(true);
    // Setting and clearing the flag brings it in front of other programs.
    window.set_always_on_top(true);
    window.set_always_on_top(false);
    update_tray_tooltip();
}

int register_boss_key(const std::string& key_name) {
    return register_hot_key(platform::find_window(kMainWindow), 0, key_name_to_code(key_name),
                            toggle_boss_key);
}

void unregister_boss_key(int id) {
    unregister_hot_key(platform::find_window(kMainWindow), id);
}

const std::vector<HotKeyRecord>& hot_key_table() {
    return state().table;
}

int hot_key_last_id() {
    return state().last_id;
}

void bind_hot_key_handlers() {
    // The handler's result is handed back to the platform; its false is what keeps the key out of
    // the box.
    platform::bind_handler(kMainWindow, "on_boss_key_box_key_pressed", [](const platform::Event& event) {
        return on_boss_key_box_key_pressed(event.window, event.key);
    });
}

void reset_hot_keys() {
    // The platform lets go of the keys before the records are dropped, so no press can arrive for
    // an id that the emptied table lacks.
    platform::reset_global_hot_keys_for_tests();
    state() = HotKeyState{};
}

} // namespace shell
