/*
 * Keeps the player's guild record and drives the guild pages. A section of a server answer is
 * merged key by key into one shared record, and a key's effect, where it has one, redraws the
 * controls that show it. Button handlers go through command and load, which send a request, hand
 * the answer on to be applied, and reload or redraw what the action may have changed. The player's
 * role comes from comparing names with that record, so the record must be loaded before the role
 * buttons are set. setup must run first, since it creates the rows the later calls fill.
 */
#include "social/guild_panel.h"

#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/help.h"
#include "core/main_tabs.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "core/services/character.h"
#include "core/services/items.h"
#include "core/ui_picture.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/sprite_canvas.h"
#include "platform/text_number.h"
#include "platform/window.h"
#include "social/guild_record.h"
#include "social/main_controls.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace social {
namespace {

using core::dpi_scale;

constexpr int kGuildListPage = 10;
constexpr int kOwnGuildPage = 11;
constexpr int kHelpTopic = 50;
// Slack for the lower limits on typed numbers, so that a value a rounding error below 1 or 20
// still passes.
constexpr double kTolerance = 0.0000001;

// The stored value of a key as a decimal number.
std::string stored_number(std::string_view key) {
    return platform::int64_to_text(guild_info().member(key).as_int64());
}

std::string stored_text(std::string_view key) {
    return guild_info().member(key).as_text();
}

void redraw_doll_name_line() {
    core::item_services().equipment_doll.show_name_and_guild_title();
}

void show_pair(std::string_view label, std::string_view caption, std::string_view low,
               std::string_view high) {
    set_label(label, std::string(caption) + stored_number(low) + " - " + stored_number(high));
}

void show_supplies_needed() {
    // The level squared times 120, in units of 10000.
    const double level = static_cast<double>(guild_info().member("lvl").as_int64());
    // The product counts units of 10000 and the four zeros are added as text: level 5 gives 25 *
    // 120 = 3000, shown as 3000,0000.
    set_box_text("编辑框_升级所需物资",
                 platform::int64_to_text(platform::truncate_to_int64(level * level * 120)) + ",0000");
}

// The caption set here is more than text: on_dig_button reads it back to decide between starting
// and stopping, so both places must use the same wording.
void show_digging_state() {
    const bool digging = guild_info().member("guaji").as_int64() == 1;
    platform::Button(main_control("按钮_开始挖矿")).set_caption(digging ? "停止挖矿" : "开始挖矿");
    platform::Timer(main_control("时钟_挖矿")).set_period(digging ? 1000 : 0);
    if (!digging) {
        // A dig that stopped, by whatever answer, starts its next count at 0.
        guild_panel().reset_dig_seconds();
    }
}

// An empty effect means the key is only stored; apply_guild_section tests for that before calling.
struct SectionKey {
    std::string_view key;
    std::function<void()> effect;
};

// The record's keys in the order a section applies them.
const std::vector<SectionKey>& section_keys() {
    const auto members = [] {
        set_label("标签_行会成员", "成员数：" + stored_number("user") + "/" + stored_number("alluser"));
    };
    const auto contribution = [] {
        set_label("标签_贡献值", "贡献值：" + stored_number("useroffer") + "/" + stored_number("alloffer"));
    };
    // The returned lambda keeps string_views, not strings, and lives in a static table, so the
    // arguments must be literals or other text that lasts as long as the program.
    const auto pair = [](std::string_view label, std::string_view caption, std::string_view low,
                         std::string_view high) { return [=] { show_pair(label, caption, low, high); }; };
    static const std::vector<SectionKey> keys = {
        {"id", {}},
        {"name",
         [] {
             set_label("标签2", "行会：" + stored_text("name"));
             set_label("标签_行会", stored_text("name"));
         }},
        {"master", {}},
        {"username",
         [] {
             set_label("标签_行会会长", "行会会长：" + stored_text("username"));
             redraw_doll_name_line();
         }},
        {"fname", redraw_doll_name_line},
        {"gg", [] { set_box_text("编辑框_行会公告", stored_text("gg")); }},
        {"lvl",
         [] {
             set_label("标签_行会等级", "行会等级：" + stored_number("lvl") + "级");
             show_supplies_needed();
         }},
        {"sqlvl", [] { set_box_text("编辑框_行会限制等级", stored_number("sqlvl")); }},
        {"offer",
         [] {
             set_label("标签_行会物资", "总物资：" + stored_number("offer"));
             // The panel keeps its own copy of the total supplies, which is brought up to date
             // here whenever the record's value is.
             guild_panel().supplies(guild_info().member("offer").as_int64(), true);
         }},
        {"date", {}},
        {"user", members},
        {"alluser", members},
        {"useroffer", contribution},
        {"alloffer",
         [contribution] {
             contribution();
             // Multiplied as a double, so a large total cannot overflow a 64-bit integer.
             const double value = static_cast<double>(guild_info().member("alloffer").as_int64()) * 100;
             set_box_text("编辑框_行会名称3", platform::double_to_text(value));
         }},
        {"hp", [] { set_label("标签_属性_气血2", "生命加成：" + stored_number("hp")); }},
        {"mp", [] { set_label("标签_属性_法力2", "法力加成：" + stored_number("mp")); }},
        {"a1", pair("标签_属性_攻击3", "攻击加成：", "a1", "a2")},
        {"a2", pair("标签_属性_攻击3", "攻击加成：", "a1", "a2")},
        {"b1", pair("标签_属性_魔法3", "魔法加成：", "b1", "b2")},
        {"b2", pair("标签_属性_魔法3", "魔法加成：", "b1", "b2")},
        {"c1", pair("标签_属性_道术3", "道术加成：", "c1", "c2")},
        {"c2", pair("标签_属性_道术3", "道术加成：", "c1", "c2")},
        {"d1", pair("标签_属性_防御3", "防御加成：", "d1", "d2")},
        {"d2", pair("标签_属性_防御3", "防御加成：", "d1", "d2")},
        {"e1", pair("标签_属性_魔防3", "魔防加成：", "e1", "e2")},
        {"e2", pair("标签_属性_魔防3", "魔防加成：", "e1", "e2")},
        {"zhp", [] { set_label("标签_属性_气血1", "生命加成：" + stored_number("zhp")); }},
        {"zmp", [] { set_label("标签_属性_法力1", "法力加成：" + stored_number("zmp")); }},
        {"za1", pair("标签_属性_攻击2", "攻击加成：", "za1", "za2")},
        {"za2", pair("标签_属性_攻击2", "攻击加成：", "za1", "za2")},
        {"zb1", pair("标签_属性_魔法2", "魔法加成：", "zb1", "zb2")},
        {"zb2", pair("标签_属性_魔法2", "魔法加成：", "zb1", "zb2")},
        {"zc1", pair("标签_属性_道术2", "道术加成：", "zc1", "zc2")},
        {"zc2", pair("标签_属性_道术2", "道术加成：", "zc1", "zc2")},
        {"zd1", pair("标签_属性_防御2", "防御加成：", "zd1", "zd2")},
        {"zd2", pair("标签_属性_防御2", "防御加成：", "zd1", "zd2")},
        {"ze1", pair("标签_属性_魔防2", "魔防加成：", "ze1", "ze2")},
        {"ze2", pair("标签_属性_魔防2", "魔防加成：", "ze1", "ze2")},
        {"zf1", [] { set_label("标签_属性_幸运值2", "幸运值加成： +" + stored_number("zf1")); }},
        {"speed", {}},
        {"guaji", show_digging_state},
        {"guajitime", [] { set_label("标签_贡献值12", stored_text("guajitime")); }},
    };
    return keys;
}

// Created on first use and kept for the whole run, so references handed out by guild_info stay
// valid; a reset replaces the content, not the object.
core::JsonValue& info_record() {
    static core::JsonValue record;
    return record;
}

void refuse(std::string_view message) {
    core::log_message(message, core::kHintChannel);
}

} // namespace

