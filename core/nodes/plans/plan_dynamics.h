#pragma once
// The dynamics processes over a document range: Compressor, Limiter, Noise Gate and
// Transient Shaper, one linked gain per frame, run in chunks with state carried.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "nodes/edit_commands.h"
#include "nodes/plan_support/chunk_loop.h"
#include "nodes/plan_support/plan_types.h"

namespace pellisar {

class WaveDocument;

// `kind` "noise_gate" (values "threshold_db", "floor_db", "attack_ms", "hold_ms",
// "release_ms"), "transient" ("attack_db", "sustain_db"), "limiter" ("threshold_db",
// "release_ms", "ceiling_db"; output through the soft ceiling) or any other kind, the
// Compressor ("threshold_db", "ratio", "attack_ms", "release_ms", "makeup_db",
// "detect": "RMS" or peak detection; the output may exceed full scale). Missing values
// take the *_DEFAULT constants. The state warms on up to DYN_WARMUP_FRAMES before the
// range, whose own reduction is then left out of the statistics. Stats "in_peak",
// "out_peak", "gr_peak_db" and "gr_mean_db" (0 for the Transient Shaper). An empty
// range gives the no-op edit. Raises `Cancelled` with `label`, std::invalid_argument
// for a value of the wrong kind. Cost: one recursive pass; memory one chunk (default
// EQ_CHUNK_FRAMES).
std::shared_ptr<ContentEdit> plan_dynamics(const WaveDocument& doc, int64_t start, int64_t end, std::string_view kind,
                                           const ProcessValues& values, std::string label,
                                           const ChunkedRunArgs& run = {});

}  // namespace pellisar
