#pragma once
// Constants of the waveform item: geometry, the ruler's ladders, detail regimes,
// interaction distances, zoom and scroll, the drag ghost, and the alphas that themes do
// not replace. The themable line width and alphas are in palette.h; WF_MIN_VIEW_FRAMES
// and WF_MIN_LOOP_FRAMES in core_constants.h.

#include <array>
#include <cstdint>

#include "common/core_constants.h"

namespace pellisar {

// Geometry, in item units.
inline constexpr double WF_PADDING = 8.0;
inline constexpr double WF_LANE_GAP = 2.0;
inline constexpr double WF_AMP_SCALE = 0.95;  // of half a lane
inline constexpr double WF_RULER_H = 16.0;    // × chrome scale, rounded
inline constexpr int WF_RULER_FONT_PX = 9;    // × chrome scale, rounded
inline constexpr double WF_RULER_MIN_LABEL_PX = 90.0;
inline constexpr double WF_RULER_MIN_LANE_H = 30.0;
inline constexpr double WF_RULER_TICK_H = 4.0;
inline constexpr double WF_RULER_MINOR_H = 2.0;
inline constexpr int WF_RULER_MINOR_PER_LABEL = 5;
inline constexpr double WF_RULER_LABEL_MAX_W = 140.0;
inline constexpr double WF_RULER_LABEL_GAP_PX = 8.0;  // between a label and the next, where labels are wide
inline constexpr int WF_RULER_MAX_VALUES = 4096;  // per pass, a guard against degenerate views
// Ruler ladders, finest step first: seconds for time labels, frames for sample labels.
inline constexpr std::array<double, 31> RULER_TIME_STEPS = {
    0.000001, 0.000002, 0.000005, 0.00001, 0.00002, 0.00005, 0.0001, 0.0002,
    0.0005,   0.001,    0.002,    0.005,   0.01,    0.02,    0.05,   0.1,
    0.2,      0.5,      1,        2,       5,       10,      15,     30,
    60,       120,      300,      600,     900,     1800,    3600};
inline constexpr std::array<std::int64_t, 26> RULER_SAMPLE_STEPS = {
    1,        2,        5,        10,        20,        50,        100,
    200,      500,      1000,     2000,      5000,      10000,     20000,
    50000,    100000,   200000,   500000,    1000000,   2000000,   5000000,
    10000000, 20000000, 50000000, 100000000, 500000000};
inline constexpr int RULER_DECIMALS_MAX = 6;  // places of a time label, at most
inline constexpr double WF_DB_GUTTER_W = 34.0;    // × chrome scale, rounded
inline constexpr double WF_DB_GUTTER_PAD = 4.0;
inline constexpr int WF_DB_FONT_PX = 9;           // × chrome scale, rounded
inline constexpr double WF_DB_MIN_SEPARATION = 14.0;
inline constexpr double WF_DB_MIN_LANE_H = 30.0;
inline constexpr double WF_DB_MAX_SHARE = 0.25;   // of the width inside the padding
// Level ladders in dB below full scale, richest first; the empty one always fits.
struct DbLadder {
    int count = 0;
    std::array<int, 4> levels{};  // the first `count` entries, ascending
};
inline constexpr std::array<DbLadder, 5> WF_DB_LADDERS = {{
    {4, {3, 6, 12, 24}}, {3, {3, 6, 12, 0}}, {2, {6, 12, 0, 0}}, {1, {6, 0, 0, 0}}, {0, {}}}};
inline constexpr char WF_DB_CENTER_LABEL[] = "-Inf.";
inline constexpr double WF_CENTERLINE_WIDTH = 1.0;
inline constexpr double WF_BACKGROUND_RADIUS = 4.0;

// Detail regimes, in frames per device pixel.
inline constexpr double WF_SAMPLE_VIEW_FPP = 2.0;  // below: samples instead of columns
inline constexpr double WF_DOT_VIEW_FPP = 0.25;    // below: a dot on every sample
inline constexpr double WF_SAMPLE_DOT_RADIUS = 2.5;
inline constexpr double WF_SAMPLE_DOT_MIN_RADIUS = 1.5;
inline constexpr double WF_FRAME_EPSILON = 1e-6;

// Overlays and interaction, in item units.
inline constexpr double WF_MARKER_TICK_PX = 5.0;  // × chrome scale
inline constexpr double WF_MARKER_GRAB_PX = 6.0;
inline constexpr double WF_MARKER_LABEL_GAP_PX = 6.0;
inline constexpr double WF_LOOP_FLAG_PX = 8.0;
inline constexpr double WF_LOOP_GRAB_PX = 6.0;
inline constexpr double WF_SEL_GRAB_PX = 8.0;
inline constexpr double WF_CHANNEL_PICK_CENTER_FRAC = 0.5;
inline constexpr double WF_LOOP_BORDER_WIDTH = 1.5;
inline constexpr double WF_PLAYHEAD_WIDTH = 2.0;

// Zoom and scroll.
inline constexpr double WF_TIME_ZOOM_STEP = 1.25;  // asked for by the focus view's zoom keys, per step
inline constexpr double WF_SCROLL_FRACTION = 0.1;  // of the view per wheel notch
inline constexpr int WF_ZOOM_SLIDER_STEPS = 1000;
inline constexpr double WF_WHEEL_NOTCH = 120.0;    // angle delta of one notch

// A dragged selection's payload format, and its ghost in pixels.
inline constexpr char MIME_SELECTION[] = "application/x-kzwave-selection";
inline constexpr int DRAG_PIXMAP_W = 160;
inline constexpr int DRAG_PIXMAP_H = 48;

// What the rasters of every plot together may hold: about a hundred windows of the
// default size, or a full-screen focus view at twice the device scale several times over.
inline constexpr int64_t WF_RASTER_BUDGET_BYTES = int64_t{64} * 1024 * 1024;

// Alphas that themes leave alone.
inline constexpr int WF_DROP_PREVIEW_ALPHA = 40;
inline constexpr int WF_MARKER_ALPHA = 150;

}  // namespace pellisar
