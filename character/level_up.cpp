/*
 * Carries the three ways a character advances: plain level-ups, rebirth and tribulation. The
 * caption of one button picks the path: two captions open a panel whose texts are worked out
 * locally from the stored user record, and anything else asks for a level at once. The panels' own
 * buttons then send the real request. Each request waits for its answer, and when one arrives its
 * sections are applied first, before any message, sound or hiding of a panel.
 */
#include "character/level_up.h"

#include "character/user_record.h"
#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/json_value.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/sound_effect.h"
#include "core/text_format.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>

namespace character {
namespace {

using platform::int64_to_text;

constexpr int kLevelUpSound = 14;

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

void set_label(const char* name, const std::string& caption) {
    main_window().label(name).set_caption(caption);
}

// The generator is static, so it is seeded once and then continues its sequence. Both ends of 1 to
// 4 can come up, which matches the four tips of the rebirth panel.
int random_tip() {
    static std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(1, 4)(generator);
}

// A click does what the caption says; the button stays disabled meanwhile.
void on_levelup_button_clicked() {
    const platform::Button button = main_window().button("按钮7");
    button.set_disabled(true);
    // Only the two exact captions open a panel; every other text, an empty one included, falls
    // through to a single level-up.
    const std::string caption = button.caption();
    if (caption == "转生") {
        show_rebirth_panel();
    } else if (caption == "渡劫") {
        show_tribulation_panel();
    } else {
        level_up(1);
    }
    // The handler's own handle: the window may be gone after the wait.
    button.set_disabled(false);
}

// The caption is not looked at here, so a right release asks for ten levels even while a click
// would open a panel.
void on_levelup_button_right_released() {
    const platform::Button button = main_window().button("按钮7");
    button.set_disabled(true);
    level_up(10);
    button.set_disabled(false);
}

} // namespace

// The fight check sits here and not in the button handlers, so the click and the right release are
// both covered by it. A request without an answer ends silently, with neither sound nor message.
void level_up(int count) {
    if (core::is_fight_running()) {
        core::log_message("战斗结束后再点。", core::kHintChannel);
        return;
    }
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("user", "lvup").field("num", count).text());
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    core::play_sound_effect(kLevelUpSound);
    // Logged even when empty, unlike most actions.
    core::log_message(answer.member("t").as_text(), core::kHintChannel);
}

// n is the rebirth about to be made, one above the stored count. With "met" at 2, n is 3: the
// panel shows 2 → 3, 30 certificates, level 100, 150000000 gold and the attributes of 60 levels
// kept. Only n = 10 swaps the first two texts for the peak wording with its fixed 10 certificates;
// level 240 and 500000000 gold still come from the same formulas.
void show_rebirth_panel() {
    const std::int64_t n = stored_int("met") + 1;
    if (n != 10) {
        set_label("标签_姓名40", "转生级别：" + int64_to_text(n - 1) + "转 → " + int64_to_text(n) + "转");
        set_label("标签_姓名41", "需求道具：" + int64_to_text(n) + "转证明×" + int64_to_text(n * 10));
    } else {
        set_label("标签_姓名40", "转生级别：9转 → 巅峰");
        set_label("标签_姓名41", "需求道具：巅峰证明×10");
    }
    set_label("标签_姓名44", "要求等级：" + int64_to_text(n * 20 + 40) + "级");
    set_label("标签_姓名43", "需求金币：" + core::group_digits_by_four(int64_to_text(n * 50000000)));
    set_label("标签_姓名39", "保留属性：" + int64_to_text(n * 20) + "级属性");
    static constexpr std::array<const char*, 4> tips = {"转生后可以穿戴相对应的装备", "转生后等级将会变成1级",
                                                        "转生后人物能力值将大幅提升",
                                                        "转生后可以重置满级被动技能等级"};
    // random_tip counts from 1 and the array from 0, hence the minus one. A tip added to the list
    // also needs the upper bound in random_tip raised, or it is never drawn.
    set_label("标签_姓名42", tips[static_cast<std::size_t>(random_tip() - 1)]);
    main_window().control("图片框_转生界面").show_in_front();
}

void attempt_rebirth() {
    const platform::Button button = main_window().button("按钮108");
    button.set_disabled(true);
    const core::JsonValue answer = core::send_game_request(core::GameRequest("user", "metup").text());
    if (!answer.is_null()) {
        core::apply_answer_sections(answer);
        const std::string text = answer.member("t").as_text();
        if (!text.empty()) {
            core::log_message(text, core::kInfoChannel);
        }
        // Only "b" equal to 1 closes the panel. After any other answer it stays open with its
        // message logged, and the player can try again from it.
        if (answer.member("b").as_int64() == 1) {
            main_window().control("图片框_转生界面").set_visible(false);
        }
    }
    button.set_disabled(false);
}

// Both the level limit and the price grow with the stored "dj". At 0 the panel asks for level 500
// and 100 certificates of numeral 1; at 2 it asks for level 700 and 300 certificates of numeral 3.
void show_tribulation_panel() {
    const std::int64_t lvl = stored_int("lvl");
    const std::int64_t dj = stored_int("dj");
    set_label("标签_姓名75", "渡劫效果：突破到" + int64_to_text(lvl + 100) + "级");
    set_label("标签_姓名79", "要求等级：" + int64_to_text(dj * 100 + 500) + "级");
    set_label("标签_姓名78",
              "需要材料：渡劫证明(" + core::chinese_numeral(dj + 1) + ")×" + int64_to_text((dj + 1) * 100));
    set_label("标签_姓名76", "渡劫成功：突破等级上限(成功率30%)");
    set_label("标签_姓名20", "渡劫失败：等级降低1级");
    main_window().control("图片框_渡劫界面").show_in_front();
}

void attempt_tribulation() {
    // Disabled while the request waits, so a second click cannot send a
    // second tribulation.
    const platform::Window window = main_window();
    const platform::Button button = window.button("按钮216");
    button.set_disabled(true);
    const bool charm = window.check_box("选择框_渡劫护身符").checked();
    // A ticked charm box travels as "1", an unticked one as empty text.
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("user", "djup").field("hsf", charm ? "1" : "").text());
    if (!answer.is_null()) {
        core::apply_answer_sections(answer);
        core::log_message(answer.member("t").as_text(), core::kHintChannel);
        // Outcome 1 and outcome 2 have a sound each, and other values stay silent. Unlike rebirth,
        // the panel closes after every answer that arrives, whatever the outcome; only a request
        // without an answer leaves it open.
        const std::int64_t outcome = answer.member("s").as_int64();
        if (outcome == 1) {
            core::play_sound_effect(3);
        } else if (outcome == 2) {
            core::play_sound_effect(6);
        }
        main_window().control("图片框_渡劫界面").set_visible(false);
    }
    button.set_disabled(false);
}

void bind_level_up_handlers() {
    using platform::bind_handler;
    constexpr const char* kMain = core::kMainWindowName;
    bind_handler(kMain, "on_levelup_button", [] { on_levelup_button_clicked(); });
    bind_handler(kMain, "on_levelup_button_right_released", [] { on_levelup_button_right_released(); });
    bind_handler(kMain, "attempt_rebirth", [] { attempt_rebirth(); });
    bind_handler(kMain, "close_rebirth_panel",
                 [] { main_window().control("图片框_转生界面").set_visible(false); });
    bind_handler(kMain, "attempt_tribulation", [] { attempt_tribulation(); });
    bind_handler(kMain, "close_tribulation_panel",
                 [] { main_window().control("图片框_渡劫界面").set_visible(false); });
}

} // namespace character
