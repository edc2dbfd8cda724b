// Sound output on the dummy driver: a piece plays once and stops; broken
// input is refused without harm.
#include "platform/sound.h"

#include "platform/desktop.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// A mono 16-bit WAV file of zero samples at 22050 Hz, built in memory. One second is 22050 samples
// and a sample takes two bytes, so data_size is twice the count.
std::string silent_wav(std::uint32_t samples) {
    // WAV numbers stand low byte first: 22050 is 0x5622, so four bytes give 22 56 00 00.
    const auto le = [](std::uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
        return out;
    };
    const std::uint32_t data_size = samples * 2;
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make the 36.
    return "RIFF" + le(36 + data_size, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(22050, 4) +
           le(44100, 4) + le(2, 2) + le(16, 2) + "data" + le(data_size, 4) + std::string(data_size, '\0');
}

class Sound : public ::testing::Test {
protected:
    void TearDown() override { platform::close_sound(); }
};

TEST_F(Sound, MusicPlaysUntilStopped) {
    ASSERT_TRUE(platform::play_music_bytes(silent_wav(22050 * 5)));
    EXPECT_TRUE(platform::music_playing());
    platform::stop_music();
    EXPECT_FALSE(platform::music_playing());
    // A new piece replaces the one playing.
    ASSERT_TRUE(platform::play_music_bytes(silent_wav(22050 * 5)));
    ASSERT_TRUE(platform::play_music_bytes(silent_wav(22050 * 5)));
    EXPECT_TRUE(platform::music_playing());
    platform::close_sound();
    EXPECT_FALSE(platform::music_playing());
}

TEST_F(Sound, AShortPiecePlaysOnceAndEnds) {
    ASSERT_TRUE(platform::play_music_bytes(silent_wav(2205)));
    // The piece lasts a tenth of a second. The loop gives up after 100 waits of 20 ms, so a piece
    // that does not end fails the test instead of hanging it.
    for (int i = 0; i < 100 && platform::music_playing(); ++i) {
        platform::wait_processing_events(20);
    }
    EXPECT_FALSE(platform::music_playing());
}

TEST_F(Sound, FallsBackToTheSilentDriverWhenNoDeviceOpens) {
    // Copied into a string, because setenv may invalidate the pointer getenv gave.
    const std::string saved = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    platform::close_sound();
    EXPECT_TRUE(platform::open_sound());
    EXPECT_TRUE(platform::play_music_bytes(silent_wav(22050)));
    EXPECT_TRUE(platform::music_playing());
    platform::close_sound();
    ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
}

TEST_F(Sound, UnreadableInputIsRefused) {
    EXPECT_FALSE(platform::play_music_file("/no/such/file.mp3"));
    EXPECT_FALSE(platform::play_music_bytes(""));
    EXPECT_FALSE(platform::play_music_bytes("not a sound at all"));
    // 30 bytes end the file 10 bytes into its 16-byte format data.
    EXPECT_FALSE(platform::play_music_bytes(silent_wav(100).substr(0, 30)));
    EXPECT_FALSE(platform::music_playing());
    platform::stop_music();
}

} // namespace
