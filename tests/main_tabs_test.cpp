// The main page switch and its chores on the bag and leaderboard pages.
#include "core/main_tabs.h"

#include "core/services/items.h"
#include "tests/support/main_window_fixture.h"

#include <gtest/gtest.h>

namespace {

// Drives core::show_main_tab on an opened main window and reads the outcome from the page
// container, the visibility of controls and counters. SetUp opens the window first, and the bag
// test then puts counting handlers on the item services. What a switch does depends on the page it
// leaves as well as the page it enters, so the order of the calls in a test matters.
class MainTabs : public test_support::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        open_main_window();
        // The profile panel's close button comes with the profile viewer.
        ASSERT_TRUE(m_window.has_control("图片框_查看玩家"));
    }
    platform::Control profile() const { return m_window.control("图片框_查看玩家"); }
    int page() const { return m_window.page_container("选择夹1").current_page(); }
};

TEST_F(MainTabs, LeaderboardPageDocksTheProfilePanelAndLeavingItHidesIt) {
    core::show_main_tab(5);
    // The repeated call must leave the panel docked, not toggle it off.
    core::show_main_tab(5);
    EXPECT_EQ(page(), 5);
    EXPECT_TRUE(profile().visible());
    EXPECT_EQ(profile().left(), 250);
    EXPECT_EQ(profile().top(), 87);
    EXPECT_EQ(profile().height(), 473);

    core::show_main_tab(7);
    EXPECT_EQ(page(), 7);
    EXPECT_FALSE(profile().visible());

    // Shown elsewhere (a profile opened from the chat) it stays open.
    profile().set_visible(true);
    core::show_main_tab(3);
    EXPECT_TRUE(profile().visible());
}

TEST_F(MainTabs, BagPageShowsTheForgeFramesOrTheCharacterFrames) {
    bool forge = true;
    int forge_clears = 0;
    int bag_clears = 0;
    auto& items = core::item_services();
    // An unexpected argument adds 100 instead of 1, so a total of 2 can only mean two calls with
    // the right arguments.
    items.bag_panel.set_selection.set([&](int cell) { bag_clears += cell == 0 ? 1 : 100; });
    items.forge_view_open.set([&] { return forge; });
    items.forge_panel.clear_slots.set(
        [&](int slot, bool one) { forge_clears += slot == 0 && !one ? 1 : 100; });
    const char* forge_frames[] = {"外形框15", "图片框_锻造说明", "外形框17", "外形框19"};

    core::show_main_tab(0);
    core::show_main_tab(0);
    EXPECT_EQ(forge_clears, 2);
    EXPECT_EQ(bag_clears, 0);
    for (const char* name : forge_frames) {
        EXPECT_TRUE(m_window.control(name).visible()) << name;
    }
    EXPECT_FALSE(m_window.control("外形框81").visible());

    forge = false;
    m_window.control("图片框_创建英雄").set_visible(true);
    core::show_main_tab(6);
    // Leaving the bag page with the forge closed clears the bag selection once, with cell 0.
    EXPECT_EQ(bag_clears, 1);
    core::show_main_tab(0);
    for (const char* name : forge_frames) {
        EXPECT_FALSE(m_window.control(name).visible()) << name;
    }
    EXPECT_FALSE(m_window.control("图片框_创建英雄").visible());
    // Still 2: coming back with the forge closed leaves the forge slots alone.
    EXPECT_EQ(forge_clears, 2);
}

TEST_F(MainTabs, LeavingTheBagPageWithoutABagPanelHidesTheCountFrame) {
    m_window.control("外形框9").set_visible(true);
    core::show_main_tab(2);
    EXPECT_FALSE(m_window.control("外形框9").visible());
    EXPECT_EQ(core::current_main_tab(), 2);
}

} // namespace
