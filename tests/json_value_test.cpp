/*
 * Exercises the value type without relying on the parser for most of its checks: the byte layout
 * of images, decoding of whole and damaged images, setters and reads, number conversion, and what
 * a kept copy holds in memory. Small helpers build values through the setters and images from
 * literal bytes. The recurring method is to produce the same value in two ways, such as built and
 * decoded, and to require equal images and equal reads. Where a value is read or copied and then
 * changed, the image of its source is compared afterwards to show that the source did not move.
 */
#include "core/json_codec.h"
#include "core/json_value.h"
#include "tests/support/json_text.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using core::JsonImage;
using core::JsonValue;

// Takes ints so that bytes such as 0xFE can be listed without a cast, and appends them one by one
// so that zero bytes are kept.
JsonImage bytes(std::initializer_list<int> list) {
    JsonImage out;
    for (int b : list) {
        out.push_back(static_cast<char>(b));
    }
    return out;
}

JsonValue text(std::string t) {
    JsonValue v;
    v.set_text(std::move(t));
    return v;
}

JsonValue int64(std::int64_t n) {
    JsonValue v;
    v.set_int64(n);
    return v;
}

// {"b": "1", "list": [1, 2.5, true, null, {"x": "中"}]}
JsonValue sample() {
    // Built from the inside out, because append and set_member store the child as it is at that
    // moment; a later change to inner would not reach the list.
    JsonValue inner;
    inner.set_member("x", text("中"));
    JsonValue list;
    list.append(int64(1));
    JsonValue d;
    d.set_double(2.5);
    list.append(d);
    JsonValue b;
    b.set_bool(true);
    list.append(b);
    // A default value is null, which makes this the fourth element.
    list.append(JsonValue());
    list.append(inner);
    JsonValue root;
    root.set_member("b", text("1"));
    root.set_member("list", list);
    return root;
}

std::vector<std::string> names_of(const JsonValue& v) {
    std::vector<std::string> names;
    v.member_names(names);
    return names;
}

