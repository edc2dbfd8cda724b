// The demo world's rule files: a broken file is named and refused; cases
// are tried in order, "*", lists, "@account" and kept values match as
// documented, the session token and kept values go into the answers, and
// the chat poll brings each line said once. The shipped world does not
// contradict itself: one record per player, rewards of the demo's items,
// ranks that follow donations, mails with bodies of their own, fights whose
// end agrees with their blows, prices and balances that add up, and an
// action's answer that follows from the request and the starting world.

#include "tests/support/demo_world.h"
#include "tests/support/temp_program_dir.h"

#include "core/form_encoding.h"
#include "core/json_codec.h"
#include "core/json_value.h"
#include "items/forge_panel.h"
#include "platform/codepage.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using test_support::DemoWorld;
using test_support::RecordedRequest;

// Builds the POST the client sends for an action. The session travels in the body as "md5=...", so
// callers add it there.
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
        // A new directory for each case, so the broken file of one round cannot be the reason for
        // the next refusal.
        test_support::TempProgramDir dir;
        // The valid file shows that one bad file refuses the whole load, and that the error names
        // the bad file and not just the first one.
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
    // The "new_session" rule opens a session for the account in the request, and "{{token}}" hands
    // its token to the client.
    dir.write("1.json",
              R"({"m":"account","a":"login","new_session":true,"answer":{"b":1,"md5":"{{token}}"}})");
    dir.write("2.json", R"({"m":"login","a":"login","cases":[
        {"when":{"user":"*"},"answer":{"b":1,"t":"进入","md5":"{{token}}"}},
        {"when":{"@account":"new"},"answer":{"b":1,"t":"请创建角色"}},
        {"answer":{"b":1,"t":"选择角色"}}]})");
    DemoWorld world;
    std::string error;
    ASSERT_TRUE(world.load(dir.path(), error)) << error;
    // Makes the token predictable, so the answers can be compared as whole strings.
    world.set_fixed_token("k1");

    EXPECT_EQ(world.answer(game_request("m=account&a=login&username=new&password=x")),
              R"({"b":1,"md5":"k1"})");
    // The token k1 leads back to the account "new", and no "user" field is sent, so the second
    // case matches.
    EXPECT_EQ(world.answer(game_request("m=login&a=login&area=1&md5=k1")), R"({"b":1,"t":"请创建角色"})");
    // An unknown token belongs to no account, so the "@account" case fails and the last case,
    // which has no condition, answers.
    EXPECT_EQ(world.answer(game_request("m=login&a=login&area=1&md5=other")), R"({"b":1,"t":"选择角色"})");
    // Both the first and the second case would match here; the first one wins because cases are
    // tried in file order.
    EXPECT_EQ(world.answer(game_request("m=login&a=login&area=1&user=5&md5=k1")),
              R"({"b":1,"t":"进入","md5":"k1"})");
    // No rule has this pair of "m" and "a", and the result is empty instead of a made-up answer.
    EXPECT_FALSE(world.answer(game_request("m=shop&a=buy&md5=k1")));
}

// What the player sees for an action the world lacks is a server's plain
// refusal, not a note about the demo.
TEST(DemoWorld, AnActionWithoutARuleGetsAPlainFailure) {
    bool ok = false;
    std::string error;
    // The answer goes through the client's own codec, so this also shows that it is well-formed
    // JSON.
    const core::JsonValue answer = core::JsonCodec().parse(DemoWorld::unknown_action_answer(), ok, error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(answer.member("b").as_text(), "0");
    EXPECT_FALSE(answer.member("t").as_text().empty());
    // The text must not contain the word for "demo", as the player is to see an ordinary refusal.
    EXPECT_EQ(answer.member("t").as_text().find("演示"), std::string::npos);
}

// The token of the session an account login opens.
std::string log_in(DemoWorld& world, const std::string& account) {
    // The account goes into the body unencoded, so it must not contain characters such as "&" or
    // "=". EXPECT_TRUE does not stop the function, hence the second test of the answer: without a
    // session the result is an empty string.
    bool ok = false;
    std::string error;
    const auto answer = world.answer(game_request("m=account&a=login&username=" + account + "&password=x"));
    EXPECT_TRUE(answer);
    return answer ? core::JsonCodec().parse(*answer, ok, error).member("md5").as_text() : std::string();
}

TEST(DemoWorld, KeptValuesFollowTheAccountIntoItsNextSession) {
    test_support::TempProgramDir dir;
    // The defaults stand in for a kept value until the account keeps one of its own.
    dir.write("0.json", R"({"defaults":{"role":"甲","xishu":"0"}})");
    dir.write("1.json",
              R"({"m":"account","a":"login","new_session":true,"answer":{"b":1,"md5":"{{token}}"}})");
    // The refusals come first and have no "keep", so only a name that gets past both is stored as
    // "role", taken from the request's "name" field.
    dir.write("2.json", R"({"m":"login","a":"reg","cases":[
        {"when":{"name":""},"answer":{"b":0,"t":"空"}},
        {"when":{"name":["甲","乙"]},"answer":{"b":0,"t":"有人用了"}},
        {"keep":{"role":"name"},"answer":{"b":1}}]})");
    // Here "keep" maps the stored value "xishu" to the request field of the same name; the rule
    // has one answer and no cases.
    dir.write("3.json", R"({"m":"user","a":"setguaji","keep":{"xishu":"xishu"},"answer":{"b":1}})");
    dir.write("4.json",
              R"({"m":"user","a":"load","answer":{"user":{"name":"{{role}}","set_xishu":"{{xishu}}"}}})");
    // Two ways to use a kept value: "{{role}}" compares a request field with it, while "@role"
    // tests the kept value itself, whatever the request says.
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
    // The steps build on each other and must run in this order. The load after the two refusals
    // still shows the default 甲, and the load after the accepted name shows the new one. The quote
    // in A"b checks that a kept value is escaped when it is put into a JSON answer.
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
    // Each login opens a session with its own token, so values found again below were kept for the
    // account and not for the token.
    EXPECT_NE(again, first);
    EXPECT_EQ(world.answer(game_request("m=user&a=load&md5=" + again)),
              R"({"user":{"name":"A\"b","set_xishu":"5"}})");
    const std::string other = log_in(world, "demo");
    EXPECT_EQ(world.answer(game_request("m=user&a=load&md5=" + other)),
              R"({"user":{"name":"甲","set_xishu":"0"}})");
    // The name x is not this account's role 甲, and that role is not 乙 either, so both conditions
    // fail and the last case answers.
    EXPECT_EQ(world.answer(game_request("m=user&a=look&name=x&md5=" + other)), R"({"t":"别人"})");
    EXPECT_EQ(world.answer(game_request("m=login&a=reg&name=" + core::form_encode("乙") + "&md5=" + other)),
              R"({"b":0,"t":"有人用了"})");
    // The name 乙2 is accepted, since a list matches whole values and not beginnings. It is kept
    // for the account "demo" and must not show up in the other one.
    world.answer(game_request("m=login&a=reg&name=" + core::form_encode("乙2") + "&md5=" + other));
    world.answer(game_request("m=login&a=reg&name=" + core::form_encode("乙") + "&md5=" + again)); // refused
    // Neither the other account's new name nor the refused 乙 has replaced what this account kept.
    EXPECT_EQ(world.answer(game_request("m=user&a=load&md5=" + again)),
              R"({"user":{"name":"A\"b","set_xishu":"5"}})");
}

