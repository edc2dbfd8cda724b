// The board load against the stand-in server, with a recording owner in
// place of a panel: what goes out, what the owner's pair keeps, and what the
// owner draws after each load.
#include "core/board_cache.h"
#include "core/game_request.h"
#include "core/globals.h"
#include "core/json_codec.h"
#include "core/message_log.h"
#include "core/services/character.h"
#include "platform/cookie_store.h"
#include "tests/support/json_text.h"
#include "tests/support/quick_http.h"
#include "tests/support/stand_in_server.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using core::BoardType;
using test_support::StandInServer;

// Null is spelled out here instead of going through the codec, so a pair that holds no list yet
// compares as the plain text "null".
std::string image(const core::JsonValue& value) {
    return value.is_null() ? "null" : core::JsonCodec().print(value, false);
}

// An owner with two boards, as the altar has: each load draws from the
// pair it kept, whether or not the answer carried a list.
struct RecordingOwner {
    core::BoardCache reward;
    core::BoardCache top;
    std::vector<std::string> drawn;

    // The result of load_board is dropped on purpose of the count: a refused, dropped or listless
    // answer still adds one entry to drawn, so drawn[n] belongs to the n-th load.
    void load(core::BoardCache& pair, BoardType board) {
        core::load_board(pair, board);
        drawn.push_back(image(pair.list));
    }
};

class BoardCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept in an optional so that its life runs from SetUp to the end of TearDown, not from
        // the fixture's construction.
        m_quick_http.emplace(300);
        core::reset_globals();
        core::reset_game_request_state();
        core::reset_message_log();
        // Set after reset_globals, so that the reset cannot undo it. The server is a member, so it
        // already exists when SetUp runs.
        core::globals().base_url = server.base_url();
        // The hooks let a request run without a window: the first answers yes, the second does
        // nothing and the third returns an empty string.
        core::set_game_request_hooks({[] { return true; }, [](const std::string&, const std::string&) {},
                                      [](const std::string&, const std::string&) { return std::string(); }});
    }
    void TearDown() override {
        // A test may install a handler that captures its own locals by reference. Those are gone
        // by now, so the handler must go before anything can call it again.
        core::character_services().apply_user_section.reset();
        platform::clear_cookie_store();
        core::reset_game_request_state();
        core::reset_message_log();
        core::reset_globals();
        m_quick_http.reset();
    }

    // Bodies come in the order the server lists its requests; after clear_requests the indexes
    // start again at 0.
    std::vector<std::string> bodies() const {
        std::vector<std::string> out;
        for (const auto& request : server.requests()) {
            out.push_back(request.body);
        }
        return out;
    }

    StandInServer server;
    RecordingOwner owner;

private:
    std::optional<test_support::QuickHttp> m_quick_http;
};

// One load goes through the owner and six share a second pair. Sharing works because no answer
// here brings a stamp, so the pair stays as empty as a new one.
TEST_F(BoardCacheTest, FirstLoadSendsAnEmptyStampAndEachBoardItsOwnNumber) {
    server.otherwise(R"({"b":1})");
    owner.load(owner.top, BoardType::masters);
    core::BoardCache pair;
    for (int leaderboard = 1; leaderboard <= 6; ++leaderboard) {
        core::load_board(pair, core::leaderboard_board(leaderboard));
    }
    // Comparing whole vectors checks order and count too. Leaderboards 1 to 5 go out under their
    // own number, but the sixth goes out as type 13, so the number cannot simply be passed
    // through.
    const std::vector<std::string> expected = {"m=phb&a=phb&time=&type=15", "m=phb&a=phb&time=&type=1",
                                               "m=phb&a=phb&time=&type=2",  "m=phb&a=phb&time=&type=3",
                                               "m=phb&a=phb&time=&type=4",  "m=phb&a=phb&time=&type=5",
                                               "m=phb&a=phb&time=&type=13"};
    EXPECT_EQ(bodies(), expected);
    EXPECT_EQ(owner.drawn, std::vector<std::string>{"null"})
        << "an answer without a list draws the empty pair";
}

