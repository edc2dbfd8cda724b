/*
 * Plays music and short sound effects through SDL's mixer, whose libraries are bound at run time.
 * A play call checks its bytes, opens the output through open_sound if needed, then hands the
 * mixer a source made from memory. state() holds the open flag, the current piece with its bytes
 * and the effects still to be freed, while lib() holds the bound functions. Those may be called
 * only once open_sound has found the library loaded.
 */
#include "platform/sound.h"

#include "platform/files.h"
#include "platform/late_library.h"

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

// SDL and its mixer (with the decoders and sound servers they bring, some
// forty libraries) are loaded on the first sound, not with the program:
// loading and binding them cost a good part of the start-up, and most of
// the time until the login window shows nothing is played.
#define QUARVEL_SDL_CALLS(X)                                                                                 \
    X(SDL_InitSubSystem)                                                                                     \
    X(SDL_QuitSubSystem)                                                                                     \
    X(SDL_GetError)                                                                                          \
    X(SDL_SetHint)                                                                                           \
    X(SDL_ResetHint)                                                                                         \
    X(SDL_SetHintWithPriority)                                                                               \
    X(SDL_RWFromConstMem)
#define QUARVEL_MIX_CALLS(X)                                                                                 \
    X(Mix_OpenAudio)                                                                                         \
    X(Mix_CloseAudio)                                                                                        \
    X(Mix_Init)                                                                                              \
    X(Mix_Quit)                                                                                              \
    X(Mix_LoadMUS_RW)                                                                                        \
    X(Mix_FreeMusic)                                                                                         \
    X(Mix_PlayMusic)                                                                                         \
    X(Mix_HaltMusic)                                                                                         \
    X(Mix_PlayingMusic)                                                                                      \
    X(Mix_LoadWAV_RW)                                                                                        \
    X(Mix_FreeChunk)                                                                                         \
    X(Mix_PlayChannel)                                                                                       \
    X(Mix_HaltChannel)                                                                                       \
    X(Mix_Playing)

// The two lists are expanded here for the members and again in load_sound_library for the binding,
// so a function added to a list gets both.
struct SoundLibrary {
    QUARVEL_SDL_CALLS(QUARVEL_LATE_POINTER)
    QUARVEL_MIX_CALLS(QUARVEL_LATE_POINTER)
    bool loaded = false;
    std::string error;
};

// Loaded once and never unloaded: the audio thread may still run at exit.
SoundLibrary load_sound_library() {
    SoundLibrary library;
    void* sdl = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    void* mix = sdl != nullptr ? ::dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (mix == nullptr) {
        library.error = ::dlerror();
        return library;
    }
    bool complete = true;
#define QUARVEL_BIND_SDL(name) platform::bind_late_call(sdl, #name, library.name, complete);
#define QUARVEL_BIND_MIX(name) platform::bind_late_call(mix, #name, library.name, complete);
    QUARVEL_SDL_CALLS(QUARVEL_BIND_SDL)
    QUARVEL_MIX_CALLS(QUARVEL_BIND_MIX)
#undef QUARVEL_BIND_MIX
#undef QUARVEL_BIND_SDL
    library.loaded = complete;
    if (!complete) {
        library.error = "a function is missing";
    }
    return library;
}

// The load runs on the first call only and its outcome stays: a failure is not tried again for the
// rest of the run.
const SoundLibrary& lib() {
    static const SoundLibrary library = load_sound_library();
    return library;
}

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