// Builds one entry exactly as the poll writes it, to be compared as text: the line is
// form-encoded, so "a&b" cannot break the field, and the time is a bare number.
std::string chat_entry(const std::string& line, std::int64_t time) {
    return R"({"n":5,"t":")" + core::form_encode(line) + R"(","gettime":)" + std::to_string(time) + "}";
}

TEST(DemoWorld, TheChatPollBringsTheWelcomeOnceAndEveryLineSaidSinceItsCursor) {
    test_support::TempProgramDir dir;
    dir.write("0.json", R"({"defaults":{"role":"甲"}})");
    dir.write("1.json", R"({"m":"user","a":"say","say":"say","answer":{"b":1,"t":""}})");
    // With "every" at 2, the first, third and fifth polls below add a chatter line. The lines are
    // taken in turn, 乙 then 丙, and start over with 乙.
    dir.write("2.json", R"({"m":"user","a":"talk","news":true,
        "chatter":{"every":2,"lines":[{"name":"乙","say":"一"},{"name":"丙","say":"二"}]},
        "cases":[{"when":{"date":""},"answer":{"b":1,"talk":[{"n":8,"t":"欢迎"}]}},
                 {"answer":{"b":1}}]})");
    DemoWorld world;
    std::string error;
    ASSERT_TRUE(world.load(dir.path(), error)) << error;
    // Fixes the clock, so that "gettime" is the same in the expected entries and in the answers.
    world.set_fixed_time(1700000000);
    // The three possible entries. No login happens in this test, so the player's line carries the
    // default role 甲.
    const std::string yi = chat_entry("[乙]：一", 1700000000);
    const std::string bing = chat_entry("[丙]：二", 1700000000);
    const std::string mine = chat_entry("[甲]：a&b", 1700000000);

    struct Step {
        std::string body;
        std::string answer;
    };
    // The answer's "date" is the number of lines said so far, and the client sends it back as its
    // next cursor. After three lines, date=3 brings no "talk" at all. The empty line said next is
    // not stored, so the fifth poll adds the fourth line, and date=99 then brings all four, newest
    // first: 乙, 丙, the player's own, 乙. The last poll adds nothing, as it falls between two
    // chatter turns.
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
    // Loads the rule files from the source tree, so the test reads what is in the repository and
    // needs no build step for them.
    ASSERT_TRUE(world.load(std::string(QUARVEL_SOURCE_DIR) + "/tools/demo_world", error)) << error;
    const std::string token = log_in(world, "new");
    // Asks with this session and gives one member of the answer. A request without a rule gives a
    // null value, so the comparison at the caller fails instead of the test crashing.
    const auto field = [&](const std::string& body, const char* member) {
        bool ok = false;
        std::string parse_error;
        const auto answer = world.answer(game_request(body + "&md5=" + token));
        return answer ? core::JsonCodec().parse(*answer, ok, parse_error).member(member) : core::JsonValue();
    };
    // The empty name and names already in use are refused; since nothing is kept on a refusal, the
    // registration below starts from a clean account.
    for (const char* taken : {"", "甲", "乙", "丙"}) {
        SCOPED_TRACE(taken);
        EXPECT_EQ(
            field(std::string("m=login&a=reg&job=1&sex=1&name=") + core::form_encode(taken), "b").as_text(),
            "0");
    }
    const core::JsonValue created =
        field("m=login&a=reg&job=2&sex=2&name=" + core::form_encode("新人"), "data");
    EXPECT_GT(created.member("talk").as_int64(), 0) << "the poll starts when the game is entered";
    // The name and the job come back from the values kept by the registration above, so this must
    // run after it.
    const core::JsonValue user = field("m=user&a=load&val=x", "user");
    EXPECT_EQ(user.member("name").as_text(), "新人");
    EXPECT_EQ(user.member("job").as_int64(), 2);

    // Only the later load matters here: it shows that the setting was kept, whatever this answer
    // says.
    field("m=user&a=setguaji&xishu=3.5&xingyun=5&fujia=15", "b");
    EXPECT_EQ(field("m=user&a=load&val=x", "user").member("set_fujia").as_text(), "15");

    for (const char* body : {"m=user&a=help&id=39", "m=login&a=goareahelp"}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(field(body, "b").as_text(), "1");
        EXPECT_FALSE(field(body, "t").as_text().empty());
    }
    // Pages are asked for with GET and without a session, and the query behind the path must not
    // keep the page from being found.
    test_support::RecordedRequest page;
    page.method = "GET";
    page.target = "/help/index.html?server=1&dpi=100&t=x";
    const auto text = world.answer(page);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("<html>"), std::string::npos);
}

// --- The shipped world read as a player meets it ----------------------------

core::JsonValue parse(const std::string& gbk) {
    // The text must be in GBK, the encoding the client's codec reads. A parse failure is reported
    // here, and the caller goes on with whatever value came back.
    bool ok = false;
    std::string error;
    core::JsonValue value = core::JsonCodec().parse(gbk, ok, error);
    EXPECT_TRUE(ok) << error;
    return value;
}

// The core data the build writes beside the client (the demo's item, map
// and monster tables).
core::JsonValue demo_core_data() {
    const auto bytes = platform::read_whole_file(std::string(QUARVEL_BINARY_DIR) + "/bin/data/data.dll");
    // Unlike the core data test, which skips when the file is absent, these tests cannot do
    // without it.
    EXPECT_TRUE(bytes) << "the demo data is built with the tests";
    return bytes ? parse(*bytes) : core::JsonValue();
}

// Goes depth first and visits an object before its members, so nested records such as a user
// inside an answer are seen too. Arrays are counted from 1, and plain values end the descent.
void each_object(const core::JsonValue& value, const std::function<void(const core::JsonValue&)>& visit) {
    if (value.type() == core::json_object) {
        visit(value);
        std::vector<std::string> names;
        value.member_names(names);
        for (const auto& name : names) {
            each_object(value.member(name), visit);
        }
    } else if (value.type() == core::json_array) {
        for (std::int32_t i = 1; i <= value.count(); ++i) {
            each_object(value.element(i), visit);
        }
    }
}

