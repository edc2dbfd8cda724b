/*
 * Feeds short JSON texts to the codec and compares what parsing, unescaping, exponent expansion
 * and printing give with fixed expectations. Most tests go through parse, which hands back the
 * value, the success flag and the error text together, and then read the value by name or
 * position. Where reads alone could hide a difference, the byte image of the parsed value is
 * compared with that of a value built by the setters. The Chinese literals have to be GBK at run
 * time, because they are compared with GBK bytes such as D6 D0.
 */
#include "core/json_codec.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using core::JsonCodec;
using core::JsonValue;

// Expected when the text does not start with an object or array, when the input ends where a value
// is due, and when a quoted value is broken by a line break or left unclosed.
const std::string no_answer = "与服务器通信失败";
// Expected for a container that is not closed or lacks a comma between members, and also when a
// text exceeds the nesting or size limits tested further down.
const std::string bad_format = "解析出错，JSON格式不正确";
const std::string no_separator = "解析出错，未找到分割符 \":\"";

// Arrays name the token they could not use. A quoted token keeps its quotes in the message, so [1
// "x"] reports "x" with them.
std::string unknown(const std::string& token) {
    return "未知的符号“" + token + "”";
}

struct Parsed {
    JsonValue value;
    bool ok = false;
    std::string error;
};

// A new codec serves each call, so no setting made for one text can influence the next.
Parsed parse(std::string_view text) {
    Parsed p;
    p.value = JsonCodec().parse(text, p.ok, p.error);
    return p;
}

std::vector<std::string> names_of(const JsonValue& v) {
    std::vector<std::string> names;
    v.member_names(names);
    return names;
}

TEST(JsonCodecParse, FailuresCarryTheirText) {
    const struct {
        const char* text;
        std::string error;
    } cases[] = {
        {"", no_answer},
        {"   \r\n", no_answer},
        {"123", no_answer},
        {"\"abc\"", no_answer},
        {"word", no_answer},
        {"]", no_answer},
        {"{\"a\":", no_answer},
        {"{\"a\":\"x\ny\"}", no_answer},       // line break inside a quoted value
        {"{\"a\":\"never closed}", no_answer}, // unclosed quoted value
        {"{\"a\"\n:1}", ""},                   // blanks between tokens are fine
        {"{\"a\" 1}", no_separator},
        {"{a}", no_separator},
        {"{\"a\":1", bad_format},
        {"{\"a\":1 \"b\":2}", bad_format},
        {"{\"a\nb\":1}", bad_format}, // a broken member name ends the object
        {"{\"a\":1.0E5}", bad_format},
        {"[1", bad_format},
        {"[1,", no_answer},
        {"[1 2]", unknown("2")},
        {"[1 \"x\"]", unknown("\"x\"")},
        {"[1, word]", unknown("word")},
        {"[,]", unknown(",")},
        {"[[1}]", unknown("}")},
        {"{\"a\":[1,{\"b\":}]}", bad_format}, // the innermost failure is reported
    };
    // The error column decides both checks: an empty text there means the parse has to succeed, as
    // for the row with a line break between name and colon.
    for (const auto& c : cases) {
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.ok, c.error.empty()) << c.text;
        EXPECT_EQ(p.error, c.error) << c.text;
        if (!p.ok) {
            // A failed parse gives a null value, not the part of the tree that was read before the
            // error.
            EXPECT_TRUE(p.value.is_null()) << c.text;
        }
    }
}

