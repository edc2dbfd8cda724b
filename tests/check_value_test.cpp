/*
 * Pins the exact output of a keyed value derivation and of the digest, cipher, hex and Base64
 * helpers, then checks how settings replace the keys. The plain tests pass the built-in key set
 * explicitly. The fixture tests write key settings into a temporary program directory and let the
 * core code read them from there. The value for "player1" and "secret" links the two halves: it
 * must come out unchanged without settings and differ once all five keys are replaced.
 */
#include "core/check_value.h"
#include "core/startup.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/profile.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using namespace std::string_literals;

// The golden values below come from an independent implementation of the
// derivation with the built-in keys; a change of any key or step shows here.
TEST(CheckValue, MatchesGoldenValuesWithBuiltInKeys) {
    struct Case {
        std::string a, b, expected;
    };
    // The first two rows swap the arguments and expect different values, so their order is part of
    // the derivation. Empty and equal arguments are valid input too.
    const Case cases[] = {
        {"player1", "secret", "ac2d32355400cd43e7a107c16834237f"},
        {"secret", "player1", "f4b7d2a9e6bc1d4375f315dd03f6fb8f"},
        {"张三", "密码", "d80270755c4c6890ab9e9f4db779a68d"},
        {"", "", "087e3ef5e6fb6eeb90ff81f9537bc5c7"},
        {"tok123", "tok123", "8d14e284faf1d9cebd95a7f7fae7f514"},
    };
    const auto keys = core::default_check_value_keys();
    for (const auto& c : cases) {
        EXPECT_EQ(core::make_check_value(c.a, c.b, keys), c.expected) << c.a << "/" << c.b;
        // A second call would differ if time or a random part entered the value.
        EXPECT_EQ(core::make_check_value(c.a, c.b, keys), c.expected) << "same arguments, same value";
    }
}

TEST(CheckValue, BuiltInKeysHaveTheirForms) {
    const auto keys = core::default_check_value_keys();
    EXPECT_EQ(keys.k1.size(), 10u);
    EXPECT_EQ(keys.k2.size(), 11u);
    EXPECT_EQ(keys.k3.size(), 37u);
    EXPECT_EQ(keys.k4.size(), 12u);
    // k5 is a number kept as decimal text. It must exceed 32 bits, so it has to be parsed as a
    // 64-bit value.
    EXPECT_GT(std::stoull(keys.k5), 0xFFFFFFFFull);
}

TEST(AuthcodeCipher, StartsWithCheckKeyAndHasNoPadding) {
    const auto keys = core::default_check_value_keys();
    EXPECT_EQ(core::authcode_cipher("hello", keys.k3, keys.k5),
              "9b2cVzMNmBIPfxfCI/SI52dz7tyZ7qDiD7OVV6Aaq6Eg3g");
    EXPECT_EQ(core::authcode_cipher("", "k", keys.k5), "9b2cnObMBIYUHQTwrg0LCafeuZI99/ofC7qdHlQ");
    // Lengths 1 to 4 cover each remainder modulo 3, so cases where Base64 would normally end in
    // "=" are included. The first four characters stay the same for these texts and keys, with k5
    // unchanged.
    for (const char* text : {"a", "ab", "abc", "abcd"}) {
        const auto out = core::authcode_cipher(text, "key", keys.k5);
        EXPECT_EQ(out.substr(0, 4), "9b2c");
        EXPECT_EQ(out.find('='), std::string::npos);
    }
}

