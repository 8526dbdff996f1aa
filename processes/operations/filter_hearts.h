#pragma once
// The hearts of the fixed filters with no values: Kill Hiss (a zero-phase lowpass near
// the top of the band) and Symmetrize Phase (an allpass cascade).

#include "operations/heart.h"

namespace pellisar {

// Raise std::invalid_argument when the document's rate is too low for the filter. The
// figures hold the range's "in_peak" and "out_peak".
HeartResult kill_hiss_heart(const WaveDocument& doc, const HeartCall& call);
HeartResult symmetrize_heart(const WaveDocument& doc, const HeartCall& call);

}  // namespace pellisar
