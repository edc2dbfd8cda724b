// The page writer on its own: what it writes of a page's markup.

#include "page/safe_page.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string written(const std::string& body) {
    return page::safe_page("<html><body>" + body + "</body></html>", "http://127.0.0.1/page.html").html;
}

TEST(SafePage, AFontsFaceIsReadAsAListOfFamilies) {
    struct Case {
        const char* face;
        const char* expected; // nullptr: no face written
    } const cases[] = {
        {";width:0", nullptr},
        {"Arial; font-size: 48px", nullptr},
        {"Arial", "Arial"},
        {" Arial , 'Times New Roman',serif ", "Arial, Times New Roman, serif"},
        {"\"Open Sans", nullptr},
        {"Arial'", nullptr},
        {"", nullptr},
        {",,", nullptr},
        {"\xe5\xae\x8b\xe4\xbd\x93", "\xe5\xae\x8b\xe4\xbd\x93"}, // a family named in UTF-8
    };
    for (const Case& c : cases) {
        const std::string html = written(std::string("<p><font face=\"") + c.face + "\">x</font></p>");
        const std::size_t at = html.find("face=\"");
        if (c.expected == nullptr) {
            EXPECT_EQ(at, std::string::npos) << c.face << " -> " << html;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << c.face << " -> " << html;
        EXPECT_EQ(html.substr(at + 6, html.find('"', at + 6) - at - 6), c.expected) << c.face;
    }
}

TEST(SafePage, AFontFamilyPropertyIsWrittenQuotedOrNotAtAll) {
    const std::string html = written("<p style=\"font-family: Arial, 'Noto Sans'\">a</p>"
                                     "<p style=\"font-family: 'Open Sans\">b</p>");
    EXPECT_NE(html.find("font-family: &quot;Arial&quot;, &quot;Noto Sans&quot;"), std::string::npos) << html;
    EXPECT_EQ(html.find("Open Sans"), std::string::npos) << html;
}

} // namespace
