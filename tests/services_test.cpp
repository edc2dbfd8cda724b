// The calls between subsystems: an unset call is harmless, the interim
// behaviour core gives a few of them answers until an owner registers and
// again after a reset.
#include "core/game_request.h"
#include "core/globals.h"
#include "core/services/character.h"
#include "core/services/combat.h"
#include "core/services/items.h"
#include "core/services/shell.h"
#include "tests/support/json_text.h"
#include "tests/support/stand_in_server.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Services : public ::testing::Test {
protected:
    // From no owner at all, whatever ran before in the same process.
    void SetUp() override {
        core::reset_services();
        core::reset_globals();
    }
    void TearDown() override {
        core::reset_services();
        core::reset_globals();
    }
    static core::JsonValue text(const char* value) {
        core::JsonValue v;
        v.set_text(value);
        return v;
    }
    static core::JsonValue object(const char* key, const char* value) {
        core::JsonValue v;
        v.set_member(key, text(value));
        return v;
    }
};

TEST_F(Services, UnsetCallsDoNothingAndGiveEmptyValues) {
    auto& combat = core::combat_services();
    EXPECT_FALSE(combat.map_battle_panel.battle_state.is_set());
    EXPECT_EQ(combat.map_battle_panel.battle_state(), 0);
    EXPECT_EQ(combat.world_boss_panel.board_maximum(7, true), 0);
    EXPECT_TRUE(core::item_services().bag_panel.find_by_itemid(3).is_null());
    EXPECT_NO_THROW(core::shell_services().drop_statistics.add_reward_text("金币×3"));
    EXPECT_NO_THROW(core::show_player_profile_by_id(5));
}

TEST_F(Services, InterimUserRecordKeepsMembersAndTurnsTheKeyIntoTheToken) {
    auto& character = core::character_services();
    core::JsonValue section = object("name", "甲");
    section.set_member("key", text("k1"));
    section.set_member("jf", text("9"));
    character.apply_user_section(section);
    character.apply_user_section(object("lvl", "5"));
    EXPECT_EQ(core::user_data().member("name").as_text(), "甲");
    EXPECT_EQ(core::user_data().member("lvl").as_int64(), 5);
    EXPECT_TRUE(core::user_data().member("key").is_null());
    EXPECT_TRUE(core::user_data().member("jf").is_null());
    EXPECT_EQ(core::globals().session_token, test_support::expected_check_value("k1", "k1"));

    // An owner replaces the interim; clearing it brings the interim back.
    int owned = 0;
    character.apply_user_section.set([&](const core::JsonValue&) { ++owned; });
    character.apply_user_section(object("name", "乙"));
    EXPECT_EQ(owned, 1);
    EXPECT_EQ(core::user_data().member("name").as_text(), "甲");
    character.apply_user_section.set(nullptr);
    character.apply_user_section(object("name", "乙"));
    EXPECT_EQ(core::user_data().member("name").as_text(), "乙");

    core::reset_services();
    EXPECT_TRUE(core::user_data().is_null());
}

// The interim record outlives the answer it was read from: a member the
// server sends as a list or an object keeps its own bytes, not the answer.
TEST_F(Services, InterimUserRecordKeepsNoPartOfTheAnswer) {
    const test_support::KeptMember kept[] = {{"bag", R"([1,"二",{"x":3}])"},
                                             {"title", R"({"id":4,"name":"小有名气"})"}};
    test_support::apply_bulky_section("user", R"("lvl":5)", kept);
    test_support::expect_members_hold_only_themselves(core::user_data(), kept);
    EXPECT_LT(core::user_data().retained_bytes(), 4096u) << "the whole record";
    EXPECT_EQ(core::user_data().member("bag").element(3).member("x").as_int64(), 3);
}

} // namespace
