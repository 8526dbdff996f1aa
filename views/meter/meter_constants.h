#pragma once
// Scale, ballistics and geometry of the level meter. Levels in dB relative to full
// scale, rates in dB per second, sizes in pixels.

#include <array>

namespace pellisar {

inline constexpr double METER_MIN_DB = -60.0;  // the floor, left end of the scale
inline constexpr double METER_MAX_DB = 0.0;
inline constexpr double METER_FALL_DB_PER_SEC = 20.0 / 1.7;  // peak and RMS bars: 20 dB in 1.7 s
inline constexpr double METER_HOLD_SEC = 1.2;
inline constexpr double METER_HOLD_FALL_DB_PER_SEC = 6.0;
inline constexpr double METER_CLIP_DB = -0.1;  // a peak at or above this latches the clip light

// Linear levels at or below this count as the floor.
inline constexpr double METER_SILENCE_LINEAR = 1e-9;

inline constexpr int METER_H = 26;
inline constexpr int METER_MIN_W = 140;
inline constexpr int METER_READOUT_W = 40;
inline constexpr int METER_CLIP_W = 10;
inline constexpr int METER_FONT_PX = 9;

inline constexpr std::array<double, 6> METER_GRID_DB = {-48, -36, -24, -12, -6, -3};
inline constexpr std::array<double, 5> METER_LABEL_DB = {-48, -36, -24, -12, -6};
inline constexpr int METER_LABEL_CELL_W = 20;
inline constexpr int METER_LABEL_MIN_W = 150;  // narrower bar areas show no scale labels

inline constexpr char METER_TOOLTIP[] =
    "Output level \u2014 peak with RMS inside. Click to clear the clip indicator.";

}  // namespace pellisar