core::JsonValue& guild_info() {
    return info_record();
}

// The leader's name is compared first, so a player stored under both names counts as leader. A
// name that matches neither is a plain member, which also covers players outside the guild.
GuildRole guild_role_of(std::string_view name) {
    if (name == guild_info().member("username").as_text()) {
        return GuildRole::leader;
    }
    if (name == guild_info().member("fname").as_text()) {
        return GuildRole::vice_leader;
    }
    return GuildRole::member;
}

GuildRole own_guild_role() {
    return guild_role_of(core::user_data().member("name").as_text());
}

GuildPanel& guild_panel() {
    static GuildPanel panel;
    return panel;
}

// Panel and record are reset together, or the panel would show one state and the record another.
// The fresh panel has none of the rows made by setup, which has to run again before the pages are
// used.
void reset_guild_panel() {
    guild_panel() = GuildPanel{};
    info_record() = core::JsonValue();
}

// Merges a section into the record. Keys that are absent or null keep their old value, so a
// partial answer is fine, but a null cannot erase anything. Keys outside section_keys are ignored.
void apply_guild_section(const core::JsonValue& section) {
    if (section.type() != core::json_object) {
        return;
    }
    core::JsonValue& record = guild_info();
    // On first use, or after a reset, the record is not yet an object and is made one before
    // members are set.
    if (record.type() != core::json_object) {
        record.type(core::json_object);
    }
    for (const SectionKey& entry : section_keys()) {
        core::JsonValue value = section.member(entry.key);
        if (value.is_null()) {
            continue;
        }
        // Stored before the effect runs, because the effects read the record and not the section.
        record.set_member(entry.key, value.copy());
        if (entry.effect) {
            entry.effect();
        }
    }
}

