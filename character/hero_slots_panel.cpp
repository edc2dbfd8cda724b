/*
 * Manages three hero slots: switching, creating and deleting heroes, plus the avatar pictures that
 * follow the current job and sex. switch_hero either asks the server to change to a filled slot
 * or, for an empty one, remembers its number and opens the creation frame. The frame's buttons
 * store a job and sex in new_hero_choice, and create_hero sends them with the remembered number.
 * Answers are applied as sections, and set_hero_slot and set_active_hero_slot turn slot data into
 * button captions and states.
 */
#include "character/hero_slots_panel.h"

#include "character/user_record.h"
#include "core/choice_picture.h"
#include "core/display_scale.h"
#include "core/fight_state.h"
#include "core/game_entry.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/json_value.h"
#include "core/main_tabs.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "core/services/combat.h"
#include "core/services/items.h"
#include "core/ui_picture.h"
#include "platform/handler_registry.h"
#include "platform/sprite_canvas.h"
#include "platform/window.h"

#include <QBuffer>
#include <QImage>
#include <limits>
#include <string>

namespace character {
namespace {

constexpr std::array<const char*, 3> kSlotButtons = {"按钮_职业1", "按钮_职业2", "按钮_职业3"};
constexpr std::array<const char*, 3> kJobButtons = {"图形按钮1", "图形按钮2", "图形按钮3"};
constexpr std::array<const char*, 2> kSexButtons = {"图形按钮4", "图形按钮5"};

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

// Job 1: 47 and 48, job 2: 43 and 44, job 3: 45 and 46; none for another job.
int avatar_picture(std::int64_t job, std::int64_t sex) {
    const int first = job == 1 ? 47 : job == 2 ? 43 : job == 3 ? 45 : 0;
    if (first == 0) {
        return 0;
    }
    return sex == 1 ? first : first + 1;
}

// Bytes that Qt cannot decode leave the image null, which fitted tests for.
QImage image_of(const std::string& bytes) {
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
    return image;
}

std::string png_of(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out.toStdString();
}

// The top bar's box is smaller than the fight pages' avatars: the picture is
// shrunk to fit it, keeping its proportions.
std::string fitted(const std::string& bytes, int width, int height) {
    // Pictures that already fit, cannot be decoded or have no box to fit go back unchanged, so
    // nothing is enlarged or encoded again without need. A 100 by 200 picture in a 50 by 50 box
    // becomes 25 by 50.
    const QImage image = image_of(bytes);
    if (image.isNull() || width < 1 || height < 1 || (image.width() <= width && image.height() <= height)) {
        return bytes;
    }
    return png_of(image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// A click that leaves the button up is turned back into a pressed one, so the chosen job or sex
// keeps its button down.
void press_again_when_released(const char* name) {
    const platform::PictureButton button = main_window().picture_button(name);
    if (!button.pressed()) {
        button.set_pressed(true);
    }
}

// The frame's picture buttons get their faces the first time it shows in
// a window.
void show_creation_frame() {
    const platform::Window window = main_window();
    // Outlives the calls and holds the instance number of the window whose buttons were last given
    // faces. A window with another number gets them again, while reopening the frame in the same
    // window skips the work.
    static std::uint64_t faced_window = 0;
    if (faced_window != window.instance()) {
        faced_window = window.instance();
        static constexpr std::array<const char*, 5> glyphs = {"战", "法", "道", "男", "女"};
        // Must stay in the order of glyphs: three jobs, then two sexes. Both arrays are read with
        // the same i.
        const std::array<const char*, 5> names = {kJobButtons[0], kJobButtons[1], kJobButtons[2],
                                                  kSexButtons[0], kSexButtons[1]};
        for (std::size_t i = 0; i < names.size(); ++i) {
            const platform::PictureButton button = window.picture_button(names[i]);
            const int width = button.width();
            const int height = button.height();
            button.set_picture(core::choice_picture(glyphs[i], width, false, height), false);
            button.set_picture(core::choice_picture(glyphs[i], width, true, height), true);
        }
    }
    window.control("图片框_创建英雄").show_in_front();
}

void on_slot_right_released(int n) {
    // Comes before the dialog, so the player is not asked to confirm something a running fight
    // rules out.
    if (core::is_fight_running()) {
        core::log_message("战斗结束后再点。", core::kHintChannel);
        return;
    }
    if (!core::show_message_dialog("确定删除角色需？", core::message_confirmation)) {
        return;
    }
    hero_slots_panel().delete_hero(n);
}

void on_create_button() {
    const platform::Button button = main_window().button("按钮1");
    // Disabled while the request runs, so a second press cannot send another creation meanwhile.
    button.set_disabled(true);
    hero_slots_panel().create_hero(new_hero_choice().job, new_hero_choice().sex);
    button.set_disabled(false);
}

} // namespace

int HeroSlotsPanel::get_hero_job() const {
    // A code no int holds is no job at all.
    return m_job >= std::numeric_limits<int>::min() && m_job <= std::numeric_limits<int>::max()
               ? static_cast<int>(m_job)
               : 0;
}

// Keeps the sex even when the window has no doll canvas. Any value but 2 shows picture 9. The
// avatars do not change until refresh_hero_avatar is called.
void HeroSlotsPanel::set_hero_sex(std::int64_t sex) {
    m_sex = sex;
    const platform::Window window = main_window();
    if (window.has_control("动画框_纸娃娃")) {
        core::show_ui_background(platform::SpriteCanvas(window.control("动画框_纸娃娃")), sex == 2 ? 10 : 9);
    }
}

void HeroSlotsPanel::refresh_hero_avatar() const {
    auto& combat = core::combat_services();
    const int picture = avatar_picture(m_job, m_sex);
    // A job without a picture leaves every avatar as it was.
    if (picture != 0) {
        const platform::PictureBox box = main_window().picture_box("图片框1");
        // Just this box gets shrunk bytes; the fight panels below are handed the picture number.
        box.set_picture(
            fitted(core::load_pack_resource(picture, core::kUiPackage), box.width(), box.height()));
        combat.illusion_realm_panel.set_avatar(picture);
        combat.world_boss_panel.set_avatar(picture);
        combat.escort_panel.set_avatar(picture);
        combat.boss_home_panel.set_avatar(picture);
    }
    // Outside the picture test, so the own HP is refreshed even for a job without an avatar.
    combat.boss_home_panel.set_own_hp(static_cast<double>(stored_int("zhp")));
    if (picture != 0) {
        combat.secret_realm_panel.set_avatar(picture);
    }
}

// An absent job or sex leaves the stored one, so the two may arrive in separate calls. The
// captions are redone after either.
void HeroSlotsPanel::set_hero_slot(int n, std::optional<std::int64_t> job, std::optional<std::int64_t> sex) {
    if (n < 1 || n > 3) {
        return;
    }
    const auto index = static_cast<std::size_t>(n - 1);
    if (job) {
        m_slot_jobs[index] = *job;
    }
    if (sex) {
        m_slot_sexes[index] = *sex;
    }
    refresh_hero_slot_buttons();
}

void HeroSlotsPanel::refresh_hero_slot_buttons() const {
    const platform::Window window = main_window();
    const auto& names = core::job_names();
    for (std::size_t i = 0; i < kSlotButtons.size(); ++i) {
        const std::int64_t job = m_slot_jobs[i];
        const std::int64_t sex = m_slot_sexes[i];
        // Codes the caption tables have no entry for leave the slot "创建".
        std::string caption = "创建";
        if (job >= 1 && job <= 3 && (sex == 1 || sex == 2)) {
            // Job 2 with sex 1 takes names[1] followed by the male sign. The test above keeps job
            // - 1 within the three names.
            caption = names[static_cast<std::size_t>(job - 1)] + (sex == 1 ? "(♂)" : "(♀)");
        }
        window.button(kSlotButtons[i]).set_caption(caption);
    }
}

// Disables the active hero's button and enables the other two, so the player cannot switch to the
// hero already in play. A number outside 1 to 3 is stored but leaves the buttons as they were.
void HeroSlotsPanel::set_active_hero_slot(std::int64_t n) {
    m_active_slot = n;
    if (n < 1 || n > 3) {
        return;
    }
    const platform::Window window = main_window();
    for (std::size_t i = 0; i < kSlotButtons.size(); ++i) {
        window.button(kSlotButtons[i]).set_disabled(static_cast<std::int64_t>(i) + 1 == n);
    }
}

// A slot counts as filled by its job alone. A null answer to the switch returns before anything is
// cleared, so the old hero's items stay on show.
void HeroSlotsPanel::switch_hero(int n) {
    if (n < 1 || n > 3) {
        return;
    }
    if (m_slot_jobs[static_cast<std::size_t>(n - 1)] != 0) {
        const core::JsonValue answer =
            core::send_game_request(core::GameRequest("user", "jobset").field("id", n).text());
        if (answer.is_null()) {
            return;
        }
        core::apply_answer_sections(answer);
        const auto& items = core::item_services();
        // Cleared before the list is loaded, since seats the new hero leaves empty would otherwise
        // go on showing the old hero's equipment.
        items.equipment_doll.clear();
        items.load_item_list(3, 0);
        // Every gem seat: the new hero's gems may fill fewer seats than the old one's.
        items.gem_seat_panel.clear(0);
        items.load_item_list(4, 0);
        core::log_message(answer.member("t").as_text(), core::kHintChannel);
        // Runs after the sections were applied, so the picture is chosen from the job and sex as
        // they then stand.
        refresh_hero_avatar();
        return;
    }
    const std::int64_t lvl = stored_int("lvl");
    // Level 9 is refused and level 10 passes; slot 3 needs 20 in the same way, and slot 1 has no
    // limit. The ingots named in the hints are not checked here.
    if (n == 2 && lvl < 10) {
        core::log_message("开启第二位英雄需要等级10级和10元宝！", core::kHintChannel);
        return;
    }
    if (n == 3 && lvl < 20) {
        core::log_message("开启第三位英雄需要等级20级和20元宝！", core::kHintChannel);
        return;
    }
    // Has to be kept, because the frame's create button passes a job and a sex but no slot number.
    m_slot_being_created = n;
    show_creation_frame();
}

void HeroSlotsPanel::create_hero(int job, int sex) {
    // A job or sex of 0 counts as not chosen, and a slot number outside 1 to 3 means that no slot
    // was picked; nothing is sent then.
    if (m_slot_being_created < 1 || m_slot_being_created > 3 || job == 0 || sex == 0) {
        return;
    }
    const core::JsonValue answer = core::send_game_request(core::GameRequest("user", "newjob")
                                                               .field("id", m_slot_being_created)
                                                               .field("job", job)
                                                               .field("sex", sex)
                                                               .text());
    // The frame stays open after a null answer, so the choice can be sent again. Any other answer
    // closes it, whatever its message says.
    if (answer.is_null()) {
        return;
    }
    main_window().control("图片框_创建英雄").set_visible(false);
    core::apply_answer_and_log(answer, core::kHintChannel);
}

// Neither asks for confirmation nor edits the slot arrays: on_slot_right_released asks beforehand,
// and a slot changes through the answer's sections.
void HeroSlotsPanel::delete_hero(int n) {
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("user", "deljob").field("id", n).text());
    if (!answer.is_null()) {
        core::apply_answer_and_log(answer, core::kHintChannel);
    }
}

HeroSlotsPanel& hero_slots_panel() {
    static HeroSlotsPanel panel;
    return panel;
}

NewHeroChoice& new_hero_choice() {
    static NewHeroChoice choice;
    return choice;
}

// Releases the other two buttons but does not press its own, which the handler has done before the
// call. Job 2 releases buttons 1 and 3. A job outside 1 to 3 touches no button but is still
// stored.
void choose_new_hero_job(int job) {
    const platform::Window window = main_window();
    for (int other = 1; other <= 3; ++other) {
        if (other != job && job >= 1 && job <= 3) {
            window.picture_button(kJobButtons[static_cast<std::size_t>(other - 1)]).set_pressed(false);
        }
    }
    new_hero_choice().job = job;
}

void choose_new_hero_sex(int sex) {
    // Releases the opposite button: sex 1 releases the second, any other value the first.
    main_window().picture_button(sex == 1 ? kSexButtons[1] : kSexButtons[0]).set_pressed(false);
    new_hero_choice().sex = sex;
}

void reset_hero_slots() {
    hero_slots_panel() = HeroSlotsPanel();
    // The pending choice goes too, so a job picked before the reset cannot slip into the next
    // creation.
    new_hero_choice() = NewHeroChoice();
}

void bind_hero_slot_handlers() {
    using platform::bind_handler;
    constexpr const char* kMain = core::kMainWindowName;
    for (int n = 1; n <= 3; ++n) {
        const std::string number = std::to_string(n);
        // n is captured by value, since the handler runs long after the loop variable is gone.
        bind_handler(kMain, "switch_hero_" + number, [n] { hero_slots_panel().switch_hero(n); });
        bind_handler(kMain, "delete_hero_" + number, [n] { on_slot_right_released(n); });
        bind_handler(kMain, "choose_new_hero_job_" + number, [n] {
            press_again_when_released(kJobButtons[static_cast<std::size_t>(n - 1)]);
            choose_new_hero_job(n);
        });
    }
    for (int sex = 1; sex <= 2; ++sex) {
        bind_handler(kMain, "choose_new_hero_sex_" + std::to_string(sex), [sex] {
            press_again_when_released(kSexButtons[static_cast<std::size_t>(sex - 1)]);
            choose_new_hero_sex(sex);
        });
    }
    bind_handler(kMain, "create_hero", [] { on_create_button(); });
    bind_handler(kMain, "close_hero_creation",
                 [] { main_window().control("图片框_创建英雄").set_visible(false); });
}

} // namespace character
