/*
 * Switches the page of the main window's container and shows or hides the controls that depend on
 * it. Window and controls are looked up by name on each call, so no handle is kept between calls.
 * The chores for the old and the new page run first, and the page itself changes last.
 */
#include "core/main_tabs.h"

#include "core/display_scale.h"
#include "core/services/items.h"
#include "platform/window.h"

#include <string_view>
#include <utility>

namespace core {
namespace {

// Panels of later features may not be in the window definition yet; a
// missing control is simply passed over.
platform::Control find(const platform::Window& window, std::string_view name) {
    return window.has_control(name) ? window.control(name) : platform::Control();
}

void set_caption(const platform::Window& window, std::string_view name, std::string_view caption) {
    if (window.has_control(name)) {
        window.button(name).set_caption(caption);
    }
}

void show_bag_page_frames(const platform::Window& window) {
    static constexpr std::string_view forge_frames[] = {"外形框15", "图片框_锻造说明", "外形框17",
                                                        "外形框19"};
    const bool forge = item_services().forge_view_open();
    for (const auto name : forge_frames) {
        find(window, name).set_visible(forge);
    }
    // The forge view takes the whole branch: it returns before the warehouse test below, which
    // would otherwise set 外形框81 again.
    if (forge) {
        find(window, "外形框81").set_visible(false);
        item_services().forge_panel.clear_slots(0, false);
        set_caption(window, "按钮_人物技能", "介 绍");
        return;
    }
    const auto hero_box = find(window, "图片框_创建英雄");
    if (hero_box.visible()) {
        hero_box.set_visible(false);
    }
    set_caption(window, "按钮_人物技能", "技 能");
    // The warehouse page buttons belong to the warehouse grid, which shows
    // while the toggle offers the way back ("切换仓库" means the bag shows).
    const bool warehouse_shown =
        window.has_control("按钮_仓库") && window.button("按钮_仓库").caption() != "切换仓库";
    // With the caption "切换仓库", or without the button, this hides the frame; with another caption
    // it shows it.
    find(window, "外形框81").set_visible(warehouse_shown);
}

} // namespace

void show_main_tab(int page) {
    const platform::Window window = platform::find_window(kMainWindowName);
    if (!window.exists()) {
        return;
    }
    const platform::PageContainer pages = window.page_container("选择夹1");
    // This tests the requested page only, so it also runs when the bag was not the page being
    // left.
    if (page != main_page_bag) {
        // The selection callback may be unset; then the frame is hidden directly instead.
        if (item_services().bag_panel.set_selection.is_set()) {
            item_services().bag_panel.set_selection(0);
        } else {
            find(window, "外形框9").set_visible(false);
        }
    }
    const platform::Control profile = find(window, "图片框_查看玩家");
    // The container must still report the old page here, so this has to stay ahead of
    // set_current_page.
    if (pages.current_page() == main_page_leaderboards && page != main_page_leaderboards &&
        profile.visible()) {
        profile.set_visible(false);
    }
    if (page == main_page_leaderboards) {
        // Docked beside the boards, without its own close button.
        profile.move(dpi_scale(250), dpi_scale(87), dpi_scale(186), dpi_scale(473));
        find(window, "按钮176").set_visible(false);
        profile.show_in_front();
    }
    // Asking for the bag while it is already current refreshes its frames, for instance after the
    // forge view was toggled.
    if (page == main_page_bag) {
        show_bag_page_frames(window);
    }
    pages.set_current_page(page);
}

int current_main_tab() {
    const platform::Window window = platform::find_window(kMainWindowName);
    return window.exists() ? window.page_container("选择夹1").current_page() : -1;
}

platform::Control main_window_control(std::string_view name) {
    return find(platform::find_window(kMainWindowName), name);
}

} // namespace core
