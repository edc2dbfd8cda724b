#pragma once
// The boss key: a system-wide key that hides the main window with its tray
// icon and shows it again. The player picks it by pressing it in the
// settings page's box, which shows the key's name; the name is what
// "pz.ini" keeps. Below it, the program's small hot-key registry.

#include "platform/window.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// What a hot key runs when pressed.
using HotKeyAction = std::function<void()>;

// One successful registration. Records stay after their key is released,
// so the record with id n is always the n-th.
struct HotKeyRecord {
    platform::Window window;
    int modifiers = 0; // platform::HotKeyModifier bits
    int key_code = 0;  // Windows virtual-key code
    int id = 0;
    HotKeyAction action;
};

// "F10键" for 121, "键0" for 48 ...; empty for a code without a name.
std::string key_code_to_name(int code);
// The code of a name exactly as listed, or 0.
int key_name_to_code(std::string_view name);

// Key-pressed handler of "编辑框_设置老板键": shows the pressed key's name
// (or nothing) and keeps the key itself out of the box.
bool on_boss_key_box_key_pressed(const platform::Window& window, int key_code);

// Registers the key for the window; the new id (1, 2, ...), or 0 when the
// desktop refused it, which uses no id. Earlier registrations of the same
// key are released first.
int register_hot_key(const platform::Window& window, int modifiers, int key_code, HotKeyAction action);
void unregister_hot_key(const platform::Window& window, int id);

// Runs the action of the hot key with that id; ids that name no record are
// passed over.
void hot_key_window_proc(const platform::Window& window, int id);

// The boss key's action.
void toggle_boss_key();

// The settings page's boss key: the named key, no modifiers, on the main
// window; the id or 0.
int register_boss_key(const std::string& key_name);
void unregister_boss_key(int id);

const std::vector<HotKeyRecord>& hot_key_table();
int hot_key_last_id();

void bind_hot_key_handlers();

// Releases every key and empties the registry (tests).
void reset_hot_keys();

} // namespace shell
