#pragma once
// Keys, ranges, defaults and choice tables of the loop and transient processes (Find
// Loop, Cross Loop, Detect Transients). Labels are what the values maps carry; the
// appliers read the numbers back from them.

#include <array>
#include <string_view>

#include "common/core_constants.h"

namespace pellisar {

// Find Loop
inline constexpr std::string_view FIND_LOOP_KEY_IGNORE_START = "ignore_start_pct";
inline constexpr std::string_view FIND_LOOP_KEY_IGNORE_TAIL = "ignore_tail_pct";
inline constexpr std::string_view FIND_LOOP_KEY_MIN_MS = "min_loop_ms";
inline constexpr std::string_view FIND_LOOP_KEY_QUALITY = "quality";
inline constexpr std::string_view FIND_LOOP_KEY_CROSSFADE = "crossfade";
inline constexpr std::array<int, 5> FIND_LOOP_IGNORE_START_PCT = {0, 10, 20, 30, 40};
inline constexpr std::array<int, 5> FIND_LOOP_IGNORE_TAIL_PCT = {60, 70, 80, 90, 100};
inline constexpr int FIND_LOOP_MIN_MS_MIN = 10;
inline constexpr int FIND_LOOP_MIN_MS_MAX = 10000;
inline constexpr int FIND_LOOP_MIN_MS_STEP = 10;
inline constexpr std::array<std::string_view, FIND_LOOP_QUALITY_HOPS.size()> FIND_LOOP_QUALITIES = [] {
    std::array<std::string_view, FIND_LOOP_QUALITY_HOPS.size()> labels{};
    for (size_t i = 0; i < labels.size(); ++i) labels[i] = FIND_LOOP_QUALITY_HOPS[i].first;
    return labels;
}();
inline constexpr bool FIND_LOOP_CROSSFADE_DEFAULT = false;
// The seam blend a found loop gets when "crossfade" is on.
inline constexpr double FIND_LOOP_CROSSFADE_MS = 10.0;

// Cross Loop (its modes CROSS_LOOP_PREROLL and CROSS_LOOP_WRAP and the units are core's)
inline constexpr std::array<std::string_view, 2> CROSS_LOOP_MODES = {CROSS_LOOP_PREROLL, CROSS_LOOP_WRAP};
inline constexpr double CROSS_LOOP_MS_MIN = 1.0;
inline constexpr double CROSS_LOOP_MS_MAX = 20000.0;
inline constexpr double CROSS_LOOP_MS_DEFAULT = 50.0;
inline constexpr double CROSS_LOOP_PCT_MIN = 0.1;
inline constexpr double CROSS_LOOP_PCT_MAX = 50.0;
inline constexpr double CROSS_LOOP_PCT_DEFAULT = 10.0;
inline constexpr std::string_view CROSS_LOOP_SHAPE_LABEL_DEFAULT = "Sine";

// Detect Transients (the defaults are the detector's, in core)
inline constexpr std::string_view DETECT_KEY_REPLACE = "replace";
inline constexpr double DETECT_ATTACK_MIN = 1.0;
inline constexpr double DETECT_ATTACK_MAX = 100.0;
inline constexpr double DETECT_RELEASE_MIN = 0.1;
inline constexpr double DETECT_RELEASE_MAX = 100.0;
inline constexpr double DETECT_MIN_LEVEL_MIN = DETECT_MIN_LEVEL_PCT_MIN;
inline constexpr double DETECT_MIN_LEVEL_MAX = DETECT_MIN_LEVEL_PCT_MAX;
inline constexpr double DETECT_MIN_DURATION_MIN = 10.0;
inline constexpr double DETECT_MIN_DURATION_MAX = 3000.0;

}  // namespace pellisar
