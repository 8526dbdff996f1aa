#pragma once
// Ring modulation by a sine carrier that starts at phase 0 on the run's first frame.

#include <cstdint>

#include "common/block.h"
#include "helpers_dsp/rows64.h"

namespace pellisar {

struct RingModState {
    int64_t pos = 0;  // frames processed so far in this run
};

// y = x·sin(2π·freq·t), t = (pos + i) / rate; then pos += frames, so chunks continue the
// carrier. Zero frames or a carrier at or below 0 Hz return a copy and leave the state
// alone. Cost: one sine per frame.
Rows64 ring_mod_block(ConstBlockView block, double carrier_hz, double rate, RingModState& state);

}  // namespace pellisar
