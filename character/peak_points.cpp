/*
 * Sends two kinds of request for the character: spending peak points on an attribute and changing
 * the name. Ten buttons share one pair of handlers, which find the raising button in kPeakButtons
 * and pass its type and amount to add_attribute_points. Nothing is counted or stored here; an
 * answer's sections are applied first and its text is logged after them.
 */
#include "character/peak_points.h"

#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/json_value.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/window.h"

#include <array>
#include <string_view>

namespace character {
namespace {

// One line per button: the control name it is recognised by, the attribute type it raises, and the
// amounts for a plain click and for the right button.
struct PeakButton {
    std::string_view name;
    int type;
    std::int64_t click_amount;
    std::int64_t right_amount;
};
constexpr std::array<PeakButton, 10> kPeakButtons = {{
    {"按钮_职业5", 1, 1, 100},
    {"按钮_职业6", 2, 1, 100},
    {"按钮_职业7", 3, 1, 100},
    {"按钮_职业8", 4, 1, 100},
    {"按钮_职业9", 5, 1, 100},
    {"按钮_职业10", 1, 10, 1000},
    {"按钮_职业11", 2, 10, 1000},
    {"按钮_职业12", 3, 10, 1000},
    {"按钮_职业13", 4, 10, 1000},
    {"按钮_职业14", 5, 10, 1000},
}};

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

// The raising button spends its amount, disabled while its request runs.
void spend_from_source(bool right_button) {
    // The source is fetched once, before the request, so the same handle disables the button and
    // enables it again.
    const platform::Control button = platform::event_source();
    const std::string name = button.name();
    // The lookup is by exact name, and a source not in the table sends nothing. A right release on
    // "按钮_职业12", for example, spends 1000 points on type 3.
    for (const PeakButton& peak : kPeakButtons) {
        if (name == peak.name) {
            button.set_disabled(true);
            add_attribute_points(peak.type, right_button ? peak.right_amount : peak.click_amount);
            button.set_disabled(false);
            return;
        }
    }
}

void toggle_peak_box() {
    const platform::Window window = main_window();
    if (window.has_control("外形框74")) {
        // The box's own visibility is the only state, so each call simply turns it round.
        const platform::Control box = window.control("外形框74");
        box.set_visible(!box.visible());
    }
}

} // namespace

// The amount is sent as given, with no check against the points left. Without an answer nothing is
// applied or logged.
void add_attribute_points(int type, std::int64_t amount) {
    const core::JsonValue answer = core::send_game_request(
        core::GameRequest("user", "wo").field("type", type).field("num", amount).text());
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    core::log_message(answer.member("t").as_text(), core::kInfoChannel);
}

// The fight and the empty name are both ruled out before the button is disabled, so those early
// returns have nothing to undo.
void rename_character() {
    if (core::is_fight_running()) {
        core::log_message("<黄>战斗结束后再点！", core::kSystemChannel);
        return;
    }
    const platform::Window window = main_window();
    const std::string name = window.edit_box("编辑框_新名字").text();
    if (name.empty()) {
        core::log_message("<黄>请输入一个名字！", core::kSystemChannel);
        return;
    }
    const platform::Button button = window.button("按钮141");
    button.set_disabled(true);
    // Typed text goes out encoded: a "&" must not add fields to the request.
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("user", "newname").typed("name", name).text());
    // Enabled again ahead of the null test, so a request without an answer still leaves the button
    // usable.
    button.set_disabled(false);
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    core::log_message("<黄>" + answer.member("t").as_text(), core::kSystemChannel);
}

void bind_peak_point_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "spend_peak_points", [] { spend_from_source(false); });
    bind_handler(window, "spend_peak_points_right", [] { spend_from_source(true); });
    bind_handler(window, "toggle_peak_box", toggle_peak_box);
    bind_handler(window, "rename_character", rename_character);
}

} // namespace character