TEST(JsonCodecParse, LenientObjects) {
    // One text gathers the liberties allowed in objects: names without quotes, blanks around them,
    // a repeated name, an empty name, a comma before the closing brace and text after it.
    const Parsed p = parse("{user : 1, \"b\":\"x\", t:2, data:[], b:\"y\", \"\":5, }trailing text");
    ASSERT_TRUE(p.ok) << p.error;
    // Names come out by length and then by bytes, not in the order written. The member with the
    // empty name is dropped, so four names remain of six members.
    EXPECT_EQ(names_of(p.value), (std::vector<std::string>{"b", "t", "data", "user"}));
    EXPECT_EQ(p.value.member("b").as_text(), "y"); // the later member of a name wins
    EXPECT_EQ(p.value.member("data").type(), core::json_array);
    EXPECT_EQ(p.value.member("data").count(), 0);

    // The parsed image is the one the value operations would build.
    JsonValue expected;
    // Built in yet another order, with b set once and no empty name. Equal images therefore show
    // that the replaced b and the dropped member leave no bytes behind.
    expected.set_member("user", JsonCodec::make_int64(1));
    expected.set_member("b", JsonCodec::make_text("y"));
    expected.set_member("t", JsonCodec::make_int64(2));
    JsonValue empty_array;
    empty_array.type(core::json_array);
    expected.set_member("data", empty_array);
    EXPECT_EQ(JsonValue::to_image(p.value), JsonValue::to_image(expected));

    // The same inside an array, where the members are reordered in place.
    const Parsed nested = parse("[{user : 1, \"b\":\"x\", t:2, data:[], b:\"y\", \"\":5, }]");
    ASSERT_TRUE(nested.ok) << nested.error;
    EXPECT_EQ(nested.value.count(), 1);
    EXPECT_EQ(JsonValue::to_image(nested.value.element(1)), JsonValue::to_image(expected));

    EXPECT_TRUE(parse("{}").ok);
    // Reading stops at the bracket that closes the root, so the unclosed list after it causes no
    // error. The comma in [1,] adds no element, hence the count of 1 below.
    const Parsed arrays = parse("[[], [1,], {}] [ignored");
    ASSERT_TRUE(arrays.ok) << arrays.error;
    EXPECT_EQ(arrays.value.count(), 3);
    EXPECT_EQ(arrays.value.element(2).count(), 1);
}

TEST(JsonCodecParse, LiteralsAndBareWords) {
    // The literals match in any mix of case shown here, and the blank inside "t rue" is dropped
    // before the word is compared, so d is a bool and not a bare word.
    const Parsed p = parse("{a:NULL, b:True, c:FALSE, d:t rue, e:someword, f : two words }");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.value.member("a").is_null());
    EXPECT_EQ(p.value.member("b").type(), core::json_bool);
    // The text is stored in lower case. That matters because as_bool accepts no other spelling
    // than "true".
    EXPECT_EQ(p.value.member("b").as_text(), "true");
    EXPECT_EQ(p.value.member("c").as_text(), "false");
    EXPECT_TRUE(p.value.member("d").as_bool());
    EXPECT_EQ(p.value.member("e").type(), core::json_bare_word);
    EXPECT_EQ(p.value.member("e").as_text(), ""); // a stored bare word keeps no text
    EXPECT_EQ(p.value.member("f").type(), core::json_bare_word);
    // Literals work in arrays too, but an unknown word does not: an object member may hold a bare
    // word, whereas [1, word] fails in the table of failures.
    EXPECT_TRUE(parse("[null, TRUE]").ok);
}

