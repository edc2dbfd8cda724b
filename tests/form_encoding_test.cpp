/*
 * Checks the percent-encoding of typed text, first on its own and then through a POST whose
 * decoded fields must equal what was typed.
 */
#include "core/form_encoding.h"
#include "platform/http_client.h"
#include "tests/support/stand_in_server.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(FormEncoding, EncodesEverythingButUnreservedAscii) {
    struct Case {
        const char* gbk;
        const char* encoded;
    };
    const Case cases[] = {
        {"", ""},
        {"abcXYZ019-._~", "abcXYZ019-._~"},
        {"a&b=c", "a%26b%3Dc"},
        {"100%+1 2", "100%25%2B1%202"},
        {"张三", "%E5%BC%A0%E4%B8%89"},
        {"\\/?#", "%5C%2F%3F%23"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::form_encode(c.gbk), c.encoded) << c.encoded;
    }
}

TEST(FormEncoding, TypedTextReachesTheServerIntact) {
    test_support::StandInServer server;
    server.on("/game/do.php", R"({"b":1})");
    const std::string typed = "a&b=c%d+e 中文；＝";
    const std::string body =
        "m=chat&a=say&text=" + core::form_encode(typed) + "&to=" + core::form_encode("李四");
    ASSERT_EQ(platform::http_request(server.base_url() + "game/do.php", "POST", body), R"({"b":1})");
    const auto request = server.last();
    EXPECT_EQ(request.field("text"), typed);
    EXPECT_EQ(request.field("to"), "李四");
    EXPECT_EQ(request.field("m"), "chat");
    // The four are m, a, text and to. An unescaped & in the typed text would have split off a
    // further field.
    EXPECT_EQ(request.fields().size(), 4u);
}

} // namespace
