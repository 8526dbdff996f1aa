#pragma once
// Constants of the app helpers, the audio output, the time modes and the log levels.
// Texts are plain character arrays so they convert to std::string and QString alike.

#include <cstddef>
#include <cstdint>

namespace pellisar {

// Channels of the audio output, and so rows of the toolbar's level meter.
inline constexpr int AUDIO_OUTPUT_CHANNELS = 2;

// App helpers.
inline constexpr int JSON_FILE_INDENT = 4;  // project and preset files
// Outside JSON (project, preset, settings, version and theme files): at most this many
// arrays and objects open at once. A message quotes at most the first
// JSON_SHOWN_VALUE_MAX_CHARS bytes of a value.
inline constexpr int JSON_MAX_DEPTH = 32;
inline constexpr std::size_t JSON_SHOWN_VALUE_MAX_CHARS = 60;
inline constexpr char FACTORY_LABEL_DEFAULT[] = "factory content";
inline constexpr char FACTORY_PRESETS_SUBDIR[] = "presets";        // below ASSET_FACTORY_DIR
inline constexpr char USER_FACTORY_PRESETS_DIR[] = "Factory";      // below USER_DIR_PRESETS
inline constexpr char FACTORY_PRESETS_LABEL[] = "factory presets";
inline constexpr std::int64_t FACTORY_STAMP_MAX_BYTES = 4096;
inline constexpr char USER_DOCUMENTS_FALLBACK_DIR[] = "Documents";  // below the home folder
// The freedesktop opener of folders and addresses (Linux and the other free desktops).
inline constexpr char DESKTOP_OPENER[] = "xdg-open";
inline constexpr int RECENT_FILES_MAX = 10;
inline constexpr char TIME_MODE_HMS[] = "hms";
inline constexpr char TIME_MODE_SAMPLES[] = "samples";

// Levels of a log line, written by every part of the application.
inline constexpr char LOG_LEVEL_INFO[] = "INFO";
inline constexpr char LOG_LEVEL_WARN[] = "WARN";
inline constexpr char LOG_LEVEL_ERROR[] = "ERROR";

}  // namespace pellisar
