#pragma once
// System-wide hot keys: a key that reaches the program whichever window has
// the keyboard. On an X11 desktop they are key grabs on the root window
// (also held with CapsLock and NumLock on); every other platform refuses
// them, and callers then simply have no hot key.

#include <functional>

namespace platform {

class Window;

// Modifier bits of a registration, numbered as the game's settings store them.
enum HotKeyModifier : int { hot_key_alt = 1, hot_key_ctrl = 2, hot_key_shift = 4, hot_key_super = 8 };

// Asks the desktop for the key (a Windows virtual-key code) with exactly
// these modifiers, reported to `window` under `id`. False when the desktop
// has no global keys, the window does not exist, the code has no key here,
// the id is taken for that window, or the combination is already held (by
// this program or another).
bool register_global_hot_key(const Window& window, int id, int modifiers, int virtual_key);

// Releases one registration; false when there was none.
bool unregister_global_hot_key(const Window& window, int id);

// Receives every press of a registered key on the interface thread, after
// the desktop's event has been handled, with the window and id it was
// registered for. An empty function drops the presses.
using GlobalHotKeyHandler = std::function<void(const Window& window, int id)>;
void set_global_hot_key_handler(GlobalHotKeyHandler handler);

// Tests: releases every registration and forgets the handler.
void reset_global_hot_keys_for_tests();

// Tests on an X11 desktop: hands the event filter the key press the X
// server sends for a grabbed key (with CapsLock and NumLock as given), as
// if it had been typed. True when the filter took it as a hot key.
bool press_global_hot_key_for_tests(int modifiers, int virtual_key, bool caps_lock = false,
                                    bool num_lock = false);

} // namespace platform