// Every answer of the shipped rule files, with its file name, as the demo
// account meets them: cases for one account only are left out.
std::vector<std::pair<std::string, core::JsonValue>> shipped_answers() {
    // The files are read directly and not through DemoWorld, so placeholders such as "{{role}}"
    // are still in the texts. Tests that use these answers have to expect them.
    std::vector<std::pair<std::string, core::JsonValue>> answers;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QUARVEL_SOURCE_DIR) + "/tools/demo_world")) {
        // The directory may hold other files than rules; only the JSON ones are parsed.
        if (entry.path().extension() != ".json") {
            continue;
        }
        const auto bytes = platform::read_whole_file(entry.path());
        // The rule files are UTF-8 while the codec wants GBK. A file that cannot be read becomes
        // an empty text, which parse() reports as a failure.
        const core::JsonValue rule = parse(platform::utf8_to_gbk(bytes.value_or("")));
        const std::string file = entry.path().filename().string();
        // A rule has its answer at the top or inside "cases", so both places are collected.
        if (rule.has_member("answer")) {
            answers.emplace_back(file, rule.member("answer"));
        }
        const core::JsonValue cases = rule.member("cases");
        for (std::int32_t i = 1; i <= cases.count(); ++i) {
            const core::JsonValue when = cases.element(i).member("when");
            // These conditions pick out one account or a newly made role. Their answers differ
            // from the demo account's on purpose and would look like contradictions.
            if (!when.has_member("@account") && !when.has_member("@newrole")) {
                answers.emplace_back(file, cases.element(i).member("answer"));
            }
        }
    }
    return answers;
}

// Loads the shipped rules and logs in as "demo" before each test. What a test keeps in its world
// is gone with the fixture, so the order of the tests does not matter.
class ShippedWorld : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.load(std::string(QUARVEL_SOURCE_DIR) + "/tools/demo_world", error)) << error;
        token = log_in(world, "demo");
        // The demo's item table; an item number in an answer is a place in it, counted from 1.
        items = demo_core_data().member("item");
        ASSERT_GT(items.count(), 0);
    }

    // The answer the world gives the demo account's session.
    core::JsonValue ask(const std::string& body) {
        // A request without a rule gives a null value, and the checks on its members then fail.
        const auto answer = world.answer(game_request(body + "&md5=" + token));
        return answer ? parse(*answer) : core::JsonValue();
    }
    // Asks anew on each call. The shipped answers work from the starting figures and do not add
    // up, so the balance is the same before and after a purchase, and the tests rely on that.
    core::JsonValue starting_user() { return ask("m=user&a=load").member("user"); }
    std::int64_t start_balance(const char* key) { return starting_user().member(key).as_int64(); }
    static bool ok(const core::JsonValue& answer) { return answer.member("b").as_text() == "1"; }
    // A demo item needs a number from 1 up, a name and a picture number from 1 up. The upper end
    // is held by the name: a place without an item has none.
    bool demo_item(std::int64_t number) const {
        const core::JsonValue item = items.element(static_cast<std::int32_t>(number));
        return number >= 1 && !item.member("name").as_text().empty() &&
               item.member("picture").as_int64() >= 1;
    }

    DemoWorld world;
    std::string token;
    core::JsonValue items;
};

TEST_F(ShippedWorld, EveryItemAnAnswerNamesIsADemoItemWithItsPicture) {
    for (const auto& [file, answer] : shipped_answers()) {
        // The second capture gives the structured binding an ordinary name, as a lambda cannot
        // capture a binding directly in each language version and compiler.
        each_object(answer, [&, &file = file](const core::JsonValue& object) {
            if (object.has_member("itemid")) {
                // An itemid of 0 is accepted only if the object brings its own picture; any other
                // number has to be in the item table.
                const std::int64_t number = object.member("itemid").as_int64();
                // A pack of the shop is drawn from its own entry.
                const bool drawn_from_entry = number == 0 && object.has_member("picture");
                EXPECT_TRUE(drawn_from_entry || demo_item(number)) << file << ": item " << number;
            }
            // Item lists: "number|count/number|count".
            const std::string list = object.member("item").as_text();
            if (object.member("item").type() != core::json_array && list.find('|') != std::string::npos) {
                for (std::size_t at = 0; at < list.size();) {
                    // find gives npos after the last "/", and min turns that into the end of the
                    // text. For "12|3/7|1" the pieces are "12|3" and "7|1", and then at is 9, past
                    // the size of 8, which ends the loop.
                    const std::size_t end = std::min(list.find('/', at), list.size());
                    const std::string piece = list.substr(at, end - at);
                    if (!piece.empty()) {
                        // The number is the part before "|". A piece that does not begin with a
                        // number makes stoll throw, which fails the test.
                        EXPECT_TRUE(demo_item(std::stoll(piece.substr(0, piece.find('|')))))
                            << file << ": " << list;
                    }
                    at = end + 1;
                }
            }
        });
    }
}

// Every player an answer names: name -> key -> (value, file that said it
// first), for the keys that make one record per player. A second, different
// value of a key is reported through `differs`.
using PlayerRecords = std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>>;
// Walks through the shipped answers and keeps the first value seen for each key of each name.
// Later values are only compared, never stored, so differs may be called several times for one
// key, each time against the same first value.
PlayerRecords player_records(const std::function<void(const std::string&, const std::string&,
                                                      const std::pair<std::string, std::string>&,
                                                      const std::string&, const std::string&)>& differs) {
    PlayerRecords seen;
    const auto note = [&](const std::string& name, const std::string& key, const core::JsonValue& value,
                          const std::string& file) {
        // A page may leave a key out; that is no contradiction.
        if (value.is_null()) {
            return;
        }
        // try_emplace leaves an existing entry alone and says through the flag whether this was
        // the first value.
        const auto [at, first] = seen[name].try_emplace(key, value.as_text(), file);
        if (!first && at->second.first != value.as_text()) {
            differs(name, key, at->second, value.as_text(), file);
        }
    };
    for (const auto& [file, answer] : shipped_answers()) {
        each_object(answer, [&, &file = file](const core::JsonValue& object) {
            // Records name their player by "name" or, failing that, by "username".
            const bool named = !object.member("name").as_text().empty();
            const std::string name =
                named ? object.member("name").as_text() : object.member("username").as_text();
            // A name alone is not enough, as items and guilds have one too; one of these keys has
            // to be there for the object to count.
            const bool player = object.has_member("met") || object.has_member("job") ||
                                object.has_member("sex") || object.has_member("userid");
            if (name.empty() || !player) {
                return;
            }
            for (const char* key : {"met", "lvl", "job", "sex"}) {
                note(name, key, object.member(key), file);
            }
            // A plain "id" is taken only beside "name". Next to a mere "username" it can belong to
            // the entry itself, as in a market listing, and would give the player a wrong number.
            note(name, "id",
                 object.has_member("userid") ? object.member("userid")
                 : named                     ? object.member("id")
                                             : core::JsonValue(),
                 file);
        });
    }
    return seen;
}

TEST_F(ShippedWorld, EachPlayerHasOneRecordOnEveryPage) {
    auto seen = player_records([](const std::string& name, const std::string& key,
                                  const std::pair<std::string, std::string>& first, const std::string& value,
                                  const std::string& file) {
        ADD_FAILURE() << name << " " << key << ": " << first.first << " in " << first.second << ", " << value
                      << " in " << file;
    });
    // The role's own record is the one of the top bar.
    const core::JsonValue user = ask("m=user&a=load").member("user");
    // The raw answers hold the placeholder where the role's name goes, so the role's record is
    // filed under it. The index adds an empty record if there is none, which the next check
    // reports.
    const auto& role = seen["{{role}}"];
    ASSERT_TRUE(role.contains("met"));
    EXPECT_EQ(role.at("met").first, user.member("met").as_text());
    EXPECT_EQ(role.at("lvl").first, user.member("lvl").as_text());
}

