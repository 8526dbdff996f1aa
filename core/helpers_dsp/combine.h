#pragma once
// The arithmetic of combining incoming audio with a document's: mix, replace and
// crossfade of equal-shape blocks, the blend of a crossfade pair, and the longest
// crossfade a loop allows.

#include <cstdint>
#include <string_view>

#include "common/block.h"

namespace pellisar {

inline constexpr std::string_view COMBINE_MIX = "mix";
inline constexpr std::string_view COMBINE_REPLACE = "replace";
inline constexpr std::string_view COMBINE_CROSSFADE = "crossfade";

// `dst` and `src` must have one shape (the caller pads the shorter with silence);
// otherwise std::invalid_argument naming both shapes. COMBINE_REPLACE: src × src_gain;
// COMBINE_CROSSFADE: `crossfade_pair`(dst × dst_gain, src × src_gain, shape) across the
// whole block; any other mode mixes: dst × dst_gain + src × src_gain, not limited.
// Computed in 64-bit float. Cost: one pass.
Block combine_blocks(ConstBlockView dst, ConstBlockView src, std::string_view mode, double dst_gain = 1.0,
                     double src_gain = 1.0, std::string_view shape = "linear");

// A copy of `tail` whose first n = min(frames) frames are tail × fall + head × rise,
// rise = `fade_curve`(n, shape) and fall its reverse; frames beyond n stay tail's.
// Linear blends at equal gain, sine at equal power. Channel counts must match
// (std::invalid_argument otherwise).
Block crossfade_pair(ConstBlockView tail, ConstBlockView head, std::string_view shape);

// The longest crossfade of the loop [loop_start, loop_end): half its length, and in
// pre-roll mode (wrap false) no more than the audio before the loop; never below 0.
// `frames` (the document's length) takes no part.
int64_t crossfade_limit(int64_t loop_start, int64_t loop_end, int64_t frames, bool wrap);

}  // namespace pellisar
