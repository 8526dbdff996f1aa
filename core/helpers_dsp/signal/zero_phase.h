#pragma once
// Zero-phase filtering: second-order sections run forward and then backward over a row,
// giving the magnitude squared of the design and no delay.

#include <cstdint>
#include <span>

#include "helpers_dsp/signal/sos.h"

namespace pellisar {

// Filters n samples of x in place. The ends are extended by odd reflection about the
// first and last sample (3·(2·sections + 1) samples, at most n − 1) and each pass starts
// from the steady state of its first sample, so a constant row comes back unchanged and
// the ends show no start-up transient. Stateless. Cost: two passes per section over
// n plus the extensions; only the extensions are allocated.
void sosfiltfilt(std::span<const Biquad> sections, double* x, int64_t n);

}  // namespace pellisar
