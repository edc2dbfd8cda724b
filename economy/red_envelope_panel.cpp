/*
 * Drives two pieces of the main window: a panel for sending a red envelope and a pop-up for
 * grabbing one. setup() places both, and the handlers bound at the end call send() and grab().
 * Each of these makes one game request, applies the answer and hides its own control. The link
 * between show() and grab() is the grab button's tag: show() writes the envelope's id there and
 * grab() sends it back.
 */
#include "economy/red_envelope_panel.h"

#include "core/chat_poll.h"
#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "core/ui_picture.h"
#include "economy/page_controls.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"

namespace economy {
namespace {

using core::dpi_scale;

void log_always(const core::JsonValue& answer) {
    core::log_message(answer.member("t").as_text(), core::kInfoChannel);
}

// Both boxes get their default texts at every press, also at the one that closes the panel, so a
// wish or amount typed earlier does not survive a toggle.
void toggle_send_panel() {
    platform::EditBox(main_control("编辑框_红包祝福语")).set_text("恭喜发财，大吉大利！");
    platform::EditBox(main_control("编辑框_发元宝")).set_text("100");
    const platform::Control panel = main_control("图片框_发红包");
    panel.set_visible(!panel.visible());
    panel.bring_to_front();
}

} // namespace

RedEnvelopePanel& red_envelope_panel() {
    static RedEnvelopePanel panel;
    return panel;
}

void RedEnvelopePanel::setup() const {
    core::show_ui_picture(platform::PictureBox(main_control("图片框18")), 274);
    const platform::Control pop_up = main_control("图片框_红包");
    pop_up.move(dpi_scale(294), dpi_scale(39), dpi_scale(395), dpi_scale(527));
    const platform::Control send_panel = main_control("图片框_发红包");
    // Hidden at the start because toggle_send_panel() just flips the current state: the first
    // press has to open the panel.
    send_panel.set_visible(false);
    send_panel.move(dpi_scale(384), dpi_scale(170), dpi_scale(252), dpi_scale(223));
    core::show_ui_picture(platform::PictureBox(pop_up), 251);
    set_button_face("图形按钮_抢红包", "抢", 72, 72);
    set_button_face("图形按钮_VIP3", "×", 28, 28);
}

void RedEnvelopePanel::send() const {
    // Amount and wish go out as typed (the server judges them), each as one
    // encoded value.
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("user", "fhb")
                                    .typed("gold", platform::EditBox(main_control("编辑框_发元宝")).text())
                                    .typed("gg", platform::EditBox(main_control("编辑框_红包祝福语")).text())
                                    .text());
    // With no answer the panel stays open and keeps the typed texts, so the player can press
    // again.
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    log_always(answer);
    main_control("图片框_发红包").set_visible(false);
    core::poll_chat();
}

void RedEnvelopePanel::show(const core::JsonValue& envelope) const {
    // One envelope at a time can be grabbed: the next call overwrites this tag.
    main_control("图形按钮_抢红包").set_tag(platform::int64_to_text(envelope.member("id").as_int64()));
    platform::Label(main_control("标签6")).set_caption(envelope.member("username").as_text());
    platform::Label(main_control("标签5")).set_caption(envelope.member("allgold").as_text() + "元宝");
    platform::Label(main_control("标签8")).set_caption(envelope.member("gg").as_text());
    // A ticked box means no pop-up. One that is already open stays open and now shows the new
    // texts.
    if (platform::CheckBox(main_control("选择框_设置音效1")).checked()) {
        return;
    }
    main_control("图片框_红包").show_in_front();
}

void RedEnvelopePanel::grab() const {
    const core::JsonValue answer = core::send_game_request(
        core::GameRequest("user", "gethb").field("id", main_control("图形按钮_抢红包").tag()).text());
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    log_always(answer);
    main_control("图片框_红包").set_visible(false);
}

void bind_red_envelope_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "toggle_send_envelope_panel", toggle_send_panel);
    bind_handler(window, "poll_chat_now", [] { core::poll_chat(); });
    // Sending and grabbing keep the pressed button disabled while the request runs, so a second
    // press does not send it twice.
    bind_handler(window, "send_red_envelope",
                 [] { with_disabled(platform::event_source(), [] { red_envelope_panel().send(); }); });
    bind_handler(window, "close_send_envelope_panel",
                 [] { main_control("图片框_发红包").set_visible(false); });
    bind_handler(window, "grab_red_envelope",
                 [] { with_disabled(platform::event_source(), [] { red_envelope_panel().grab(); }); });
    bind_handler(window, "close_red_envelope", [] { main_control("图片框_红包").set_visible(false); });
}

} // namespace economy
