#pragma once
// Mel-frequency cepstral coefficients of a mono signal, one coefficient vector per
// analysis frame.
//
// Frame k stands for sample k·hop: it is the MFCC_FRAME_LENGTH samples centred on that
// sample (zeros outside the signal) under a periodic Hann window; there is one frame
// per position k·hop inside the signal, ceil(n / hop) in all. Each frame's power
// spectrum is weighed by MFCC_MEL_BANDS triangular filters spaced evenly on the HTK mel
// scale from 0 Hz to half the rate, each scaled to unit area so that wide bands do not
// outweigh narrow ones; band energies become decibels (10·log10, at least
// MFCC_POWER_FLOOR) and are floored MFCC_TOP_DB below the loudest band of the whole
// signal, so near-silence does not dominate; an orthonormal DCT-II of each frame's
// band levels gives its coefficients, of which the first `n_coefficients` are kept.

#include <cstdint>
#include <span>

#include "common/core_constants.h"
#include "helpers_dsp/analysis/matrix.h"

namespace pellisar {

// Rows: frames; columns: coefficients (n_coefficients, at most MFCC_MEL_BANDS).
// Non-finite samples count as 0. An empty signal gives no frames. Raises
// std::invalid_argument for a rate, hop or coefficient count below 1.
// Cost: one FFT of MFCC_FRAME_LENGTH per frame; memory: MFCC_MEL_BANDS doubles per frame.
MatrixD mfcc(std::span<const float> signal, int64_t sample_rate, int64_t hop,
             int64_t n_coefficients = FIND_LOOP_N_MFCC);

}  // namespace pellisar
