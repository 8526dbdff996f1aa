#pragma once
// Constants of the audio engine: the playback ring and its prefetch.

#include <cstdint>

namespace pellisar {

inline constexpr std::int64_t PLAYBACK_RING_FRAMES = 65536;   // stereo frames of the ring
inline constexpr std::int64_t PLAYBACK_PREFILL_FRAMES = PLAYBACK_RING_FRAMES / 2;
inline constexpr std::int64_t PLAYBACK_PREFETCH_CHUNK = 8192;  // frames per source read
inline constexpr double PLAYBACK_PREFETCH_SLEEP_S = 0.005;
inline constexpr double PLAYBACK_PREFETCH_JOIN_S = 1.0;      // wait for a prefetch thread to end
inline constexpr char PLAYBACK_PREFETCH_THREAD_NAME[] = "kzwave-prefetch";

}  // namespace pellisar
