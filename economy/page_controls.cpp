/*
 * Gives page handlers shared helpers: a button is locked while a synchronous call runs, a
 * generated picture becomes a button's face, and an action can be refused during a fight.
 */
#include "economy/page_controls.h"

#include "core/choice_picture.h"
#include "core/display_scale.h"
#include "core/fight_state.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "platform/controls.h"
#include "platform/text_number.h"

namespace economy {

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

platform::Control main_control(std::string_view name) {
    return core::main_window_control(name);
}

std::int64_t truncated_number(std::string_view text) {
    return platform::truncate_to_int64(platform::text_to_double(text));
}

// The button stays disabled until `work` returns, so a second click cannot start the same request
// meanwhile. It ends enabled even if it was disabled before the call.
void with_disabled(const platform::Control& button, const std::function<void()>& work) {
    button.set_disabled(true);
    work();
    button.set_disabled(false);
}

void set_button_face(std::string_view button, std::string_view word, int width, int height) {
    const platform::PictureButton face(main_control(button));
    const std::string picture =
        core::choice_picture(word, core::dpi_scale(width), false, core::dpi_scale(height));
    face.set_picture(picture);
    face.set_picture(picture, true);
}

// True means the hint has already been logged, so the caller just returns.
bool refused_during_fight() {
    if (!core::is_fight_running()) {
        return false;
    }
    core::log_message("战斗结束后再点。", core::kHintChannel);
    return true;
}

} // namespace economy
