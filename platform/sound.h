#pragma once
// Sound output. The audio device opens on first use; where none can be
// opened, SDL's dummy driver stands in, so playing is silent and harmless.
// Today there is one music channel (a piece played once); sound effects from
// bytes get their own channels beside it.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Opens the audio output unless it is open; false when not even the dummy
// driver could be opened (every play then does nothing).
bool open_sound();

// Plays a music file (MP3, WAV, OGG, MIDI) once, in place of the piece
// playing now; false when it cannot be read or decoded.
bool play_music_file(const std::filesystem::path& file);
// The same from the file's bytes.
bool play_music_bytes(std::string bytes);

void stop_music();

// Plays a sound effect (WAV; MIDI goes to the music channel) once, beside
// the music; false when it cannot be decoded.
bool play_effect_bytes(std::string_view bytes);
bool music_playing();

// Closes the audio output; a later play opens it again. Runs by itself when
// the program returns from main.
void close_sound();

} // namespace platform