TEST_F(ShippedWorld, EveryPlayerAPageNamesOpensAProfileThatAgrees) {
    // Contradictions are reported by the test before; here the callback ignores them and the first
    // value counts.
    const PlayerRecords seen = player_records([](auto&&...) {});
    // Guards against passing with nothing to check, for instance when the collecting code no
    // longer finds the records.
    ASSERT_GT(seen.size(), 100U);
    for (const auto& [name, record] : seen) {
        if (name.find("{{") != std::string::npos) {
            continue; // the role, whose own profile the role's tests read
        }
        // The atlas's figures and the shop's packs carry a rebirth and a
        // level too, but are no players.
        const bool no_player = std::all_of(record.begin(), record.end(), [](const auto& key) {
            return key.second.second == "back_tupu.json" || key.second.second == "shop_loadone.json";
        });
        if (no_player) {
            continue;
        }
        SCOPED_TRACE(name);
        // The names come from GBK answers while requests carry UTF-8. With an id known, the
        // profile is asked for both ways, and both must lead to the same player.
        std::vector<std::string> look_ups = {"m=user&a=look&name=" + platform::gbk_to_utf8(name)};
        if (record.contains("id")) {
            look_ups.push_back("m=user&a=look&id=" + record.at("id").first);
        }
        for (const auto& look_up : look_ups) {
            const core::JsonValue look = ask(look_up);
            ASSERT_EQ(look.member("b").as_text(), "1") << look_up;
            EXPECT_EQ(look.member("user").member("name").as_text(), name);
            // Compares as text each value the pages gave, so the profile may say more than they do
            // but nothing different.
            for (const auto& [key, value] : record) {
                EXPECT_EQ(look.member("user").member(key).as_text(), value.first)
                    << key << " from " << value.second;
            }
            EXPECT_GT(look.member("user").member("zhp").as_int64(), 0);
            EXPECT_GE(look.member("item").count(), 12) << "the paper doll is dressed";
        }
    }
}

TEST_F(ShippedWorld, ProfilesCarryTheStatsAndTheEquipmentOfTheBoards) {
    const core::JsonValue attack_board = ask("m=phb&a=phb&time=&type=2").member("phb");
    // Takes the first three rows of the board and opens each profile by its id, so a board and a
    // profile with different figures are noticed.
    for (std::int32_t i = 1; i <= 3; ++i) {
        const core::JsonValue row = attack_board.element(i);
        SCOPED_TRACE(row.member("name").as_text());
        const core::JsonValue look = ask("m=user&a=look&id=" + row.member("id").as_text());
        ASSERT_EQ(look.member("b").as_text(), "1");
        for (const char* key : {"za1", "za2", "met", "lvl"}) {
            EXPECT_EQ(look.member("user").member(key).as_text(), row.member(key).as_text()) << key;
        }
        EXPECT_GT(look.member("user").member("zhp").as_int64(), 0);
        EXPECT_GE(look.member("item").count(), 12) << "the paper doll is dressed";
    }
}

TEST_F(ShippedWorld, NobilityRanksFollowDonationsAndTheRoleHasOneTotal) {
    const core::JsonValue board = ask("m=phb&a=phb&time=&type=22").member("phb");
    ASSERT_GT(board.count(), 1);
    // Compares each row with the one above it. Equal donations are allowed; what may not happen is
    // a row with more gold, or a higher "jue", below one with less.
    for (std::int32_t i = 2; i <= board.count(); ++i) {
        const core::JsonValue above = board.element(i - 1);
        const core::JsonValue below = board.element(i);
        EXPECT_GE(above.member("gold").as_int64(), below.member("gold").as_int64()) << i;
        EXPECT_GE(above.member("jue").as_int64(), below.member("jue").as_int64()) << i;
    }
    const core::JsonValue altar = ask("m=jt&a=load").member("jt");
    const std::string role = ask("m=user&a=load").member("user").member("name").as_text();
    // Counts the role's rows, since without the check for exactly one the comparisons inside the
    // loop could be skipped or run on a duplicate.
    int rows = 0;
    for (std::int32_t i = 1; i <= board.count(); ++i) {
        if (board.element(i).member("name").as_text() == role) {
            ++rows;
            EXPECT_EQ(board.element(i).member("gold").as_int64(), altar.member("user_gold").as_int64());
            EXPECT_EQ(board.element(i).member("jue").as_int64(), altar.member("user_ranking").as_int64());
        }
    }
    EXPECT_EQ(rows, 1);
}

TEST_F(ShippedWorld, TheGuildListAgreesWithTheGuildsOwnPages) {
    const core::JsonValue own = ask("m=hh&a=loadone").member("hh");
    const core::JsonValue list = ask("m=phb&a=phb&time=&type=8").member("phb");
    int rows = 0;
    for (std::int32_t i = 1; i <= list.count(); ++i) {
        const core::JsonValue row = list.element(i);
        // The own guild is found in the list by its name, and the row count below makes sure that
        // it is there once.
        if (row.member("name").as_text() == own.member("name").as_text()) {
            ++rows;
            for (const char* key : {"lvl", "user", "alluser", "offer", "sqlvl", "username"}) {
                EXPECT_EQ(row.member(key).as_text(), own.member(key).as_text()) << key;
            }
        }
    }
    EXPECT_EQ(rows, 1);
    // The number of members on the guild's record has to be the length of its member list.
    EXPECT_EQ(ask("m=hh&a=loaduser").member("hh").member("hhuser").count(), own.member("user").as_int64());
}

TEST_F(ShippedWorld, EachMailOpensItsOwnBodyWithKnownPlaceholdersOnly) {
    const core::JsonValue mails = ask("m=mail&a=get").member("mail");
    ASSERT_GT(mails.count(), 1);
    std::set<std::string> bodies;
    for (std::int32_t i = 1; i <= mails.count(); ++i) {
        // The list gives only the heads of the mails; the body comes with a second request by id.
        const core::JsonValue one =
            ask("m=mail&a=getone&id=" + mails.element(i).member("id").as_text()).member("mailone");
        SCOPED_TRACE(mails.element(i).member("id").as_text());
        EXPECT_EQ(one.member("mailname").as_text(), mails.element(i).member("mailname").as_text());
        std::string body = one.member("mail").as_text();
        // insert reports false for a text already in the set, so two mails with the same body fail
        // here.
        EXPECT_TRUE(bodies.insert(body).second) << "a body of its own";
        // Takes out each known placeholder wherever it occurs. A brace that is left belongs to an
        // unknown one, which the player would see as raw text.
        for (const std::string placeholder : {"{Name}", "{Gm}"}) {
            std::size_t at = body.find(placeholder);
            while (at != std::string::npos) {
                body.erase(at, placeholder.size());
                at = body.find(placeholder);
            }
        }
        EXPECT_EQ(body.find_first_of("{}"), std::string::npos) << body;
    }
}

