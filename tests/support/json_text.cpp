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

} // namespace test_support
