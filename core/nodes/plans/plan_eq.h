#pragma once
// The equalizer over a document range: the 3-, 5- and 8-band peaking chains or the
// Bracket high-pass / low-pass, run in chunks with state carried across them.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "nodes/edit_commands.h"
#include "nodes/plan_support/chunk_loop.h"
#include "nodes/plan_support/plan_types.h"

namespace pellisar {

// The value keys plan_eq reads.
inline constexpr const char* EQ_KEY_TYPE = "eq_type";
inline constexpr const char* EQ_KEY_HP_FREQ = "hp_freq";
inline constexpr const char* EQ_KEY_LP_FREQ = "lp_freq";
inline constexpr const char* EQ_KEY_HP_POLES = "hp_poles";
inline constexpr const char* EQ_KEY_LP_POLES = "lp_poles";

// The band gains are EQ_KEY_GAIN_PREFIX + slot, slots 0 … EQ_GAIN_SLOTS − 1.
inline constexpr const char* EQ_KEY_GAIN_PREFIX = "gain_";
inline constexpr int EQ_GAIN_SLOTS = 8;
inline std::string eq_gain_key(int slot) { return EQ_KEY_GAIN_PREFIX + std::to_string(slot); }
inline constexpr std::array<const char*, 5> EQ_KEYS = {EQ_KEY_TYPE, EQ_KEY_HP_FREQ, EQ_KEY_LP_FREQ, EQ_KEY_HP_POLES, EQ_KEY_LP_POLES};

class WaveDocument;

// Values: "eq_type" (type code 0 "3-Band", 1 "5-Band", 2 "8-Band", 3 "Bracket";
// default 0), "gain_0" … "gain_7" (dB, default 0), and for the Bracket "hp_freq"
// (default 20 Hz), "lp_freq" (default 20000 Hz), "hp_poles" and "lp_poles" (a number
// or its text, clamped to 1 … 8, default 2). Every channel is filtered on its own
// state; with `run.channels` only those rows change. A band type whose bands are all
// below 0.0001 dB, or an empty range, gives the no-op edit without reading audio.
// The state warms on up to EQ_WARMUP_FRAMES before the range. Stats "in_peak" and
// "out_peak" of the rows that change (`run.channels`; all when absent). Raises
// `Cancelled` with `label`, std::invalid_argument for a value of the wrong kind.
// Cost: one pass per band (or stage) over the range; memory one chunk (default
// FILTER_CHUNK_FRAMES).
std::shared_ptr<ContentEdit> plan_eq(const WaveDocument& doc, int64_t start, int64_t end, const ProcessValues& values,
                                     std::string label = "EQ", const ChunkedRunArgs& run = {});

}  // namespace pellisar