void GuildPanel::setup() {
    const platform::SpriteCanvas list_canvas(main_control("动画框_行会列表"));
    for (int i = 1; i <= kRows; ++i) {
        // Row tops are 33 units apart before scaling: row 1 at 31, row 12 at 394.
        m_list_rows.at(row_of(i)).create(list_canvas, i, dpi_scale(6), dpi_scale(33 * i - 2));
    }
    m_current_list = guild_list;
    m_page = {1, 1, 1};
    for (const auto& [canvas, picture] :
         {std::pair{"动画框_行会列表", 131}, std::pair{"动画框_成员列表", 178},
          std::pair{"动画框_申请列表", 179}, std::pair{"动画框_行会仓库", 182}}) {
        core::show_ui_background(platform::SpriteCanvas(main_control(canvas)), picture);
    }
    create_skill_cards();
    create_member_rows();
    create_applicant_rows();
    // The tab that refresh opens the first time; select_tab(4) loads the guild record itself.
    m_current_tab = 4;
    create_warehouse_cells();
}

// Getter and setter in one: value counts only when set is true, and the result is the total after
// any change.
std::int64_t GuildPanel::supplies(std::int64_t value, bool set) {
    if (set) {
        m_total_supplies = value;
    }
    return m_total_supplies;
}

// Works like supplies: value is ignored unless set is true. The list chosen here is the one that
// paging, hovering and clicking act on.
int GuildPanel::list_type(int value, bool set) {
    if (set) {
        m_current_list = value;
    }
    return m_current_list;
}