TEST(Digest, Md5AndRc4MatchPublishedVectors) {
    EXPECT_EQ(platform::md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(platform::md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(core::bytes_to_hex(platform::rc4("Plaintext", "Key")), "bbf316e8d940af0ad3");
    EXPECT_EQ(core::bytes_to_hex(platform::rc4("Attack at dawn", "Secret")), "4543cb48deea40ac797757fb1333");
    // An empty key keeps the initial permutation.
    EXPECT_EQ(core::bytes_to_hex(platform::rc4("abc", "")), "636764");
}

TEST(Rc4Hex, EncryptsDecryptsAndRoundTrips) {
    EXPECT_EQ(core::rc4_hex_encrypt("http://127.0.0.1:18080/", "aazuvaa"),
              "1e23eba8d1f033c1134d40acf32748beb68d392e9a061f");
    // Encryption writes lower-case digits, but decryption must take upper-case ones as well.
    EXPECT_EQ(core::rc4_hex_decrypt("1E23EBA8D1F033C1134D40ACF32748BEB68D392E9A061F", "aazuvaa"),
              "http://127.0.0.1:18080/");
    EXPECT_EQ(core::rc4_hex_encrypt("", "k"), "");
    EXPECT_EQ(core::rc4_hex_decrypt("", "k"), "");
    // 300 bytes run past the 256 entries of the RC4 state, so the index has to wrap; the other
    // texts bring in high and control bytes.
    for (const std::string& text : {"x"s, "密码123"s, std::string(300, '\xff'), "\x01\x7f\x80"s}) {
        EXPECT_EQ(core::rc4_hex_decrypt(core::rc4_hex_encrypt(text, "58q2"), "58q2"), text);
    }
}

TEST(Hex, EdgeCases) {
    struct Case {
        std::string hex, bytes;
    };
    // The "s" suffix keeps the zero byte in the expected text; a plain literal would end there and
    // compare as empty.
    const Case cases[] = {
        {"", ""},        {"0", ""},       {"00ff7F", "\x00\xff\x7f"s}, {"aBcD", "\xab\xcd"},
        {"abc", "\xab"},                  // trailing odd digit ignored
        {"ab z", ""},                     // a damaged text decodes to nothing
        {"zz", ""},      {"ab+", "\xab"}, // the ignored odd character is never looked at
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::hex_to_bytes(c.hex), c.bytes) << c.hex;
    }
    EXPECT_EQ(core::bytes_to_hex("\x00\xAB\xff"s), "00abff");
    EXPECT_EQ(core::bytes_to_hex(""), "");
}

TEST(Base64, Rfc4648Vectors) {
    struct Case {
        std::string in, out;
    };
    // Inputs of one to six bytes go through each padding length twice. The last row gives "/"
    // digits and breaks if bytes are taken as signed.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd\xfc", "//79/A=="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::base64_encode(c.in), c.out) << c.in;
    }
}

class CheckValueSettings : public ::testing::Test {
protected:
    // The old directory is saved before it is replaced. mkdtemp writes the final name into its
    // argument, so the pattern must be a writable array.
    void SetUp() override {
        m_previous = platform::program_dir();
        char pattern[] = "/tmp/quarvel-cv-XXXXXX";
        m_dir = ::mkdtemp(pattern);
        platform::set_program_dir(m_dir);
    }
    // Puts the old directory back before deleting, so the program directory does not name a
    // removed path.
    void TearDown() override {
        platform::set_program_dir(m_previous);
        std::filesystem::remove_all(m_dir);
    }
    void set(const char* key, const char* value) {
        platform::write_profile_string(core::settings_file(), core::kSystemSection, key, value);
    }
    std::filesystem::path m_dir;
    std::filesystem::path m_previous;
};

TEST_F(CheckValueSettings, WithoutSettingsTheBuiltInKeysApply) {
    const auto keys = core::configured_check_value_keys();
    const auto d = core::default_check_value_keys();
    EXPECT_EQ(keys.k1, d.k1);
    EXPECT_EQ(keys.k3, d.k3);
    EXPECT_EQ(keys.k5, d.k5);
    // Without a key argument the configured keys are used, which here equal the built-in ones.
    EXPECT_EQ(core::make_check_value("player1", "secret"), "ac2d32355400cd43e7a107c16834237f");
}

TEST_F(CheckValueSettings, SettingsOfTheRightFormReplaceTheKeys) {
    set("cv1", "1111111111");
    set("cv2", "abcdefghijk");
    set("cv3", "0123456789abcdefghijklmnopqrstuvwxyz0");
    set("cv4", "abcdefghijkl");
    set("cvn", "99999999999");
    const auto keys = core::configured_check_value_keys();
    EXPECT_EQ(keys.k1, "1111111111");
    EXPECT_EQ(keys.k2, "abcdefghijk");
    EXPECT_EQ(keys.k3, "0123456789abcdefghijklmnopqrstuvwxyz0");
    EXPECT_EQ(keys.k4, "abcdefghijkl");
    EXPECT_EQ(keys.k5, "99999999999");
    EXPECT_NE(core::make_check_value("player1", "secret"), "ac2d32355400cd43e7a107c16834237f");
}

TEST_F(CheckValueSettings, MalformedSettingsKeepTheBuiltInKeys) {
    set("cv1", "12345");        // too short
    set("cv2", "ABCDEFGHIJK");  // upper case
    set("cv4", "abcdefghijk1"); // digit where only letters go
    set("cvn", "4294967295");   // fits in 32 bits
    // Each value breaks one rule of its key. 4294967295 is the largest 32-bit number, so it shows
    // that the limit itself is refused.
    const auto keys = core::configured_check_value_keys();
    const auto d = core::default_check_value_keys();
    EXPECT_EQ(keys.k1, d.k1);
    EXPECT_EQ(keys.k2, d.k2);
    EXPECT_EQ(keys.k4, d.k4);
    EXPECT_EQ(keys.k5, d.k5);
}

} // namespace
