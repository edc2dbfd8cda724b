#include "platform/sound.h"

#include "platform/files.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct SoundState {
    bool open = false;
    bool exit_hook_registered = false;
    Mix_Music* music = nullptr;
    // The mixer reads a piece from these bytes while it plays.
    std::string music_bytes;
    // Effects still sounding, with the channel each plays on.
    std::vector<std::pair<int, Mix_Chunk*>> effects;
};

// Never destroyed: the audio thread may still run while static objects go.
SoundState& state() {
    static auto* sound = new SoundState;
    return *sound;
}

bool try_open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

void free_music() {
    auto& s = state();
    if (s.music != nullptr) {
        Mix_HaltMusic();
        Mix_FreeMusic(s.music);
        s.music = nullptr;
    }
    s.music_bytes.clear();
}

bool play_loaded(SDL_RWops* source) {
    auto& s = state();
    if (source == nullptr) {
        return false;
    }
    s.music = Mix_LoadMUS_RW(source, 1);
    if (s.music == nullptr) {
        std::fprintf(stderr, "quarvel: cannot decode music: %s\n", Mix_GetError());
        s.music_bytes.clear();
        return false;
    }
    return Mix_PlayMusic(s.music, 1) == 0;
}

} // namespace

bool open_sound() {
    auto& s = state();
    if (s.open) {
        return true;
    }
    // The toolkit owns the process signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    s.open = try_open();
    if (!s.open) {
        std::fprintf(stderr, "quarvel: no audio device (%s), sound is silent\n", SDL_GetError());
        // Above SDL_AUDIODRIVER from the environment, which named the driver that failed.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        s.open = try_open();
    }
    if (!s.open) {
        return false;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_MID);
    if (!s.exit_hook_registered) {
        s.exit_hook_registered = true;
        std::atexit(close_sound);
    }
    return true;
}

bool play_music_file(const std::filesystem::path& file) {
    auto bytes = read_whole_file(file);
    if (!bytes) {
        return false;
    }
    return play_music_bytes(std::move(*bytes));
}

bool play_music_bytes(std::string bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX) || !open_sound()) {
        return false;
    }
    free_music();
    auto& s = state();
    s.music_bytes = std::move(bytes);
    return play_loaded(SDL_RWFromConstMem(s.music_bytes.data(), static_cast<int>(s.music_bytes.size())));
}

void stop_music() {
    if (state().open) {
        free_music();
    }
}

bool music_playing() {
    return state().open && state().music != nullptr && Mix_PlayingMusic() != 0;
}

namespace {

void free_finished_effects(bool all) {
    auto& effects = state().effects;
    for (auto it = effects.begin(); it != effects.end();) {
        if (all || Mix_Playing(it->first) == 0) {
            Mix_HaltChannel(it->first);
            Mix_FreeChunk(it->second);
            it = effects.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

bool play_effect_bytes(std::string_view bytes) {
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "MThd") {
        // The mixer plays MIDI only as music.
        return play_music_bytes(std::string(bytes));
    }
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX) || !open_sound()) {
        return false;
    }
    free_finished_effects(false);
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
    if (chunk == nullptr) {
        std::fprintf(stderr, "quarvel: cannot decode sound effect: %s\n", Mix_GetError());
        return false;
    }
    const int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel < 0) {
        Mix_FreeChunk(chunk);
        return false;
    }
    state().effects.emplace_back(channel, chunk);
    return true;
}

void close_sound() {
    auto& s = state();
    if (!s.open) {
        return;
    }
    free_finished_effects(true);
    free_music();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s.open = false;
}

} // namespace platform
