// The demo world's rule files: a broken file is named and refused; cases
// are tried in order, "*", lists, "@account" and kept values match as
// documented, the session token and kept values go into the answers, and
// the chat poll brings each line said once.

#include "tests/support/demo_world.h"
#include "tests/support/temp_program_dir.h"

#include "core/form_encoding.h"
#include "core/json_codec.h"
#include "core/json_value.h"

#include <cstdint>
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
}

// What the player sees for an action the world lacks is a server's plain
// refusal, not a note about the demo.
TEST(DemoWorld, AnActionWithoutARuleGetsAPlainFailure) {
    bool ok = false;
    std::string error;
    const core::JsonValue answer = core::JsonCodec().parse(DemoWorld::unknown_action_answer(), ok, error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(answer.member("b").as_text(), "0");
    EXPECT_FALSE(answer.member("t").as_text().empty());
    EXPECT_EQ(answer.member("t").as_text().find("演示"), std::string::npos);
}

// The token of the session an account login opens.
std::string log_in(DemoWorld& world, const std::string& account) {
    bool ok = false;
    std::string error;
    const auto answer = world.answer(game_request("m=account&a=login&username=" + account + "&password=x"));
    EXPECT_TRUE(answer);
    return answer ? core::JsonCodec().parse(*answer, ok, error).member("md5").as_text() : std::string();
}

TEST(DemoWorld, KeptValuesFollowTheAccountIntoItsNextSession) {
    test_support::TempProgramDir dir;
    dir.write("0.json", R"({"defaults":{"role":"甲","xishu":"0"}})");
    dir.write("1.json",
              R"({"m":"account","a":"login","new_session":true,"answer":{"b":1,"md5":"{{token}}"}})");
    dir.write("2.json", R"({"m":"login","a":"reg","cases":[
        {"when":{"name":""},"answer":{"b":0,"t":"空"}},
        {"when":{"name":["甲","乙"]},"answer":{"b":0,"t":"有人用了"}},
        {"keep":{"role":"name"},"answer":{"b":1}}]})");
    dir.write("3.json", R"({"m":"user","a":"setguaji","keep":{"xishu":"xishu"},"answer":{"b":1}})");
    dir.write("4.json",
              R"({"m":"user","a":"load","answer":{"user":{"name":"{{role}}","set_xishu":"{{xishu}}"}}})");
    dir.write("5.json", R"({"m":"user","a":"look","cases":[
        {"when":{"name":"{{role}}"},"answer":{"t":"自己"}},
        {"when":{"@role":"乙"},"answer":{"t":"乙在看"}},
        {"answer":{"t":"别人"}}]})");
    DemoWorld world;
    std::string error;
    ASSERT_TRUE(world.load(dir.path(), error)) << error;

    const std::string first = log_in(world, "new");
    ASSERT_FALSE(first.empty());
    struct Step {
        std::string body;
        std::string answer;
    };
    const Step steps[] = {
        {"m=user&a=load", R"({"user":{"name":"甲","set_xishu":"0"}})"},
        {"m=login&a=reg&name=&job=1", R"({"b":0,"t":"空"})"},
        {"m=login&a=reg&name=" + core::form_encode("乙") + "&job=1", R"({"b":0,"t":"有人用了"})"},
        {"m=user&a=load", R"({"user":{"name":"甲","set_xishu":"0"}})"},
        {"m=login&a=reg&name=A\"b&job=1", R"({"b":1})"},
        {"m=user&a=setguaji&xishu=5", R"({"b":1})"},
        {"m=user&a=load", R"({"user":{"name":"A\"b","set_xishu":"5"}})"},
        {"m=user&a=look&name=A\"b", R"({"t":"自己"})"},
        {"m=user&a=look&name=" + core::form_encode("甲"), R"({"t":"别人"})"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.body);
        EXPECT_EQ(world.answer(game_request(step.body + "&md5=" + first)), step.answer);
    }

    // A later session of the same account finds what was kept; another
    // account finds the defaults.
    const std::string again = log_in(world, "new");
    EXPECT_NE(again, first);
    EXPECT_EQ(world.answer(game_request("m=user&a=load&md5=" + again)),
              R"({"user":{"name":"A\"b","set_xishu":"5"}})");
    const std::string other = log_in(world, "demo");
    EXPECT_EQ(world.answer(game_request("m=user&a=load&md5=" + other)),
              R"({"user":{"name":"甲","set_xishu":"0"}})");
    EXPECT_EQ(world.answer(game_request("m=user&a=look&name=x&md5=" + other)), R"({"t":"别人"})");
    EXPECT_EQ(world.answer(game_request("m=login&a=reg&name=" + core::form_encode("乙") + "&md5=" + other)),
              R"({"b":0,"t":"有人用了"})");
    world.answer(game_request("m=login&a=reg&name=" + core::form_encode("乙2") + "&md5=" + other));
    world.answer(game_request("m=login&a=reg&name=" + core::form_encode("乙") + "&md5=" + again)); // refused
    EXPECT_EQ(world.answer(game_request("m=user&a=load&md5=" + again)),
              R"({"user":{"name":"A\"b","set_xishu":"5"}})");
}

