/*
 * Checks the order in which registered owners are built and freed, and that building resets the
 * global state. Each owner's callbacks append a line to the fixture's shared event list, which the
 * tests compare after calling init_globals and then init_extra_globals. The flagged owner
 * shop_list is built last and freed last, outside the reverse order of the other three.
 */
#include "core/global_objects.h"
#include "core/globals.h"
#include "core/message_log.h"
#include "platform/lifetime.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Thrown by the exit hook so that exit_program unwinds into the test instead of ending the test
// process.
struct ProgramEnded {
    int code;
};

class GlobalObjects : public ::testing::Test {
protected:
    void SetUp() override {
        core::clear_global_owners();
        platform::reset_lifetime_for_tests();
        for (const char* name : {"bag", "shop", "guild"}) {
            core::register_global_owner({name,
                                         [this, name] { m_events.push_back(std::string("build ") + name); },
                                         [this, name] { m_events.push_back(std::string("free ") + name); }});
        }
        core::register_global_owner({"shop_list", [this] { m_events.emplace_back("build shop_list"); },
                                     [this] { m_events.emplace_back("free shop_list"); }, true});
    }
    void TearDown() override {
        // The callbacks capture this fixture, so they must be gone before it is destroyed.
        core::clear_global_owners();
        platform::reset_lifetime_for_tests();
        core::reset_globals();
    }
    std::vector<std::string> m_events;
};

TEST_F(GlobalObjects, BuildInOrderAndStartFromZero) {
    core::globals().dpi_percent = 150;
    core::globals().session_token = "old";
    core::log_message("left over", 8);
    core::init_globals();
    core::init_extra_globals();
    EXPECT_EQ(m_events,
              (std::vector<std::string>{"build bag", "build shop", "build guild", "build shop_list"}));
    EXPECT_EQ(core::globals().dpi_percent, 0);
    EXPECT_EQ(core::globals().session_token, "");
    EXPECT_EQ(core::globals().default_font.size, 9);
    EXPECT_EQ(core::globals().default_font.name, "宋体");
    EXPECT_EQ(core::message_log_text(), "");
}

TEST_F(GlobalObjects, ProgramEndBeforeAnyLoginReleasesEverythingOnce) {
    core::init_globals();
    core::init_extra_globals();
    platform::register_cleanup([] {
        core::free_globals();
        core::free_extra_globals();
    });
    platform::set_exit_hook([](int code) { throw ProgramEnded{code}; });
    m_events.clear();
    EXPECT_THROW(platform::exit_program(0), ProgramEnded);
    // However often release is asked for from here on, each owner may be freed once; a second run
    // would make the list below longer than four.
    platform::run_cleanup_once();
    core::free_globals();
    EXPECT_EQ(m_events, (std::vector<std::string>{"free guild", "free shop", "free bag", "free shop_list"}));
}

} // namespace
