#pragma once
// Saturate over a document range: the tube exciter (against the region's own mean of
// x², measured in a first pass), the tanh soft clip and the output trim, in chunks.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "nodes/edit_commands.h"
#include "nodes/plan_support/chunk_loop.h"
#include "nodes/plan_support/plan_types.h"

namespace pellisar {

// The value keys plan_saturate reads.
inline constexpr const char* SATURATE_KEY_TUBE = "tube";
inline constexpr const char* SATURATE_KEY_TUBE_AMOUNT = "tube_amount";
inline constexpr const char* SATURATE_KEY_SOFT_CLIP = "soft_clip";
inline constexpr const char* SATURATE_KEY_DRIVE = "drive";
inline constexpr const char* SATURATE_KEY_TRIM_DB = "trim_db";
inline constexpr std::array<const char*, 5> SATURATE_KEYS = {SATURATE_KEY_TUBE, SATURATE_KEY_TUBE_AMOUNT, SATURATE_KEY_SOFT_CLIP, SATURATE_KEY_DRIVE, SATURATE_KEY_TRIM_DB};

class WaveDocument;

// Values: "tube" (flag, default off), "tube_amount" (default TUBE_AMOUNT_DEFAULT; 0 or
// less turns the exciter off), "soft_clip" (flag, default off), "drive" (default
// DRIVE_DEFAULT), "trim_db" (default 0). With nothing on and no trim, or an empty
// range, the no-op edit without reading audio. With the exciter on, the mean pass
// reports progress 0 … 0.3 and raises `Cancelled` with "Saturate"; the chunk loop then
// runs on to 1 and raises it with `label`. Stats "in_peak" and "out_peak" of the rows
// that change (`run.channels`; all when absent). Raises std::invalid_argument for a
// value of the wrong kind. Cost: one pass (two with the exciter); memory one chunk
// (default FILTER_CHUNK_FRAMES).
std::shared_ptr<ContentEdit> plan_saturate(const WaveDocument& doc, int64_t start, int64_t end, const ProcessValues& values,
                                           std::string label = "Saturate", const ChunkedRunArgs& run = {});

}  // namespace pellisar
