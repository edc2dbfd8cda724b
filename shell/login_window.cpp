/*
 * Runs the login window, from filling in the remembered account to handing the player on to the
 * zone choice. Creation restores the skin, account, password and music from the settings file and
 * the desktop's secret store; on_login_button sends the request, keeps the session token and
 * builds the zone buttons from the answer. What must last between events sits in login_state(),
 * while two hooks let other code supply the game entry and the update check. Handlers are bound by
 * name before the window is loaded.
 */
#include "shell/login_window.h"

#include "core/check_value.h"
#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/json_value.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/startup.h"
#include "core/window_forms.h"
#include "core/window_scaling.h"
#include "platform/files.h"
#include "platform/handler_registry.h"
#include "platform/machine_identity.h"
#include "platform/profile.h"
#include "platform/secret_store.h"
#include "platform/sound.h"
#include "platform/text_number.h"
#include "platform/window.h"
#include "shell/account_forms.h"
#include "shell/role_chooser.h"
#include "shell/role_creation.h"
#include "shell/skins.h"
#include "shell/zone_chooser.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <ctime>
#include <utility>

namespace shell {
namespace {

constexpr const char* kTrue = "真";
constexpr const char* kFalse = "假";
constexpr const char* kLastAccountKey = "最后读取名";
constexpr const char* kRememberKey = "记住密码";
// Where earlier versions kept the password, reversibly encrypted; it is
// read no more and removed when seen.
constexpr const char* kLegacyPasswordKey = "密码";
constexpr const char* kMusicKey = "背景音乐";
constexpr const char* kSkinKey = "皮肤";
constexpr const char* kMusicOn = "开";
constexpr const char* kMusicOff = "关";
constexpr const char* kLoginMusic = "/data/login.dll";

// Both stay empty until their setters are called, and an empty hook is passed over by its caller.
struct Hooks {
    EnterGameHook enter_game;
    std::function<void()> update_check;
};

Hooks& hooks() {
    static Hooks h;
    return h;
}

std::string read_setting(const char* section, const char* key, const char* default_value) {
    return platform::read_profile_string(core::settings_file(), section, key, default_value);
}

void write_setting(const char* section, const char* key, std::string_view value) {
    platform::write_profile_string(core::settings_file(), section, key, value);
}

// The music button's two faces: a note, and the note struck through.
std::string music_picture(bool on) {
    QImage image(26, 26, QImage::Format_RGB32);
    image.fill(on ? QColor(60, 120, 60) : QColor(90, 90, 90));
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(6, 15, 7, 5));
        painter.drawLine(QPointF(12.5, 17), QPointF(12.5, 5));
        painter.drawLine(QPointF(12.5, 5), QPointF(19, 8));
        if (!on) {
            painter.setPen(QPen(QColor(220, 60, 60), 2));
            painter.drawLine(QPointF(4, 22), QPointF(22, 4));
        }
    }
    // The picture is returned as the bytes of a PNG file held in memory, so no image file has to
    // be present.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The two pictures are drawn on the first call and reused. The tag, not the picture, carries the
// state that on_login_music_toggled reads.
void set_music_button(const platform::Window& window, bool on) {
    static const std::string on_picture = music_picture(true);
    static const std::string off_picture = music_picture(false);
    const auto button = window.button("按钮4");
    button.set_picture(on ? on_picture : off_picture);
    button.set_tag(on ? kMusicOn : kMusicOff);
}

void play_login_music() {
    platform::play_music_file(platform::program_file(kLoginMusic));
}

// The password is kept only in the desktop's secret store; without one it
// is not remembered, and the player is told so once per run.
void remember_password(const std::string& account, const std::string& password) {
    auto& store = platform::secret_store();
    // A store that is there but refuses the entry ends in the same notice as having no store.
    if (store.available() && store.store(kPasswordService, account, password)) {
        return;
    }
    if (!login_state().no_secret_store_told) {
        login_state().no_secret_store_told = true;
        core::log_message("<黄>本机没有可用的密码保管处，密码不会被记住，下次登录请重新输入。",
                          core::kHintChannel);
    }
}

void forget_password(const std::string& account) {
    if (!account.empty()) {
        platform::secret_store().remove(kPasswordService, account);
    }
}

void remove_legacy_password() {
    platform::delete_profile_key(core::settings_file(), kRememberSection, kLegacyPasswordKey);
}

// Copies the updater files into the program folder under other names; a source file that does not
// exist is skipped.
void copy_updater_files_once() {
    auto& state = login_state();
    if (state.updater_files_copied) {
        return;
    }
    // Set first, so a failed copy is not tried again.
    state.updater_files_copied = true;
    const auto updater = platform::program_file("/data/updata.exe");
    if (platform::file_exists(updater)) {
        platform::copy_file_over(updater, platform::program_file("/更新游戏.exe"));
    }
    const auto repair = platform::program_file("/更新游戏.bat");
    if (platform::file_exists(repair)) {
        platform::copy_file_over(repair, platform::program_file("/修复游戏.bat"));
    }
}

void on_update_timer(const platform::Window& window) {
    // The period goes back to 0 before the check, so the timer that on_login_window_created starts
    // with 10 fires for one check and not over and over.
    window.timer("时钟1").set_period(0);
    if (hooks().update_check) {
        hooks().update_check();
    }
}

} // namespace

