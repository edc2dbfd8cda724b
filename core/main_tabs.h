#pragma once
// The page switch of the main window: pages of its header-less page
// container "选择夹1", counted from 0, with the chores the bag and
// leaderboard pages need when they come and go.

#include "platform/control.h"

#include <string_view>

namespace core {

inline constexpr const char* kMainWindowName = "MainWindow";

// Pages of "选择夹1" the shell itself refers to.
enum MainPage : int {
    main_page_bag = 0,
    main_page_map_boss = 3,
    main_page_leaderboards = 5,
    main_page_settings = 6,
    main_page_illusion_realm = 9,
    main_page_escort = 13,
    main_page_boss_home = 15,
    main_page_world_boss = 22,
    main_page_secret_realm = 26,
    main_page_altar = 27,
    main_page_count = 33,
};

// Shows `page` of the main window's "选择夹1" after the page chores. Does
// nothing without a main window.
void show_main_tab(int page);

// The current page, -1 without a main window.
int current_main_tab();

// A control of the main window by name; an empty handle (whose writes do
// nothing) without the window or the control, so a panel whose controls
// a form does not hold yet runs on.
platform::Control main_window_control(std::string_view name);

} // namespace core