// Works in three steps: check the input and build the request, send it and apply the answer, then
// reload what the action changed. A refused input, an unknown action or a null answer returns
// false before the third step.
bool GuildPanel::command(int action, const std::string& text) {
    using core::GameRequest;
    // The number a text starts with, for the checks; the text itself is sent.
    const double typed_number = platform::text_to_double(text);
    const auto non_negative = [&] {
        // Cuts off the fraction and lifts negative numbers to 0: 2.9 gives 2 and -3 gives 0.
        return std::max<std::int64_t>(platform::truncate_to_int64(typed_number), 0);
    };
    // An id below 10000 counts as nobody chosen; that includes the 0 left by forget_selection.
    const bool member_chosen = m_selected_member_id >= 10000;
    std::optional<GameRequest> request;
    std::int64_t log_page = 0;
    switch (action) {
    case 1:
        if (text.empty()) {
            refuse("请输入行会名称！");
            return false;
        }
        request = GameRequest("hh", "new").typed("name", text);
        break;
    case 2:
        if (text.empty()) {
            refuse("请输入行会公告！");
            return false;
        }
        if (text == guild_info().member("gg").as_text()) {
            refuse("公告未修改。");
            return false;
        }
        // The notice and the join level share one request name; the field that is not meant is
        // sent empty, here lvl and in action 5 gg.
        request = GameRequest("hh", "ggg").typed("gg", text).field("lvl", "");
        break;
    case 3:
        if (typed_number < 1 - kTolerance) {
            refuse("请输入正确的捐赠数量！");
            return false;
        }
        request = GameRequest("hh", "gave").typed("num", text);
        break;
    case 4:
        request = GameRequest("hh", "out");
        break;
    case 5:
        // 19 is refused and 20 passes; text that does not start with a number high enough ends
        // here too.
        if (typed_number < 20 - kTolerance) {
            refuse("请输入行会限制加入的等级,最低不能低于20级！");
            return false;
        }
        request = GameRequest("hh", "ggg").field("gg", "").typed("lvl", text);
        break;
    case 6:
    case 7:
    case 13:
    case 20: {
        if (!member_chosen) {
            refuse("请选中一个行会成员。");
            return false;
        }
        // Must list each action number of the case labels above: one without an entry would leave
        // request empty, and it is dereferenced below without a test.
        static constexpr std::pair<int, std::string_view> kActions[] = {
            {6, "seat"}, {7, "fseat"}, {13, "hhout"}, {20, "look"}};
        for (const auto& [number, name] : kActions) {
            if (number == action) {
                request = GameRequest("hh", name).field("userid", m_selected_member_id);
            }
        }
        break;
    }
    case 8:
        request = GameRequest("hh", "lvlup");
        break;
    case 9:
        request = GameRequest("hh", "skillup").typed("id", text);
        break;
    case 10:
        request = GameRequest("hh", "applyin").typed("id", text);
        break;
    case 11:
        request = GameRequest("hh", "applyno").typed("userid", text);
        break;
    case 12:
        request = GameRequest("hh", "applyok").typed("userid", text);
        break;
    case 14:
        request = GameRequest("hh", "dellog");
        break;
    case 15:
        // Uses the item selected in the warehouse; only the amount comes from the text.
        request = GameRequest("hh", "itembuy").field("id", m_selected_item_id).field("num", non_negative());
        break;
    case 16:
        request = GameRequest("hh", "itemset").field("id", m_selected_item_id).field("price", non_negative());
        break;
    case 18:
        request = GameRequest("hh", "guaji");
        break;
    case 19:
        request = GameRequest("hh", "guajioff").field("type", 1);
        break;
    case 21:
        request = GameRequest("hh", "applyhz");
        break;
    case 99:
        // Pages start at 1, so stepping back from page 1, which asks for 0, loads page 1 again.
        log_page = std::max<std::int64_t>(platform::truncate_to_int64(typed_number), 1);
        request = GameRequest("hh", "loadlog").field("page", log_page);
        break;
    default:
        return false;
    }

    // Each case that gets this far has filled request; the others have returned.
    const core::JsonValue answer = core::send_game_request(request->text());
    // Written before the null check, so the box shows the page asked for even when no answer came.
    // turn_log_page counts from this box.
    if (action == 99) {
        set_box_text("编辑框_行会名称1", platform::int64_to_text(log_page));
    }
    if (answer.is_null()) {
        return false;
    }
    core::apply_answer_and_log(answer, core::kHintChannel);

    switch (action) {
    case 1:
        // The record is loaded first because open_guild_page ends in refresh, which looks at the
        // stored guild id to choose between the guild list and the own guild.
        load(1);
        open_guild_page();
        break;
    case 6:
    case 7:
    case 13:
        // These actions can change the leader, the vice leader or the members, so both record and
        // member list are fetched again. The redraw also forgets the selection, so the next such
        // action needs a new choice.
        load(1);
        load(4);
        redraw_page(member_list);
        break;
    case 9:
        load(2);
        load(1);
        break;
    case 11:
    case 12:
        load(5);
        redraw_page(applicant_list);
        break;
    case 14:
        // Goes through load(3) back into command with action 99, which has no follow-up of its
        // own, so the recursion ends there.
        load(3);
        break;
    case 19:
        // With the count at 0, the next clock tick works it out again from the stored start time.
        m_dig_seconds = 0;
        break;
    case 21:
        // The role may have changed with the answer, so the buttons are set again from the record.
        apply_role_buttons();
        break;
    default:
        break;
    }
    // True means that an answer came and was applied, not that the server agreed to the action.
    return true;
}