TEST(JsonCodecParse, NumberTokens) {
    // The rows pin the kind chosen for a token. Nine digits stay an int64 and ten become text; a
    // point gives a double if the token is short; a signed exponent is written out as text, so
    // 1.5e+3 becomes 1500. 1e5 has no sign after the e and stays as written.
    const struct {
        const char* token;
        std::int32_t kind;
        const char* text;
    } cases[] = {
        {"123456789", core::json_int64, "123456789"},
        {"1234567890", core::json_text, "1234567890"},
        {"123456789.5", core::json_text, "123456789.5"},
        {"007", core::json_int64, "7"},
        {"+5", core::json_int64, "5"},
        {"-", core::json_int64, "0"},
        {"1-2", core::json_int64, "1"},
        {"12.50", core::json_double, "12.5"},
        {"-0.125", core::json_double, "-0.125"},
        {"1.2.3", core::json_double, "1.2"},
        {"1.5e+3", core::json_text, "1500"},
        {"2e+3", core::json_text, "2000"},
        {"1.0e+25", core::json_text, "10000000000000000000000000"},
        {"1.5e-3", core::json_text, "0.0015"},
        {"5e-3", core::json_text, "0.005"},
        {"1e5", core::json_text, "1e5"},
        {"e", core::json_text, "e"},
    };
    for (const auto& c : cases) {
        // The token is wrapped in an object because a number on its own is not accepted as the
        // root.
        const Parsed p = parse(std::string("{n:") + c.token + "}");
        ASSERT_TRUE(p.ok) << c.token << ": " << p.error;
        const JsonValue n = p.value.member("n");
        EXPECT_EQ(n.type(), c.kind) << c.token;
        EXPECT_EQ(n.as_text(), c.text) << c.token;

        // The stored image is that of the value the number rule builds.
        JsonValue built;
        // The expected value is built from the token's own text, so a double is compared by its
        // stored bits and not just by its printed form. For 1.2.3 both sides stop at the second
        // point and hold 1.2.
        if (c.kind == core::json_double) {
            built.set_double(JsonCodec::make_text(c.token).as_double());
        } else if (c.kind == core::json_int64) {
            built.set_int64(JsonCodec::make_text(c.token).as_int64());
        } else {
            built.set_text(c.text);
        }
        EXPECT_EQ(p.value.member_image("n"), JsonValue::to_image(built)) << c.token;
    }
}

