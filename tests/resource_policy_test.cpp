// What the browser box hands the page program of what a page names, and
// with whose cookies it fetches it, rule by rule.

#include "platform/resource_policy.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The length is passed because the signature is followed by zero bytes: a string built from the
// bare literal would stop at the first of them and hold 8 bytes instead of 16.
const std::string kPng("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
// Ten bytes with a zero at the fifth place, so the length is given here too; without it the string
// would end after the first four.
const std::string kJpeg("\xFF\xD8\xFF\xE0\0\x10JFIF", 10);
// "BM", the file's size, two reserved words, the pixels' offset, then the
// info header's size: 40.
const std::string kBmp("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0", 20);

// The answer comes from the leading bytes alone, as no type or address is passed in. Each accepted
// format has near misses beside it: a signature cut to five bytes, one with a single letter
// changed, a GIF version that does not exist. "BM" is too short to decide by itself, since
// ordinary text can begin with it, so the BMP rows need a header behind it. WebP and SVG are
// pictures as well, yet they must be refused.
TEST(ResourcePolicy, OnlyAPictureTheProgramDecodesIsAPicture) {
    const struct {
        const char* what;
        // Rows given as bare literals end at their first zero byte: the GIF89a row arrives as
        // seven bytes and the BMP without its info header as three. The WebP row has zeros in its
        // middle that matter, so it passes its length.
        std::string bytes;
        bool picture;
    } cases[] = {
        {"PNG", kPng, true},
        {"JPEG", kJpeg, true},
        {"GIF87a", "GIF87a\x01\0\x01\0", true},
        {"GIF89a", "GIF89a\x01\0\x01\0", true},
        {"BMP", kBmp, true},
        {"PNG cut inside its signature", kPng.substr(0, 5), false},
        {"a PNG signature changed", "\x89PNX\r\n\x1A\n", false},
        {"GIF of another version", "GIF90a\x01\0", false},
        {"text that starts with BM", "BMW cars and more text here", false},
        {"BMP without its info header", "BM\x46\0\0\0", false},
        {"JSON", R"({"b":1,"md5":"k"})", false},
        {"HTML", "<html><body>x</body></html>", false},
        {"a sheet", "p { color: red }", false},
        {"WebP", std::string("RIFF\0\0\0\0WEBPVP8 ", 16), false},
        {"SVG", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", false},
        {"nothing", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::decodable_picture(c.bytes), c.picture) << c.what;
    }
}

// The rule is an exact match once letter case, blanks around the type and everything from the
// semicolon on are set aside: " Text/Css ;charset=gbk" comes down to text/css. The rows text/cssx,
// text/css-fake and x-text/css fail if the match is loosened to a prefix or a substring.
TEST(ResourcePolicy, ASheetIsServedAsTextCss) {
    const struct {
        const char* content_type;
        bool sheet;
    } cases[] = {
        {"text/css", true},
        {"TEXT/CSS", true},
        {"text/css; charset=utf-8", true},
        {" Text/Css ;charset=gbk", true},
        {"text/cssx", false},
        {"text/plain", false},
        {"text/html; charset=gbk", false},
        {"application/json", false},
        {"text/css-fake", false},
        {"x-text/css", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::served_as_sheet(c.content_type), c.sheet) << c.content_type;
    }
}

// The type first; without one, the page's own origin and bytes that look
// like a sheet; with any type, nothing that looks like something else.
TEST(ResourcePolicy, ASheetPassesServedAsOneOrUntypedFromThePagesOrigin) {
    // Some rows come in pairs that hold a rule from both sides. "[hidden]" and "[ \"a\", 1 ]" both
    // open with a bracket, so the bracket alone cannot mean JSON. Blanks or a line break before
    // the content do not hide it, and a body tag counts in capitals and after other text. A type
    // other than text/css is refused even from the page's own origin, where the same bytes without
    // a type would pass.
    const struct {
        const char* what;
        const char* content_type;
        // Handed in as a finished answer, so these rows test the decision apart from the comparing
        // of addresses.
        bool same_origin;
        std::string bytes;
        bool passes;
    } cases[] = {
        {"css of another origin", "text/css", false, "p { color: red }", true},
        {"css with its character set", "text/css; charset=gbk", false, "p{}", true},
        {"css opening with an attribute selector", "text/css", false, "[hidden] { display: none }", true},
        {"css after a byte order mark", "text/css", true, "\xEF\xBB\xBF@charset \"utf-8\"; p {}", true},
        {"an empty css", "text/css", false, "", true},
        {"untyped from the page's origin", "", true, ".x { color: red }", true},
        {"untyped from the page's origin, blank type", "  ", true, "body { margin: 0 }", true},
        {"untyped from another origin", "", false, ".x { color: red }", false},
        {"plain text of another origin", "text/plain", false, ".x { color: red }", false},
        {"plain text of the page's origin", "text/plain", true, ".x { color: red }", false},
        {"html-typed of the page's origin", "text/html; charset=gbk", true, ".x { color: red }", false},
        {"the game server's JSON, untyped", "", true, R"({"b":1,"md5":"k"})", false},
        {"a JSON array, untyped", "", true, "[ \"a\", 1 ]", false},
        {"JSON behind its guard", "", true, ")]}'\n{\"a\":1}", false},
        {"JSON served as css", "text/css", false, "  {\"secret\":\"k\"}", false},
        {"an HTML page, untyped", "", true, "<!DOCTYPE html><html><body>x", false},
        {"HTML after text, untyped", "", true, "hello <BODY>x</body>", false},
        {"HTML served as css", "text/css", false, "\n<html><body>secret</body></html>", false},
        {"XML, untyped", "", true, "<?xml version=\"1.0\"?><a/>", false},
        {"a picture served as css", "text/css", false, kPng, false},
        {"a picture, untyped", "", true, kJpeg, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::sheet_may_pass(c.content_type, c.same_origin, c.bytes), c.passes) << c.what;
    }
}

// Both addresses must match the game server's origin; one of the two is not enough. The rows
// change one part at a time, host, port or scheme, first on the page's side and then on the
// resource's. A page without an address gets no cookies.
TEST(ResourcePolicy, CookiesGoOnlyWhenPageAndResourceAreOnTheGameServer) {
    const char* const game = "http://g.example:8080/";
    const struct {
        const char* page;
        const char* resource;
        bool cookies;
    } cases[] = {
        {"http://g.example:8080/help/index.html", "http://g.example:8080/help/site.css", true},
        {"http://G.EXAMPLE:8080/help/", "http://g.example:8080/game/do.php?m=user&a=load", true},
        {"http://other.example/page.html", "http://g.example:8080/help/site.css", false},
        {"http://g.example:9090/page.html", "http://g.example:8080/help/site.css", false},
        {"https://g.example:8080/page.html", "http://g.example:8080/help/site.css", false},
        {"http://g.example:8080/help/index.html", "http://other.example/site.css", false},
        {"http://g.example:8080/help/index.html", "http://g.example/site.css", false},
        {"", "http://g.example:8080/help/site.css", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::fetch_with_cookies(c.page, c.resource, game), c.cookies)
            << c.page << " -> " << c.resource;
    }
    // Page and resource share an origin here, so the empty game server is the one reason left to
    // refuse.
    EXPECT_FALSE(platform::fetch_with_cookies("http://g.example/", "http://g.example/a.css", ""))
        << "no game server named";
}

// A port left out stands for the scheme's default, 80 for http and 443 for https, and the host is
// compared without regard to case. Path and query play no part. A subdomain is another host. Two
// empty addresses are not the same origin, although the strings are equal.
TEST(ResourcePolicy, AnOriginIsSchemeHostAndPort) {
    const struct {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {"http://a.example/x", "http://A.example:80/y?z", true},
        {"https://a.example/x", "https://a.example:443/", true},
        {"http://a.example/x", "https://a.example/x", false},
        {"http://a.example/x", "http://a.example:81/x", false},
        {"http://a.example/x", "http://b.a.example/x", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::same_origin(c.first, c.second), c.same) << c.first << " " << c.second;
    }
}

} // namespace