// Asks for 44100 Hz stereo with a buffer of 2048 sample frames, about 46 ms of sound (2048 /
// 44100). When the mixer fails, the subsystem is quit again, so open_sound's second attempt
// chooses its driver afresh.
bool try_open() {
    if (lib().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    if (lib().Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        lib().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

// The bytes go last, because the music reads from them until it is freed.
void free_music() {
    auto& s = state();
    if (s.music != nullptr) {
        lib().Mix_HaltMusic();
        lib().Mix_FreeMusic(s.music);
        s.music = nullptr;
    }
    s.music_bytes.clear();
}

bool play_loaded(SDL_RWops* source) {
    auto& s = state();
    if (source == nullptr) {
        return false;
    }
    // The 1 hands the source over to the mixer, which closes it even when loading fails, so only
    // the bytes are left to clear.
    s.music = lib().Mix_LoadMUS_RW(source, 1);
    if (s.music == nullptr) {
        std::fprintf(stderr, "quarvel: cannot decode music: %s\n", lib().SDL_GetError());
        s.music_bytes.clear();
        return false;
    }
    return lib().Mix_PlayMusic(s.music, 1) == 0;
}

} // namespace

bool open_sound() {
    auto& s = state();
    if (s.open) {
        return true;
    }
    if (!lib().loaded) {
        static bool told = false;
        if (!told) {
            told = true;
            std::fprintf(stderr, "quarvel: no sound library (%s), sound is silent\n", lib().error.c_str());
        }
        return false;
    }
    // The toolkit owns the process signals.
    lib().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // An earlier open may have forced the dummy driver; clearing the hint lets an open after
    // close_sound try the real device again.
    lib().SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    s.open = try_open();
    if (!s.open) {
        std::fprintf(stderr, "quarvel: no audio device (%s), sound is silent\n", lib().SDL_GetError());
        // Above SDL_AUDIODRIVER from the environment, which named the driver that failed.
        lib().SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        s.open = try_open();
    }
    if (!s.open) {
        return false;
    }
    lib().Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_MID);
    // The flag outlasts close_sound, so opening again does not register the hook twice. lib() was
    // first called before this point, so its static object is destroyed only after the hook has
    // run.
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

// The checks and the opening come before free_music, so a call refused there leaves the current
// piece playing. The size limit exists because SDL takes the length as an int.
bool play_music_bytes(std::string bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX) || !open_sound()) {
        return false;
    }
    free_music();
    auto& s = state();
    // The source points into this string without copying it, so the bytes reach their final place
    // before the pointer is taken.
    s.music_bytes = std::move(bytes);
    return play_loaded(
        lib().SDL_RWFromConstMem(s.music_bytes.data(), static_cast<int>(s.music_bytes.size())));
}

void stop_music() {
    if (state().open) {
        free_music();
    }
}

bool music_playing() {
    return state().open && state().music != nullptr && lib().Mix_PlayingMusic() != 0;
}

namespace {

// Frees the effects whose channel has gone quiet, or every one when `all` is set. Nothing runs at
// the moment an effect ends: its chunk waits in the list until the next effect or close_sound.
void free_finished_effects(bool all) {
    auto& effects = state().effects;
    for (auto it = effects.begin(); it != effects.end();) {
        if (all || lib().Mix_Playing(it->first) == 0) {
            lib().Mix_HaltChannel(it->first);
            lib().Mix_FreeChunk(it->second);
            it = effects.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

bool play_effect_bytes(std::string_view bytes) {
    // The bytes are copied because music is read while it plays, after the caller's view may be
    // gone. Such an effect replaces the current piece.
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "MThd") {
        // The mixer plays MIDI only as music.
        return play_music_bytes(std::string(bytes));
    }
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX) || !open_sound()) {
        return false;
    }
    free_finished_effects(false);
    // The effect is decoded whole into the chunk here, so the caller's bytes need not outlive this
    // call.
    Mix_Chunk* chunk =
        lib().Mix_LoadWAV_RW(lib().SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
    if (chunk == nullptr) {
        std::fprintf(stderr, "quarvel: cannot decode sound effect: %s\n", lib().SDL_GetError());
        return false;
    }
    // The -1 asks for the first free channel, and the 0 counts extra rounds, so the effect sounds
    // once. With no channel free the effect is dropped, and its chunk is freed here because it
    // never enters the list.
    const int channel = lib().Mix_PlayChannel(-1, chunk, 0);
    if (channel < 0) {
        lib().Mix_FreeChunk(chunk);
        return false;
    }
    state().effects.emplace_back(channel, chunk);
    return true;
}

// Sounds go first, while the mixer is still open, then the device, the decoders and the subsystem.
// When already closed it returns at once, so the exit hook does nothing after an explicit close.
void close_sound() {
    auto& s = state();
    if (!s.open) {
        return;
    }
    free_finished_effects(true);
    free_music();
    lib().Mix_CloseAudio();
    lib().Mix_Quit();
    lib().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s.open = false;
}

} // namespace platform
