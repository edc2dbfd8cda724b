// What an answer costs while the game's answer processing reads it and
// hands its sections on: a member nobody reads may be as large as the
// server likes, and still costs no more than a few times its bytes.
#include "core/game_request.h"
#include "core/json_value.h"
#include "core/message_log.h"
#include "core/services/character.h"
#include "tests/support/allocation_meter.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// An answer of about `bytes` whose member `name` holds `count` copies of
// `item` (comma-separated in a list, or run together in a text).
std::string hostile_answer(std::string_view name, std::string_view open, std::string_view item,
                           std::string_view separator, std::string_view close, std::size_t bytes) {
    std::string answer = R"({"b":1,"date":"20240101","talk":[],")";
    answer += name;
    answer += "\":";
    answer += open;
    while (answer.size() < bytes) {
        answer += item;
        answer += separator;
    }
    answer.resize(answer.size() - separator.size());
    answer += close;
    answer += "}";
    return answer;
}

class AnswerCost : public ::testing::Test {
protected:
    void SetUp() override {
        core::reset_game_request_state();
        core::reset_message_log();
        core::set_game_request_hooks({[] { return true; }, {}, {}});
    }
    void TearDown() override {
        core::reset_game_request_state();
        core::reset_message_log();
        core::reset_services();
    }
};

TEST_F(AnswerCost, ALargeMemberCostsAFewTimesItsBytesWhileTheAnswerIsApplied) {
    constexpr std::size_t kBytes = 3 * 1024 * 1024;
    // Besides the large member: the rest of the answer, its tables and texts.
    constexpr std::size_t kSlack = 64 * 1024;
    struct Case {
        const char* what;
        std::string answer;
        double times; // the most held at once, in answer bytes
    };
    const Case cases[] = {
        {"a list of zeros", hostile_answer("list", "[", "0", ", ", "]", kBytes), 3},
        // The densest list: an entry of 8 bytes for a digit and a comma.
        {"a tight list of digits", hostile_answer("list", "[", "7", ",", "]", kBytes), 4},
        {"a list of fractions", hostile_answer("list", "[", "0.5", ",", "]", kBytes), 4},
        {"a list of empty texts", hostile_answer("list", "[", "\"\"", ",", "]", kBytes), 4},
        {"a list of small objects", hostile_answer("list", "[", R"({"a":1})", ",", "]", kBytes), 6},
        {"a list of empty objects", hostile_answer("list", "[", "{}", ",", "]", kBytes), 3},
        {"a long name", hostile_answer("name", "\"", "名", "", "\"", kBytes), 1.5},
        {"a long text", hostile_answer("t", "\"", "<黄>公告", "", "\"", kBytes), 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test_support::AllocationMeter meter;
        {
            const core::JsonValue answer = core::process_game_answer(c.answer);
            ASSERT_EQ(answer.member("b").as_text(), "1");
            core::apply_answer_sections(answer);
        }
        EXPECT_LE(static_cast<double>(meter.peak_bytes()),
                  c.times * static_cast<double>(c.answer.size()) + kSlack)
            << "peak " << meter.peak_bytes() << " for " << c.answer.size() << " bytes";
        // Nothing of the answer stays.
        EXPECT_LT(meter.held_bytes(), kSlack);
    }
}

} // namespace