// Fetches one part of the guild data by number; a number outside the table, other than 3, returns
// false without a request. Loading does not redraw the member or applicant rows, so callers that
// need them call redraw_page afterwards.
bool GuildPanel::load(int what) {
    static constexpr std::pair<int, std::string_view> kLoads[] = {
        {1, "loadone"}, {2, "loadskill"}, {4, "loaduser"}, {5, "loadapply"}, {6, "loaditem"}};
    // The log needs a page number and is fetched by action 99 of command, starting at page 1.
    if (what == 3) {
        return command(99, "1");
    }
    for (const auto& [number, action] : kLoads) {
        if (number != what) {
            continue;
        }
        // Cleared before the request is sent, so the cells stay empty when no answer comes.
        if (what == 6) {
            // A full reload shows exactly the records of the answer.
            clear_warehouse();
        }
        const core::JsonValue answer = core::send_game_request(core::GameRequest("hh", action).text());
        if (answer.is_null()) {
            return false;
        }
        core::apply_answer_and_log(answer, core::kHintChannel);
        return true;
    }
    return false;
}

// Tab 0 is the list of all guilds on its own main page; 1 to 7 are tabs of the own-guild page. Tab
// 7 only switches the view and loads nothing.
void GuildPanel::select_tab(int tab) {
    if (tab < 0 || tab > 7) {
        return;
    }
    if (tab > 0) {
        core::show_main_tab(kOwnGuildPage);
        // The container counts its pages from 0, so tab 1 is page 0.
        platform::PageContainer(main_control("选择夹2")).set_current_page(tab - 1);
    }
    switch (tab) {
    case 0:
        load_guild_list();
        list_type(guild_list, true);
        core::show_main_tab(kGuildListPage);
        break;
    case 1:
        // Set before the redraw so that the row handlers already work on the list being shown.
        // Tabs 3 to 7 leave the current list as it was.
        list_type(member_list, true);
        load(4);
        redraw_page(member_list);
        break;
    case 2:
        list_type(applicant_list, true);
        load(5);
        redraw_page(applicant_list);
        break;
    case 3:
        load(6);
        break;
    case 4:
        load(1);
        break;
    case 5:
        load(3);
        break;
    case 6:
        load(2);
        break;
    default:
        break;
    }
    // The guild list is not remembered, so refresh returns to the last tab of the own-guild page.
    if (tab > 0) {
        m_current_tab = tab;
    }
}

void GuildPanel::refresh() {
    // No positive id means the record holds no guild: the player gets the list of all guilds and
    // the own-guild tabs are not opened.
    if (guild_info().member("id").as_int64() <= 0) {
        select_tab(0);
        load(1);
        load_guild_list();
        return;
    }
    select_tab(m_current_tab);
    apply_role_buttons();
    // The help text is fetched once per panel; reset_guild_panel clears the flag along with the
    // rest.
    if (!m_help_loaded) {
        m_help_loaded = true;
        const std::string help = core::show_help_topic(kHelpTopic, false);
        core::show_tagged_text(platform::RichTextBox(main_control("超级编辑框_行会帮助")), help,
                               core::rtf_prologue());
    }
}

// Shows, hides and renames the controls by role. Leader and vice leader may handle applicants and
// expel members; appointing, handing over, clearing the log and pricing are for the leader alone.
void GuildPanel::apply_role_buttons() {
    const GuildRole role = own_guild_role();
    const bool leader = role == GuildRole::leader;
    const bool officer = leader || role == GuildRole::vice_leader;
    for (std::string_view name : {"按钮_行会申请列表", "按钮_行会请出"}) {
        main_control(name).set_visible(officer);
    }
    // on_notice_button reads this caption to choose between saving the notice and taking over the
    // guild, so the texts must match there.
    const platform::Button notice(main_control("按钮_行会公告修改"));
    notice.set_caption(leader ? "修改公告" : "接管行会");
    // For anyone but the leader the button's visibility is left as it is; only the caption
    // changes.
    if (leader) {
        notice.set_visible(true);
    }
    main_control("按钮_行会退出").set_visible(!leader);
    for (std::string_view name : {"按钮_任命副会长", "按钮_行会转让", "按钮_行会清空日志", "标签_贡献值7",
                                  "编辑框_数量2", "按钮_行会价格修改"}) {
        main_control(name).set_visible(leader);
    }
    set_label("标签_贡献值6", leader ? "取出数量：" : "兑换数量：");
    platform::Button(main_control("按钮_行会兑换")).set_caption(leader ? "取 出" : "兑 换");
}

