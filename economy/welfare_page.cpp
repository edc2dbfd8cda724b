/*
 * Sends the requests of a welfare page and shows what comes back. The plain reward actions go
 * through reward_request(), which disables a button, sends, applies the answer's sections and logs
 * its text in one of three styles; a null answer ends the action early. The red bag loop and the
 * recharge page follow paths of their own. Page changes have two levels: select_page() picks a
 * page of an inner container, and some handlers also bring up the main window's tab.
 */
#include "economy/welfare_page.h"

#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/help.h"
#include "core/main_tabs.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/pumped_wait.h"
#include "core/server_data.h"
#include "economy/gift_packs.h"
#include "economy/page_controls.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/web_address.h"
#include "platform/web_browser_box.h"

#include <string_view>

namespace economy {
namespace {

constexpr int kWelfarePage = 30;

// Pages count from 0; the callers here use 0, 1, 4, 5 and 6. They are separate from the main tab
// number kWelfarePage.
void select_page(int page) {
    platform::PageContainer(main_control("选择夹4")).set_current_page(page);
}

// The three ways a reward request tells its outcome.
enum class LogStyle {
    yellow_always, // "<黄>" + t on channel 8, also when t is empty
    info_if_any,   // t on channel 0 when not empty
    notice_if_any, // t on channel 7 when not empty
};

// Applies the answer's sections and logs its text in the request's style.
void apply_and_log(const core::JsonValue& answer, LogStyle style) {
    switch (style) {
    case LogStyle::yellow_always:
        core::apply_answer_sections(answer);
        core::log_message("<黄>" + answer.member("t").as_text(), core::kSystemChannel);
        break;
    case LogStyle::info_if_any:
        core::apply_answer_and_log(answer, core::kInfoChannel);
        break;
    case LogStyle::notice_if_any:
        core::apply_answer_and_log(answer, core::kHintChannel);
        break;
    }
}

// One reward request: the button is disabled for the whole operation, or
// only while the request runs (`request_only`), or not at all (empty name).
void reward_request(std::string_view request, std::string_view button_name, bool request_only,
                    LogStyle style) {
    // An empty name gives a default Control, so the calls below need no branch for requests
    // without a button.
    const platform::Control button = button_name.empty() ? platform::Control() : main_control(button_name);
    button.set_disabled(true);
    const core::JsonValue answer = core::send_game_request(request);
    // With request_only the button comes back before the answer is applied, otherwise at the end.
    // A null answer must be covered here too, because the return below skips the last line.
    if (request_only || answer.is_null()) {
        button.set_disabled(false);
    }
    if (answer.is_null()) {
        return;
    }
    apply_and_log(answer, style);
    button.set_disabled(false);
}

// True means refused, and the message is already logged, so callers just do nothing.
bool refused_in_fight_loudly() {
    if (!core::is_fight_running()) {
        return false;
    }
    core::log_message("<黄>战斗结束后再点！", core::kSystemChannel);
    return true;
}

} // namespace

void daily_sign_in() {
    if (!refused_in_fight_loudly()) {
        reward_request("m=user&a=dayup", "按钮_每日签到", false, LogStyle::yellow_always);
    }
}

void claim_festival_gift() {
    if (!refused_in_fight_loudly()) {
        reward_request("m=shop&a=holiday", "按钮_节日礼物", false, LogStyle::yellow_always);
    }
}

void open_golden_chest() {
    reward_request("m=db&a=baoxiang", "按钮_黄金宝箱开启", true, LogStyle::info_if_any);
}

// Opens one bag, then repeats while the box is ticked. A fight or a null answer also ends the run;
// the fight test is inside the loop because a fight can start between two requests.
void open_vip_red_bag() {
    const platform::CheckBox automatic(main_control("选择框_自动红包"));
    do {
        if (refused_during_fight()) {
            return;
        }
        const platform::Control button = main_control("图形按钮_VIP1");
        button.set_disabled(true);
        const core::JsonValue answer = core::send_game_request("m=user&a=redbag");
        button.set_disabled(false);
        if (answer.is_null()) {
            return;
        }
        apply_and_log(answer, LogStyle::yellow_always);
        // Messages are pumped during the wait, so the box can be unticked then and the loop test
        // sees it.
        core::wait_pumping_messages(500, 0);
    } while (automatic.checked());
}

void open_welfare_recharge_page() {
    // The shop action comes before the switch to page 4, both inside the button's disabled span.
    with_disabled(main_control("图形按钮21"), [] {
        gift_packs().welfare_shop_action(1);
        select_page(4);
    });
}

// Names no button, so nothing is disabled; open_recharge_link() relies on this function too.
void refresh_balance() {
    reward_request("m=user&a=getgold", {}, true, LogStyle::notice_if_any);
}

void open_recharge_link() {
    const std::string address = core::server_data().pay_url;
    // The address comes from the server: only a web address is opened.
    if (!platform::is_web_address(address)) {
        core::log_message("充值地址不是网页地址，未打开：" + address, core::kHintChannel);
    } else if (!platform::open_in_default_browser(address)) {
        core::log_message("无法打开充值地址：" + address, core::kHintChannel);
    }
    // Reached whether or not the address was opened; the balance is requested after the dialog
    // call returns.
    core::show_message_dialog("赞助完成后点击刷新元宝即可到账。", core::message_confirmation);
    refresh_balance();
}

void request_trade_permission() {
    reward_request("m=sell&a=apply", "按钮225", false, LogStyle::info_if_any);
}

void claim_recharge_peak_points() {
    reward_request("m=user&a=getw0", "按钮223", false, LogStyle::info_if_any);
}

void show_recharge_summary() {
    reward_request("m=shop&a=loadsctxt", "按钮234", true, LogStyle::notice_if_any);
}

// The help text is fetched again at each call.
void show_member_intro() {
    const std::string text = core::show_help_topic(30, false);
    core::show_tagged_text(platform::RichTextBox(main_control("超级编辑框_帮助会员介绍")), text,
                           core::rtf_prologue());
}

void set_welfare_button_faces() {
    static constexpr std::pair<std::string_view, std::string_view> kFaces[] = {
        {"图形按钮15", "每日福利"}, {"图形按钮16", "红包福利"}, {"图形按钮17", "限购礼包"},
        {"图形按钮18", "活动福利"}, {"图形按钮21", "充值福利"}, {"图形按钮20", "终身会员"},
        {"图形按钮19", "激活码"}};
    for (const auto& [button, word] : kFaces) {
        set_button_face(button, word, 100, 100);
    }
    // Kept out of the table because its last number is 44 instead of 100.
    set_button_face("图形按钮_VIP1", "开红包", 100, 44);
}

void bind_welfare_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "select_welfare_page", [] {
        static constexpr std::pair<std::string_view, int> kPages[] = {
            {"图形按钮15", 0}, {"图形按钮16", 1}, {"图形按钮19", 6}};
        // One handler serves several buttons, told apart by the source's name; a name missing from
        // the table changes nothing.
        const std::string name = platform::event_source().name();
        for (const auto& [button, page] : kPages) {
            if (name == button) {
                select_page(page);
            }
        }
    });
    bind_handler(window, "open_daily_welfare", [] {
        select_page(0);
        core::show_main_tab(kWelfarePage);
    });
    bind_handler(window, "open_member_intro", [] {
        select_page(5);
        // Only this source also brings up the main tab; for others just the inner page changes.
        if (platform::event_source().name() == "图形按钮_VIP") {
            core::show_main_tab(kWelfarePage);
        }
        show_member_intro();
    });
    bind_handler(window, "daily_sign_in", daily_sign_in);
    bind_handler(window, "claim_festival_gift", claim_festival_gift);
    bind_handler(window, "open_golden_chest", open_golden_chest);
    bind_handler(window, "open_vip_red_bag", open_vip_red_bag);
    bind_handler(window, "open_welfare_recharge_page", [] {
        // The name is read before the action, so the test below does not depend on what
        // event_source() gives after a request has run.
        const std::string name = platform::event_source().name();
        open_welfare_recharge_page();
        if (name != "图形按钮21") {
            core::show_main_tab(kWelfarePage);
        }
    });
    bind_handler(window, "refresh_balance", refresh_balance);
    bind_handler(window, "open_recharge_link", open_recharge_link);
    bind_handler(window, "request_trade_permission", request_trade_permission);
    bind_handler(window, "claim_recharge_peak_points", claim_recharge_peak_points);
    bind_handler(window, "show_recharge_summary", show_recharge_summary);
}

} // namespace economy
