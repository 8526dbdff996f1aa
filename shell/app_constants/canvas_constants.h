#pragma once
// The command tables of the node context menus and their "Display" rows.

#include <array>

#include "app_constants/services_constants.h"

namespace pellisar {

// A row of a command table: label and command key; both null for a separator.
struct MenuRow {
    const char* label;
    const char* key;
};

inline constexpr char PROCESS_MENU_TITLE[] = "Process";
inline constexpr char EFFECTS_MENU_TITLE[] = "Effects";

inline constexpr std::array<MenuRow, 9> ACTION_MENU = {{
    {"Cut", "cut"},
    {"Copy", "copy"},
    {"Paste", "paste"},
    {"Delete", "delete"},
    {nullptr, nullptr},
    {"Trim to Selection", "trim"},
    {"Trim\u2026", "trim_exact"},
    {nullptr, nullptr},
    {"Select All", "select_all"},
}};

inline constexpr std::array<MenuRow, 18> PROCESS_MENU = {{
    {"Gain\u2026", "gain"},
    {"Normalize\u2026", "normalize"},
    {nullptr, nullptr},
    {"Quick Fade In", "quick_fade_in"},
    {"Quick Fade Out", "quick_fade_out"},
    {"Fade In\u2026", "fade_in"},
    {"Fade Out\u2026", "fade_out"},
    {nullptr, nullptr},
    {"Kill DC", "kill_dc"},
    {"Kill Hiss", "kill_hiss"},
    {"Invert Phase", "invert_phase"},
    {"Symmetrize Phase", "symmetrize"},
    {nullptr, nullptr},
    {"Trim Silence\u2026", "trim_silence"},
    {"Convert\u2026", "convert"},
    {nullptr, nullptr},
    {"Reverse", "reverse"},
    {"Silence", "silence"},
}};

inline constexpr std::array<MenuRow, 13> EFFECTS_MENU = {{
    {"EQ\u2026", "eq"},
    {"Highpass\u2026", "highpass"},
    {"Lowpass\u2026", "lowpass"},
    {nullptr, nullptr},
    {"Compressor\u2026", "compressor"},
    {"Limiter\u2026", "limiter"},
    {"Transient Shaper\u2026", "transient"},
    {"Noise Gate\u2026", "noise_gate"},
    {nullptr, nullptr},
    {"Pitch & Mod\u2026", "pitch_mod"},
    {"Saturate\u2026", "saturate"},
    {"Noise Reduction\u2026", "noise_reduction"},
    {"Convolution\u2026", "convolution"},
}};

// The node menu's "Display" rows: label and time mode.
struct TimeModeLabel {
    const char* label;
    const char* mode;
};
inline constexpr std::array<TimeModeLabel, 2> TIME_MODE_LABELS = {{
    {"Time", TIME_MODE_HMS},
    {"Samples", TIME_MODE_SAMPLES},
}};

}  // namespace pellisar