TEST_F(ShippedWorld, TheHeavenlyBooksWeighNoMoreThanTheRebirthsCarry) {
    const core::JsonValue books = ask("m=item&a=loaditem&type=5").member("item");
    ASSERT_GT(books.count(), 0);
    std::int64_t load = 0;
    for (std::int32_t i = 1; i <= books.count(); ++i) {
        // A book with "slvl" above 0 weighs 4, any other 1; one of the first kind and two of the
        // second make 6. The sum may reach the role's "met" but not pass it.
        load += books.element(i).member("slvl").as_int64() > 0 ? 4 : 1;
    }
    EXPECT_LE(load, start_balance("met"));
}

// The sum of one side's blows of a fight answer: side "2" the opponent's.
std::int64_t blows(const core::JsonValue& fight, bool opponent) {
    // A line reads "side|damage". From "1|50", "2|30" and "1|20" the sum is 70 for the role and 30
    // for the opponent. Each side other than "2" counts as the role's, and a line without a bar is
    // left out.
    std::int64_t sum = 0;
    const core::JsonValue process = fight.member("process");
    for (std::int32_t i = 1; i <= process.count(); ++i) {
        const std::string line = process.element(i).as_text();
        const std::size_t bar = line.find('|');
        if ((line.substr(0, bar) == "2") == opponent && bar != std::string::npos) {
            sum += std::stoll(line.substr(bar + 1));
        }
    }
    return sum;
}

TEST_F(ShippedWorld, AWonFightEndsWithTheLoserAtZeroAndTheWinnerStanding) {
    // The map bosses: the boss bar starts full at the boss's HP.
    const core::JsonValue data = demo_core_data();
    const core::JsonValue maps = data.member("map");
    ASSERT_GT(maps.count(), 0);
    for (std::int32_t m = 1; m <= maps.count(); ++m) {
        const core::JsonValue fight = ask("m=fight&a=fight&id=" + std::to_string(m)).member("fight");
        ASSERT_EQ(fight.member("result").as_int64(), 1) << m;
        // The map names its boss by its place in the monster table, counted from 1.
        const core::JsonValue boss = data.member("monster").element(
            static_cast<std::int32_t>(maps.element(m).member("boss").as_int64()));
        // The role's blows must add up to the boss's HP exactly; one point more or less would
        // leave the bar short of empty or take off more than there was.
        EXPECT_EQ(blows(fight, false), boss.member("zhp").as_int64()) << "map " << m;
    }
    // Every replayed fight that names its HP: a win leaves the role
    // standing and the opponent at 0, a loss the role at 0.
    for (const auto& [file, answer] : shipped_answers()) {
        // Many answers have no fight. Their figures then read as 0, and both checks below are
        // passed over.
        const core::JsonValue fight = answer.member("fight");
        const std::int64_t result = fight.member("result").as_int64();
        // Here "bhp" is the opponent's HP and "ahp" the role's; a replay may deal more than the
        // opponent had, so the sum only has to reach it.
        if (fight.member("bhp").as_int64() > 0 && result == 1) {
            EXPECT_GE(blows(fight, false), fight.member("bhp").as_int64()) << file;
        }
        if (fight.member("ahp").as_int64() > 0) {
            // Checked in both directions: the role must be at 0 after a loss, result 2, and must
            // not be at 0 after anything else.
            EXPECT_EQ(blows(fight, true) >= fight.member("ahp").as_int64(), result == 2) << file;
        }
    }
    // The tower sets no HP of its own: its answers bring the role's.
    const core::JsonValue holders = ask("m=cst&a=load&id=1").member("cstuser");
    ASSERT_GT(holders.count(), 0);
    // The opponent is taken from the list the page shows, so the name in the fight can be compared
    // with the holder the player clicked on.
    const core::JsonValue tower =
        ask("m=cst&a=pk&id=1&user=" + holders.element(1).member("id").as_text()).member("fight");
    EXPECT_EQ(tower.member("ahp").as_int64(), start_balance("zhp"));
    EXPECT_EQ(tower.member("bname").as_text(), holders.element(1).member("name").as_text());
}

TEST_F(ShippedWorld, PurchasesAndSalesAnswerWithTheBalanceTheyLeave) {
    // Maps the currency number of an offer to the figure on the role's record. Offers in other
    // currencies are passed over below.
    const std::map<std::int64_t, const char*> currencies = {{1, "money"}, {2, "gold"}, {103, "qian"}};
    // The count of purchases at the end depends on these three balances, so a changed purse is
    // reported here first.
    ASSERT_EQ(start_balance("money"), 88888);
    ASSERT_EQ(start_balance("gold"), 1200);
    ASSERT_EQ(start_balance("qian"), 66);
    const core::JsonValue offers = ask("m=shop&a=load&time=").member("shop");
    int bought = 0;
    for (std::int32_t i = 1; i <= offers.count(); ++i) {
        const core::JsonValue offer = offers.element(i);
        const auto currency = currencies.find(offer.member("type").as_int64());
        if (currency == currencies.end() || offer.member("state").as_int64() == 5) {
            continue;
        }
        // One piece is within the purse for each offer tested; three take some of the offers
        // beyond it, which gives the refusals.
        for (const int count : {1, 3}) {
            SCOPED_TRACE(offer.member("id").as_text() + " x" + std::to_string(count));
            const core::JsonValue answer =
                ask("m=shop&a=shop&id=" + offer.member("id").as_text() + "&num=" + std::to_string(count));
            const std::int64_t start = start_balance(currency->second);
            const std::int64_t cost = offer.member("num").as_int64() * count;
            // A price equal to the whole balance is still accepted and leaves 0.
            ASSERT_EQ(ok(answer), cost <= start) << platform::gbk_to_utf8(answer.member("t").as_text());
            if (ok(answer)) {
                ++bought;
                EXPECT_EQ(answer.member("user").member(currency->second).as_int64(), start - cost);
                EXPECT_GT(answer.member("item").count(), 0) << "the pieces reach the bag";
            }
        }
    }
    // Every one of the 30 offers singly; three at a time 12 of the 20 元宝
    // offers, the six 金币 ones and three of the four 灵符 ones.
    EXPECT_EQ(bought, 30 + 12 + 6 + 3);

    const core::JsonValue bag = ask("m=item&a=loaditem&type=1").member("item");
    ASSERT_GT(bag.count(), 0);
    for (std::int32_t i = 1; i <= bag.count(); ++i) {
        const core::JsonValue record = bag.element(i);
        // Records with "suo" at 1 are passed over, so only the others are offered for sale.
        if (record.member("suo").as_int64() == 1) {
            continue;
        }
        SCOPED_TRACE(record.member("id").as_text());
        const core::JsonValue answer = ask("m=item&a=sell&id=" + record.member("id").as_text() + "&num=1");
        ASSERT_EQ(answer.member("b").as_text(), "1");
        // A sale brings a tenth of the table price, rounded down: 125 would give 12. The key is
        // spelled "pirce" in the data and must be read that way.
        const std::int64_t price =
            items.element(static_cast<std::int32_t>(record.member("itemid").as_int64()))
                .member("pirce")
                .as_int64() /
            10;
        EXPECT_EQ(answer.member("user").member("money").as_int64(), start_balance("money") + price);
        // The answer gives what is left of the stack, and -1 instead of 0 when the last piece is
        // gone: 30 becomes 29, while 1 becomes -1.
        const std::int64_t left = record.member("num").as_int64() - 1;
        EXPECT_EQ(answer.member("item").element(1).member("num").as_int64(), left > 0 ? left : -1);
    }
}

