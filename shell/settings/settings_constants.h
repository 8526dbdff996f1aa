#pragma once
// Constants of the settings store: its file, its flushing, and the defaults and bounds of
// the settings the registry ranges (the keys are in settings_keys.h).

#include <cstdint>

namespace pellisar {

inline constexpr int SETTINGS_FLUSH_MS = 750;  // coalescing delay of a setting change
// How long the quit waits for the settings file's write: a disk that does not answer
// (a sync that never returns) must not keep the application from ending.
inline constexpr int SETTINGS_QUIT_WAIT_MS = 5000;
inline constexpr char SETTINGS_BAD_SUFFIX[] = ".bad";   // unreadable file kept as "<name>.json.bad[.n]"
inline constexpr std::int64_t SETTINGS_FILE_MAX_BYTES = 16 * 1024 * 1024;
inline constexpr int SETTINGS_JSON_INDENT = 2;
inline constexpr char SETTINGS_THEME_DEFAULT[] = "Talvenmark Default";
inline constexpr int AUDIO_BUFFER_DEFAULT = 1024;
inline constexpr int AUDIO_BUFFER_MIN = 16;  // sane bounds of a stored device buffer, in frames
inline constexpr int AUDIO_BUFFER_MAX = 65536;
inline constexpr int VOL_DEFAULT = 80;
inline constexpr int VOL_MIN = 0;
inline constexpr int VOL_MAX = 100;

}  // namespace pellisar
