/*
 * Fills and operates the page of the two passive skills 40 and 41. Opening it sends one "ng"
 * request, and g_page_loaded remembers that an answer came, so later openings only switch the
 * pictures. The figures reach the boxes through show_passive_bonuses, which matches each list
 * entry against kColumns. An upgrade sends its own request and writes no box itself; whatever
 * changed has to come back in the answer's sections.
 */
#include "character/internal_skills.h"

#include "core/display_scale.h"
#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "core/saturate.h"
#include "core/text_format.h"
#include "core/ui_picture.h"
#include "platform/controls.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <array>
#include <string>
#include <string_view>

namespace character {
namespace {

constexpr int kPagePicture = 273;

struct Column {
    std::int64_t skill;
    const char* name;
    const char* effect;
    // Name, level, effect, war merit, gold.
    std::array<const char*, 5> boxes;
};

// Boxes are told apart by their place in the list, not by the number in their name: the second
// skill counts down, so its name goes to box 20 and its gold cost to box 16.
constexpr std::array<Column, 2> kColumns = {{
    {40,
     "金钟罩",
     "%防御",
     {"编辑框_赞助地址1", "编辑框_赞助地址12", "编辑框_赞助地址13", "编辑框_赞助地址14",
      "编辑框_赞助地址15"}},
    {41,
     "铁布衫",
     "%魔防",
     {"编辑框_赞助地址20", "编辑框_赞助地址19", "编辑框_赞助地址18", "编辑框_赞助地址17",
      "编辑框_赞助地址16"}},
}};

bool g_page_loaded = false;

platform::Window main_window() {
    return platform::find_window(core::kMainWindowName);
}

void set_visible(const platform::Window& window, std::string_view name, bool visible) {
    if (window.has_control(name)) {
        window.control(name).set_visible(visible);
    }
}

void set_box(const platform::Window& window, const char* name, std::string_view text) {
    if (window.has_control(name)) {
        window.edit_box(name).set_text(text);
    }
}

// The next level costs (lvl + 1) * unit, so level 3 gives 40000 with unit 10000 and 40000000 with
// unit 10000000. The product is formed as a double and then saturated, so an extreme level cannot
// overflow the integer.
std::string grouped_cost(std::int64_t lvl, double unit) {
    return core::group_digits_by_four(
        platform::int64_to_text(core::saturate<std::int64_t>((static_cast<double>(lvl) + 1) * unit)));
}

} // namespace

void show_passive_bonuses(const core::JsonValue& list) {
    const platform::Window window = main_window();
    // Elements are counted from 1, so the loop includes count() itself.
    for (std::int32_t k = 1; k <= list.count(); ++k) {
        const core::JsonValue entry = list.element(k);
        const std::int64_t skillid = entry.member("skillid").as_int64();
        for (const Column& column : kColumns) {
            if (column.skill != skillid) {
                continue;
            }
            const std::int64_t lvl = entry.member("lvl").as_int64();
            const std::string level = platform::int64_to_text(lvl);
            set_box(window, column.boxes[0], column.name);
            set_box(window, column.boxes[1], level);
            set_box(window, column.boxes[2], "+" + level + column.effect);
            set_box(window, column.boxes[3], grouped_cost(lvl, 10000));
            set_box(window, column.boxes[4], grouped_cost(lvl, 10000000));
        }
    }
}

void upgrade_internal_skill(int n) {
    if (core::is_fight_running()) {
        core::log_message("战斗结束后再点。", core::kHintChannel);
        return;
    }
    const core::JsonValue answer =
        core::send_game_request(core::GameRequest("skill", "nglvup").field("id", n).text());
    // Without an answer nothing is applied or logged, and the boxes keep their old figures.
    if (!answer.is_null()) {
        core::apply_answer_and_log(answer, core::kHintChannel);
    }
}

void open_internal_skill_subpage() {
    const platform::Window window = main_window();
    if (!g_page_loaded) {
        if (window.has_control("图片框_内功")) {
            core::show_ui_picture(window.picture_box("图片框_内功"), kPagePicture);
        }
        const core::JsonValue answer = core::send_game_request(core::GameRequest("skill", "ng").text());
        // A failed load leaves before the pictures are switched and before the flag is set, so the
        // sub-page shown until now stays and the next opening sends the request again.
        if (answer.is_null()) {
            return;
        }
        core::apply_answer_sections(answer);
        g_page_loaded = true;
    }
    set_visible(window, "图片框_宝石", false);
    set_visible(window, "图片框_技能", false);
    set_visible(window, "图片框_内功", true);
    set_visible(window, "图片框_天书", false);
}

bool internal_skill_page_loaded() {
    return g_page_loaded;
}

void reset_internal_skills() {
    g_page_loaded = false;
}

void bind_internal_skill_handlers() {
    using platform::bind_handler;
    constexpr const char* kMain = core::kMainWindowName;
    bind_handler(kMain, "open_internal_skill_subpage", [] { open_internal_skill_subpage(); });
    bind_handler(kMain, "upgrade_internal_skill_40", [] { upgrade_internal_skill(40); });
    bind_handler(kMain, "upgrade_internal_skill_41", [] { upgrade_internal_skill(41); });
}

} // namespace character
