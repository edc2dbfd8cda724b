/*
 * Looks up a player on the server and fills the profile panel from the answer. The view button and
 * the opener registered with the shell services both lead to show_player_profile, which sends the
 * request, places the panel, prepares the doll canvas and then fills labels, slots and guild line
 * from separate parts of the answer. The slots, the guild line's object number and a look-up
 * counter are shared between calls. build_doll has to run before slots or guild line are filled,
 * because it creates the objects they draw on.
 */
#include "shell/player_profile.h"

#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/equip_slot.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/json_value.h"
#include "core/main_tabs.h"
#include "core/markup_colours.h"
#include "core/message_log.h"
#include "core/resource_pack.h"
#include "core/services/shell.h"
#include "core/text_format.h"
#include "core/ui_picture.h"
#include "platform/handler_registry.h"
#include "platform/sprite_canvas.h"
#include "platform/text_number.h"
#include "platform/window.h"
#include "shell/frame_drag.h"
#include "shell/main_window.h"

#include <array>

namespace shell {
namespace {

constexpr const char* kPanel = "图片框_查看玩家";
constexpr const char* kDoll = "动画框_纸娃娃_查看";
constexpr const char* kCloseButton = "按钮176";
constexpr int kGuildLayer = 999;
// Slots are numbered from 1 to this count, and slot n sits at index n - 1 in both the rectangle
// table and the slot vector.
constexpr int kSlotCount = 13;

struct Rect {
    int x, y, width, height;
};

// The slot rectangles of the viewed doll, unscaled.
constexpr std::array<Rect, kSlotCount> kSlotRects = {{
    {5, 12, 52, 117},
    {58, 75, 58, 85},
    {68, 43, 34, 29},
    {130, 42, 36, 33},
    {130, 81, 36, 33},
    {4, 132, 36, 33},
    {129, 132, 36, 33},
    {4, 171, 36, 33},
    {129, 171, 36, 33},
    {4, 209, 36, 33},
    {46, 209, 36, 33},
    {88, 209, 36, 33},
    {129, 209, 36, 33},
}};

struct ProfileState {
    // Either empty or exactly kSlotCount long; build_doll fills it, and show_items indexes it
    // without a check of its own.
    std::vector<core::EquipSlot> slots;
    int guild_text = 0;
    // Counts look-ups, so an answer knows whether a newer one started
    // while it waited.
    std::uint64_t lookups = 0;
};

ProfileState& state() {
    static ProfileState s;
    return s;
}

platform::Window main_window() {
    return platform::find_window(kMainWindow);
}

// An empty Control stands for a missing one, and the close and drag handlers pass it on untested.
platform::Control find(const platform::Window& window, std::string_view name) {
    return window.has_control(name) ? window.control(name) : platform::Control();
}

// A label missing from the window is passed over, so the rest of the profile still fills.
void set_label(const platform::Window& window, std::string_view name, std::string_view caption) {
    if (window.has_control(name)) {
        window.label(name).set_caption(caption);
    }
}

// Goes through a 64-bit integer, so large ids and totals are not cut to 32 bits.
std::string number_of(const core::JsonValue& user, std::string_view key) {
    return platform::int64_to_text(user.member(key).as_int64());
}

// With 12 under the low key and 30 under the high key the text is "12 - 30".
std::string range_of(const core::JsonValue& user, std::string_view low, std::string_view high) {
    return number_of(user, low) + " - " + number_of(user, high);
}

void place_panel(const platform::Window& window, std::string_view placement) {
    const platform::Control panel = find(window, kPanel);
    const platform::Control close = find(window, kCloseButton);
    using core::dpi_scale;
    // On the leaderboards tab the panel has its own place and a smaller height, and `placement`
    // plays no part.
    if (core::current_main_tab() == core::main_page_leaderboards) {
        panel.move(dpi_scale(250), dpi_scale(87), dpi_scale(186), dpi_scale(473));
        close.set_visible(false);
    } else {
        const bool chat_at_right =
            window.has_control("选择框_设置聊天界面") && window.check_box("选择框_设置聊天界面").checked();
        // With the chat at the right, an empty placement puts the panel at 994, while
        // kPlacementLeft keeps it at 57. With the chat elsewhere both end at 57.
        if (chat_at_right && placement != kPlacementLeft) {
            panel.move(dpi_scale(994), dpi_scale(13), dpi_scale(186), dpi_scale(496));
        } else {
            panel.move(dpi_scale(57), dpi_scale(87), dpi_scale(186), dpi_scale(496));
        }
        // Needed because the same button is hidden by a look-up on the leaderboards tab and would
        // otherwise stay hidden.
        close.set_visible(true);
    }
    // Shown only after the move, so the panel does not appear at its old place first.
    panel.show_in_front();
}

// The slots and the guild line are built once per doll canvas.
void build_doll(const platform::SpriteCanvas& canvas) {
    ProfileState& s = state();
    // The first slot remembers the canvas it was created on. A different canvas means the stored
    // slots and text object belong to an older doll, so all of them are made anew.
    if (!s.slots.empty() && s.slots.front().canvas() == canvas) {
        return;
    }
    s.slots.assign(kSlotCount, core::EquipSlot());
    using core::dpi_scale;
    s.guild_text = canvas.create_object(0, dpi_scale(8), dpi_scale(5), false);
    canvas.set_layer(s.guild_text, kGuildLayer);
    for (int n = 1; n <= kSlotCount; ++n) {
        const Rect& r = kSlotRects[static_cast<std::size_t>(n - 1)];
        s.slots[static_cast<std::size_t>(n - 1)].create(canvas, n, dpi_scale(r.x), dpi_scale(r.y),
                                                        dpi_scale(r.width), dpi_scale(r.height));
    }
}

void show_user(const platform::Window& window, const platform::SpriteCanvas& canvas,
               const core::JsonValue& user) {
    std::string name_line = user.member("name").as_text();
    const std::int64_t title = user.member("title").as_int64();
    // A title of 0 or below means none, and the name stands alone.
    if (title > 0) {
        const core::JsonValue& titles = core::core_data_tables().title_table;
        // Titles count from 1, so title 3 reads the third row. The range is checked in 64 bits
        // before the cast, so the cast cannot change the number; one past the end gives an empty
        // title name.
        const std::string title_name =
            title <= titles.count()
                ? titles.element(static_cast<std::int32_t>(title)).member("name").as_text()
                : "";
        name_line += "(" + title_name + ")";
    }
    set_label(window, "标签_姓名1", name_line);
    // Set on each look-up because the canvas is reused between players; any value other than 2, a
    // missing one included, gets picture 9.
    core::show_ui_background(canvas, user.member("sex").as_int64() == 2 ? 10 : 9);
    set_label(window, "标签_属性_等级", "等级：" + core::record_level_text(user));
    // The control names do not follow the contents: 攻击4 carries life and 攻击5 carries mana.
    set_label(window, "标签_属性_攻击4", "生命：" + number_of(user, "zhp"));
    set_label(window, "标签_属性_攻击5", "法力：" + number_of(user, "zmp"));
    set_label(window, "标签_属性_攻击1", "攻击：" + range_of(user, "za1", "za2"));
    set_label(window, "标签_属性_魔法1", "魔法：" + range_of(user, "zb1", "zb2"));
    set_label(window, "标签_属性_道术1", "道术：" + range_of(user, "zc1", "zc2"));
    set_label(window, "标签_属性_防御1", "防御：" + range_of(user, "zd1", "zd2"));
    set_label(window, "标签_属性_魔防1", "魔防：" + range_of(user, "ze1", "ze2"));
    set_label(window, "标签_属性_幸运值1", "幸运：+ " + number_of(user, "zf1"));
    set_label(window, "标签_姓名61", "ID：" + number_of(user, "id"));
}

void show_items(const core::JsonValue& list) {
    auto& slots = state().slots;
    for (int n = 1; n <= kSlotCount; ++n) {
        core::JsonValue match;
        bool matched = false;
        // The scan runs to the end without stopping at a match, so of two items for the same slot
        // the later one is shown.
        for (std::int32_t i = 1; i <= list.count(); ++i) {
            core::JsonValue element = list.element(i);
            // Seats are folded to slot numbers before comparing. An item whose folded seat lies
            // outside 1 to 13 matches no slot and is not shown.
            if (core::fold_equip_seat(element.member("seat").as_int64()) == n) {
                match = std::move(element);
                matched = true;
            }
        }
        core::EquipSlot& slot = slots[static_cast<std::size_t>(n - 1)];
        if (matched) {
            slot.set_item(match);
        } else {
            // Without this the slot would go on showing an item of the player viewed before.
            slot.clear();
        }
    }
}

void show_guild(const platform::SpriteCanvas& canvas, const core::JsonValue& guild,
                const std::string& viewed) {
    const int line = state().guild_text;
    // "hh" of a player without a guild: null, or not an object at all.
    if (guild.type() != core::json_object) {
        // The text object outlives each look-up, so it must be hidden or the previous player's
        // guild would remain.
        canvas.set_object_visible(line, false);
        return;
    }
    std::string text = guild.member("name").as_text();
    const std::string title = guild.member("titlea").as_text();
    if (!title.empty()) {
        text += "(" + title + ")";
    }
    // The rank is worked out by comparing names, with the leader tested before the deputy. For
    // guild "Oak" with title "Elder", a viewed player equal to "username" gives "Oak(Elder) 会长";
    // one equal to neither name counts as a member.
    if (guild.member("username").as_text() == viewed) {
        text += " 会长";
    } else if (guild.member("fname").as_text() == viewed) {
        text += " 副会长";
    } else {
        text += " 成员";
    }
    // Read from the globals on each call, so a changed default font takes effect with the next
    // profile.
    const core::FontRecord& f = core::globals().default_font;
    const platform::FontStyle font{f.angle, f.bold, f.italic, f.underline, f.strike_out, f.size, f.name};
    canvas.set_text(line, text, font, core::kSilver);
    canvas.set_object_visible(line, true);
}

} // namespace

// Hands out the live vector. Do not keep references to its elements across a reset, which empties
// it.
std::vector<core::EquipSlot>& viewed_player_slots() {
    return state().slots;
}

int viewed_player_guild_text() {
    return state().guild_text;
}

// Emptying the slots also makes the next build_doll create everything again, even for the same
// canvas.
void reset_player_profile_state() {
    state() = ProfileState{};
}

void show_player_profile(std::int64_t id, bool id_given, std::string_view name, bool name_given,
                         std::string_view placement) {
    std::string request;
    // The id takes precedence when both are given; an id below 1 ends the call and does not fall
    // back to the name.
    if (id_given) {
        if (id < 1) {
            return;
        }
        request = core::GameRequest("user", "look").field("id", id).text();
    } else if (name_given) {
        // Encoded: a name taken from someone's chat line must not add fields.
        request = core::GameRequest("user", "look").typed("name", name).text();
    } else {
        return;
    }
    // Counted only once a request is certain, so a rejected call does not cancel a look-up still
    // waiting. If look-up 5 waits while 6 starts, 5 finds the counter at 6 and drops its answer.
    const std::uint64_t lookup = ++state().lookups;
    const core::JsonValue answer = core::send_game_request(request);
    if (answer.is_null() || lookup != state().lookups) {
        return; // failed (already reported), or a newer look-up owns the panel
    }

    // Logged before the panel is looked for, so the server's message reaches the player even where
    // the window has no profile panel.
    const std::string message = answer.member("t").as_text();
    if (!message.empty()) {
        core::log_message(message, core::kHintChannel);
    }
    const platform::Window window = main_window();
    if (!window.has_control(kPanel) || !window.has_control(kDoll)) {
        return;
    }
    place_panel(window, placement);
    const platform::SpriteCanvas canvas(window.control(kDoll));
    build_doll(canvas);

    const core::JsonValue user = answer.member("user");
    std::string viewed_name;
    // Missing parts are passed over: without "user" the labels keep their text, and without "item"
    // the slots keep their contents.
    if (!user.is_null()) {
        show_user(window, canvas, user);
        // Taken from the record and not from the request, because a look-up by id carries no name
        // to compare with the guild's.
        viewed_name = user.member("name").as_text();
    }
    const core::JsonValue list = answer.member("item");
    if (!list.is_null()) {
        show_items(list);
    }
    // Called even when the answer has no guild, since that is the case in which the old line has
    // to be hidden.
    show_guild(canvas, answer.member("hh"), viewed_name);
}

void on_profile_close_button() {
    // Only hides the panel; slots and guild line stay built for the next look-up.
    find(main_window(), kPanel).set_visible(false);
}

void on_view_player_button() {
    const platform::Window window = main_window();
    if (!window.has_control("编辑框_查看角色")) {
        return;
    }
    const std::string name = window.edit_box("编辑框_查看角色").text();
    if (!name.empty()) {
        // The id of 0 is ignored because id_given is false, so the check for ids below 1 does not
        // apply.
        show_player_profile(0, false, name, true, "");
    }
}

void on_profile_paper_doll_mouse_moved(int x, int y) {
    // The position goes to every slot without a hit test here. Before the first profile the vector
    // is empty and nothing happens.
    for (auto& slot : state().slots) {
        slot.hover(x, y);
    }
}

void drag_profile_panel() {
    drag_frame(find(main_window(), kPanel));
}

void bind_player_profile_handlers() {
    using platform::bind_handler;
    using platform::Event;
    bind_handler(kMainWindow, "on_profile_close_button", [] { on_profile_close_button(); });
    bind_handler(kMainWindow, "on_view_player_button", [] { on_view_player_button(); });
    bind_handler(kMainWindow, "on_profile_paper_doll_mouse_moved",
                 [](const Event& event) { on_profile_paper_doll_mouse_moved(event.x, event.y); });
    bind_handler(kMainWindow, "drag_profile_panel", [] { drag_profile_panel(); });
    // Lets other code open a profile without including this header. The flags by_id and by_name
    // become id_given and name_given, so a request by id with id 0 sends nothing.
    core::shell_services().show_player_profile.set([](const core::PlayerProfileRequest& request) {
        show_player_profile(request.id, request.by_id, request.name, request.by_name, request.placement);
    });
}

} // namespace shell
