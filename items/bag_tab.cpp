/*
 * Routes the bag tab's pointer events and button clicks to the bag panel or the warehouse panel,
 * whichever grid control is visible at that moment. Most button handlers follow one path: refuse
 * with a logged hint while a fight runs, disable the button, forward the action, enable it again.
 * The grid toggle flips the visibility on which that choice rests and drops the bag selection. The
 * smelt confirmation keeps its click count and last click time in the shared tab state and reads
 * time through a replaceable clock. Nothing reacts until bind_bag_tab_handlers has run.
 */
#include "items/bag_tab.h"

#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/services/items.h"
#include "core/sound_effect.h"
#include "items/bag_panel.h"
#include "items/forge_panel.h"
#include "items/warehouse_panel.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/window.h"

#include <chrono>
#include <string_view>
#include <utility>

namespace items {
namespace {

constexpr const char* kFightOver = "战斗结束后再点。";
constexpr const char* kNoActionInFight = "战斗中不允许任何操作，如强行操作造成任何损失无法挽回。";

// A steady clock does not jump when the system time is changed, so the gap between two smelt
// clicks stays a true interval.
std::int64_t steady_milliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::function<std::int64_t()>& clock() {
    static std::function<std::int64_t()> c = steady_milliseconds;
    return c;
}

// The grid's visibility is itself the state; there is no separate flag to keep in step with it.
bool bag_shown() {
    return core::main_window_control("动画框_背包").visible();
}

// The fight guard of the buttons that ask: true (and the reason logged)
// while a fight runs.
bool refused_in_fight(const char* message) {
    if (!core::is_fight_running()) {
        return false;
    }
    core::log_message(message, core::kHintChannel);
    return true;
}

// Runs `action` with the button disabled, enabled again on every path.
template <class F> void with_button_disabled(std::string_view name, F action) {
    const platform::Control button = core::main_window_control(name);
    button.set_disabled(true);
    action();
    // The control is looked up again by name, so the enable reaches whichever control carries that
    // name after the action.
    core::main_window_control(name).set_disabled(false);
}

void use_selected_item() {
    if (refused_in_fight(kNoActionInFight)) {
        return;
    }
    with_button_disabled("按钮13", [] {
        if (bag_shown()) {
            bag_panel().use_selected(0);
        } else {
            core::item_services().warehouse_panel.use_selected();
        }
    });
}

void sell_selected_item() {
    if (refused_in_fight(kFightOver)) {
        return;
    }
    with_button_disabled("按钮12", [] {
        if (bag_shown()) {
            bag_panel().sell_selected();
        } else {
            core::item_services().warehouse_panel.sell_selected();
        }
    });
}

void store_or_take_out_selected() {
    if (refused_in_fight(kFightOver)) {
        return;
    }
    with_button_disabled("按钮_存取", [] {
        if (bag_shown()) {
            bag_panel().store_selected();
        } else {
            core::item_services().warehouse_panel.move_selected_to_bag();
        }
        // Runs after a move in either direction, so neither a bag selection nor the quantity frame
        // outlives it.
        bag_panel().set_selection(0);
    });
}

void lock_selected_item() {
    with_button_disabled("按钮_加锁", [] {
        // The caption decides the request: "加锁" sends 1 and other text sends 0. Renaming the
        // button therefore changes what is sent.
        const int flag = platform::Button(core::main_window_control("按钮_加锁")).caption() == "加锁" ? 1 : 0;
        if (bag_shown()) {
            bag_panel().lock_selected(flag);
        } else {
            core::item_services().warehouse_panel.lock_selected(flag);
        }
    });
}

void put_selected_into_forge() {
    if (refused_in_fight(kFightOver)) {
        return;
    }
    if (bag_shown()) {
        bag_panel().put_selected_into_forge();
    } else {
        core::log_message("仓库道具无法直接放入！", core::kHintChannel);
    }
}

void confirm_put_into_collection() {
    if (refused_in_fight(kFightOver)) {
        return;
    }
    if (!bag_shown()) {
        core::log_message("仓库道具无法放入神兵图鉴。", core::kHintChannel);
        return;
    }
    // The button is disabled only after a yes; a no leaves items and button as they were.
    if (core::show_message_dialog("确定放入图鉴？", core::message_confirmation)) {
        with_button_disabled("按钮_存取1", [] { bag_panel().put_selected_into_collection(); });
    }
}

void open_consignment() {
    if (refused_in_fight(kFightOver)) {
        return;
    }
    if (!bag_shown()) {
        core::log_message("仓库道具无法寄售。", core::kHintChannel);
        return;
    }
    with_button_disabled("按钮101", [] { bag_panel().open_consignment(); });
}

void consign_selected() {
    with_button_disabled("按钮100", [] { bag_panel().consign_selected(); });
}

// "整理" of the bag tab (按钮15) and of the forge frame (按钮83): the grid
// on show is ordered; both disable 按钮15.
void tidy_items() {
    with_button_disabled("按钮15", [] {
        if (bag_shown()) {
            bag_panel().sort();
        } else {
            warehouse_panel().tidy_page();
        }
        core::play_sound_effect(12);
    });
}

void show_bag_tab() {
    // Cleared before the page is shown, because toggle_bag_warehouse reads this flag;
    // open_forge_view shows the same page with the flag at 1.
    set_forge_view_open(0);
    core::show_main_tab(core::main_page_bag);
}

// Adapts a BagPanel method taking coordinates to an event handler. The panel is fetched at the
// event, not at binding.
void bind_grid_event(std::string_view handler, void (BagPanel::*action)(int, int)) {
    platform::bind_handler(core::kMainWindowName, handler, [action](const platform::Event& event) {
        (bag_panel().*action)(event.x, event.y);
    });
}

} // namespace

void set_bag_tab_clock(std::function<std::int64_t()> clock_function) {
    clock() = clock_function ? std::move(clock_function) : steady_milliseconds;
}

void confirm_smelt_all() {
    if (refused_in_fight(kFightOver)) {
        return;
    }
    BagTabState& state = bag_tab_state();
    // A click more than 1000 ms after the previous one starts a new count. With the last click at
    // 5000, one at 6000 gives 0 and still counts on, while one at 6001 gives 1 and resets.
    if (clock()() - state.smelt_click_time - 1000 > 0) {
        state.smelt_click_count = 0;
    }
    // The gap is measured from the latest click, not the first, so three clicks 900 ms apart
    // succeed although they span 1800 ms.
    state.smelt_click_time = clock()();
    state.smelt_click_count += 1;
    core::log_message("一键卖出必须快速确认3次,当前:" + std::to_string(state.smelt_click_count) + "次",
                      core::kHintChannel);
    if (state.smelt_click_count < 3) {
        return;
    }
    // Reset before acting, so another smelt needs three new clicks; the count is also spent when
    // the warehouse is on show.
    state.smelt_click_count = 0;
    if (bag_shown()) {
        with_button_disabled("按钮14", [] { bag_panel().smelt_all(); });
    } else {
        core::log_message("仓库物品无法一键清仓！", core::kHintChannel);
    }
}

void toggle_bag_warehouse() {
    const platform::Button toggle(core::main_window_control("按钮_仓库"));
    const platform::Button store(core::main_window_control("按钮_存取"));
    // The caption names the grid a click would switch to, so "切换仓库" means the bag is showing.
    // Other text leads back to the bag.
    if (toggle.caption() != "切换仓库") {
        toggle.set_caption("切换仓库");
        store.set_caption_with_access_key("入库(&F)");
        core::main_window_control("动画框_背包").set_visible(true);
        core::main_window_control("动画框_仓库").set_visible(false);
        core::main_window_control("外形框81").set_visible(false);
    } else {
        toggle.set_caption("切换背包");
        store.set_caption_with_access_key("出库(&F)");
        core::main_window_control("动画框_背包").set_visible(false);
        core::main_window_control("动画框_仓库").set_visible(true);
        BagTabState& state = bag_tab_state();
        // Only the first switch calls show_warehouse; later ones just reveal the grid. The flag is
        // set before the call, so a toggle handled during it does not repeat it.
        if (!state.warehouse_opened) {
            state.warehouse_opened = true;
            core::item_services().warehouse_panel.show_warehouse(1);
        }
        // The frame appears beside the warehouse only while the forge view is closed; the way back
        // to the bag hides it in either case.
        if (forge_view_open() != 1) {
            core::main_window_control("外形框81").set_visible(true);
        }
    }
    core::play_sound_effect(1);
    bag_panel().set_selection(0);
}

void take_out_temporary_bag() {
    if (refused_in_fight(kFightOver)) {
        return;
    }
    const platform::Control button = core::main_window_control("按钮_临时背包取出");
    button.set_disabled(true);
    const core::JsonValue answer = core::send_game_request(core::GameRequest("item", "lsitemout").text());
    // Enabled before the answer is examined, so a null answer, which changes nothing else, still
    // leaves the button usable.
    core::main_window_control("按钮_临时背包取出").set_disabled(false);
    if (!answer.is_null()) {
        core::apply_answer_and_log(answer, core::kHintChannel);
    }
}

void bind_bag_tab_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    bind_grid_event("on_bag_grid_left_released", &BagPanel::select_cell);
    bind_grid_event("on_bag_grid_mouse_moved", &BagPanel::hover);
    // Only the right click is barred during a fight; hovering and selecting a cell stay possible.
    bind_handler(window, "on_bag_grid_right_released", [](const platform::Event& event) {
        if (!refused_in_fight(kFightOver)) {
            bag_panel().right_click(event.x, event.y);
        }
    });
    bind_handler(window, "use_selected_item", use_selected_item);
    bind_handler(window, "sell_selected_item", sell_selected_item);
    bind_handler(window, "store_or_take_out_selected", store_or_take_out_selected);
    bind_handler(window, "lock_selected_item", lock_selected_item);
    bind_handler(window, "confirm_smelt_all", confirm_smelt_all);
    bind_handler(window, "put_selected_into_forge", put_selected_into_forge);
    bind_handler(window, "confirm_put_into_collection", confirm_put_into_collection);
    bind_handler(window, "open_consignment", open_consignment);
    bind_handler(window, "consign_selected", consign_selected);
    bind_handler(window, "close_consignment_panel",
                 [] { core::main_window_control("图片框_寄售面板").set_visible(false); });
    bind_handler(window, "toggle_bag_warehouse", toggle_bag_warehouse);
    bind_handler(window, "take_out_temporary_bag", take_out_temporary_bag);
    bind_handler(window, "show_bag_tab", show_bag_tab);
    bind_handler(window, "tidy_items", tidy_items);
}

} // namespace items
