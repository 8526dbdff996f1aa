#pragma once
// Digital Butterworth low-pass design by the bilinear transform, as second-order
// sections (with one first-order section for odd orders).

#include <optional>
#include <vector>

#include "helpers_dsp/signal/sos.h"

namespace pellisar {

// Order `order` (1 to 32) with its −3.01 dB corner at `wn`, a fraction of the Nyquist
// frequency strictly between 0 and 1; the sections' poles come in conjugate pairs,
// ceil(order / 2) sections, unity gain at DC, a zero of full order at Nyquist.
// Absent when the order or corner is out of range. Cost: O(order).
std::optional<std::vector<Biquad>> butter_lowpass_sos(int order, double wn);

}  // namespace pellisar