// Calls the expansion directly. The point moves by the exponent and zeros fill the gap: 1.2345e+2
// moves it two places right to 123.45, and 12.5e-3 three places left to 0.0125. A token it cannot
// expand comes back unchanged, while a parse refuses a shift that is too large.
TEST(JsonCodecParse, ExponentFormsLeftOpen) {
    const struct {
        const char* token;
        const char* text;
    } cases[] = {
        {"1.2345e+2", "123.45"},  // fewer places than digits after the point
        {"1.5e-0", "1.5"},        // no shift
        {"15e-1", "1.5"},         // several digits before the point
        {"12.5e-3", "0.0125"},    //
        {"-5e-3", "-0.005"},      // a sign
        {".5e-2", "0.005"},       //
        {"1e+99999", "1e+99999"}, // shifts beyond 400 places stay as they are
        {"1e-99999", "1e-99999"}, {"1.2.3e-2", "1.2.3e-2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::expand_exponent(c.token), c.text) << c.token;
    }
}

TEST(JsonCodecParse, QuotedTexts) {
    const struct {
        const char* raw; // between the quotes
        std::string text;
    } cases[] = {
        {"\\u4E2D", "中"},
        {"\\u4e2dX", "中X"},
        {"a\\u0000b", "a"},
        {"\\t\\b\\n\\r\\f", "\t\b\n\r\f"},
        {"\\\"\\\\\\/\\q", "\"\\/q"},
        {"\\u12", ""},        // a cut escape takes what is left
        {"\\uZZZZok", "ok"},  // not hexadecimal: nothing
        {"\\uD800", ""},      // a lone surrogate half has no GBK form
        {"\xD6\\", "\xD6\\"}, // a GBK pair whose second byte is a backslash
        {"ab\xD6", "ab\xD6"}, // a lead byte at the very end
        {"a\\", "a\\"},       // a backslash with nothing after it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::unescape_json_text(c.raw), c.text) << c.raw;
    }
    // Compares with bytes written as numbers, so this check holds the GBK result fixed even if the
    // encoding of the literals in the table were to change.
    EXPECT_EQ(core::unescape_json_text("\\u4E2D"), "\xD6\xD0");

    const Parsed p = parse("{\"\\u4E2D\" : \"\\u6587\", \"\\u0000\":1, s:\"中\\\"文\"}");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(names_of(p.value), (std::vector<std::string>{"s", "中"}));
    EXPECT_EQ(p.value.member("中").as_text(), "文");
    EXPECT_EQ(p.value.member("s").as_text(), "中\"文");

    // The tokenizer steps single bytes: the backslash that is the second byte
    // of a GBK pair escapes the quote after it, so the string runs on.
    const Parsed runs_on = parse("{a:\"\x95\\\"x\", b:1}");
    // The string holds the bytes 95 5C 22 78. The tokenizer takes 5C 22 as an escaped quote and
    // goes on to the quote after x; unescaping then sees 95 5C as one character and leaves the 22
    // in the text.
    ASSERT_TRUE(runs_on.ok) << runs_on.error;
    EXPECT_EQ(runs_on.value.member("a").as_text(), "\x95\\\"x");
    EXPECT_EQ(runs_on.value.member("b").as_int64(), 1);

    // A lead byte or a cut escape at the very end of a string or the input.
    const Parsed lead_at_end = parse("{a:\"x\xD6\", b:\"\\u12\"}");
    // The quote right after the lead byte still closes the string; were it taken as the second
    // half of a pair, the string would run on into member b.
    ASSERT_TRUE(lead_at_end.ok) << lead_at_end.error;
    EXPECT_EQ(lead_at_end.value.member("a").as_text(), "x\xD6");
    EXPECT_EQ(lead_at_end.value.member("b").as_text(), "");
    // Here the input itself ends after the lead byte, the cut escape or the backslash. The result
    // has to be the ordinary error for an unclosed string.
    EXPECT_EQ(parse("{a:\"\xD6").error, no_answer);
    EXPECT_EQ(parse("{a:\"\\u12").error, no_answer);
    EXPECT_EQ(parse("[\"\\").error, no_answer);
    EXPECT_TRUE(parse("{a:1}\xD6").ok);
}

TEST(JsonCodecParse, TextEndsAtTheFirstZeroByte) {
    // The length is passed because a string made from the bare literal would end at the zero byte:
    // 5 bytes of object, the zero and 7 more make 13.
    const std::string text("{a:1}\0garbage", 13);
    EXPECT_TRUE(parse(text).ok);
    // The zero stands where the value is due and the brace behind it is not seen, so the error is
    // that of an input ending there.
    EXPECT_EQ(parse(std::string("{a:\0}", 5)).error, no_answer);
}

TEST(JsonCodecParse, LargeTexts) {
    // Images of small numbers run far longer than their text.
    std::string numbers = "[";
    // Each "1," takes 2 bytes of text and 16 bytes of image: a 4-byte length, a 4-byte kind and an
    // 8-byte number. The image buffer therefore has to grow to about 8 times the text.
    for (int i = 0; i < 100000; ++i) {
        numbers += "1,";
    }
    numbers += "2]";
    const Parsed p = parse(numbers);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.value.count(), 100001);
    EXPECT_EQ(p.value.element(100001).as_int64(), 2);

    const std::string long_text(3 * 1024 * 1024, 'x');
    // z comes before a, so the 3 MiB text belongs to a member that has to be moved ahead of
    // another one.
    const Parsed q = parse("{z:1, a:\"" + long_text + "\"}");
    ASSERT_TRUE(q.ok) << q.error;
    EXPECT_EQ(q.value.member("a").as_text(), long_text);
    EXPECT_EQ(JsonValue::to_image(JsonValue::from_image(JsonValue::to_image(q.value))),
              JsonValue::to_image(q.value));
}

