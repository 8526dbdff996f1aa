#pragma once
// Constants of the settings store, the version file, the app helpers and the log.
// Texts are plain character arrays so they convert to std::string and QString alike.

#include <array>
#include <cstdint>

namespace pellisar {

// Settings store.
inline constexpr int SETTINGS_FLUSH_MS = 750;  // coalescing delay of a setting change
inline constexpr char SETTINGS_BAD_SUFFIX[] = ".bad";   // unreadable file kept as "<name>.json.bad"
inline constexpr std::int64_t SETTINGS_FILE_MAX_BYTES = 16 * 1024 * 1024;
inline constexpr int SETTINGS_JSON_INDENT = 2;
inline constexpr char SETTINGS_THEME_DEFAULT[] = "Talvenmark Default";
inline constexpr int AUDIO_BUFFER_DEFAULT = 1024;
inline constexpr int AUDIO_BUFFER_MIN = 16;  // sane bounds of a stored device buffer, in frames
inline constexpr int AUDIO_BUFFER_MAX = 65536;
inline constexpr int VOL_DEFAULT = 80;
inline constexpr int VOL_MIN = 0;
inline constexpr int VOL_MAX = 100;

// Channels of the audio output, and so rows of the toolbar's level meter.
inline constexpr int AUDIO_OUTPUT_CHANNELS = 2;

// Version file, at the root of the resource folder.
inline constexpr char VERSION_FILENAME[] = "version.json";
inline constexpr std::int64_t VERSION_FILE_MAX_BYTES = 64 * 1024;
inline constexpr int VERSION_JSON_INDENT = 4;
inline constexpr int VERSION_FALLBACK_MAJOR = 0;
inline constexpr int VERSION_FALLBACK_MINOR = 1;
inline constexpr int VERSION_FALLBACK_MICRO = 0;

// App helpers.
inline constexpr int JSON_FILE_INDENT = 4;  // project and preset files
inline constexpr char FACTORY_LABEL_DEFAULT[] = "factory content";
inline constexpr char FACTORY_PRESETS_SUBDIR[] = "presets";        // below ASSET_FACTORY_DIR
inline constexpr char USER_FACTORY_PRESETS_DIR[] = "Factory";      // below USER_DIR_PRESETS
inline constexpr char FACTORY_PRESETS_LABEL[] = "factory presets";
inline constexpr std::int64_t FACTORY_STAMP_MAX_BYTES = 4096;
inline constexpr char USER_DOCUMENTS_FALLBACK_DIR[] = "Documents";  // below the home folder
inline constexpr int RECENT_FILES_MAX = 10;
inline constexpr char TIME_MODE_HMS[] = "hms";
inline constexpr char TIME_MODE_SAMPLES[] = "samples";

// Levels of a log line, written by every part of the application.
inline constexpr char LOG_LEVEL_INFO[] = "INFO";
inline constexpr char LOG_LEVEL_WARN[] = "WARN";
inline constexpr char LOG_LEVEL_ERROR[] = "ERROR";

}  // namespace pellisar