void GuildPanel::open_guild_page() {
    const core::JsonValue user = core::user_data();
    // Level 19 with met at 0 is turned away; level 20, or any other value of met, gets in.
    if (user.member("met").as_int64() == 0 && user.member("lvl").as_int64() <= 19) {
        core::log_message("行会20级开放。", core::kHintChannel);
        return;
    }
    const platform::Control button = main_control("按钮_行会按钮");
    // Held down while refresh sends its requests, so a second click cannot start another round.
    button.set_disabled(true);
    refresh();
    button.set_disabled(false);
}

namespace {

// The button that raised the event stays disabled while its action runs.
void guarded(const std::function<void()>& action) {
    // The control is taken before the action runs, so the same one is enabled again whatever the
    // action does to other controls.
    const platform::Control button = platform::event_source();
    button.set_disabled(true);
    action();
    button.set_disabled(false);
}

bool confirmed(std::string_view question) {
    return core::show_message_dialog(question, core::message_confirmation);
}

// The question, with the selected member's name on a second line when one
// is selected: the player sees whom the action is for.
std::string about_selected_member(std::string_view question) {
    std::string text(question);
    // With nobody selected the bare question is still asked; command then refuses the action after
    // the player confirms.
    if (const std::string name = guild_panel().selected_member_name(); !name.empty()) {
        text += "<br>" + name;
    }
    return text;
}

// One handler serves all the tab buttons and tells them apart by control name, so a renamed button
// needs its entry changed here. Two buttons lead to tab 4, and an unknown name does nothing.
void on_guild_tab_button() {
    static constexpr std::pair<std::string_view, int> kTabs[] = {
        {"按钮_行会列表", 0}, {"按钮_行会成员", 1}, {"按钮_行会申请列表", 2},
        {"按钮_行会仓库", 3}, {"按钮_行会中心", 4}, {"按钮51", 4},
        {"按钮_行会日志", 5}, {"按钮_行会技能", 6}, {"按钮_行会挖矿", 7}};
    const std::string name = platform::event_source().name();
    for (const auto& [button, tab] : kTabs) {
        if (name == button) {
            guild_panel().select_tab(tab);
            return;
        }
    }
}

void toggle_found_frame() {
    const platform::Control frame = main_control("外形框_创建行会");
    frame.set_visible(!frame.visible());
    // Asks the frame again after the toggle: only opening it moves the focus to the name box.
    if (frame.visible()) {
        main_control("编辑框_行会名称").focus();
    }
}

void on_notice_button() {
    // Read before guarded runs and passed on by value: the caption tells what the player clicked,
    // even if the answer renames the button.
    const bool change = platform::Button(main_control("按钮_行会公告修改")).caption() == "修改公告";
    guarded([change] {
        if (change) {
            guild_panel().command(2, box_text("编辑框_行会公告"));
        } else {
            guild_panel().command(21, "");
        }
    });
}

// An action asked first, then sent with its button held down.
void confirmed_command(std::string_view question, int action) {
    // The question comes before guarded, so the button is not locked while the dialog is open. The
    // actions sent this way take no text.
    if (!confirmed(question)) {
        return;
    }
    guarded([action] { guild_panel().command(action, ""); });
}

// Buttons that belong to one guild, applicant or skill carry its id in their tag, which command
// sends as the request's id.
void command_with_source_tag(int action) {
    guild_panel().command(action, platform::event_source().tag());
}

void on_dig_button() {
    // Uses the caption set by show_digging_state: action 19 stops a running dig and 18 starts one.
    const bool stop = platform::Button(main_control("按钮_开始挖矿")).caption() == "停止挖矿";
    guarded([stop] { guild_panel().command(stop ? 19 : 18, ""); });
}

void refresh_warehouse() {
    const platform::Control canvas = main_control("动画框_行会仓库");
    const platform::Control button = platform::event_source();
    // load(6) empties the cells before the answer fills them again, so the canvas is disabled
    // along with the button until that is done.
    canvas.set_disabled(true);
    button.set_disabled(true);
    guild_panel().load(6);
    canvas.set_disabled(false);
    button.set_disabled(false);
}

// The log page next to the one in the page box (its leading number).
void turn_log_page(int step) {
    const double page = platform::text_to_double(box_text("编辑框_行会名称1"));
    // From page 3 the steps ask for 2 or 4; command raises anything below 1 to 1.
    guild_panel().command(99, platform::int64_to_text(platform::truncate_to_int64(page + step)));
}

} // namespace

