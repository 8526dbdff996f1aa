#pragma once
// Sample-rate and bit-depth conversion of the whole document as one undoable step,
// run by the editor as a modal job. The channel count never changes.

#include <cstdint>
#include <memory>
#include <optional>

#include "common/cancel_token.h"
#include "common/core_constants.h"
#include "nodes/edit_commands.h"
#include "nodes/plan_support/plan_types.h"

namespace pellisar {

class WaveDocument;

// `target_rate` and `target_bits` (8, 16, 24 or 32, where 32 means 32-bit float)
// absent keep the current value; a float document counts as 32 bits. Returns null
// when rate, bits and float flag all stay. When the rate changes or the depth drops
// (to integer below the current bits) the whole document streams through the
// resampler in blocks built from `chunk` input frames, each output block quantised
// onto the new lattice (with one TPDF dither generator for the run when `dither`)
// and materialised as one run: memory holds about one block. Otherwise the edit keeps
// the very same content list and reads nothing. Loops, markers, selection, cursor and
// view follow the rate ratio (nearest frame, halves to even); loops shorter than
// WF_MIN_LOOP_FRAMES are dropped. The edit marks the new version as dithered exactly
// when the depth dropped. `token` is polled before every block (`Cancelled` with
// "Convert"); `progress` gets frames consumed ÷ length. std::invalid_argument for a
// rate below 1 or another depth, before anything is read.
std::shared_ptr<ConvertEdit> plan_convert(const WaveDocument& doc, std::optional<int64_t> target_rate,
                                          std::optional<int> target_bits, bool dither = true,
                                          int64_t chunk = EDIT_CHUNK_FRAMES, const CancelToken* token = nullptr,
                                          const PlanProgress& progress = {});

}  // namespace pellisar