std::string chat_entry(const std::string& line, std::int64_t time) {
    return R"({"n":5,"t":")" + core::form_encode(line) + R"(","gettime":)" + std::to_string(time) + "}";
}

TEST(DemoWorld, TheChatPollBringsTheWelcomeOnceAndEveryLineSaidSinceItsCursor) {
    test_support::TempProgramDir dir;
    dir.write("0.json", R"({"defaults":{"role":"甲"}})");
    dir.write("1.json", R"({"m":"user","a":"say","say":"say","answer":{"b":1,"t":""}})");
    dir.write("2.json", R"({"m":"user","a":"talk","news":true,
        "chatter":{"every":2,"lines":[{"name":"乙","say":"一"},{"name":"丙","say":"二"}]},
        "cases":[{"when":{"date":""},"answer":{"b":1,"talk":[{"n":8,"t":"欢迎"}]}},
                 {"answer":{"b":1}}]})");
    DemoWorld world;
    std::string error;
    ASSERT_TRUE(world.load(dir.path(), error)) << error;
    world.set_fixed_time(1700000000);
    const std::string yi = chat_entry("[乙]：一", 1700000000);
    const std::string bing = chat_entry("[丙]：二", 1700000000);
    const std::string mine = chat_entry("[甲]：a&b", 1700000000);

    struct Step {
        std::string body;
        std::string answer;
    };
    const Step steps[] = {
        // The first poll: the welcome and the first chatter line.
        {"m=user&a=talk&date=", R"({"b":1,"date":"1","talk":[)" + yi + R"(,{"n":8,"t":"欢迎"}]})"},
        {"m=user&a=say&say=" + core::form_encode("a&b"), R"({"b":1,"t":""})"},
        // The own line comes back once; no news after it.
        {"m=user&a=talk&date=1", R"({"b":1,"date":"2","talk":[)" + mine + "]}"},
        {"m=user&a=talk&date=2", R"({"b":1,"date":"3","talk":[)" + bing + "]}"},
        {"m=user&a=talk&date=3", R"({"b":1,"date":"3"})"},
        {"m=user&a=say&say=", R"({"b":1,"t":""})"},
        // A cursor the world never gave reads as a newcomer's.
        {"m=user&a=talk&date=99",
         R"({"b":1,"date":"4","talk":[)" + yi + "," + bing + "," + mine + "," + yi + "]}"},
        {"m=user&a=talk&date=-1",
         R"({"b":1,"date":"4","talk":[)" + yi + "," + bing + "," + mine + "," + yi + "]}"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.body);
        EXPECT_EQ(world.answer(game_request(step.body)), step.answer);
    }
}

// The shipped world: role names, the poll on entering, the help answers.
TEST(DemoWorld, TheShippedWorldAnswersLikeASmallServer) {
    DemoWorld world;
    std::string error;
    ASSERT_TRUE(world.load(std::string(QUARVEL_SOURCE_DIR) + "/tools/demo_world", error)) << error;
    const std::string token = log_in(world, "new");
    const auto field = [&](const std::string& body, const char* member) {
        bool ok = false;
        std::string parse_error;
        const auto answer = world.answer(game_request(body + "&md5=" + token));
        return answer ? core::JsonCodec().parse(*answer, ok, parse_error).member(member) : core::JsonValue();
    };
    for (const char* taken : {"", "甲", "乙", "丙"}) {
        SCOPED_TRACE(taken);
        EXPECT_EQ(
            field(std::string("m=login&a=reg&job=1&sex=1&name=") + core::form_encode(taken), "b").as_text(),
            "0");
    }
    const core::JsonValue created =
        field("m=login&a=reg&job=2&sex=2&name=" + core::form_encode("新人"), "data");
    EXPECT_GT(created.member("talk").as_int64(), 0) << "the poll starts when the game is entered";
    const core::JsonValue user = field("m=user&a=load&val=x", "user");
    EXPECT_EQ(user.member("name").as_text(), "新人");
    EXPECT_EQ(user.member("job").as_int64(), 2);

    field("m=user&a=setguaji&xishu=3.5&xingyun=5&fujia=15", "b");
    EXPECT_EQ(field("m=user&a=load&val=x", "user").member("set_fujia").as_text(), "15");

    for (const char* body : {"m=user&a=help&id=39", "m=login&a=goareahelp"}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(field(body, "b").as_text(), "1");
        EXPECT_FALSE(field(body, "t").as_text().empty());
    }
    test_support::RecordedRequest page;
    page.method = "GET";
    page.target = "/help/index.html?server=1&dpi=100&t=x";
    const auto text = world.answer(page);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("<html>"), std::string::npos);
}

} // namespace