// What a parse may build is bounded by the bytes it was given: an exponent
// moves the point at most 400 places, and the image stays within 8 times
// the text (plus a little), which no real answer comes near.
TEST(JsonCodecParse, WhatAParseBuildsIsBoundedByItsText) {
    // Replaces the last comma with the closing bracket, so times must be at least 1; with 0 it
    // would overwrite the opening bracket.
    const auto run = [](const std::string& piece, int times) {
        std::string list = "[";
        for (int i = 0; i < times; ++i) {
            list += piece + ",";
        }
        list.back() = ']';
        return list;
    };
    // One 23-byte token for the largest double expands to 309 digits and passes because of the
    // fixed allowance. A thousand of them are 24,001 bytes of text but about 321,000 bytes of
    // image, more than the 257,544 that 8 times the text plus 64 KiB allows.
    const struct {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"largest shift", "{n:1e+400}", true},
        {"shift beyond", "{n:1e+401}", false},
        {"shift beyond, down", "[1.5e-401]", false},
        {"huge exponent", "[1e+99999]", false},
        {"the largest double written out", "{n:1.7976931348623157e+308}", true},
        {"a run of them", run("1.7976931348623157e+308", 1000), false},
        {"exponents adding up", run("1e+390", 2000), false},
        {"one-digit numbers", run("0", 200000), true},
        {"empty lists", run("[]", 200000), true},
        {"true words", run("true", 200000), true},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.ok, c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(p.error, bad_format) << c.name;
            continue;
        }
        // The list of zeros reaches the factor exactly: 400,001 bytes of text give an image of
        // 3,200,008 bytes, which is 8 times as much before the allowance is added.
        EXPECT_LE(JsonValue::to_image(p.value).size(), 8 * c.text.size() + 64 * 1024) << c.name;
    }
    EXPECT_EQ(parse("{n:1e+400}").value.member("n").as_text(), "1" + std::string(400, '0'));
}

TEST(JsonCodecParse, NestingDepthIsBounded) {
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parse(nested(512)).ok);
    EXPECT_EQ(parse(nested(513)).error, bad_format);
    // With no closing brackets at all, the input would otherwise end in the error for a missing
    // value. Getting bad_format shows that the depth is checked on the way down.
    EXPECT_EQ(parse(std::string(100000, '[')).error, bad_format);

    std::string objects;
    for (int i = 0; i < 600; ++i) {
        objects += "{a:";
    }
    // Objects count towards the same kind of limit, again without any closing brace in the text.
    EXPECT_EQ(parse(objects).error, bad_format);
}

TEST(JsonCodecParse, ParsedChildrenAreIndependent) {
    const Parsed p = parse("{list:[1,2,{x:\"a\"}], n:5}");
    ASSERT_TRUE(p.ok);
    const std::string before = JsonValue::to_image(p.value);
    // The list and its third element are changed and put back together without storing anything in
    // p.value, so its image has to stay byte for byte what it was.
    JsonValue list = p.value.member("list");
    JsonValue inner = list.element(3);
    inner.set_member("x", JsonCodec::make_text("b"));
    list.set_element(3, inner);
    list.append(JsonCodec::make_bool(true));
    EXPECT_EQ(JsonValue::to_image(p.value), before);
    EXPECT_EQ(list.element(3).member("x").as_text(), "b");
    EXPECT_EQ(JsonValue::to_image(JsonValue::from_image(before)), before);
}

// Everything the public reads give for a value, children included; a child's
// image must be the image of the child as read.
std::string read_all(const JsonValue& v) {
    std::string out = std::to_string(v.type()) + "(" + v.as_text() + "," + std::to_string(v.as_int64()) +
                      "," + std::to_string(v.as_double()) + "," + std::to_string(v.as_bool()) + ")";
    std::vector<std::string> names;
    v.member_names(names);
    for (const std::string& name : names) {
        const JsonValue member = v.member(name);
        // A question mark in place of the equals sign records that has_member denies a name
        // member_names has just listed, so the disagreement shows up in the compared strings.
        out += "{" + name + (v.has_member(name) ? "=" : "?") + read_all(member) + "}";
        if (v.member_image(name) != JsonValue::to_image(member)) {
            out += "<member image differs>";
        }
    }
    std::vector<core::JsonImage> images;
    // The images are fetched once for the whole list and indexed from 0, whereas element counts
    // from 1; hence the i - 1 below.
    v.element_images(images);
    for (std::int32_t i = 1; i <= v.count(); ++i) {
        const JsonValue element = v.element(i);
        out += "[" + read_all(element) + "]";
        if (images[static_cast<std::size_t>(i - 1)] != JsonValue::to_image(element)) {
            out += "<element image differs>";
        }
    }
    return out;
}

