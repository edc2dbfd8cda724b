#include "tests/support/json_text.h"

#include "core/game_request.h"
#include "core/json_codec.h"

#include <gtest/gtest.h>
#include <string>

namespace test_support {

core::JsonValue json(std::string_view text) {
    bool ok = false;
    std::string error;
    core::JsonValue value = core::JsonCodec().parse(text, ok, error);
    EXPECT_TRUE(ok) << text << ": " << error;
    return value;
}

std::string bulky_answer(std::string_view members) {
    std::string answer = R"({"b":1,"bulk":")";
    answer.append(4'000'000, 'x');
    answer += R"(",)";
    answer += members;
    answer += "}";
    return answer;
}

void apply_bulky_section(std::string_view section, std::string_view first,
                         std::span<const KeptMember> members) {
    std::string text = "\"" + std::string(section) + "\":{" + std::string(first);
    for (const KeptMember& m : members) {
        text += std::string(",\"") + m.name + "\":" + m.value;
    }
    text += "}";
    const core::JsonValue answer = json(bulky_answer(text));
    ASSERT_GT(answer.retained_bytes(), 4'000'000u);
    core::apply_answer_sections(answer);
}

void expect_members_hold_only_themselves(const core::JsonValue& record, std::span<const KeptMember> members) {
    for (const KeptMember& m : members) {
        SCOPED_TRACE(m.name);
        const core::JsonValue kept = record.member(m.name);
        EXPECT_EQ(kept.type(), m.value[0] == '[' ? core::json_array : core::json_object);
        EXPECT_LT(kept.retained_bytes(), 2048u);
    }
}

} // namespace test_support
