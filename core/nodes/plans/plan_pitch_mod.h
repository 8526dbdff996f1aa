#pragma once
// Pitch & Mod: Tape Pitch, Frequency Shift, Ring Mod and Unison chained over a range,
// run by the editor as a modal job.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/cancel_token.h"
#include "common/core_constants.h"
#include "nodes/edit_commands.h"
#include "nodes/plan_support/plan_types.h"

namespace pellisar {

// The value keys plan_pitch_mod reads.
inline constexpr const char* PITCH_MOD_KEY_TAPE_PITCH = "tape_pitch";
inline constexpr const char* PITCH_MOD_KEY_SEMITONES = "semitones";
inline constexpr const char* PITCH_MOD_KEY_FREQ_SHIFT = "freq_shift";
inline constexpr const char* PITCH_MOD_KEY_SHIFT_HZ = "shift_hz";
inline constexpr const char* PITCH_MOD_KEY_RING_MOD = "ring_mod";
inline constexpr const char* PITCH_MOD_KEY_RING_HZ = "ring_hz";
inline constexpr const char* PITCH_MOD_KEY_UNISON = "unison";
inline constexpr const char* PITCH_MOD_KEY_DETUNE_CENTS = "detune_cents";
inline constexpr const char* PITCH_MOD_KEY_SPREAD_PCT = "spread_pct";
inline constexpr std::array<const char*, 9> PITCH_MOD_KEYS = {PITCH_MOD_KEY_TAPE_PITCH, PITCH_MOD_KEY_SEMITONES, PITCH_MOD_KEY_FREQ_SHIFT, PITCH_MOD_KEY_SHIFT_HZ, PITCH_MOD_KEY_RING_MOD, PITCH_MOD_KEY_RING_HZ, PITCH_MOD_KEY_UNISON, PITCH_MOD_KEY_DETUNE_CENTS, PITCH_MOD_KEY_SPREAD_PCT};

class WaveDocument;

// Values: "tape_pitch" with "semitones" (default 0), "freq_shift" with "shift_hz"
// (default 0), "ring_mod" with "ring_hz" (default RING_MOD_DEFAULT_HZ), "unison" with
// "detune_cents" (default UNISON_DETUNE_DEFAULT) and "spread_pct" (default
// UNISON_SPREAD_DEFAULT); a stage runs when its flag is set and its amount is not 0
// (ring and spread: above 0). An empty range (clamped to the file) or no stage left
// gives the no-op edit.
//
// Stage 1 is the range resampled by `tape_ratio`(semitones), held whole in memory, or
// else the range itself; the unison voices are its mono mix resampled by the two
// `unison_ratios`, held whole. Then, in chunks of `chunk` frames: the frequency shift
// (its filter delay taken out: primed on the frames before the range and reading past
// its end, so the output stays aligned), the ring modulator and the unison mix, all
// with state carried across chunks; only `channels` (absent: all) take the result,
// the others keep stage 1. The chunks replace [start, end) as one run; loops and
// markers at or after the end move by the change of length, those inside scale with
// it, loops shorter than WF_MIN_LOOP_FRAMES are dropped; selection (start, start +
// new length), cursor start. Stats "out_peak" of the rows the later stages keep
// (`channels`; all when absent). `token` is polled before every resampled block and
// every chunk (`Cancelled` with `label`); `progress` gets the chunks' share done.
// std::invalid_argument, before anything is written, for an inverted range, a
// malformed value or a pitch change too large to resample.
// Whether plan_pitch_mod runs any stage for `values` (one ticked with an amount that
// changes the sound): false when it would give the no-op edit on every range. Raises
// std::invalid_argument for a malformed value, as plan_pitch_mod does.
bool pitch_mod_changes_anything(const ProcessValues& values, const std::string& label = "Pitch & Mod");

std::shared_ptr<ContentEdit> plan_pitch_mod(const WaveDocument& doc, int64_t start, int64_t end, const ProcessValues& values,
                                            std::string label = "Pitch & Mod", int64_t chunk = EQ_CHUNK_FRAMES,
                                            const CancelToken* token = nullptr, const PlanProgress& progress = {},
                                            PlanStats* stats = nullptr,
                                            const std::optional<std::vector<int>>& channels = std::nullopt);

}  // namespace pellisar
