/*
 * Applies a section of server settings to the shared ServerData, the globals and the message log,
 * and passes the texts for display to the registered view. Nearly every key is optional: one that
 * is absent leaves its field and caption as they were, so a section may carry just a few. Without
 * a view the values are still stored and logged. Setting a view later does not replay them, so it
 * has to be registered before the section whose captions it should show.
 */
#include "core/server_data.h"

#include "core/display_scale.h"
#include "core/globals.h"
#include "core/json_value.h"
#include "core/message_log.h"
#include "platform/text_number.h"

namespace core {
namespace {

ServerData g_server_data;
// Not owned, and kept by reset_server_data; it must be set to null before the view it points to
// goes away.
ServerDataView* g_view = nullptr;

// A key that holds null counts as absent.
bool present(const JsonValue& section, const char* key) {
    return !section.member(key).is_null();
}

std::string text_of(const JsonValue& section, const char* key) {
    return section.member(key).as_text();
}

std::int32_t integer_of(const JsonValue& section, const char* key) {
    return static_cast<std::int32_t>(section.member(key).as_int64());
}

} // namespace

ServerData& server_data() {
    return g_server_data;
}

void reset_server_data() {
    g_server_data = ServerData{};
}

void set_server_data_view(ServerDataView* view) {
    g_view = view;
}

void apply_server_data(const JsonValue& section) {
    auto& g = globals();
    auto& d = g_server_data;
    if (present(section, "md5")) {
        g.session_token = text_of(section, "md5");
    }
    // An empty address would send every later request nowhere; keep the one
    // in use.
    if (present(section, "gameurl")) {
        if (std::string url = text_of(section, "gameurl"); !url.empty()) {
            set_base_url(std::move(url));
        }
    }
    if (present(section, "qqqun")) {
        d.group_number = text_of(section, "qqqun");
        if (g_view != nullptr) {
            g_view->set_group_caption("群激活码在群公告里面群号码：" + d.group_number);
        }
    }
    if (present(section, "server")) {
        // Kept in two forms: the number for arithmetic such as display_server_number, the text in
        // the globals.
        d.server_number = integer_of(section, "server");
        g.server_number = platform::int64_to_text(d.server_number);
    }
    if (present(section, "area")) {
        d.area_number = integer_of(section, "area");
        g.area_number = platform::int64_to_text(d.area_number);
    }
    if (present(section, "areaname")) {
        g.area_name = text_of(section, "areaname");
    }
    // The notice, like the version, rate and world level below, is logged each time a section
    // carries it, so applying one section twice logs it twice.
    if (present(section, "gg")) {
        log_message(text_of(section, "gg"), kSystemChannel);
    }
    if (present(section, "ver")) {
        log_message("<白>当前服务器版本：<黄>Ver" + text_of(section, "ver"), kSystemChannel);
    }
    if (present(section, "exp")) {
        // The rate is only shown, not stored, so it stays the text that came in.
        const std::string rate = text_of(section, "exp");
        log_message("<白>服务器经验倍率：<黄>" + rate + "倍", kSystemChannel);
        if (g_view != nullptr) {
            g_view->set_exp_rate_caption(rate + "倍");
        }
    }
    if (present(section, "gamelvl")) {
        d.world_level = integer_of(section, "gamelvl");
        const std::string level = platform::int64_to_text(d.world_level);
        log_message("<白>服务器世界等级：<黄>" + level + "转", kSystemChannel);
        if (g_view != nullptr) {
            g_view->set_world_level_caption(level + "转");
        }
    }
    if (present(section, "payurl")) {
        d.pay_url = text_of(section, "payurl");
        if (g_view != nullptr) {
            g_view->set_pay_url_text(d.pay_url);
        }
    }
    if (present(section, "talk")) {
        d.talk_interval_default = integer_of(section, "talk");
        // The interval is stored even when no poll follows. The view is tested before it is asked
        // for permission, since it may be null.
        if (d.talk_interval_default > 0 && g_view != nullptr && g_view->broadcast_allowed()) {
            g_view->poll_chat();
        }
    }
    if (present(section, "upurl")) {
        d.update_notes_url = text_of(section, "upurl");
    }
    // Acts on the value without storing it, so each section with a number above 0 opens the notes
    // again. It comes after "upurl", so the new address is already in place when the view shows
    // them.
    if (integer_of(section, "updata") > 0 && g_view != nullptr) {
        g_view->show_update_notes();
        g_view->place_update_notes_box(dpi_scale(5), dpi_scale(5), dpi_scale(715), dpi_scale(355));
        g_view->select_welfare_tab(2);
        g_view->show_main_tab(30);
    }
    if (present(section, "hj_exp")) {
        const std::int64_t multiplier = section.member("hj_exp").as_int64();
        // Returning here skips nothing else only because this is the last key; one handled further
        // down would be missed whenever there is no view.
        if (g_view == nullptr) {
            return;
        }
        // A multiplier of 3 shows as "3倍"; 1 or less means no bonus and hides the line.
        if (multiplier >= 2) {
            g_view->show_illusion_multiplier("幻境多倍经验：" + platform::int64_to_text(multiplier) + "倍");
        } else {
            g_view->hide_illusion_multiplier();
        }
    }
}

} // namespace core