TEST(JsonValueImage, FixedLayouts) {
    JsonValue object;
    object.set_member("b", text("1"));
    JsonValue array;
    array.type(core::json_array);
    JsonValue bare;
    bare.type(core::json_bare_word);
    JsonValue yes;
    yes.set_bool(true);

    // Numbers are little-endian and lengths take 4 bytes. For the object: kind 3, count 1, name
    // length 1, the name 0x62, value length 9, then the value's own image of kind 0, length 1 and
    // 0x31. That adds up to 4 + 4 + 4 + 1 + 4 + 9 = 26 bytes. Null and a bare word consist of the
    // kind alone.
    const struct {
        const char* name;
        JsonValue value;
        JsonImage image;
    } cases[] = {
        {"null", JsonValue(), bytes({6, 0, 0, 0})},
        {"empty array", array, bytes({4, 0, 0, 0, 0, 0, 0, 0})},
        {"object b=1", object,
         bytes({3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x62, 9, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x31})},
        {"int64 -2", int64(-2), bytes({1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"bool", yes, bytes({5, 0, 0, 0, 4, 0, 0, 0, 't', 'r', 'u', 'e'})},
        {"bare word", bare, bytes({7, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonValue::to_image(c.value), c.image) << c.name;
    }
    EXPECT_EQ(JsonValue::to_image(object).size(), 26u);

    JsonValue one_half;
    one_half.set_double(0.5);
    const auto image = JsonValue::to_image(one_half);
    ASSERT_EQ(image.size(), 12u);
    EXPECT_EQ(image.substr(0, 4), bytes({2, 0, 0, 0}));
    // As a 64-bit pattern 0.5 is 3FE0000000000000 in hexadecimal, so just the last two bytes
    // differ from zero.
    EXPECT_EQ(image.substr(4), bytes({0, 0, 0, 0, 0, 0, 0xE0, 0x3F})); // IEEE 754, little-endian
}

TEST(JsonValueImage, RoundTripsKeepEveryLevel) {
    const JsonValue root = sample();
    const JsonImage image = JsonValue::to_image(root);
    const JsonValue back = JsonValue::from_image(image);
    EXPECT_EQ(JsonValue::to_image(back), image);
    EXPECT_EQ(back.member("b").as_text(), "1");
    const JsonValue list = back.member("list");
    // Stops the test if the list is not complete, since the reads by position below would then
    // return nulls and report misleading failures.
    ASSERT_EQ(list.count(), 5);
    EXPECT_EQ(list.element(1).type(), core::json_int64);
    EXPECT_EQ(list.element(2).as_text(), "2.5");
    EXPECT_TRUE(list.element(3).as_bool());
    EXPECT_TRUE(list.element(4).is_null());
    EXPECT_EQ(list.element(5).member("x").as_text(), "中");

    EXPECT_TRUE(JsonValue::from_image("").is_null());
}

TEST(JsonValueImage, DecodingNormalisesScalars) {
    JsonValue shouting;
    shouting.type(core::json_bool);
    EXPECT_EQ(JsonValue::from_image(bytes({5, 0, 0, 0, 4, 0, 0, 0, 'T', 'R', 'U', 'E'})).as_text(), "true");
    // A text ends at its first zero byte.
    EXPECT_EQ(JsonValue::from_image(bytes({0, 0, 0, 0, 3, 0, 0, 0, 'a', 0, 'b'})).as_text(), "a");
    // A bare word loses its text in the image.
    JsonValue word;
    // set_text makes the kind text, so the kind has to be changed afterwards; the raw setter
    // leaves the text in place. Storing the value in the parent is what drops it.
    word.set_text("abc");
    word.type(core::json_bare_word);
    JsonValue parent;
    parent.set_member("w", word);
    EXPECT_EQ(parent.member("w").type(), core::json_bare_word);
    EXPECT_EQ(parent.member("w").as_text(), "");
}

// Storing a value and storing its image must read back alike, whatever the
// value's text held.
TEST(JsonValueImage, StoredValuesReadLikeTheirImages) {
    // Makes values whose text does not fit their kind. The order matters: set_text also sets the
    // kind, so calling it last would undo the kind asked for.
    auto raw = [](std::int32_t kind, std::string t) {
        JsonValue v;
        v.set_text(std::move(t));
        v.type(kind);
        return v;
    };
    // The append makes an array, and set_member_image turns it into an object without clearing the
    // element. Setting the kind back leaves an array that still carries a member, which must not
    // show once the value is stored.
    JsonValue array_then_object;
    array_then_object.append(int64(1));
    array_then_object.set_member_image("k", JsonValue::to_image(text("v")));
    array_then_object.type(core::json_array);
    const struct {
        const char* name;
        JsonValue value;
    } cases[] = {
        {"int64 from loose text", raw(core::json_int64, "12abc")},
        {"double with 17 digits", raw(core::json_double, "0.12345678901234567")},
        {"bool in capitals", raw(core::json_bool, "TRUE")},
        {"text with zero", text(std::string("a\0b", 3))},
        {"null with text", raw(core::json_null, "x")},
        {"unknown kind", raw(42, "x")},
        {"array with stray members", array_then_object},
    };
    // Both parents hold the same child under k, one given as a value and one as its image. Type,
    // text, count, names and the parent's image must agree, whatever the child held before it was
    // stored.
    for (const auto& c : cases) {
        JsonValue by_value;
        by_value.set_member("k", c.value);
        JsonValue by_image;
        by_image.set_member_image("k", JsonValue::to_image(c.value));
        EXPECT_EQ(by_value.member("k").type(), by_image.member("k").type()) << c.name;
        EXPECT_EQ(by_value.member("k").as_text(), by_image.member("k").as_text()) << c.name;
        EXPECT_EQ(by_value.member("k").count(), by_image.member("k").count()) << c.name;
        EXPECT_EQ(names_of(by_value.member("k")), names_of(by_image.member("k"))) << c.name;
        EXPECT_EQ(JsonValue::to_image(by_value), JsonValue::to_image(by_image)) << c.name;
    }
}

TEST(JsonValueImage, TruncatedOrLyingImagesDecodeWhatTheyCan) {
    const JsonImage whole = JsonValue::to_image(sample());
    // Cuts the image after every possible number of bytes, so the end falls once inside each kind,
    // count, length, name and payload.
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        const JsonValue v = JsonValue::from_image(std::string_view(whole).substr(0, n));
        // Reading everything must stay inside the bytes.
        (void)JsonValue::to_image(v);
        // If the cut comes before this member, the read gives a value with no elements and the
        // loop does nothing.
        const JsonValue list = v.member("list");
        for (int i = 1; i <= list.count(); ++i) {
            (void)list.element(i).member("x").as_text();
        }
    }

    // A count of 1000 with one member behind it.
    JsonImage lying = bytes({3, 0, 0, 0, 0xE8, 3, 0, 0, 1, 0, 0, 0, 'a'});
    // The value length of 9 is the size of the image of text "1": a 4-byte kind, a 4-byte length
    // and 1 byte of text. The count is the only field that is untrue.
    lying += bytes({9, 0, 0, 0}) + JsonValue::to_image(text("1"));
    const JsonValue v = JsonValue::from_image(lying);
    EXPECT_EQ(v.member("a").as_text(), "1");
    EXPECT_EQ(names_of(v).size(), 1u);

    // A length beyond the end takes what is left; a negative one stops.
    EXPECT_EQ(JsonValue::from_image(bytes({0, 0, 0, 0, 100, 0, 0, 0, 'a', 'b'})).as_text(), "ab");
    // The count promises 2 elements, but the first length is -1. The kind has already been read
    // and stays an array, while no element is taken.
    const JsonValue negative = JsonValue::from_image(bytes({4, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(negative.type(), core::json_array);
    EXPECT_EQ(negative.count(), 0);
    // One of the eight bytes of the number is there. The result is 0 and not 5, so a partly
    // present number is not used.
    EXPECT_EQ(JsonValue::from_image(bytes({1, 0, 0, 0, 5})).as_int64(), 0);
}

TEST(JsonValueImage, ImagesHandedInAreKeptAsTheyAre) {
    const JsonImage odd = bytes({0, 0, 0, 0, 9, 0, 0, 0, 'a'}); // length says 9, one byte follows
    JsonValue v;
    v.set_member_image("k", odd);
    v.set_member_image("", odd); // the image setter does not check the key
    // The same bytes come back, with the length of 9 uncorrected, although reading the member as a
    // value gives the one byte that is really there.
    EXPECT_EQ(v.member_image("k"), odd);
    EXPECT_EQ(v.member("k").as_text(), "a");
    EXPECT_EQ(v.member_image(""), odd);
    // The empty name is stored and its image can be fetched, yet has_member reports it as absent.
    EXPECT_FALSE(v.has_member(""));
    EXPECT_NE(JsonValue::to_image(v).find(odd), std::string::npos);

    JsonValue list;
    list.append_image(odd);
    list.append(int64(7));
    // The old entry must be gone afterwards: element_images replaces the contents of the vector it
    // is given.
    std::vector<JsonImage> images{"stale"};
    EXPECT_EQ(list.element_images(images), 2);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0], odd);
    EXPECT_EQ(images[1], JsonValue::to_image(int64(7)));
}

// Images from outside (and the parser's root) may hold members in any order
// and a name twice: they read in member-table order, the later one kept.
TEST(JsonValueImage, MembersOfAnImageInAnyOrderReadInTableOrder) {
    // Writes one entry of an object image: name length, name, value length, value image. Just the
    // two low bytes of a length are filled in, so a block may be at most 65,535 bytes long.
    const auto member = [](const std::string& key, const JsonValue& value) {
        const JsonImage image = JsonValue::to_image(value);
        JsonImage out;
        for (const std::string* block : {&key, &image}) {
            const auto n = static_cast<std::uint32_t>(block->size());
            out += bytes({static_cast<int>(n & 0xFF), static_cast<int>(n >> 8 & 0xFF), 0, 0});
            out += *block;
        }
        return out;
    };
    // The count of 5 includes both entries named b; four names are left after decoding.
    JsonImage image = bytes({3, 0, 0, 0, 5, 0, 0, 0});
    image += member("user", text("u")) + member("b", int64(1)) + member("data", text("d")) +
             member("b", int64(2)) + member("t", text("t"));
    const JsonValue v = JsonValue::from_image(image);
    EXPECT_EQ(names_of(v), (std::vector<std::string>{"b", "t", "data", "user"}));
    EXPECT_EQ(v.member("b").as_int64(), 2);
    EXPECT_EQ(v.member("user").as_text(), "u");

    JsonValue built;
    built.set_member("user", text("u"));
    built.set_member("b", int64(2));
    built.set_member("data", text("d"));
    built.set_member("t", text("t"));
    // Encoding again gives sorted entries without the replaced b, so the image differs from the
    // one handed in and equals that of a value built by the setters.
    EXPECT_EQ(JsonValue::to_image(v), JsonValue::to_image(built));
}

// A decoded value reads its children from the image until it is changed;
// then it must behave exactly as the same value built by the setters.
TEST(JsonValueImage, DecodedValuesChangeLikeBuiltOnes) {
    const std::vector<std::function<void(JsonValue&)>> changes = {
        [](JsonValue& v) { v.set_member("a", int64(5)); },
        [](JsonValue& v) { v.remove_member("b"); },
        [](JsonValue& v) { v.set_member_image("zz", JsonValue::to_image(text("z"))); },
        [](JsonValue& v) {
            // Starting from 1, 2.5, true, null and the object, the steps add "new" at the end,
            // drop the 1 and overwrite the 2.5, leaving 9, true, null, the object and "new". The
            // list is a copy, so it takes effect once it is stored back.
            JsonValue list = v.member("list");
            list.append(text("new"));
            list.remove_element(1);
            list.set_element(1, int64(9));
            v.set_member("list", list);
        },
        [](JsonValue& v) { v.append(int64(1)); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        JsonValue built = sample();
        JsonValue decoded = JsonValue::from_image(JsonValue::to_image(sample()));
        // Taken before the change, so that it would show if changing decoded wrote into something
        // the two still have in common.
        const JsonValue untouched = decoded;
        changes[i](built);
        changes[i](decoded);
        EXPECT_EQ(JsonValue::to_image(decoded), JsonValue::to_image(built)) << i;
        EXPECT_EQ(names_of(decoded), names_of(built)) << i;
        EXPECT_EQ(JsonValue::to_image(untouched), JsonValue::to_image(sample())) << i;
    }
}

TEST(JsonValueNumbers, AnInt64KeepsItsTextThroughTheRawKindSetter) {
    JsonValue n = int64(-42);
    EXPECT_EQ(n.as_text(), "-42");
    EXPECT_EQ(n.as_double(), -42.0);
    // as_bool looks for the text "true", so a number other than zero is false as well.
    EXPECT_FALSE(n.as_bool());
    JsonValue as_text = n;
    // Changing the kind alone has to leave the digits readable as text, and the image must be that
    // of a text set directly.
    as_text.type(core::json_text);
    EXPECT_EQ(as_text.as_text(), "-42");
    EXPECT_EQ(JsonValue::to_image(as_text), JsonValue::to_image(text("-42")));
    JsonValue big = int64(INT64_MIN);
    EXPECT_EQ(big.as_text(), "-9223372036854775808");
    // The smallest int64 is minus 2 to the power of 63, which a double holds exactly, so plain
    // equality is right here.
    EXPECT_EQ(big.as_double(), -9223372036854775808.0);
}

TEST(JsonValueMembers, OrderIsLengthThenUnsignedBytes) {
    JsonValue v;
    // The byte 0x80 must sort after t. Compared as signed characters it would be negative and come
    // first among the names of length 1.
    for (const char* key : {"user", "b", "t", "data", "\x80", "a", "zz", "aaa"}) {
        v.set_member(key, int64(1));
    }
    std::vector<std::string> names;
    EXPECT_EQ(v.member_names(names), 8);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "t", "\x80", "zz", "aaa", "data", "user"}));

    JsonValue array;
    array.append(int64(1));
    // For a value that is not an object the vector is left as it was, so a caller that reuses one
    // cannot take its contents as the answer without looking at the returned count.
    std::vector<std::string> untouched{"keep"};
    EXPECT_EQ(array.member_names(untouched), 0);
    EXPECT_EQ(untouched, std::vector<std::string>{"keep"});
}

TEST(JsonValueMembers, ReadsAreIndependentCopies) {
    JsonValue root = sample();
    const JsonImage before = JsonValue::to_image(root);

    JsonValue list = root.member("list");
    list.remove_element(1);
    // Position 4 is the object that stood at 5 before the first element was removed.
    JsonValue inner = list.element(4);
    inner.set_member("x", text("changed"));
    EXPECT_EQ(JsonValue::to_image(root), before);
    // inner was changed but not stored back yet, so the list still gives the old text.
    EXPECT_EQ(list.element(4).member("x").as_text(), "中");

    JsonValue copy = root;
    EXPECT_EQ(JsonValue::to_image(copy), before);
    copy.set_member("b", text("2"));
    EXPECT_EQ(root.member("b").as_text(), "1");

    // Store the changed child back: it replaces the member, order by name.
    list.set_element(4, inner);
    root.set_member("list", list);
    root.set_member("a", int64(0));
    EXPECT_EQ(root.member("list").count(), 4);
    EXPECT_EQ(root.member("list").element(4).member("x").as_text(), "changed");
    EXPECT_EQ(names_of(root), (std::vector<std::string>{"a", "b", "list"}));
    // The copy was made before root got its shorter list and keeps all five elements.
    EXPECT_EQ(copy.member("list").count(), 5);

    // A parsed-style tree (children as image slices) behaves the same.
    JsonValue decoded = JsonValue::from_image(before);
    JsonValue decoded_list = decoded.member("list");
    decoded_list.append(int64(9));
    EXPECT_EQ(decoded.member("list").count(), 5);
    EXPECT_EQ(JsonValue::to_image(decoded), before);

    // A value stored into itself is the value as it was.
    JsonValue self = sample();
    // Target and argument are the same object here. The stored child must be the state before the
    // call and must not contain itself.
    self.set_member("self", self);
    EXPECT_EQ(JsonValue::to_image(self.member("self")), before);
}

TEST(JsonValueMembers, MissingAndEmptyKeys) {
    JsonValue v = int64(5);
    // The empty name is refused before anything is altered. Otherwise the number would have been
    // cleared and turned into an object, as a successful set_member does.
    EXPECT_FALSE(v.set_member("", text("x")));
    EXPECT_EQ(v.type(), core::json_int64);
    EXPECT_EQ(v.as_text(), "5");

    JsonValue object = sample();
    EXPECT_TRUE(object.member("nope").is_null());
    // A missing member gives an empty image, which is not the same as the 4-byte image of a stored
    // null.
    EXPECT_TRUE(object.member_image("nope").empty());
    EXPECT_FALSE(object.has_member(""));
    EXPECT_FALSE(object.remove_member("nope"));
    EXPECT_TRUE(object.remove_member("b"));
    EXPECT_FALSE(object.has_member("b"));
    EXPECT_TRUE(int64(1).member("b").is_null());
    EXPECT_TRUE(int64(1).member_image("b").empty());
}

TEST(JsonValueKinds, SettersClearOrKeep) {
    JsonValue array;
    array.append(int64(1));
    array.append(int64(2));

    JsonValue t = array;
    t.set_text("x");
    // Switching back to the array kind makes any leftover elements visible again, which is how the
    // test can tell that they were dropped and not merely hidden.
    t.type(core::json_array);
    EXPECT_EQ(t.count(), 0); // set_text dropped the elements

    JsonValue o = array;
    EXPECT_TRUE(o.set_member("k", int64(1)));
    EXPECT_EQ(o.type(), core::json_object);
    EXPECT_EQ(names_of(o), std::vector<std::string>{"k"});

    JsonValue a = o;
    EXPECT_TRUE(a.append(int64(3)));
    EXPECT_EQ(a.type(), core::json_array);
    EXPECT_EQ(a.count(), 1);
    // The same trick in the other direction: seen as an object once more, the value has no members
    // left.
    a.type(core::json_object);
    EXPECT_TRUE(names_of(a).empty()); // append cleared the members

    // The image setters and the raw kind setter keep everything.
    JsonValue kept = o;
    // Unlike append, this turns the object into an array and keeps its members out of sight.
    // has_member denies k while the kind is array, and k is back with its value once the kind is
    // object again.
    kept.append_image(JsonValue::to_image(int64(4)));
    EXPECT_EQ(kept.type(), core::json_array);
    EXPECT_EQ(kept.count(), 1);
    EXPECT_FALSE(kept.has_member("k"));
    kept.type(core::json_object);
    EXPECT_EQ(kept.member("k").as_int64(), 1);

    // Setting a value of the same kind again has to replace the old one, and set_null must leave
    // nothing of the number in the image.
    JsonValue same_kind = int64(1);
    same_kind.set_int64(2);
    EXPECT_EQ(same_kind.as_text(), "2");
    same_kind.set_null();
    EXPECT_TRUE(same_kind.is_null());
    EXPECT_EQ(JsonValue::to_image(same_kind), bytes({6, 0, 0, 0}));
}

TEST(JsonValueKinds, PositionsCountFromOne) {
    JsonValue a;
    for (int i = 1; i <= 3; ++i) {
        a.append(int64(i * 10));
    }
    EXPECT_TRUE(a.element(0).is_null());
    EXPECT_TRUE(a.element(4).is_null());
    EXPECT_EQ(a.element(1).as_int64(), 10);
    EXPECT_FALSE(a.remove_element(0));
    EXPECT_FALSE(a.remove_element(4));
    EXPECT_TRUE(a.remove_element(2));
    EXPECT_EQ(a.count(), 2);
    // The elements behind a removed one move up, so 30 is now at position 2.
    EXPECT_EQ(a.element(2).as_int64(), 30);
    // Setting does not extend the array: one position past the end is refused, just like 0.
    EXPECT_FALSE(a.set_element(3, int64(1)));
    EXPECT_TRUE(a.replace_element(2, text("x")));
    EXPECT_EQ(a.element(2).as_text(), "x");

    JsonValue object = sample();
    // count is about elements, so an object gives 0 however many members it has; member_names
    // returns their number.
    EXPECT_EQ(object.count(), 0);
    EXPECT_TRUE(object.element(1).is_null());
    EXPECT_FALSE(object.set_element(1, int64(1)));
    EXPECT_EQ(object.type(), core::json_object);
}

// Reading takes the number at the start of the text and ignores the rest. The integer reading ends
// at a point or an e, so 1.9 gives 1 and 1e3 gives 1, while the double reading gives 1.9 and 1000.
// Full-width digits, signs and points count like the plain ones.
TEST(JsonValueNumbers, TextToNumber) {
    const struct {
        const char* text;
        std::int64_t integer;
        double real;
    } cases[] = {
        {"12abc", 12, 12}, {"abc", 0, 0},    {" -7", -7, -7}, {"1.9", 1, 1.9},
        {"１２", 12, 12},  {"1e3", 1, 1000}, {"", 0, 0},      {"－３．５", -3, -3.5},
    };
    for (const auto& c : cases) {
        const JsonValue v = text(c.text);
        EXPECT_EQ(v.as_int64(), c.integer) << c.text;
        EXPECT_DOUBLE_EQ(v.as_double(), c.real) << c.text;
    }
}

TEST(JsonValueNumbers, NumberToText) {
    EXPECT_EQ(int64(-5).as_text(), "-5");
    const struct {
        double value;
        const char* text;
    } cases[] = {{2.0, "2"}, {0.1, "0.1"}, {1.0 / 3.0, "0.3333333333333"}, {-12.5, "-12.5"}, {1e20, "1e+20"}};
    for (const auto& c : cases) {
        JsonValue v;
        v.set_double(c.value);
        EXPECT_EQ(v.as_text(), c.text) << c.text;
        EXPECT_EQ(v.text_value(), c.text);
    }
}

TEST(JsonValueNumbers, BoolReadsOnlyTheLowerCaseWord) {
    EXPECT_TRUE(text("true").as_bool());
    EXPECT_FALSE(text("TRUE").as_bool());
    // The number 1 is not a truth value here, because its text is "1".
    EXPECT_FALSE(int64(1).as_bool());
    EXPECT_EQ(JsonValue().as_text(), "");
    EXPECT_EQ(JsonValue().as_int64(), 0);
    EXPECT_EQ(JsonValue().empty_text(), "");
}

TEST(JsonValueKinds, DerivedValueBehavesAlike) {
    core::DerivedJsonValue shop;
    EXPECT_TRUE(shop.is_null());
    shop.append(int64(1));
    // The copy is extended afterwards, and the counts of 1 and 2 show that the derived type keeps
    // copies apart as its base does.
    core::DerivedJsonValue copy = shop;
    copy.append(int64(2));
    EXPECT_EQ(shop.count(), 1);
    EXPECT_EQ(copy.count(), 2);
}

// A kept part of a large tree, once every other value of that tree is gone,
// holds about its own size, whichever way it was read: straight from a
// parse, from a decoded image, from a container changed after the parse, or
// changed itself. It reads as it did.
TEST(JsonValueCopy, AKeptPartHoldsOnlyItself) {
    // Twenty thousand similar records make the whole tree far larger than the single record that
    // is kept, so sharing and copying differ by a factor of about a thousand in the checks below.
    std::string text = R"({"b":1,"item":[)";
    for (int n = 1; n <= 20000; ++n) {
        text += (n > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(n) +
                R"(,"num":3,"getway":"拾取","g":{"x":[1,2]}})";
    }
    text += "]}";
    struct Case {
        const char* how;
        std::function<JsonValue(const JsonValue& answer)> part;
    };
    const Case cases[] = {
        {"parsed", [](const JsonValue& answer) { return answer.member("item").element(7); }},
        {"decoded",
         [](const JsonValue& answer) {
             // The decoded tree is a temporary, so the returned element has to keep alive whatever
             // it reads from.
             return JsonValue::from_image(JsonValue::to_image(answer)).member("item").element(7);
         }},
        {"in a changed list",
         [](const JsonValue& answer) {
             JsonValue list = answer.member("item");
             list.append(int64(0));
             return list.element(7);
         }},
        {"changed itself",
         [](const JsonValue& answer) {
             JsonValue record = answer.member("item").element(7);
             record.set_member("num", int64(4));
             return record;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Declared outside the inner block so that it outlives the tree and the part read from it;
        // its size is measured after both are gone.
        JsonValue kept;
        std::size_t whole = 0;
        {
            const JsonValue answer = test_support::json(text);
            whole = answer.retained_bytes();
            const JsonValue part = c.part(answer);
            EXPECT_GT(part.retained_bytes(), 1'000'000u) << "a read shares the tree it came from";
            // copy is the step that lets go of the large tree. A plain assignment would keep
            // sharing it, as the check on part has just shown.
            kept = part.copy();
            EXPECT_EQ(JsonValue::to_image(kept), JsonValue::to_image(part));
        }
        EXPECT_GT(whole, 1'000'000u);
        EXPECT_LT(kept.retained_bytes(), 1024u);
        EXPECT_EQ(kept.member("id").as_int64(), 7);
        EXPECT_EQ(kept.member("getway").as_text(), "拾取");
        EXPECT_EQ(kept.member("g").member("x").element(2).as_int64(), 2);
    }

    // The whole of a parse, or of an image, is shared as it is.
    const JsonValue answer = test_support::json(text);
    const JsonValue whole = answer.copy();
    // With nothing to leave out, a second set of bytes would gain nothing, so the sizes are equal.
    EXPECT_EQ(whole.retained_bytes(), answer.retained_bytes());
}

// Every value below a part, printed: what reading the part gives.
std::string printed(const JsonValue& value) {
    return core::JsonCodec().print(value, false);
}

// A copy reads, and gives the images, its source gives, whatever form the
// source's children are in: parsed in place (every kind of entry), decoded
// from an image (children that are images, also ones an image reads
// differently from what it holds), changed after the parse, or built.
TEST(JsonValueCopy, ACopyReadsAsItsSourceReads) {
    // The member named part has one entry for each form a parse stores: escaped and GBK text, a
    // short integer, a number too long for an int64 and kept as text, a double, an exponent,
    // literals in both cases, a bare word, and empty and nested containers.
    const std::string parsed =
        R"({"b":1,"pad":[)" + std::string(R"("0123456789",)") +
        R"("x"],"part":{"t":"甲\"乙","n":-7,)"
        R"("big":12345678901234,"d":2.5,"e":1.5e+3,"y":true,"f":FALSE,"z":null,"w":word,)"
        R"("eo":{},"ea":[],"list":[1,[2,[3,{"k":"v"}]],{}],"o":{"a":{"b":{"c":[]}}}}})";
    JsonValue built = sample();
    // A kind no setter produces, with a text behind it, to see that the copy treats it as the
    // image does.
    JsonValue odd;
    odd.set_text("kept");
    odd.type(42);
    built.set_member("odd", odd);
    JsonValue shouting_bool = JsonValue::from_image(bytes({5, 0, 0, 0, 4, 0, 0, 0, 'T', 'R', 'U', 'E'}));
    JsonValue with_zero = JsonValue::from_image(bytes({0, 0, 0, 0, 3, 0, 0, 0, 'a', 0, 'b'}));
    JsonValue images;
    images.append(shouting_bool);
    // Handed in as an image, so the zero byte and the b behind it stay in the bytes while a read
    // gives "a". This is the case where image and reading differ.
    images.append_image(bytes({0, 0, 0, 0, 3, 0, 0, 0, 'a', 0, 'b'}));
    images.append(built);
    // Each function builds its part afresh and returns it by value, so the tree it came from is
    // gone unless the part itself holds on to it.
    struct Case {
        const char* how;
        std::function<JsonValue()> part;
    };
    const Case cases[] = {
        {"parsed", [&] { return test_support::json(parsed).member("part"); }},
        {"an element of a parsed list",
         [&] { return test_support::json(parsed).member("part").member("list"); }},
        {"decoded",
         [&] {
             return JsonValue::from_image(JsonValue::to_image(test_support::json(parsed))).member("part");
         }},
        {"changed after the parse",
         [&] {
             JsonValue part = test_support::json(parsed).member("part");
             // The new number replaces the parsed one, and the removal below takes away another
             // parsed member, leaving parsed and changed entries side by side.
             part.set_member("n", int64(INT64_MIN));
             part.remove_member("t");
             return part;
         }},
        {"built", [&] { return built; }},
        {"built of images", [&] { return images; }},
        {"a built part of a parsed tree",
         [&] {
             // Parsed elements and a built one end up in the same list, which then goes into a
             // parsed root, so a single copy has to handle both forms.
             JsonValue root = test_support::json(parsed);
             JsonValue list = root.member("part").member("list");
             list.append(images);
             root.set_member("list", list);
             return root.member("list");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const JsonValue part = c.part();
        const JsonValue copy = part.copy();
        EXPECT_EQ(JsonValue::to_image(copy), JsonValue::to_image(part));
        EXPECT_EQ(printed(copy), printed(part));
        // Compares with the decoded image as well, so the copy agrees with what a reader of the
        // stored bytes would see.
        EXPECT_EQ(printed(copy), printed(JsonValue::from_image(JsonValue::to_image(part))));
        EXPECT_EQ(JsonValue::to_image(copy.copy()), JsonValue::to_image(part)) << "a copy of the copy";
        // The copy changes alone.
        JsonValue changed = copy;
        // After set_member the value is an object whatever it was before, so the append changes
        // its kind in all cases and the two calls clear its old contents. None of that may reach
        // the copy it was taken from.
        changed.set_member("new", int64(1));
        changed.append(int64(1));
        EXPECT_EQ(JsonValue::to_image(copy), JsonValue::to_image(part));
    }

    // Names cut at a zero byte read as the image reads them, at any level.
    JsonValue named;
    // Cut at the zero byte, this name reads as "a" and collides with the next one. The copy has to
    // settle on the same value as the image does.
    named.set_member(std::string("a\0z", 3), text("1"));
    named.set_member("a", text("2"));
    JsonValue parent;
    parent.set_member("named", named);
    parent.set_member("x", int64(3));
    // Checks the collision at the root and one level down, since a nested object is copied as part
    // of its parent.
    for (const JsonValue& value : {named, parent}) {
        const JsonValue through_image = JsonValue::from_image(JsonValue::to_image(value));
        EXPECT_EQ(printed(value.copy()), printed(through_image));
        EXPECT_EQ(names_of(value.copy()), names_of(through_image));
    }
    EXPECT_EQ(parent.copy().member("named").member("a").as_text(), named.copy().member("a").as_text());
}

// A part that is most of what its tree keeps allocated shares the tree: a
// list that is nearly all of its answer costs nothing more to keep, and
// keeps alive less than twice itself. A smaller part is written anew and
// keeps what a parse of it alone keeps.
TEST(JsonValueCopy, APartThatIsMostOfItsTreeSharesIt) {
    std::string list = "[";
    for (int n = 1; n <= 20000; ++n) {
        list += (n > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(n) + R"(,"name":"甲乙"})";
    }
    list += "]";
    struct Case {
        const char* what;
        std::string answer;
        bool shared;
    };
    const Case cases[] = {
        {"nearly all of the answer", R"({"b":1,"list":)" + list + "}", true},
        {"a third of the answer", R"({"b":1,"list":)" + list + R"(,"x":)" + list + R"(,"y":)" + list + "}",
         false},
    };
    // The size of a parse of the list alone is the yardstick for both rows: what a separate copy
    // should cost, and half of what sharing may cost at most.
    const std::size_t alone = test_support::json(list).retained_bytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JsonValue kept;
        std::size_t whole = 0;
        {
            const JsonValue answer = test_support::json(c.answer);
            whole = answer.retained_bytes();
            kept = answer.member("list").copy();
            EXPECT_EQ(JsonValue::to_image(kept), JsonValue::to_image(answer.member("list")));
        }
        // Equal sizes show that the copy still holds the original tree. In the other row two more
        // lists of the same length would be kept alive for nothing, so the copy must be about as
        // small as the list parsed alone.
        if (c.shared) {
            EXPECT_EQ(kept.retained_bytes(), whole);
            EXPECT_LT(kept.retained_bytes(), 2 * alone);
        } else {
            EXPECT_LE(kept.retained_bytes(), alone + 1024);
        }
        ASSERT_EQ(kept.count(), 20000);
        // The last and the first element are read after the answer has gone out of scope, so both
        // ends must be reachable through what the copy itself holds.
        EXPECT_EQ(kept.element(20000).member("id").as_int64(), 20000);
        EXPECT_EQ(kept.element(1).member("name").as_text(), "甲乙");
    }
}

} // namespace