// Ties the window's handler names to the panel. The lambdas capture nothing and fetch panel, text
// boxes and event source when the event comes, so they use the values of that moment and still
// work after a reset.
void bind_guild_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_handler(window, "open_guild_page", [] { guild_panel().open_guild_page(); });
    bind_handler(window, "on_guild_tab_button", on_guild_tab_button);
    bind_handler(window, "toggle_guild_found_frame", toggle_found_frame);
    // The name is read inside the guarded action; an empty one is refused by command before
    // anything is sent.
    bind_handler(window, "found_guild",
                 [] { guarded([] { guild_panel().command(1, box_text("编辑框_行会名称")); }); });
    bind_handler(window, "on_guild_notice_button", on_notice_button);
    bind_handler(window, "donate_to_guild",
                 [] { guarded([] { guild_panel().command(3, box_text("编辑框_行会名称4")); }); });
    bind_handler(window, "leave_guild", [] { confirmed_command("确定退出行会？", 4); });
    bind_handler(window, "set_guild_join_level",
                 [] { guarded([] { guild_panel().command(5, box_text("编辑框_行会限制等级")); }); });
    // The question is built at the click, so it names the member selected then.
    bind_handler(window, "hand_over_guild",
                 [] { confirmed_command(about_selected_member("确定让位会长？"), 6); });
    bind_handler(window, "appoint_vice_leader", [] { guarded([] { guild_panel().command(7, ""); }); });
    bind_handler(window, "raise_guild_level", [] { guarded([] { guild_panel().command(8, ""); }); });
    bind_handler(window, "expel_guild_member",
                 [] { confirmed_command(about_selected_member("确定踢出成员？"), 13); });
    bind_handler(window, "show_guild_member_info", [] { guild_panel().command(20, ""); });
    bind_handler(window, "refresh_guild_members", [] { guild_panel().load(4); });
    bind_handler(window, "refresh_guild_applicants", [] { guild_panel().load(5); });
    bind_handler(window, "apply_to_guild", [] { command_with_source_tag(10); });
    bind_handler(window, "accept_guild_applicant", [] { guarded([] { command_with_source_tag(12); }); });
    bind_handler(window, "reject_guild_applicant", [] { command_with_source_tag(11); });
    bind_handler(window, "guild_previous_page", [] { guild_panel().previous_page(); });
    bind_handler(window, "guild_next_page", [] { guild_panel().next_page(); });
    bind_handler(window, "on_guild_rows_mouse_moved",
                 [](const platform::Event& event) { guild_panel().hover_rows(event.x, event.y); });
    bind_handler(window, "on_guild_rows_click",
                 [](const platform::Event& event) { guild_panel().click_rows(event.x, event.y); });

    bind_handler(window, "on_guild_warehouse_mouse_moved",
                 [](const platform::Event& event) { guild_panel().hover_warehouse(event.x, event.y); });
    bind_handler(window, "on_guild_warehouse_click",
                 [](const platform::Event& event) { guild_panel().click_warehouse(event.x, event.y); });
    bind_handler(window, "refresh_guild_warehouse", refresh_warehouse);
    bind_handler(window, "exchange_guild_item",
                 [] { guarded([] { guild_panel().command(15, box_text("编辑框_数量1")); }); });
    bind_handler(window, "set_guild_item_price",
                 [] { guarded([] { guild_panel().command(16, box_text("编辑框_数量2")); }); });
    bind_handler(window, "upgrade_guild_skill", [] { guarded([] { command_with_source_tag(9); }); });
    bind_handler(window, "on_dig_button", on_dig_button);
    bind_handler(window, "on_dig_clock_tick", [] { guild_panel().dig_clock_tick(); });
    bind_handler(window, "tick_dig_radio",
                 [] { platform::RadioButton(platform::event_source()).set_checked(true); });
    bind_handler(window, "upgrade_digging_skill", upgrade_digging_skill);
    bind_handler(window, "refresh_guild_log", [] { guild_panel().load(3); });
    bind_handler(window, "clear_guild_log", [] { guild_panel().command(14, ""); });
    // Both log buttons share turn_log_page and differ only in the sign of the step.
    bind_handler(window, "guild_log_previous_page", [] { turn_log_page(-1); });
    bind_handler(window, "guild_log_next_page", [] { turn_log_page(1); });
}

} // namespace social
