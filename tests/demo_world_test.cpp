// The demo world's rule files: a broken file is named and refused; cases
// are tried in order, "*" and "@account" match as documented, and the
// session token goes into the answers.

#include "tests/support/demo_world.h"
#include "tests/support/temp_program_dir.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using test_support::DemoWorld;
using test_support::RecordedRequest;

RecordedRequest game_request(std::string body) {
    RecordedRequest request;
    request.method = "POST";
    request.target = "/game/do.php";
    request.body = std::move(body);
    return request;
}

TEST(DemoWorld, BrokenFilesAreNamedAndRefused) {
    struct Case {
        const char* text;
        const char* fault;
    };
    const Case cases[] = {
        {"{\"m\":\"user\",", "not a JSON object"},
        {"[1,2]", "not a JSON object"},
        {"{\"m\":\"user\",\"answer\":{\"b\":1}}", "needs \"m\" and \"a\""},
        {"{\"m\":\"user\",\"a\":\"load\",\"cases\":[]}", "no answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        test_support::TempProgramDir dir;
        dir.write("a_good.json", "{\"m\":\"skill\",\"a\":\"wx\",\"answer\":{\"b\":1}}");
        dir.write("b_bad.json", c.text);
        DemoWorld world;
        std::string error;
        EXPECT_FALSE(world.load(dir.path(), error));
        EXPECT_NE(error.find("b_bad.json"), std::string::npos) << error;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    }
}

TEST(DemoWorld, CasesMatchInOrderWithTheSessionsAccountAndToken) {
    test_support::TempProgramDir dir;
    dir.write("1.json",
              R"({"m":"account","a":"login","new_session":true,"answer":{"b":1,"md5":"{{token}}"}})");
    dir.write("2.json", R"({"m":"login","a":"login","cases":[
        {"when":{"user":"*"},"answer":{"b":1,"t":"进入","md5":"{{token}}"}},
        {"when":{"@account":"new"},"answer":{"b":1,"t":"请创建角色"}},
        {"answer":{"b":1,"t":"选择角色"}}]})");
    DemoWorld world;
    std::string error;
    ASSERT_TRUE(world.load(dir.path(), error)) << error;
    world.set_fixed_token("k1");

    EXPECT_EQ(world.answer(game_request("m=account&a=login&username=new&password=x")),
              R"({"b":1,"md5":"k1"})");
    EXPECT_EQ(world.answer(game_request("m=login&a=login&area=1&md5=k1")), R"({"b":1,"t":"请创建角色"})");
    EXPECT_EQ(world.answer(game_request("m=login&a=login&area=1&md5=other")), R"({"b":1,"t":"选择角色"})");
    EXPECT_EQ(world.answer(game_request("m=login&a=login&area=1&user=5&md5=k1")),
              R"({"b":1,"t":"进入","md5":"k1"})");
    EXPECT_FALSE(world.answer(game_request("m=shop&a=buy&md5=k1")));
    EXPECT_NE(DemoWorld::unknown_action_answer(game_request("m=shop&a=buy")).find("m=shop&a=buy"),
              std::string::npos);
}

} // namespace
