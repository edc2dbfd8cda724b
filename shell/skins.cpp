/*
 * Keeps the number of the skin in use and restyles a window with it. A click on a skin box leads
 * to apply_skin_choice, which moves the tick, stores the number and then loads the skin; the
 * storing has to come before the loading, because load_skin takes the number from the stored
 * value. Numbers without a skin of their own are stored unchanged and fall back to classic only
 * when a box or a style is looked up.
 */
#include "shell/skins.h"

#include "platform/files.h"
#include "platform/handler_registry.h"
#include "platform/skin_style.h"
#include "platform/text_number.h"
#include "platform/window.h"
#include "shell/main_window.h"

#include <algorithm>
#include <climits>

namespace shell {
namespace {

constexpr const char* kSkinBoxes[] = {"选择框_设置皮肤1", "选择框_设置皮肤2", "选择框_设置皮肤3"};

constexpr SkinStyle kClassic{
    "color: #202048;",
    "background-color: #ECE9D8;",
    "background-color: #F6F4EA; border: 1px solid #9C9A8C;",
};
constexpr SkinStyle kNight{
    "color: #F2D98C;",
    "background-color: #273041;",
    "background-color: #34405A; border: 1px solid #C9A24A; border-radius: 3px;",
};
constexpr SkinStyle kJade{
    "color: #1F5C36;",
    "background-color: #D8EBDD;",
    "background-color: #EEF6EF; border: 1px solid #5E9E72; border-radius: 3px;",
};

// The skin in use for the run.
int& current_skin() {
    static int skin = 0;
    return skin;
}

// Box 1, 2 or 3 for the skin; any other value is the classic box.
int box_of(int skin) {
    return skin == 1 || skin == 2 ? skin : 0;
}

void style_all(const platform::Window& window, platform::ControlKind kind, const char* declarations) {
    for (const auto& control : window.controls(kind)) {
        platform::set_skin_style(control, declarations);
    }
}

} // namespace

int skin_index() {
    return current_skin();
}

void set_skin_index(int skin) {
    current_skin() = skin;
}

int skin_from_text(std::string_view text) {
    // Clamped so that a huge number stays huge and looks classic. A plain cast could wrap it:
    // 4294967297 would become 1, the night skin.
    return static_cast<int>(std::clamp<std::int64_t>(platform::text_to_int64(text), INT_MIN, INT_MAX));
}

const SkinStyle& skin_style_of(int skin) {
    switch (skin) {
    case 1:
        return kNight;
    case 2:
        return kJade;
    default:
        return kClassic;
    }
}

void apply_skin_choice(int skin) {
    set_skin_radio_buttons(skin);
    current_skin() = skin;
    load_skin(platform::find_window(kMainWindow));
}

void set_skin_radio_buttons(int skin) {
    const platform::Window window = platform::find_window(kMainWindow);
    for (const char* name : kSkinBoxes) {
        // If a box is missing, the function ends here and marks none as chosen.
        if (!window.has_control(name)) {
            return;
        }
        const auto box = window.check_box(name);
        // All boxes are reset first, so the earlier choice need not be known.
        box.set_checked(false);
        box.set_disabled(false);
    }
    const auto chosen = window.check_box(kSkinBoxes[box_of(skin)]);
    // A disabled box cannot be clicked again, so the player cannot untick the choice and leave the
    // group empty.
    chosen.set_disabled(true);
    chosen.set_checked(true);
}

void load_skin(const platform::Window& window) {
    // Returning here does not touch the stored number, so the choice is kept even when it is not
    // shown.
    if (!window.exists() || !platform::file_exists(platform::program_file(kSkinMarkerFile))) {
        return;
    }
    const SkinStyle& style = skin_style_of(current_skin());
    style_all(window, platform::ControlKind::label, style.label);
    style_all(window, platform::ControlKind::transparent_label, style.label);
    style_all(window, platform::ControlKind::page_container, style.page_container);
    style_all(window, platform::ControlKind::shape_box, style.shape_box);
}

void bind_skin_handlers() {
    platform::bind_handler(kMainWindow, "apply_skin_choice", [](const platform::Event& event) {
        // The box's tag must hold the number that skin_style_of expects.
        apply_skin_choice(skin_from_text(event.source.tag()));
    });
}

} // namespace shell
