/*
 * Loads the role's promotion data into edit boxes and lets the player copy, withdraw and redeem
 * from them. The boxes hold the page's only state: an empty code box means nothing has been
 * loaded, and both copy actions read their text back from the boxes. Requests go through the game
 * request service, and a null answer leaves the boxes unchanged.
 */
#include "economy/promotion_page.h"

#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/services/character.h"
#include "core/update_check.h"
#include "economy/page_controls.h"
#include "platform/controls.h"
#include "platform/desktop.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"

namespace economy {
namespace {

using core::dpi_scale;

constexpr const char* kCopied = "复制成功，按Ctrl+V直接粘贴！";

platform::EditBox box(std::string_view name) {
    return platform::EditBox(main_control(name));
}

// An empty `from` would match at every position, so the text is returned as it is. Searching
// resumes behind the inserted text; with a code of five characters or fewer, `from` and `to` are
// equal and the loop would otherwise find the same place forever.
std::string replaced_everywhere(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return text;
    }
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

} // namespace

// Twelve characters such as "ABCDEFGHIJKL" become "ABCDE-FGHIJ-KL": substr cuts the last group at
// the end of the text. An empty code gives an empty result.
std::string format_code_groups(std::string_view code) {
    std::string grouped;
    for (std::size_t at = 0; at < code.size(); at += 5) {
        if (at > 0) {
            grouped += '-';
        }
        grouped += code.substr(at, 5);
    }
    return grouped;
}

void open_promotion_page() {
    const core::JsonValue user = core::user_data();
    // Refused only if both hold: lvl 9 with a non-zero met gets in, and so does lvl 10 with met 0.
    if (user.member("met").as_int64() == 0 && user.member("lvl").as_int64() < 10) {
        core::log_message("推广系统10级开放。", core::kHintChannel);
        return;
    }
    // Data is fetched until a code is shown, so a failed load is tried again at the next opening.
    if (box("编辑框_推广激活码").text().empty()) {
        load_promotion_data();
    }
    core::show_update_notes();
    main_control("超级编辑框1").move(dpi_scale(443), dpi_scale(5), dpi_scale(283), dpi_scale(355));
    platform::PageContainer(main_control("选择夹4")).set_current_page(2);
}

void load_promotion_data() {
    const core::JsonValue answer = core::send_game_request("m=code&a=loadcode");
    if (answer.is_null()) {
        return;
    }
    const std::string code = answer.member("tg_code").as_text();
    const std::string grouped = format_code_groups(code);
    box("编辑框_推广激活码").set_text(grouped);
    box("编辑框3").set_text(answer.member("tg_num").as_text() + "次");
    box("编辑框4").set_text(answer.member("tg_qian").as_text());
    if (const std::string hint = answer.member("tg_tishi").as_text(); !hint.empty()) {
        platform::Label(main_control("标签_推广提示")).set_caption(hint);
    }
    // The share text carries the raw code; it is swapped for the grouped form so that both boxes
    // show the same spelling.
    box("编辑框5").set_text(replaced_everywhere(answer.member("tg_tg").as_text(), code, grouped));
}

void withdraw_promotion_coins() {
    const platform::Control button = main_control("按钮26");
    button.set_disabled(true);
    const core::JsonValue answer = core::send_game_request("m=code&a=getqian");
    // Enabled before the null check, so that a failed request does not leave the button locked.
    button.set_disabled(false);
    if (answer.is_null()) {
        return;
    }
    box("编辑框4").set_text(platform::int64_to_text(answer.member("tg_qian").as_int64()) + "元宝");
    core::apply_answer_sections(answer);
    core::log_message(answer.member("t").as_text(), core::kHintChannel);
}

void copy_promotion_code() {
    platform::set_clipboard_text(box("编辑框_推广激活码").text());
    core::log_message(kCopied, core::kHintChannel);
}

void copy_promotion_text() {
    platform::set_clipboard_text(box("编辑框5").text());
    core::log_message(kCopied, core::kHintChannel);
}

void redeem_gift_code(std::string_view text) {
    std::string code;
    // Players paste the grouped form, so "ABCDE-FGHIJ" is sent as "ABCDEFGHIJ". Other characters,
    // spaces included, are kept.
    for (const char c : text) {
        if (c != '-') {
            code += c;
        }
    }
    // Typed by a player: one encoded value, whatever it holds.
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("code", "code").typed("code", code).text());
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    core::log_message(answer.member("t").as_text(), core::kHintChannel);
}

void bind_promotion_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "open_promotion_page", open_promotion_page);
    bind_handler(window, "reload_promotion_data",
                 [] { with_disabled(platform::event_source(), load_promotion_data); });
    bind_handler(window, "withdraw_promotion_coins", withdraw_promotion_coins);
    bind_handler(window, "copy_promotion_code", copy_promotion_code);
    bind_handler(window, "copy_promotion_text", copy_promotion_text);
    bind_handler(window, "redeem_gift_code", [] {
        const platform::Control button = platform::event_source();
        // Two buttons share this handler: "按钮27" reads its own box, any other source reads
        // "编辑框_激活码1".
        const std::string_view input = button.name() == "按钮27" ? "编辑框_激活码" : "编辑框_激活码1";
        const std::string text = box(input).text();
        with_disabled(button, [&text] { redeem_gift_code(text); });
    });
}

} // namespace economy
