/*
 * Plays a numbered effect from the sound package, provided the main window exists and its sound
 * check box is ticked.
 */
#include "core/sound_effect.h"

#include "core/main_tabs.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "platform/sound.h"
#include "platform/window.h"

#include <utility>

namespace core {
namespace {

std::function<void(int)>& listener() {
    static std::function<void(int)> function;
    return function;
}

} // namespace

void set_sound_effect_listener(std::function<void(int n)> function) {
    listener() = std::move(function);
}

void play_sound_effect(int n) {
    const auto main_window = platform::find_window(kMainWindowName);
    if (!main_window.exists() || !main_window.has_control("选择框_设置音效") ||
        !main_window.check_box("选择框_设置音效").checked()) {
        return;
    }
    // The listener hears only of effects that passed the check above, and is called before the
    // resource is loaded.
    if (listener()) {
        listener()(n);
    }
    platform::play_effect_bytes(load_pack_resource(n, kSoundPackage));
}

} // namespace core