// The number a message names after `word` (markup, "×" and "：" between),
// at its first place followed by one; -1 when none is.
std::int64_t number_after(const std::string& text, const std::string& word, std::size_t from = 0) {
    // Works on the bytes of a GBK text. The second byte of a GBK character is 0x40 or higher, so
    // "<", ">" and the digits cannot match half a character.
    const std::size_t at = text.find(word, from);
    if (at == std::string::npos) {
        return -1;
    }
    std::size_t i = at + word.size();
    // Skips tags and the two signs in any order and number, so "金币<b>×</b>500" gives 500. A tag
    // that is never closed uses up the rest of the text.
    while (i < text.size()) {
        if (text[i] == '<') {
            const std::size_t close = text.find('>', i);
            i = close == std::string::npos ? text.size() : close + 1;
        } else if (text.compare(i, std::string("×").size(), "×") == 0) {
            i += std::string("×").size();
        } else if (text.compare(i, std::string("：").size(), "：") == 0) {
            i += std::string("：").size();
        } else {
            break;
        }
    }
    // Despite its name this is the first place that is not a digit, and npos means the number runs
    // to the end of the text.
    const std::size_t digits = text.find_first_not_of("0123456789", i);
    const std::size_t end = digits == std::string::npos ? text.size() : digits;
    // Without digits here the search goes on behind this place: in "金币不足，金币100" the first 金币 is
    // followed by other text, and the second gives 100. It ends when the word is not found again.
    return end > i ? std::stoll(text.substr(i, end - i)) : number_after(text, word, at + word.size());
}

// How a message names a change of one of the role's figures: the first of
// its words followed by a number gives the change, with its sign.
struct NamedChange {
    const char* key;
    // The order matters, since a test takes the first word that has a number after it.
    std::vector<std::pair<std::string, int>> words;
};
const std::vector<NamedChange>& named_changes() {
    // The longer wordings stand before the bare ones they contain: "花费金币100" also holds 金币, and
    // with that word first the cost would be read as a gain of 100.
    static const std::vector<NamedChange> changes = {
        {"money", {{"花费金币", -1}, {"获得金币", 1}, {"金币", 1}}},
        {"gold", {{"花费元宝", -1}, {"元宝", 1}}},
        {"exp", {{"经验", 1}}},
        {"war", {{"花费战功", -1}}},
    };
    return changes;
}

// What an action's answer returns follows from the request and the world
// as it starts (the role's record of "m=user&a=load"): a purchase costs its
// price times its count and what the purse does not cover is refused, the
// forge takes the cost its page shows, a stack loses the count sent, a
// message's reward is on the top bar, a rank rise takes the loser's rank.
TEST_F(ShippedWorld, APurchaseCostsItsPriceTimesItsCountAndWhatThePurseLacksIsRefused) {
    // Read once before the purchases. Each answer is compared with these figures, as a purchase
    // does not lower what the next one starts from.
    const core::JsonValue user = starting_user();
    const std::int64_t money = user.member("money").as_int64();
    const std::int64_t gold = user.member("gold").as_int64();

    // The market, both pages: the listings of other sellers. The purse
    // covers 7 of the potions behind the password and 8 each of the two
    // listings at 10000; the rest is refused.
    std::map<std::string, int> bought;
    for (const char* page : {"1", "2"}) {
        const core::JsonValue listings = ask(std::string("m=sell&a=show&page=") + page).member("jy");
        ASSERT_GT(listings.count(), 0) << page;
        for (std::int32_t i = 1; i <= listings.count(); ++i) {
            const core::JsonValue listing = listings.element(i);
            // The role's own listings are not for it to buy, so they are left out.
            if (listing.member("username").as_text() == user.member("name").as_text()) {
                continue;
            }
            const std::int64_t price = listing.member("price").as_int64();
            // Tries each count from one piece up to the whole listing, so the step from the last
            // affordable count to the first refused one is covered.
            for (std::int64_t n = 1; n <= listing.member("num").as_int64(); ++n) {
                SCOPED_TRACE(listing.member("id").as_text() + " x" + std::to_string(n));
                // Listings behind a password get the one the demo uses; the others are sent an
                // empty one.
                const std::string pass = listing.member("pass").as_int64() == 1 ? "123" : "";
                const core::JsonValue answer = ask("m=sell&a=buy&id=" + listing.member("id").as_text() +
                                                   "&num=" + std::to_string(n) + "&pass=" + pass);
                ASSERT_EQ(ok(answer), price * n <= money)
                    << platform::gbk_to_utf8(answer.member("t").as_text());
                if (ok(answer)) {
                    // Counts start at 1 and go up, so the number of accepted purchases is also the
                    // largest count the purse covers: 88888 is enough for 8 pieces at 10000, but
                    // not for 9.
                    ++bought[listing.member("id").as_text()];
                    EXPECT_EQ(answer.member("user").member("money").as_int64(), money - price * n);
                }
            }
        }
    }
    // A listing is in the map only after an accepted purchase, so comparing the whole map also
    // shows that no further listing could be paid for.
    EXPECT_EQ(bought, (std::map<std::string, int>{{"9002", 7}, {"9008", 8}, {"9009", 8}}));

    // A red envelope sent: the amount leaves the purse.
    for (const std::int64_t amount : {std::int64_t{100}, std::int64_t{500}, gold, gold + 100, 5 * gold}) {
        SCOPED_TRACE("envelope " + std::to_string(amount));
        const core::JsonValue answer = ask("m=user&a=fhb&gg=x&gold=" + std::to_string(amount));
        EXPECT_EQ(ok(answer), amount <= gold);
        if (ok(answer)) {
            EXPECT_EQ(answer.member("user").member("gold").as_int64(), gold - amount);
        }
    }
}