std::string nested_alternately(int levels) {
    std::string open;
    std::string close;
    // Even levels open an object whose z comes before a, odd ones an array, so the members are out
    // of order at each object level. Closers are put in front to mirror the openers: 2 levels give
    // {z:1,a:["deep"]}.
    for (int i = 0; i < levels; ++i) {
        open += i % 2 == 0 ? "{z:1,a:" : "[";
        close = (i % 2 == 0 ? "}" : "]") + close;
    }
    return open + "\"deep\"" + close;
}

std::string many_members_descending(int count) {
    std::string out = "[{";
    // Names repeat after 37. With a count of 40, k3, k2 and k1 appear first with 40, 39 and 38 and
    // again at the end with 3, 2 and 1, which are the values that must remain. A count of 8 has no
    // repeats.
    for (int i = count; i > 0; --i) {
        out += "k" + std::to_string(i % 37) + ":" + std::to_string(i) + ",";
    }
    return out + "}]";
}

// A parse reads its tree through position tables made while parsing, while
// an image from elsewhere is decoded level by level; both must read alike,
// at every level, whatever order the members came in.
TEST(JsonCodecParse, ReadingAParsedTreeMatchesItsImageDecodedLevelByLevel) {
    const std::string cases[] = {
        "{b:{z:1,a:2,z:3,m:[3,{y:1,x:2,y:[9]}]},a:[{q:1,p:2,q:4}],b:{c:1}}",
        "{z:{c:{b:{a:1}}}, y:[[[{k:\"v\",j:null}]]], \"\":{a:1}, x:{\"\":[1],c:2}}",
        "{\"\\u4E2D\\u6587\":\"\\u0041\\t\", k:\"中文\\\\\", e:\"a\\u0000b\", \"\\u0000\":1, "
        "s:\"\x95\\\"x\"}",
        "[1,-2,+3,1.5,-0.25,123456789,1234567890,12345678901234567890,1e+3,5e-3,1.5e+2,-1e-2,\"x\",true,"
        "FALSE,Null,[],{}]",
        "{w: some word, n:1, t:True, list:[1,]}",
        many_members_descending(40),
        many_members_descending(8),
        nested_alternately(300),
    };
    for (const std::string& text : cases) {
        const Parsed p = parse(text);
        ASSERT_TRUE(p.ok) << p.error << " " << text.substr(0, 60);
        // Going through the image gives a value that knows nothing of the parse, so the two sides
        // of the comparison below take different reading paths.
        const JsonValue decoded = JsonValue::from_image(JsonValue::to_image(p.value));
        EXPECT_EQ(read_all(p.value), read_all(decoded)) << text.substr(0, 60);
        EXPECT_EQ(JsonValue::to_image(decoded), JsonValue::to_image(p.value)) << text.substr(0, 60);

        // A changed copy holds the children it had, read alike, and leaves
        // the parsed value as it was.
        JsonValue changed = p.value;
        // The change has to suit the root's kind: set_member on an array would turn it into an
        // object and drop the elements that are to be compared.
        if (changed.type() == core::json_object) {
            changed.set_member("added", JsonCodec::make_int64(7));
        } else {
            changed.append(JsonCodec::make_int64(7));
        }
        JsonValue expected = decoded;
        if (expected.type() == core::json_object) {
            expected.set_member("added", JsonCodec::make_int64(7));
        } else {
            expected.append(JsonCodec::make_int64(7));
        }
        EXPECT_EQ(read_all(changed), read_all(expected)) << text.substr(0, 60);
        EXPECT_EQ(JsonValue::to_image(changed), JsonValue::to_image(expected)) << text.substr(0, 60);
        EXPECT_EQ(read_all(p.value), read_all(decoded)) << text.substr(0, 60);
    }

    // Members that came out of order read in member-table order at every
    // level, the last of equal names winning.
    const Parsed p = parse(cases[0]);
    // The later b replaces the earlier one as a whole. Its members are not merged, so z, a and m
    // are gone.
    EXPECT_EQ(names_of(p.value.member("b")), (std::vector<std::string>{"c"}));
    const JsonValue inner = p.value.member("a").element(1);
    EXPECT_EQ(names_of(inner), (std::vector<std::string>{"p", "q"}));
    EXPECT_EQ(inner.member("q").as_int64(), 4);
    const Parsed q = parse("[{b:{z:1,a:2,z:3}}]");
    ASSERT_TRUE(q.ok) << q.error;
    const JsonValue object = q.value.element(1).member("b");
    EXPECT_EQ(names_of(object), (std::vector<std::string>{"a", "z"}));
    EXPECT_EQ(object.member("z").as_int64(), 3);
    JsonValue built;
    built.set_member("a", JsonCodec::make_int64(2));
    built.set_member("z", JsonCodec::make_int64(3));
    EXPECT_EQ(JsonValue::to_image(object), JsonValue::to_image(built));
    EXPECT_EQ(q.value.element(1).member_image("b"), JsonValue::to_image(built));
}

