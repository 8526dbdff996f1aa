#pragma once
// The hearts of the filter, dynamics and effect processes with a card: each plans its
// planner's edit over the call's range for the card's values, on the call's channels
// (absent: all), and returns the planner's statistics as its figures ("in_peak" and
// "out_peak" of those channels, and per process "freq" and "poles", "gr_peak_db" and
// "gr_mean_db").

#include <string>

#include "common/block.h"
#include "operations/heart.h"

namespace pellisar {

HeartResult highpass_heart(const WaveDocument& doc, const HeartCall& call);
HeartResult lowpass_heart(const WaveDocument& doc, const HeartCall& call);

// "eq_type" may be a type label ("3-Band" … "Bracket"; an unknown label is 3-Band) or
// its index.
HeartResult eq_heart(const WaveDocument& doc, const HeartCall& call);
// The index of an EQ type label; 0 for a label that is not one.
int eq_type_index(const std::string& label);

HeartResult compressor_heart(const WaveDocument& doc, const HeartCall& call);
HeartResult limiter_heart(const WaveDocument& doc, const HeartCall& call);
HeartResult transient_heart(const WaveDocument& doc, const HeartCall& call);
HeartResult noise_gate_heart(const WaveDocument& doc, const HeartCall& call);

HeartResult saturate_heart(const WaveDocument& doc, const HeartCall& call);
// Its figures also hold "out_peak" only (the planner measures nothing else).
HeartResult pitch_mod_heart(const WaveDocument& doc, const HeartCall& call);

// Noise Reduction against `profile` (channels × frames; one channel or the document's).
// The whole range in one pass.
HeartResult noise_reduction_heart(const WaveDocument& doc, const HeartCall& call, ConstBlockView profile);

// Convolution of the whole document with `response` (already at the document's rate,
// the document's channel count); the call's range is ignored. Figures "frames", "grew",
// "peak".
HeartResult convolution_heart(const WaveDocument& doc, const HeartCall& call, ConstBlockView response);

}  // namespace pellisar
