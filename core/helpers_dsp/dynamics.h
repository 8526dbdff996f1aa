#pragma once
// Gain computers of the Compressor, Limiter, Noise Gate and Transient Shaper, the
// limiter's soft ceiling, and the envelope pair and thresholds of transient detection.
// Detection is linked: one detector fed by every channel, one gain per frame for all.
// Each computer reads and updates a caller-owned DynamicsState, so chunked runs equal
// one run; a block of zero frames returns an empty result and leaves the state alone.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/block.h"

namespace pellisar {

// Every field is absent at the start of a run and then reads as the value noted.
struct DynamicsState {
    std::optional<double> rms;         // (0) compressor mean-square detector
    std::optional<double> pkenv;       // (0) compressor peak detector
    std::optional<double> env;         // (0) gain-reduction envelope in dB
    std::optional<bool> gate_open;     // (false)
    std::optional<double> gate_timer;  // (0) hold samples left, fractional
    std::optional<double> gate_gain;   // absent: the gate is not seeded yet
    std::optional<double> t_fast;      // (0) fast envelope
    std::optional<double> t_slow;      // (0) slow envelope
    std::optional<double> gr_peak_db;  // (0) largest gain reduction so far
    std::optional<double> gr_sum_db;   // (0) sum of per-frame gain reduction
    std::optional<int64_t> gr_frames;  // (0) frames in gr_sum_db
};

// One-pole coefficient of a time constant: 1 − exp(−1 / (max(1e-9, ms)·0.001·rate)).
double ms_coef(double ms, double rate);

// Soft-knee overshoot: 0 at or below −knee/2, the overshoot at or above +knee/2,
// (overshoot + knee/2)² / (2·knee) between.
double knee_over_db(double over_db, double knee_db);

// Compressor gain per frame before make-up: RMS (10 ms) or peak (10 ms decay) detection,
// COMP_KNEE_DB soft knee, attack/release smoothing of the reduction in dB. Updates
// rms or pkenv, env and the reduction statistics. Cost: one recursive pass, one allocation.
std::vector<double> compressor_gain(ConstBlockView block, double rate, DynamicsState& state,
                                    double threshold_db, double ratio, double attack_ms,
                                    double release_ms, bool rms_detection);

// Limiter gain per frame: instant attack to the peak's overshoot, smoothed release.
// Updates env and the statistics. Cost: one recursive pass.
std::vector<double> limiter_gain(ConstBlockView block, double rate, DynamicsState& state,
                                 double threshold_db, double release_ms);

// Noise gate gain per frame: instantaneous linked peak against the threshold, closing
// GATE_HYST_DB lower after the hold, gain smoothed toward 1 or the floor. The first
// block of a run seeds the gate from its first GATE_SEED_MS. Cost: one sequential pass.
std::vector<double> gate_gain(ConstBlockView block, double rate, DynamicsState& state,
                              double threshold_db, double floor_db, double attack_ms,
                              double hold_ms, double release_ms);

// Transient shaper gain per frame from the fast (1 ms) and slow (15 ms) mean-square
// envelopes: attack gain while the signal rises above its recent level, sustain gain
// while it falls, scaled by the difference up to TRANSIENT_DELTA_FULL dB.
std::vector<double> transient_gain(ConstBlockView block, double rate, DynamicsState& state,
                                   double attack_db, double sustain_db);

// Per frame: (delta = 10·log10(fast / slow), level = 10·log10(fast)), both envelopes
// floored at DETECT_ENV_FLOOR; shares t_fast and t_slow with the shaper.
std::pair<std::vector<double>, std::vector<double>> transient_envelopes(ConstBlockView block, double rate,
                                                                        DynamicsState& state);

// Soft ceiling: |x| ≤ a unchanged, |x| ≥ 2c − a gives c, m − (m − a)² / (4(c − a))
// between, sign kept. Needs a < c (otherwise samples are clamped to ±c). In place.
void soft_ceiling(std::vector<double>& x, double ceiling, double knee_start);
void soft_ceiling(double* x, int64_t n, double ceiling, double knee_start);
double soft_ceiling(double x, double ceiling, double knee_start);

// Onset bar in dB: 12·(1 − p/100) + 0.5 with p clamped to 1..100.
double attack_threshold_db(double sensitivity_pct);

// End-of-sound level: peak_db − (60·(1 − p/100) + 6) with p clamped to 0.1..100.
double release_threshold_db(double sensitivity_pct, double peak_db);

}  // namespace pellisar