TEST(JsonCodecPrint, CompactAndPretty) {
    const Parsed p = parse("{b:[1,2.5,\"x/\\\"\"], a:{}, c:null, d:TRUE, w:word}");
    ASSERT_TRUE(p.ok);
    JsonCodec codec;
    // Members print in table order and a slash is written as \/. A bare word has no text left
    // after parsing, so nothing follows the colon of w.
    EXPECT_EQ(codec.print(p.value, false),
              "{\"a\":{},\"b\":[1,2.5,\"x\\/\\\"\"],\"c\":null,\"d\":true,\"w\":}");
    EXPECT_EQ(codec.print(p.value, false, false),
              "{\"a\":{},\"b\":[1,2.5,\"x\\/\\\"\"],\"c\":null,\"d\":true,\"w\":}");

    const Parsed small = parse("{k:[1],e:[]}");
    // The default layout uses CRLF and four blanks per level, and an empty list still spans lines,
    // with a blank one between its brackets.
    EXPECT_EQ(codec.print(small.value),
              "{\r\n    \"e\" : [\r\n\r\n    ],\r\n    \"k\" : [\r\n        1\r\n    ]\r\n}");
    // The indent stays set on this codec for later prints. The last argument of the call below
    // starts one level in, so every line gains one tab.
    codec.set_indent("\t");
    EXPECT_EQ(codec.print(small.value.member("k"), true, true, 1), "\t[\r\n\t\t1\r\n\t]");

    // The length of 4 covers the control byte, the tab and the two GBK bytes of the character,
    // which passes through unescaped.
    EXPECT_EQ(core::escape_json_text(std::string("\x01\t中", 4)), "\"\\u0001\\t中\"");
    JsonValue text = JsonCodec::make_text("ab\xD6");
    EXPECT_EQ(codec.print(text), "\"ab\xD6\"");
}

TEST(JsonCodecPrint, SortNamesComparesGbkCharacters) {
    std::vector<std::string> names{"b", "中", "B", "aa", "a", "啊"};
    // This order differs from that of the member table: characters are compared before length, so
    // aa comes ahead of b.
    core::sort_names(names);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "aa", "b", "啊", "中"}));
}

TEST(JsonCodecMakers, MakeValues) {
    EXPECT_EQ(JsonCodec::make_int64(-3).as_text(), "-3");
    EXPECT_EQ(JsonCodec::make_double(0.1).as_text(), "0.1");
    EXPECT_EQ(JsonCodec::make_bool(false).type(), core::json_bool);
    EXPECT_EQ(JsonCodec::make_text("x").type(), core::json_text);
    EXPECT_TRUE(JsonCodec::make_null().is_null());
    // Only the lower-case e counts as an exponent here, in line with 1.0E5 failing to parse.
    EXPECT_TRUE(JsonCodec::is_number_text("-1.5e+3"));
    EXPECT_FALSE(JsonCodec::is_number_text("1E5"));
    EXPECT_FALSE(JsonCodec::is_number_text(""));
}

} // namespace