LoginState& login_state() {
    static LoginState state;
    return state;
}

// The two choosers are reset along with the state, so no zones or roles of an earlier login
// remain.
void reset_login_state() {
    login_state() = LoginState{};
    zone_chooser() = ZoneChooser{};
    role_chooser() = RoleChooser{};
}

void set_enter_game_hook(EnterGameHook hook) {
    hooks().enter_game = std::move(hook);
}

void hand_over_to_game(const core::JsonValue& answer) {
    if (hooks().enter_game) {
        hooks().enter_game(answer);
    }
}

void set_update_check_hook(std::function<void()> hook) {
    hooks().update_check = std::move(hook);
}

// With a local clock at UTC+8, 1970-01-01 08:00 is read as 28800 seconds; taking off 8 hours gives
// 0, the Unix time of that moment. Mode 1 keeps the 28800.
std::string unix_time_text(int mode) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The wall-clock time read as if it were UTC.
    std::int64_t seconds = static_cast<std::int64_t>(timegm(&local));
    if (mode != 1) {
        seconds -= 8 * 3600;
    }
    return platform::int64_to_text(seconds);
}

// n is the caller's number, not the container's index: 1, 2 and 3 show pages 0, 1 and 2, while 4,
// 5 and 6 show the page of the same index. Another n leaves the page as it is. The title is made
// visible first, so the pages without one have to hide it again.
void show_login_page(const platform::Window& window, int n) {
    const auto title = window.label("标签_登录标题");
    const auto pages = window.page_container("选择夹1");
    title.set_visible(true);
    switch (n) {
    case 1:
        pages.set_current_page(0);
        title.set_caption("请登录");
        break;
    case 2:
        pages.set_current_page(1);
        title.set_caption("创建新账号");
        break;
    case 3:
        pages.set_current_page(2);
        title.set_caption("修改密码");
        break;
    case 4:
        set_role_creation_pictures(window);
        pages.set_current_page(4);
        title.set_caption("创建角色");
        // The choice starts from 1 and 1 each time the page opens, whatever was picked before.
        login_state().new_role_job = 1;
        login_state().new_role_sex = 1;
        break;
    case 5:
        pages.set_current_page(5);
        title.set_visible(false);
        break;
    case 6:
        pages.set_current_page(6);
        title.set_visible(false);
        break;
    default:
        break;
    }
}

void on_login_window_created(const platform::Window& window) {
    const auto& g = core::globals();
    core::scale_window_for_dpi(window);
    window.set_caption(g.game_caption);
    // The index is set before load_skin; a settings file without the key counts as skin "0".
    set_skin_index(skin_from_text(read_setting(core::kSystemSection, kSkinKey, "0")));
    load_skin(window);
    window.set_height(core::dpi_scale(390));
    if (g.dpi_hint_visible) {
        window.label("标签_dpi提示").set_visible(true);
    }
    show_login_page(window, 1);

    const auto account = window.edit_box("编辑框1");
    // An empty last account means that nobody has logged in with this settings file yet; the
    // password lookup and the focus change below are then skipped.
    const std::string last_account = read_setting(kRememberSection, kLastAccountKey, "");
    account.set_text(last_account);
    const auto remember = window.check_box("选择框1");
    // Without a stored value the default is ticked. When the store has no entry for the account,
    // the password box is filled with an empty text.
    if (read_setting(kRememberSection, kRememberKey, kTrue) == kTrue) {
        remember.set_checked(true);
        if (!last_account.empty() && platform::secret_store().available()) {
            window.edit_box("编辑框2").set_text(
                platform::secret_store().lookup(kPasswordService, last_account).value_or(std::string()));
        }
    } else {
        remember.set_checked(false);
    }

    // Music is on unless the settings say otherwise. The file keeps "真" or "假", while the button's
    // tag uses "开" or "关", so the two must not be compared with each other.
    const bool music = read_setting(core::kSystemSection, kMusicKey, kTrue) == kTrue;
    set_music_button(window, music);
    if (music) {
        play_login_music();
    }

    // Asked of the box itself: with the account filled in, the password is what the player reaches
    // for next.
    if (!account.text().empty()) {
        window.edit_box("编辑框2").focus();
    }
    if (g.started_without_launcher) {
        window.timer("时钟1").set_period(10);
    }
}

void on_remember_account_toggled(const platform::Window& window) {
    const bool ticked = window.check_box("选择框1").checked();
    write_setting(kRememberSection, kRememberKey, ticked ? kTrue : kFalse);
    if (!ticked) {
        // The last saved account and the one in the box can differ, so the passwords of both are
        // removed.
        forget_password(read_setting(kRememberSection, kLastAccountKey, ""));
        forget_password(window.edit_box("编辑框1").text());
        remove_legacy_password();
    }
}

