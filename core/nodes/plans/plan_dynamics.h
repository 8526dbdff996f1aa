#pragma once
// The dynamics processes over a document range: Compressor, Limiter, Noise Gate and
// Transient Shaper, one linked gain per frame, run in chunks with state carried.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "nodes/edit_commands.h"
#include "nodes/plan_support/chunk_loop.h"
#include "nodes/plan_support/plan_types.h"

namespace pellisar {

// The value keys plan_dynamics reads.
inline constexpr const char* DYNAMICS_KEY_THRESHOLD_DB = "threshold_db";
inline constexpr const char* DYNAMICS_KEY_RATIO = "ratio";
inline constexpr const char* DYNAMICS_KEY_ATTACK_MS = "attack_ms";
inline constexpr const char* DYNAMICS_KEY_RELEASE_MS = "release_ms";
inline constexpr const char* DYNAMICS_KEY_MAKEUP_DB = "makeup_db";
inline constexpr const char* DYNAMICS_KEY_DETECT = "detect";
inline constexpr const char* DYNAMICS_KEY_CEILING_DB = "ceiling_db";
inline constexpr const char* DYNAMICS_KEY_FLOOR_DB = "floor_db";
inline constexpr const char* DYNAMICS_KEY_HOLD_MS = "hold_ms";
inline constexpr const char* DYNAMICS_KEY_ATTACK_DB = "attack_db";
inline constexpr const char* DYNAMICS_KEY_SUSTAIN_DB = "sustain_db";

// The kinds plan_dynamics runs.
inline constexpr const char* DYNAMICS_COMPRESSOR = "compressor";
inline constexpr const char* DYNAMICS_LIMITER = "limiter";
inline constexpr const char* DYNAMICS_NOISE_GATE = "noise_gate";
inline constexpr const char* DYNAMICS_TRANSIENT = "transient";

// The keys each kind reads.
inline constexpr std::array<const char*, 6> COMPRESSOR_KEYS = {DYNAMICS_KEY_THRESHOLD_DB, DYNAMICS_KEY_RATIO,
                                                               DYNAMICS_KEY_ATTACK_MS,    DYNAMICS_KEY_RELEASE_MS,
                                                               DYNAMICS_KEY_MAKEUP_DB,    DYNAMICS_KEY_DETECT};
inline constexpr std::array<const char*, 3> LIMITER_KEYS = {DYNAMICS_KEY_THRESHOLD_DB, DYNAMICS_KEY_RELEASE_MS,
                                                            DYNAMICS_KEY_CEILING_DB};
inline constexpr std::array<const char*, 5> NOISE_GATE_KEYS = {DYNAMICS_KEY_THRESHOLD_DB, DYNAMICS_KEY_FLOOR_DB,
                                                               DYNAMICS_KEY_ATTACK_MS, DYNAMICS_KEY_HOLD_MS,
                                                               DYNAMICS_KEY_RELEASE_MS};
inline constexpr std::array<const char*, 2> TRANSIENT_KEYS = {DYNAMICS_KEY_ATTACK_DB, DYNAMICS_KEY_SUSTAIN_DB};

class WaveDocument;

// `kind` "noise_gate" (values "threshold_db", "floor_db", "attack_ms", "hold_ms",
// "release_ms"), "transient" ("attack_db", "sustain_db"), "limiter" ("threshold_db",
// "release_ms", "ceiling_db"; output through the soft ceiling) or "compressor"
// ("threshold_db", "ratio", "attack_ms", "release_ms", "makeup_db",
// "detect": "RMS" or peak detection; the output may exceed full scale). Missing values
// take the *_DEFAULT constants. The state warms on up to DYN_WARMUP_FRAMES before the
// range, whose own reduction is then left out of the statistics. Stats "in_peak" and
// "out_peak" of the rows that change (`run.channels`; all when absent), "gr_peak_db"
// and "gr_mean_db" of the linked gain, which every row takes alike (0 for the
// Transient Shaper). An empty range gives the no-op edit. Raises `Cancelled` with
// `label`, std::invalid_argument "{label}: unknown process kind \"{kind}\"" for any
// other kind (before anything is read, also for an empty range) and for a value of
// the wrong kind. Cost: one recursive pass; memory one chunk (default
// FILTER_CHUNK_FRAMES).
std::shared_ptr<ContentEdit> plan_dynamics(const WaveDocument& doc, int64_t start, int64_t end, std::string_view kind,
                                           const ProcessValues& values, std::string label,
                                           const ChunkedRunArgs& run = {});

}  // namespace pellisar