// Each case makes three loads with one pair: the first fills it, the second brings the answer
// under test, and the third shows which stamp goes out afterwards.
TEST_F(BoardCacheTest, EachMemberReplacesItsHalfOfThePairOnlyWhenItArrived) {
    struct Case {
        const char* name;
        const char* second_answer;
        const char* stamp;
        const char* list;
        // What load_board must return for the second answer. It follows the list alone: a new
        // stamp without "phb" gives false, while an empty "phb" gives true.
        bool list_arrived;
    };
    // The first answer of every case leaves stamp "100" and list [1,2].
    const Case cases[] = {
        {"time without phb keeps the list", R"({"b":1,"time":200})", "200", "[1,2]", false},
        {"phb without time keeps the stamp", R"({"b":1,"phb":[3]})", "100", "[3]", true},
        {"an empty phb replaces the list", R"({"b":1,"time":"300","phb":[]})", "300", "[]", true},
        {"null members count as absent", R"({"b":1,"time":null,"phb":null})", "100", "[1,2]", false},
        {"neither member replaces nothing", R"({"b":1,"t":"x"})", "100", "[1,2]", false},
        {"a refused request keeps both", R"({"b":0,"t":"busy","time":9,"phb":[9]})", "100", "[1,2]", false},
        {"a broken answer keeps both", R"({"b":1,"time":)", "100", "[1,2]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear_requests();
        // Two one-time answers for the same board are used in the order they were added. The "t"
        // text is there for the log check after the loop.
        server.on_once("type=7", R"({"b":1,"time":"100","phb":[1,2],"t":"not logged"})");
        server.on_once("type=7", std::string(c.second_answer));
        // A new pair for each case, since a stamp left from the case before would show up in
        // sent[0].
        core::BoardCache pair;
        core::load_board(pair, BoardType::illusion_realm_reward);
        EXPECT_EQ(core::load_board(pair, BoardType::illusion_realm_reward), c.list_arrived);
        EXPECT_EQ(pair.stamp, c.stamp);
        EXPECT_EQ(image(pair.list), c.list);

        server.on_once("type=7", R"({"b":1})");
        core::load_board(pair, BoardType::illusion_realm_reward);
        const auto sent = bodies();
        // Fatal, because the indexes below would otherwise read past the end of the vector.
        ASSERT_EQ(sent.size(), 3U);
        EXPECT_EQ(sent[0], "m=phb&a=phb&time=&type=7");
        // In the first case the answer's number 200 is kept as text, so this body reads
        // "m=phb&a=phb&time=200&type=7".
        EXPECT_EQ(sent[2], std::string("m=phb&a=phb&time=") + c.stamp + "&type=7");
    }
    EXPECT_EQ(core::message_log_text().find("not logged"), std::string::npos) << "a board load logs no \"t\"";
}

// The three answers are a refusal, a full answer and a dropped connection. The refusal leaves the
// stamp empty, so the second request asks afresh; the third carries the 5 that the second answer
// left.
TEST_F(BoardCacheTest, AFailedFirstLoadAsksAgainWithAnEmptyStampAndDrawsTheKeptList) {
    server.on_once("type=18", R"({"b":0,"t":"维护中"})");
    server.on_once("type=18", R"({"b":1,"time":"5","phb":[{"name":"甲"}]})");
    server.on_once("type=18", test_support::Reply::dropped());
    owner.load(owner.top, BoardType::altar_top);
    owner.load(owner.top, BoardType::altar_top);
    owner.load(owner.top, BoardType::altar_top);
    const auto sent = bodies();
    ASSERT_EQ(sent.size(), 3U);
    EXPECT_EQ(sent[1], "m=phb&a=phb&time=&type=18");
    EXPECT_EQ(sent[2], "m=phb&a=phb&time=5&type=18");
    ASSERT_EQ(owner.drawn.size(), 3U);
    EXPECT_EQ(owner.drawn[0], "null");
    EXPECT_EQ(owner.drawn[2], owner.drawn[1]) << "the board shows what it showed before";
    // Without this, the comparison above would also pass if both draws were "null".
    EXPECT_NE(owner.drawn[2].find("甲"), std::string::npos);
}

// The loads alternate reward, top, reward. If the pairs shared a stamp, the last request would
// carry "18-a" in place of "17-a".
TEST_F(BoardCacheTest, TwoPairsOfOneOwnerNeverShareAStamp) {
    server.on("type=17", R"({"b":1,"time":"17-a","phb":["reward"]})");
    server.on("type=18", R"({"b":1,"time":"18-a","phb":["top"]})");
    owner.load(owner.reward, BoardType::altar_reward);
    owner.load(owner.top, BoardType::altar_top);
    owner.load(owner.reward, BoardType::altar_reward);
    EXPECT_EQ(owner.reward.stamp, "17-a");
    EXPECT_EQ(owner.top.stamp, "18-a");
    EXPECT_EQ(image(owner.reward.list), R"(["reward"])");
    EXPECT_EQ(bodies().back(), "m=phb&a=phb&time=17-a&type=17");
}

TEST_F(BoardCacheTest, OnlyTheIllusionRealmTopListAppliesTheSections) {
    std::vector<std::string> users;
    // The handler writes to a local of this test; TearDown removes it.
    core::character_services().apply_user_section.set(
        [&users](const core::JsonValue& section) { users.push_back(section.member("name").as_text()); });
    // Both answers carry a "user" section, so the board number is what decides whether it is
    // applied.
    server.on("type=6", R"({"b":1,"user":{"name":"六"},"phb":[]})");
    server.on("type=20", R"({"b":1,"user":{"name":"二十"},"phb":[]})");
    core::BoardCache six;
    core::BoardCache twenty;
    core::load_board(six, BoardType::illusion_realm_top);
    core::load_board(twenty, BoardType::secret_realm_top);
    EXPECT_EQ(users, std::vector<std::string>{"六"});
}

// Calls keep_board_answer directly, with no request. The answer holds both "city" and "phb", which
// shows that the list is taken from the member named by the caller; the number 42 is kept as the
// text "42".
TEST_F(BoardCacheTest, OtherLoadsKeepTheirStampByTheSameRule) {
    core::BoardCache city;
    EXPECT_FALSE(core::keep_board_answer(city, core::JsonValue(), "city")) << "a null answer changes nothing";
    const core::JsonValue answer = test_support::json(R"({"time":42,"city":[{"id":1}],"phb":[7]})");
    EXPECT_TRUE(core::keep_board_answer(city, answer, "city"));
    EXPECT_EQ(city.stamp, "42");
    EXPECT_EQ(image(city.list), R"([{"id":1}])");
}

} // namespace
