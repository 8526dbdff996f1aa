#pragma once
// Constants of the canvas, the focus view and the node context menus: the scene, the
// zoom ladder, drops, the watermark and the command tables of the node menu.

#include <array>

#include "app_constants/services_constants.h"

namespace pellisar {

// Scene of the canvas: a fixed square, centred on (CANVAS_CENTER, CANVAS_CENTER).
inline constexpr double CANVAS_SIZE = 20000.0;
inline constexpr double CANVAS_CENTER = 10000.0;

// Zoom ladder: the view's scale is ZOOM_STEP to the power of the level.
inline constexpr double ZOOM_STEP = 1.2;
inline constexpr int ZOOM_MIN = -10;
inline constexpr int ZOOM_MAX = 5;
inline constexpr int ZOOM_INITIAL = -3;          // the launch framing
inline constexpr double FIT_MARGIN_DEFAULT = 0.12;  // of the content's longer side
inline constexpr int MARQUEE_MIN_PX = 5;         // a smaller band is a click: zoom out one rung

// The pictures the node windows keep of their chrome and footer controls, for the whole
// process, in KiB: at the default size and zoom a few hundred windows in one view, so a
// pile of them repaints from the pictures instead of drawing every window again.
inline constexpr int CANVAS_PIXMAP_CACHE_KB = 256 * 1024;

// Each further WAV file of one drop lands this many scene units right and down.
inline constexpr double NODE_DROP_CASCADE_PX = 30.0;

// The logo behind the canvas, fixed in the viewport.
inline constexpr int WATERMARK_SIZE = 600;
inline constexpr double WATERMARK_OPACITY = 0.04;

// Waveform time zoom asked for by the focus view's zoom keys (per step).
inline constexpr double WF_TIME_ZOOM_STEP = 1.25;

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
