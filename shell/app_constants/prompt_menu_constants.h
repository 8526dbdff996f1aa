#pragma once
// Constants of the overlay prompt, the About card and the main menu with its update
// check. The web addresses and the credits line are build settings (CMake cache
// variables PELLISAR_UPDATE_URL, PELLISAR_MANUAL_URL, PELLISAR_WEBSITE_URL and
// PELLISAR_ABOUT_CREDITS); an empty address switches its feature off.

#include <array>
#include <cstdint>

#ifndef PELLISAR_UPDATE_URL
#define PELLISAR_UPDATE_URL ""
#endif
#ifndef PELLISAR_MANUAL_URL
#define PELLISAR_MANUAL_URL ""
#endif
#ifndef PELLISAR_WEBSITE_URL
#define PELLISAR_WEBSITE_URL ""
#endif
#ifndef PELLISAR_ABOUT_CREDITS
#define PELLISAR_ABOUT_CREDITS ""
#endif

namespace pellisar {

// Overlay prompt.
inline constexpr int OVERLAY_BLUR_RADIUS = 15;      // blur of the chosen view, pixels
inline constexpr int OVERLAY_CARD_MARGIN_PX = 48;   // window height a card leaves free

// About card.
inline constexpr int ABOUT_LOGO_SIZE = 180;    // logo square, logical pixels
inline constexpr int ABOUT_CARD_W = 420;
inline constexpr int ABOUT_CARD_BASE_H = 190;  // without logo, credits and acknowledgements
inline constexpr int ABOUT_ROW_H = 22;         // added for the credits line
inline constexpr int ABOUT_ACK_H = 150;        // acknowledgements box, also added to the card
inline constexpr char ABOUT_CREDITS[] = PELLISAR_ABOUT_CREDITS;
// Names exactly the licences of the entries below, in the order they first appear.
inline constexpr char ABOUT_ATTRIBUTION_NOTE[] =
    "Portions of this software use libraries under the zlib, GPL-2.0-or-later, BSL-1.0, MIT, "
    "LGPL-3.0, CC BY 4.0 and OFL-1.1 licences.";

// One acknowledged library: name, authors (may be empty) and licence (may be empty).
struct AttributionEntry {
    const char* name;
    const char* who;
    const char* licence;
};
struct AttributionGroup {
    const char* heading;
    const AttributionEntry* entries;
    int count;
};
inline constexpr std::array<AttributionEntry, 1> ABOUT_ATTRIBUTION_AUDIO = {{
    {"SDL2", "Sam Lantinga and the SDL contributors", "zlib"},
}};
inline constexpr std::array<AttributionEntry, 3> ABOUT_ATTRIBUTION_DSP = {{
    {"FFTW 3", "Matteo Frigo and Steven G. Johnson", "GPL-2.0-or-later"},
    {"msgpack-cxx", "The MessagePack project", "BSL-1.0"},
    {"nlohmann-json", "Niels Lohmann", "MIT"},
}};
inline constexpr std::array<AttributionEntry, 2> ABOUT_ATTRIBUTION_INTERFACE = {{
    {"Qt 6", "The Qt Company and the Qt contributors", "LGPL-3.0"},
    {"Font Awesome Free 5.15.4", "Fonticons, Inc.", "icons CC BY 4.0, font OFL-1.1"},
}};
// The acknowledgements, in the order the card shows them.
inline constexpr std::array<AttributionGroup, 3> ABOUT_ATTRIBUTION = {{
    {"Audio", ABOUT_ATTRIBUTION_AUDIO.data(), static_cast<int>(ABOUT_ATTRIBUTION_AUDIO.size())},
    {"DSP and maths", ABOUT_ATTRIBUTION_DSP.data(), static_cast<int>(ABOUT_ATTRIBUTION_DSP.size())},
    {"Interface", ABOUT_ATTRIBUTION_INTERFACE.data(),
     static_cast<int>(ABOUT_ATTRIBUTION_INTERFACE.size())},
}};

// Main menu.
inline constexpr char RECENT_PROJECTS_LABEL[] = "Recent Projects";
inline constexpr char RECENT_AUDIO_LABEL[] = "Recent Audio";
inline constexpr char RECENT_MISSING_SUFFIX[] = " (missing)";
inline constexpr char AUDIO_DEVICE_DEFAULT_LABEL[] = "System Default";
inline constexpr std::array<int, 6> AUDIO_BUFFER_SIZES = {64, 128, 256, 512, 1024, 2048};

// Update check.
inline constexpr int UPDATE_CHECK_TIMEOUT_S = 5;
inline constexpr char UPDATE_CHECK_USER_AGENT[] = "Talvenmark-Pellisar-Updater/1.0";
inline constexpr std::int64_t UPDATE_CHECK_MAX_BYTES = 64 * 1024;  // body cap; aborted beyond
inline constexpr int UPDATE_CHECK_MAX_REDIRECTS = 5;
inline constexpr int UPDATE_CHECK_MAX_JSON_DEPTH = 16;
inline constexpr int UPDATE_CHECK_MAX_URL_CHARS = 2048;  // longer download addresses are refused

// Build settings: web addresses (empty switches the feature off).
inline constexpr char URL_UPDATE_CHECK[] = PELLISAR_UPDATE_URL;
inline constexpr char URL_MANUAL[] = PELLISAR_MANUAL_URL;
inline constexpr char URL_WEBSITE[] = PELLISAR_WEBSITE_URL;

}  // namespace pellisar