TEST_F(ShippedWorld, TheForgeTakesTheCostItsPageShowsAndAStackLosesTheCountSent) {
    const core::JsonValue user = starting_user();
    const core::JsonValue bag = ask("m=item&a=loaditem&type=1").member("item");
    ASSERT_GT(bag.count(), 0);
    core::JsonValue ore;
    // The ore is found by its name in the item table, since the bag's records carry only the item
    // number. If there were none, ore would stay null and the check of its count would stop the
    // test.
    for (std::int32_t i = 1; i <= bag.count(); ++i) {
        const auto number = static_cast<std::int32_t>(bag.element(i).member("itemid").as_int64());
        if (items.element(number).member("name").as_text() == "矿石") {
            ore = bag.element(i);
        }
    }
    ASSERT_EQ(ore.member("num").as_int64(), 30) << "the bag holds ore";

    // The forge steps the world takes, by mode and main material, with what
    // they leave of the figure that pays; every other pair changes nothing.
    const std::map<std::pair<int, std::int64_t>, std::int64_t> forges = {
        {{1, 5101}, 88288}, {{1, 5104}, 88828}, {{1, 5105}, 88848}, // 金币
        {{2, 5101}, 1190},  {{2, 5104}, 1194},  {{2, 5105}, 1196},  // 元宝
        {{3, 5102}, 900},   {{3, 5106}, 2800},                      // 战功
        {{6, 5101}, 16888}, {{6, 5104}, 80888}, {{6, 5105}, 82888}, // 金币
        {{10, 5101}, 1100}, {{10, 5104}, 1100}, {{10, 5105}, 1100}, // 元宝
        {{12, 5101}, 1100}, {{12, 5104}, 1100}, {{12, 5105}, 1100}, // 元宝
    };
    // The ore the black-iron upgrade leaves, by main material.
    const std::map<std::int64_t, std::int64_t> black_iron = {{5101, 6}, {5104, 22}, {5105, 26}};
    // The stacks that lose the count sent when used, and when consigned;
    // the others get a message alone.
    const std::set<std::int64_t> used_by_count = {5111, 5116};
    const std::set<std::int64_t> consigned_by_count = {5111};

    int forged = 0;
    int upgraded = 0;
    for (std::int32_t i = 1; i <= bag.count(); ++i) {
        const core::JsonValue record = bag.element(i);
        const auto id = static_cast<std::int32_t>(record.member("id").as_int64());
        SCOPED_TRACE(record.member("id").as_text());
        std::int64_t refine = 0;
        // The sum of the five figures is what the cost functions of the forge page work from.
        for (const char* key : {"x1", "x2", "x3", "x4", "x5"}) {
            refine += record.member(key).as_int64();
        }
        const core::JsonValue item =
            items.element(static_cast<std::int32_t>(record.member("itemid").as_int64()));
        // The modes whose cost the page names in a figure of the role.
        for (const auto& [mode, figure] :
             {std::pair{1, "money"}, std::pair{2, "gold"}, std::pair{3, "war"}, std::pair{6, "money"},
              std::pair{10, "gold"}, std::pair{12, "gold"}}) {
            SCOPED_TRACE("mode " + std::to_string(mode));
            // The request is built by the client's own code, so a change in its form would show up
            // here as a missing answer.
            const core::JsonValue answer = ask(items::forge_request_text(mode, id, 0, 0));
            ASSERT_TRUE(ok(answer));
            // A pair without an entry is still answered as a success, but without changed items,
            // and nothing more is checked for it.
            const auto left = forges.find({mode, id});
            if (left == forges.end()) {
                EXPECT_EQ(answer.member("item").count(), 0) << "no change";
                continue;
            }
            ++forged;
            ASSERT_EQ(answer.member("item").element(1).member("id").as_int64(), id);
            EXPECT_EQ(answer.member("user").member(figure).as_int64(), left->second);
            // The text on the page begins with the amount and goes on with words, so only the
            // leading digits are read.
            const std::string cost_text = items::forge_cost_text(mode, refine, item);
            const std::int64_t cost =
                std::stoll(cost_text.substr(0, cost_text.find_first_not_of("0123456789")));
            // Ties the three together: the cost the client shows, the balance in the table above
            // and, through the check before, the balance the world answers.
            EXPECT_EQ(user.member(figure).as_int64() - cost, left->second)
                << "the cost the page shows: " << platform::gbk_to_utf8(cost_text);
        }
        // The black-iron upgrade takes the ore the page names from its stack.
        const auto ore_id = static_cast<std::int32_t>(ore.member("id").as_int64());
        // Mode 5 takes the ore as a second material, given by its id in the bag and not by its
        // item number.
        const core::JsonValue upgrade = ask(items::forge_request_text(5, id, ore_id, 0));
        ASSERT_TRUE(ok(upgrade));
        if (const auto ore_left = black_iron.find(id); ore_left != black_iron.end()) {
            ++upgraded;
            // Starts at a value that is neither a count nor the -1 of a used-up stack, so an
            // answer without the ore cannot match by chance.
            std::int64_t left = -2;
            // The answer can list several changed records, so the ore is searched for by id and
            // not taken from a fixed place.
            for (std::int32_t k = 1; k <= upgrade.member("item").count(); ++k) {
                if (upgrade.member("item").element(k).member("id").as_int64() == ore_id) {
                    left = upgrade.member("item").element(k).member("num").as_int64();
                }
            }
            EXPECT_EQ(left, ore_left->second) << "black iron";
            // The second check compares with the client's own formula, so the rule files and the
            // page cannot drift apart unnoticed.
            EXPECT_EQ(left, ore.member("num").as_int64() - items::black_iron_count(refine)) << "black iron";
        } else {
            EXPECT_EQ(upgrade.member("item").count(), 0) << "black iron: no change";
        }
        const std::int64_t stack = record.member("num").as_int64();
        // Single pieces are passed over by the loop condition; for a stack each count up to the
        // whole is tried.
        for (std::int64_t n = 1; stack > 1 && n <= stack; ++n) {
            const std::string item_count =
                "&id=" + record.member("id").as_text() + "&num=" + std::to_string(n);
            // Each request goes with the set of ids for which it takes the count sent, so using
            // and consigning share the same checks.
            for (const auto& [body, by_count] :
                 {std::pair{"m=item&a=yong" + item_count + "&seat=0", &used_by_count},
                  std::pair{"m=sell&a=sell" + item_count + "&price=100&pass=", &consigned_by_count}}) {
                const core::JsonValue answer = ask(body);
                ASSERT_TRUE(ok(answer)) << body;
                if (!by_count->contains(id)) {
                    EXPECT_EQ(answer.member("item").count(), 0) << body;
                    continue;
                }
                const core::JsonValue changed = answer.member("item").element(1);
                EXPECT_EQ(changed.member("id").as_int64(), id) << body;
                // A stack of 5 leaves 3 when 2 are sent, and -1 when all 5 are.
                EXPECT_EQ(changed.member("num").as_int64(), n < stack ? stack - n : -1) << body;
            }
        }
    }
    // Checks inside the loop run only for what the bag holds; these totals fail if a material from
    // the tables above is no longer there.
    EXPECT_EQ(forged, static_cast<int>(forges.size())) << "each forge step met its material in the bag";
    EXPECT_EQ(upgraded, static_cast<int>(black_iron.size()));
}

TEST_F(ShippedWorld, AnAnswerThatNamesWhatItCostsOrGivesMovesThatFigure) {
    const core::JsonValue user = starting_user();
    int named = 0;
    for (const auto& [file, answer] : shipped_answers()) {
        // A refusal may name an amount too, but moves nothing.
        if (answer.member("b").as_text() != "1") {
            continue;
        }
        const std::string text = answer.member("t").as_text();
        // An item of the same name (the 元宝 of a mail) goes into the bag.
        std::set<std::string> bag_items;
        // Gathers the names of the items the answer puts into the bag. If one of them is also a
        // word for a figure, the number in the text counts pieces of that item, and the figure
        // stays as it is.
        for (std::int32_t i = 1; i <= answer.member("item").count(); ++i) {
            const auto number =
                static_cast<std::int32_t>(answer.member("item").element(i).member("itemid").as_int64());
            bag_items.insert(items.element(number).member("name").as_text());
        }
        for (const NamedChange& change : named_changes()) {
            for (const auto& [word, sign] : change.words) {
                // Zero or more is an amount; -1 says that the text does not name this word with a
                // number, and the next wording is tried.
                const std::int64_t amount = number_after(text, word);
                if (amount < 0 || bag_items.contains(word)) {
                    continue;
                }
                ++named;
                // For 花费元宝 followed by 100 the sign is -1, and 1200 has to become 1100.
                EXPECT_EQ(answer.member("user").member(change.key).as_int64(),
                          user.member(change.key).as_int64() + sign * amount)
                    << file << ": " << platform::gbk_to_utf8(text);
                // One change for each figure: after the first wording that fits, the shorter ones
                // would find the same number again.
                break;
            }
        }
    }
    // The loop checks nothing where no wording fits, so a minimum shows that the search still
    // finds the messages.
    EXPECT_GT(named, 100);
}

