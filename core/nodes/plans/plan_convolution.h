#pragma once
// Convolution of the whole file with an impulse response (reverb, cabinet, ...). The
// selection is ignored: the ring-out runs past the end of whatever is convolved.

#include <array>
#include <memory>
#include <string>

#include "common/block.h"
#include "common/cancel_token.h"
#include "nodes/edit_commands.h"
#include "nodes/plan_support/plan_types.h"

namespace pellisar {

// The value keys plan_convolution reads.
inline constexpr const char* CONVOLUTION_KEY_MIX = "mix";
inline constexpr const char* CONVOLUTION_KEY_WET_GAIN_DB = "wet_gain_db";
inline constexpr const char* CONVOLUTION_KEY_KEEP_TAIL = "keep_tail";
inline constexpr std::array<const char*, 3> CONVOLUTION_KEYS = {CONVOLUTION_KEY_MIX, CONVOLUTION_KEY_WET_GAIN_DB, CONVOLUTION_KEY_KEEP_TAIL};

class WaveDocument;

// Values: "mix" (wet share in percent, default 100), "wet_gain_db" (default 0),
// "keep_tail" (default true: the file grows by the response's length − 1).
//
// `response` comes already at the document's rate. A document without frames or a
// response without frames or channels gives the no-op edit. The whole document runs
// through `convolve_ir`'s arithmetic (`convolve_ir_streamed`) with the wet signal's
// peak normalised to the input's; the result becomes one new segment replacing the
// whole content. With a wet-only mix (100 %) the document goes through once
// (`convolve_ir_wet_streamed`): the segment holds the unscaled wet signal and carries
// the normalising factor as its gain, which reads apply (the same samples to within a
// 32-bit rounding or two). Selection (0, output length); loops, markers and cursor
// stay (they lie within the old length, which the output keeps at its start). Stats
// "frames", "grew", "peak". Progress 0.2 after the peak pass (the first read of the
// whole document) and 0.9 after the output pass; the token is checked at both
// (`Cancelled` with `label`). A response whose channel count is not the document's, or
// a malformed value, raises std::invalid_argument before any audio is read.
// Memory: a chunk of audio and output per core; the output goes to scratch as it is
// made (an output within MATERIALIZE_RAM_BYTES stays in memory).
std::shared_ptr<ContentEdit> plan_convolution(const WaveDocument& doc, ConstBlockView response,
                                              const ProcessValues& values, std::string label = "Convolution",
                                              const CancelToken* token = nullptr, const PlanProgress& progress = {},
                                              PlanStats* stats = nullptr);

}  // namespace pellisar
