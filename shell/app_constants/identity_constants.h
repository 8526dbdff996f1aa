#pragma once
// Identity, user folders, file types and shipped asset paths: fixed for the whole run.
// Texts are plain character arrays so they convert to std::string and QString alike.

#include <array>

namespace pellisar {

inline constexpr char APP_NAME[] = "Talvenmark - Pellisar";
inline constexpr char APP_SHORT_NAME[] = "Pellisar";

inline constexpr int RELEASE_CHANNEL = 2;

// Suffix text of a release channel: 1 is "Alpha", 2 is "Beta", anything else is empty.
constexpr const char* release_channel_text(int channel) {
    switch (channel) {
        case 1: return "Alpha";
        case 2: return "Beta";
        default: return "";
    }
}
inline constexpr const char* RELEASE_CHANNEL_TEXT = release_channel_text(RELEASE_CHANNEL);

inline constexpr char DEV_FLAG_FILENAME[] = "kzdeveloper.txt";
inline constexpr char LOG_WINDOW_TITLE[] = "Talvenmark Log Console";

// Folders below the user folder.
inline constexpr char USER_DIR_PROJECTS[] = "Projects";
inline constexpr char USER_DIR_THEMES[] = "Themes";
inline constexpr char USER_DIR_FONTS[] = "Fonts";
inline constexpr char USER_DIR_PRESETS[] = "Presets";
inline constexpr char USER_DIR_CACHE[] = "Cache";
inline constexpr std::array<const char*, 5> USER_DIRS = {
    USER_DIR_PROJECTS, USER_DIR_THEMES, USER_DIR_FONTS, USER_DIR_PRESETS, USER_DIR_CACHE};

inline constexpr char FACTORY_STAMP_FILENAME[] = ".factory_version";

// Project files.
inline constexpr char PROJECT_EXT[] = ".kzwave";
inline constexpr char PROJECT_FILE_TYPE[] = "kzwave";
inline constexpr char PROJECT_FILTER[] = "Pellisar Project (*.kzwave)";

// Audio files.
inline constexpr std::array<const char*, 1> AUDIO_IMPORT_EXTS = {".wav"};
inline constexpr char AUDIO_FILTER[] = "WAV Audio (*.wav)";
inline constexpr char AUDIO_SAVE_FILTER[] = "WAV Audio (*.wav)";
inline constexpr char AUDIO_SAVE_EXT[] = ".wav";
// Names of new untitled documents: the prefix, a space and a number from 1.
inline constexpr char NEW_AUDIO_NAME_PREFIX[] = "Untitled";

// Shipped assets, relative to the resource folder (made absolute by resource_path).
inline constexpr char ASSET_FONTS_DIR[] = "assets/fonts";
inline constexpr char ASSET_THEMES_DIR[] = "assets/themes";
inline constexpr char ASSET_FACTORY_DIR[] = "assets/factory";
inline constexpr char ASSET_ICON_PNG[] = "assets/icons/logo.png";
inline constexpr char ASSET_ICON_ICNS[] = "assets/icons/logo.icns";
inline constexpr char ASSET_ICON_ICO[] = "assets/icons/logo.ico";
inline constexpr char ASSET_LOGO_SVG[] = "assets/images/logo_vector.svg";

}  // namespace pellisar
