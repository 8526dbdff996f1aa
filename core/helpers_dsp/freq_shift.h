#pragma once
// Single-sideband frequency shift: a Kaiser-windowed Hilbert FIR and a matching delay
// FIR feed a quadrature oscillator. The state record carries the filter memories and
// the carrier's frame count, so a run processed in chunks equals one call.

#include <optional>
#include <utility>
#include <vector>

#include "common/block.h"
#include "helpers_dsp/rows64.h"

namespace pellisar {

struct FreqShiftState {
    std::vector<double> h;  // quadrature taps; empty until the first shifted block
    std::vector<double> d;  // delay taps
    Rows64 zi_h;            // per channel, the last taps − 1 inputs of the quadrature FIR
    Rows64 zi_d;            // the same for the delay FIR
    int64_t pos = 0;        // frames processed so far in this run
};

// (quadrature taps, delay taps) of n taps (FREQ_SHIFT_TAPS when absent; an even count is
// raised by one), the ideal 2 / (π·k) at odd offsets k and 0 at even ones, times a Kaiser
// window of `beta` (FREQ_SHIFT_KAISER_BETA when absent). The delay taps are a single 1
// in the middle. Cost: O(n).
std::pair<std::vector<double>, std::vector<double>> hilbert_fir(std::optional<int> taps = std::nullopt,
                                                                std::optional<double> beta = std::nullopt);

// y = dly·cos(2π·shift·t) − quad·sin(2π·shift·t), t = (pos + i) / rate: every component
// moves by `shift_hz` (down when negative), delayed by (taps − 1) / 2 frames. Zero frames
// or a shift of exactly 0 return a copy and leave the state alone. Cost: about taps / 2
// multiply-adds per sample.
Rows64 freq_shift_block(ConstBlockView block, double shift_hz, double rate, FreqShiftState& state);

}  // namespace pellisar