void on_login_music_toggled(const platform::Window& window) {
    // The tag was set by set_music_button; each branch changes the button, the setting and the
    // sound together so they keep agreeing.
    if (window.button("按钮4").tag() != kMusicOn) {
        set_music_button(window, true);
        write_setting(core::kSystemSection, kMusicKey, kTrue);
        play_login_music();
    } else {
        set_music_button(window, false);
        write_setting(core::kSystemSection, kMusicKey, kFalse);
        platform::stop_music();
    }
}

void on_password_key_pressed(const platform::Window& window, int key) {
    // 13 is the Enter key. It calls the login directly, past the button, so the button's disabled
    // state has to be asked here or Enter could start a second login while one is running.
    if (key == 13 && !window.button("按钮1").disabled()) {
        on_login_button(window);
    }
}

void on_login_button(const platform::Window& window) {
    copy_updater_files_once();

    const std::string account = window.edit_box("编辑框1").text();
    const std::string password = window.edit_box("编辑框2").text();
    if (account.empty() || password.empty()) {
        core::show_message_dialog("账号或密码不能为空！", core::message_notice);
        return;
    }
    const auto login = window.button("按钮1");
    // Disabled while the request is out; each return below this line enables the button again, and
    // a new one must do the same.
    login.set_disabled(true);

    auto& g = core::globals();
    // The fingerprint and the time go both into the check value and into the request's fields, so
    // each is computed once and reused. A second call for the time could already give the next
    // second.
    const std::string var = platform::compute_machine_fingerprint();
    const std::string t = unix_time_text(0);
    // The check value covers the texts as typed; the form encoding below
    // only protects the body's field boundaries.
    const std::string val = core::make_check_value(account, password + var + t);
    const auto request = core::GameRequest("account", "login")
                             .typed("username", account)
                             .typed("password", password)
                             .field("val", val)
                             .field("var", var)
                             .field("t", t)
                             .field("server", static_cast<std::int64_t>(g.configured_server));
    const auto answer = core::send_game_request(request.text());
    // The player may have closed the window while the request was out.
    if (answer.is_null() || !window.exists()) {
        login.set_disabled(false);
        return;
    }

    core::apply_answer_sections(answer);
    // Stored before the zones are looked at; enter_game refuses to go on while the token is empty.
    g.session_token = answer.member("md5").as_text();
    const auto zones = answer.member("area");
    // An empty list would leave the player on a zone page with nothing to
    // choose and no way back.
    if (zones.type() != core::json_array || zones.count() == 0) {
        core::show_message_dialog("获取服务器信息出错，请稍后再试！", core::message_notice);
        login.set_disabled(false);
        return;
    }

    zone_chooser().build_zone_buttons(window, zones);
    // Written only after a usable zone list has come, so a failed login leaves the remembered
    // account as it was.
    write_setting(kRememberSection, kLastAccountKey, account);
    remove_legacy_password();
    // An unticked box stores nothing here; entries from before were removed when it was unticked.
    if (window.check_box("选择框1").checked()) {
        remember_password(account, password);
    }

    // With a single zone there is nothing to choose, so its number is taken directly and the zone
    // page is skipped. element counts from 1, so element(1) is that zone.
    if (zones.count() == 1) {
        zone_chooser().choose_zone(window, text_to_whole(zones.element(1).member("area").as_text()));
    } else {
        show_login_page(window, 5);
    }
    login.set_disabled(false);
}

void bind_login_window_handlers() {
    using platform::Event;
    // Most handlers need just the window, so this adapter unpacks it from the event; the password
    // box also needs the key and is bound separately below.
    const auto bind = [](const char* name, void (*handler)(const platform::Window&)) {
        platform::bind_handler(kLoginWindow, name, [handler](const Event& event) { handler(event.window); });
    };
    bind("on_login_window_created", on_login_window_created);
    bind("on_remember_account_toggled", on_remember_account_toggled);
    bind("on_login_music_toggled", on_login_music_toggled);
    bind("on_login_button", on_login_button);
    bind("check_for_updates", on_update_timer);
    bind("on_zone_group_button", on_zone_group_button);
    bind("on_zone_button", on_zone_button);
    bind("on_role_button", on_role_button);
    bind_account_form_handlers();
    platform::bind_handler(kLoginWindow, "on_password_key_pressed",
                           [](const Event& event) { on_password_key_pressed(event.window, event.key); });
    // Binds "show_login_page_1" to "show_login_page_3". n is captured by value, so each handler
    // keeps its own page number after the loop has ended.
    for (int n = 1; n <= 3; ++n) {
        platform::bind_handler(kLoginWindow, "show_login_page_" + std::to_string(n),
                               [n](const Event& event) { show_login_page(event.window, n); });
    }
}

void open_login_window() {
    // Forms and handlers come before the load, so that on_login_window_created is already bound
    // when the window is created.
    core::register_window_forms_of(kLoginWindow);
    bind_login_window_handlers();
    platform::load_window(kLoginWindow);
}

} // namespace shell
