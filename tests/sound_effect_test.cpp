/*
 * Checks when a sound effect reaches the resource package and which bytes the player accepts. The
 * fixture installs a numbered package and collects the texts of the fatal message box in a list,
 * so a test can read what was said before the program's end. The tick box on the settings page
 * decides whether an entry is fetched at all. The last test needs no window and hands bytes
 * straight to the player.
 */
#include "core/resource_pack.h"
#include "core/sound_effect.h"
#include "platform/desktop.h"
#include "platform/sound.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/numbered_ui_package.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

class SoundEffect : public test_support::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        test_support::install_numbered_ui_package(m_dir);
        platform::set_plain_message_box_hook([this](const std::string& title, const std::string& text) {
            m_fatal.push_back(title + ":" + text);
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it is removed before the fixture goes away.
        platform::set_plain_message_box_hook(nullptr);
        core::clear_resource_packages();
        MainWindowFixture::TearDown();
    }
    std::vector<std::string> m_fatal;
};

TEST_F(SoundEffect, UntickedBoxNeverTouchesThePackage) {
    const auto window = open_main_window();
    window.check_box("选择框_设置音效").set_checked(false);
    // Entry 99 is missing from the package and would be fatal if fetched.
    EXPECT_NO_THROW(core::play_sound_effect(99));
    EXPECT_TRUE(m_fatal.empty());
}

TEST_F(SoundEffect, TickedBoxFetchesTheEntryAndAMissingOneIsFatal) {
    const auto window = open_main_window();
    window.check_box("选择框_设置音效").set_checked(true);
    EXPECT_NO_THROW(core::play_sound_effect(1)); // not a sound: nothing plays, nothing ends
    EXPECT_TRUE(m_fatal.empty());
    EXPECT_THROW(core::play_sound_effect(99), test_support::ProgramEnded);
    ASSERT_EQ(m_fatal.size(), 1u);
    EXPECT_EQ(m_fatal[0], "错误:客户端程序不完整，偏移位置：99/7发生错误！");
}

std::string tiny_wav() {
    const std::uint32_t samples = 800; // 0.1 s of 8 kHz mono 8-bit
    std::string wav = "RIFF";
    const auto u32 = [&wav](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    };
    const auto u16 = [&wav](std::uint16_t v) {
        wav.push_back(static_cast<char>(v & 0xFF));
        wav.push_back(static_cast<char>(v >> 8));
    };
    // The size counts what follows it: 4 for WAVE, 24 for the format chunk, 8 for the data header,
    // then the samples, 836 here.
    u32(36 + samples);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    wav += "data";
    u32(samples);
    // Eight samples on each side of the 0x80 middle, repeated every 16: a 500 Hz square wave.
    for (std::uint32_t i = 0; i < samples; ++i) {
        wav.push_back(static_cast<char>(i % 16 < 8 ? 0x40 : 0xC0));
    }
    return wav;
}

TEST(SoundEffectBytes, WavPlaysAndBrokenBytesDoNot) {
    EXPECT_TRUE(platform::play_effect_bytes(tiny_wav()));
    EXPECT_FALSE(platform::play_effect_bytes("RIFF\x04\x00\x00\x00WAVE"));
    EXPECT_FALSE(platform::play_effect_bytes(""));
    platform::close_sound();
}

} // namespace
