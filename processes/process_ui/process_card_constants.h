#pragma once
// Geometry of the process cards and their response plots, in pixels, and the names of
// the plots a process can place under its form. Qt-free.

#include <array>

#include "process_ui/declarations/card_size.h"  // the card's rows, knob rows and preview heights

namespace pellisar {

inline constexpr int PROCESS_LABEL_COL_W = 150;  // the form's label column, at least

inline constexpr int EQ_CURVE_H = 150;
inline constexpr double EQ_CURVE_F_MIN = 20.0;
inline constexpr double EQ_CURVE_F_MAX = 20000.0;
inline constexpr double EQ_CURVE_DB_RANGE = 30.0;  // the plot spans plus and minus this
inline constexpr int EQ_CURVE_POINTS = 400;
inline constexpr std::array<int, 5> EQ_CURVE_GRID_DB = {-24, -12, 0, 12, 24};
inline constexpr std::array<int, 3> EQ_CURVE_GRID_HZ = {100, 1000, 10000};

// Names a process's `visual` may hold: the plot the card builds for it.
inline constexpr char VISUAL_EQ_CURVE[] = "eq_curve";
inline constexpr char VISUAL_HIGHPASS_CURVE[] = "highpass_curve";
inline constexpr char VISUAL_LOWPASS_CURVE[] = "lowpass_curve";

}  // namespace pellisar
