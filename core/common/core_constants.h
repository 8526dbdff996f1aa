#pragma once
// Named constants of the audio document model. The application's constants module
// re-exports these, so every module reads one set of values.

#include <array>
#include <cstdint>

namespace pellisar {

// Peak pyramid
inline constexpr std::array<int64_t, 5> PYRAMID_BASES = {16, 64, 256, 1024, 4096};
inline constexpr int64_t PYRAMID_MAX_BYTES = 33554432;
inline constexpr int64_t PYRAMID_MIN_COLUMNS = 1400;
inline constexpr int WF_PYRAMID_LEVELS = 8;
inline constexpr int64_t PYRAMID_BUILD_CHUNK_FRAMES = 4000000;

// Gain and bias arithmetic
inline constexpr double NORMALIZE_UNITY_EPSILON = 1e-06;
inline constexpr double KILL_DC_EPSILON = 1e-06;

// WAV writing
inline constexpr int64_t STREAM_CHUNK_FRAMES = 1000000;
inline constexpr int SMPL_UNITY_NOTE_DEFAULT = 60;
inline constexpr int SMPL_LOOP_TYPE_FORWARD = 0;
inline constexpr int64_t WF_MIN_LOOP_FRAMES = 2;

}  // namespace pellisar
