#pragma once
// The themable set: every entry a theme may overwrite, with its kind and default.
// One list, expanded by palette.h into the entry ids, the named handles and the
// defaults table, so a name, its kind and its default can never drift apart.
//
// X(name, kind, default): kind is one of Color, Radius, FontRole, LineWidth, Alpha.
// Colour texts are "#RRGGBB", or "#AARRGGBB" with the alpha first. An empty font role
// is unset.

#define PELLISAR_THEMABLE_ENTRIES(X)                                                   \
    X(COLOR_AUDIO, Color, "#2596be")                                                    \
    X(COLOR_CONTROL, Color, "#00ff66")                                                  \
    X(COLOR_CONTROL_DARK, Color, "#00cc55")                                             \
    X(COLOR_SELECTION, Color, "#00ff66")                                                \
    X(COLOR_ERROR, Color, "#e74c3c")                                                    \
    X(COLOR_ERROR_BG, Color, "#660000")                                                 \
    X(COLOR_WARNING, Color, "#e67e22")                                                  \
    X(COLOR_BG_DEEP, Color, "#121212")                                                  \
    X(COLOR_BG_DARK, Color, "#1a1a1a")                                                  \
    X(COLOR_BG_MID, Color, "#2e2e2e")                                                   \
    X(COLOR_BG_HOVER, Color, "#555555")                                                 \
    X(COLOR_BG_PRESSED, Color, "#707070")                                               \
    X(COLOR_CANVAS_DARK_MODE_BG, Color, "#000000")                                      \
    X(COLOR_UI_DARK, Color, "#2e2e2e")                                                  \
    X(COLOR_UI_LIGHT, Color, "#f0f0f0")                                                 \
    X(COLOR_BORDER_IDLE, Color, "#5c5c5c")                                              \
    X(COLOR_HARDWARE_BG, Color, "#3c3c3c")                                              \
    X(COLOR_TEXT_DEFAULT, Color, "#ffffff")                                             \
    X(COLOR_TEXT_DIM, Color, "#ffffff")                                                 \
    X(COLOR_TEXT_BRIGHT, Color, "#ffffff")                                              \
    X(COLOR_TEXT_DISABLED, Color, "#7a7a7a")                                            \
    X(COLOR_ICON_DIM, Color, "#a0a0a0")                                                 \
    X(COLOR_ICON_BRIGHT, Color, "#ffffff")                                              \
    X(COLOR_TOOLTIP_BG, Color, "#3c3c3c")                                               \
    X(COLOR_TOOLTIP_TEXT, Color, "#f0f0f0")                                             \
    X(COLOR_TOOLTIP_BORDER, Color, "#5c5c5c")                                           \
    X(COLOR_NODE_SEAM_SHADOW, Color, "#5A000000")                                       \
    X(COLOR_METER_PEAK, Color, "#2596be")                                               \
    X(COLOR_METER_RMS, Color, "#7fd4ef")                                                \
    X(COLOR_METER_HOLD, Color, "#ffffff")                                               \
    X(COLOR_METER_CLIP, Color, "#ff4444")                                               \
    X(COLOR_KNOB_READOUT, Color, "#ffffff")                                             \
    X(NODE_CORNER_RADIUS, Radius, 8)                                                    \
    X(FONT_APP, FontRole, "")                                                           \
    X(FONT_HEADER, FontRole, "")                                                        \
    X(FONT_MONO, FontRole, "")                                                          \
    X(WF_LINE_WIDTH, LineWidth, 1.0)                                                    \
    X(WF_ENV_ALPHA, Alpha, 200)                                                         \
    X(WF_LOOP_REGION_ALPHA, Alpha, 40)                                                  \
    X(WF_LOOP_BORDER_ALPHA, Alpha, 180)                                                 \
    X(WF_PLAYHEAD_ALPHA, Alpha, 230)                                                    \
    X(WF_SELECTION_ALPHA, Alpha, 60)                                                    \
    X(WF_CURSOR_ALPHA, Alpha, 220)