TEST_F(ShippedWorld, AnActionMovesItsCounterByOneAndARankRiseTakesTheLosersRank) {
    const core::JsonValue user = starting_user();
    // Counters of what is made or left: an action moves its counter by one,
    // a page's load reads the starting one.
    const struct {
        const char* body;
        const char* key;
        int step;
    } counters[] = {
        {"m=cst&a=loaduser", "pknum", 0},      {"m=yb&a=geti", "yb_num", 0},
        {"m=yb&a=geti", "yb_djnum", 0},        {"m=yb&a=yb", "yb_num", -1},
        {"m=yb&a=pk&id=7100", "yb_djnum", -1}, {"m=fight&a=fight&id=1", "mapboss", -1},
    };
    for (const auto& counter : counters) {
        // Each answer is compared with the starting record even after earlier actions, as the
        // shipped world does not carry their effects over.
        EXPECT_EQ(ask(counter.body).member("user").member(counter.key).as_int64(),
                  user.member(counter.key).as_int64() + counter.step)
            << counter.body << " " << counter.key;
    }
    // The arena: a rank rise takes the loser's rank; every challenge, here
    // and in the legend tower, counts one more on the shared counter.
    const std::int64_t challenges = user.member("pknum").as_int64();
    int rises = 0;
    const core::JsonValue challengers = ask("m=pk&a=load").member("pkplayer");
    ASSERT_GT(challengers.count(), 0);
    for (std::int32_t i = 1; i <= challengers.count(); ++i) {
        const core::JsonValue challenger = challengers.element(i);
        SCOPED_TRACE(challenger.member("id").as_text());
        const core::JsonValue answer = ask("m=pk&a=pk&user=" + challenger.member("id").as_text());
        ASSERT_TRUE(ok(answer));
        // The expected value is one more than at the start for each challenger, and does not grow
        // with i, because the challenges do not add up.
        EXPECT_EQ(answer.member("user").member("pknum").as_int64(), challenges + 1);
        // The rank is in the answer only when the message speaks of a rise, so it is checked only
        // then.
        if (answer.member("t").as_text().find("排名上升") != std::string::npos) {
            ++rises;
            // A smaller number is the better rank, so a rise needs a challenger whose number is
            // below the role's.
            EXPECT_LT(challenger.member("ranking").as_int64(), user.member("ranking").as_int64());
            EXPECT_EQ(answer.member("user").member("ranking").as_int64(),
                      challenger.member("ranking").as_int64());
        }
    }
    EXPECT_EQ(rises, 6) << "every challenger of the list is beaten";
    const core::JsonValue holders = ask("m=cst&a=load&id=1").member("cstuser");
    ASSERT_GT(holders.count(), 0);
    // The tower answers with the same counter as the arena, so it has to show the same value after
    // one challenge.
    const core::JsonValue tower = ask("m=cst&a=pk&id=1&user=" + holders.element(1).member("id").as_text());
    EXPECT_EQ(tower.member("user").member("pknum").as_int64(), challenges + 1);
}

TEST_F(ShippedWorld, TheMentorPageReadsTheRolesOwnRecord) {
    const core::JsonValue user = starting_user();
    const core::JsonValue mentor = ask("m=st&a=load").member("sf");
    ASSERT_EQ(mentor.member("name").as_text(), user.member("name").as_text());
    // Compared as text, so a date and a number are treated alike and a difference in form counts
    // as well.
    for (const char* key : {"vip", "vipdate", "met", "lvl"}) {
        EXPECT_EQ(mentor.member(key).as_text(), user.member(key).as_text()) << key;
    }
}

// A role made by its account starts at the beginning, not as a renamed 甲.
TEST_F(ShippedWorld, ARoleMadeByItsAccountStartsAsANewRole) {
    // Has to be read before the token changes, as ask() speaks for whatever session the token
    // belongs to.
    const core::JsonValue first = ask("m=user&a=load").member("user");
    // From here on ask() speaks for the account "new" instead of the demo account.
    token = log_in(world, "new");
    ASSERT_EQ(ask("m=login&a=reg&job=2&sex=2&name=" + core::form_encode("新人")).member("b").as_text(), "1");
    const core::JsonValue user = ask("m=user&a=load").member("user");
    EXPECT_EQ(user.member("name").as_text(), "新人");
    // A new id shows that the answers come from a record of its own and not from the demo role's
    // with another name put in.
    EXPECT_NE(user.member("id").as_int64(), first.member("id").as_int64());
    EXPECT_EQ(user.member("met").as_int64(), 0);
    EXPECT_EQ(user.member("lvl").as_int64(), 1);
    EXPECT_GT(user.member("money").as_int64(), 0);
    EXPECT_LT(user.member("money").as_int64(), first.member("money").as_int64());
    // An id of 0 or less stands for belonging to no guild.
    EXPECT_LE(ask("m=hh&a=loadone").member("hh").member("id").as_int64(), 0) << "no guild";
    // The profile is looked up by the name just registered and has to be the same role, not one of
    // the world's fixed players.
    const core::JsonValue look = ask("m=user&a=look&name=" + core::form_encode("新人")).member("user");
    EXPECT_EQ(look.member("id").as_int64(), user.member("id").as_int64());
    EXPECT_EQ(look.member("lvl").as_int64(), 1);
}

// The pages and updates an answer names are on the server that gave it.
TEST_F(ShippedWorld, AnswersNameTheAddressTheRequestReached) {
    RecordedRequest login = game_request("m=login&a=login&area=1&user=1001&md5=" + token);
    // The address in the answer is taken from this header, so a server on any free port gives
    // links that lead back to it.
    login.header_lines.push_back("Host: 127.0.0.1:4321");
    const auto answer = world.answer(login);
    ASSERT_TRUE(answer);
    EXPECT_EQ(parse(*answer).member("data").member("payurl").as_text(), "http://127.0.0.1:4321/pay.html");
    RecordedRequest update;
    update.method = "GET";
    update.target = "/gx.php";
    // Written in lower case here, since names of HTTP headers are matched without regard to case.
    update.header_lines.push_back("host: 127.0.0.1:4321");
    // The update answer is plain text split by bars, not JSON, and it is given without a session.
    EXPECT_EQ(world.answer(update), "0|http://127.0.0.1:4321/|");
}

} // namespace
