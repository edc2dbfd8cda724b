#include "tests/support/json_text.h"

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

} // namespace test_support
