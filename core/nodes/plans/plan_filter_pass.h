#pragma once
// The dedicated Highpass and Lowpass over a document range: one side of the Bracket
// filter, run in chunks with state carried.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "nodes/edit_commands.h"
#include "nodes/plan_support/chunk_loop.h"
#include "nodes/plan_support/plan_types.h"

namespace pellisar {

// The value keys plan_filter_pass reads.
inline constexpr const char* FILTER_PASS_KEY_FREQ = "freq";
inline constexpr const char* FILTER_PASS_KEY_POLES = "poles";
inline constexpr std::array<const char*, 2> FILTER_PASS_KEYS = {FILTER_PASS_KEY_FREQ, FILTER_PASS_KEY_POLES};

// The kinds plan_filter_pass runs.
inline constexpr const char* FILTER_PASS_HIGHPASS = "highpass";
inline constexpr const char* FILTER_PASS_LOWPASS = "lowpass";

class WaveDocument;

// `kind` "highpass" runs the high-pass side, "lowpass" the low-pass side. Values
// "freq" (default 20 Hz for the high-pass, 20000 Hz for the low-pass; clamped to
// 20 Hz … 0.35·rate) and "poles" (a number or its text, clamped to 1 … 8, default 2).
// The state warms on up to EQ_WARMUP_FRAMES before the range. Stats "in_peak" and
// "out_peak" of the rows that change (`run.channels`; all when absent), and the "freq"
// and "poles" actually used. An empty range gives the no-op edit. Raises `Cancelled`
// with `label`, std::invalid_argument "{label}: unknown process kind \"{kind}\"" for
// any other kind (before anything is read, also for an empty range) and for a value
// of the wrong kind. Cost: one pass per stage; memory one
// chunk (default FILTER_CHUNK_FRAMES).
std::shared_ptr<ContentEdit> plan_filter_pass(const WaveDocument& doc, int64_t start, int64_t end, std::string_view kind,
                                              const ProcessValues& values, std::string label,
                                              const ChunkedRunArgs& run = {});

}  // namespace pellisar
