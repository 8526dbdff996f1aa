#include "helpers_dsp/dynamics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "common/core_constants.h"
#include "common/flush_subnormals.h"
#include "common/vector_clones.h"
#include "helpers_dsp/decibels.h"

namespace pellisar {

namespace {

// Frames per pass of the staged loops: one tile's level, target, envelope and gain
// passes run while its buffers are still in the L1 cache.
constexpr int64_t TILE = 1024;

constexpr double DOUBLE_INF = std::numeric_limits<double>::infinity();

// ---- Levels to decibels and back, value by value ----------------------------------
// Call-free and branch-free, so the loops over a tile vectorise; double arithmetic
// within about an ulp of std::log10 / std::pow. Each result depends on its own input
// only, so where a block or tile boundary falls never changes a value.

constexpr double DB_PER_OCTAVE_HI = 0x1.8151824c76000p+2;   // 20·log10(2), leading 40 bits
constexpr double DB_PER_OCTAVE_LO = -0x1.e0540a64a27f4p-40;  // the rest of it
constexpr double DB_PER_NEPER = 0x1.15f2ced384f29p+3;        // 20 / ln(10)
constexpr uint64_t SQRT_HALF_BITS = 0x3fe6a09e667f3bcdULL;   // bits of √½
constexpr uint64_t EXPONENT_BIAS_BITS = 1024ULL << 52;
constexpr double TWO_52 = 0x1p52;

// (ln((1 + s)/(1 − s)) − 2s) / s³ as a polynomial in z = s², for |s| ≤ (√2 − 1)/(√2 + 1).
constexpr std::array<double, 7> LN_SERIES = {
    0x1.5555555555558p-1, 0x1.99999999952ccp-2, 0x1.2492492df3ba9p-2, 0x1.c71c62e26208bp-3,
    0x1.7462b58e46ebep-3, 0x1.39fe42e9740a7p-3, 0x1.2b59b713616c9p-3,
};

// 20·log10(v) for a positive normal v; +inf and NaN pass through.
inline double db_of_normal(double v) {
    // v = 2^octaves · m with m in [√½, √2), from the bits, then ln(m) from s = (m − 1)/(m + 1).
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    const uint64_t biased = (bits - SQRT_HALF_BITS + EXPONENT_BIAS_BITS) >> 52;  // octaves + 1024
    const double m = std::bit_cast<double>(bits - ((biased << 52) - EXPONENT_BIAS_BITS));
    const double octaves = std::bit_cast<double>(biased | std::bit_cast<uint64_t>(TWO_52)) - (TWO_52 + 1024.0);
    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double z = s * s;
    const auto& c = LN_SERIES;
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double p = ((c[0] + c[1] * z) + z2 * (c[2] + c[3] * z)) + z4 * ((c[4] + c[5] * z) + z2 * c[6]);
    const double half_f2 = 0.5 * f * f;
    const double ln_m = f - (half_f2 - s * (half_f2 + z * p));
    const double db = octaves * DB_PER_OCTAVE_HI + (octaves * DB_PER_OCTAVE_LO + ln_m * DB_PER_NEPER);
    return v <= std::numeric_limits<double>::max() ? db : v;
}

constexpr double OCTAVES_PER_DB = 0x1.542a5a12e1c5bp-3;  // log2(10) / 20
constexpr double ROUNDER = 0x1.8p52;  // adding it rounds a double below 2^51 to a whole number
constexpr double OCTAVE_LIMIT = 1022.0;  // beyond it 2^k leaves the normal exponents

// 2^r on |r| ≤ 1/2.
constexpr std::array<double, 12> EXP2_SERIES = {
    0x1.0000000000000p+0,  0x1.62e42fefa39efp-1,  0x1.ebfbdff82c5afp-3,  0x1.c6b08d704a0c6p-5,
    0x1.3b2ab6fb9f192p-7,  0x1.5d87fe78a3f94p-10, 0x1.43091311302fcp-13, 0x1.ffcbfc6daa2bbp-17,
    0x1.62bfc2bea4fa4p-20, 0x1.b524ebc8e2785p-24, 0x1.e6229c311ee69p-28, 0x1.e9ec2ea030299p-32,
};

// 10^(db / 20) = 2^(db·log2(10)/20): 0 below 2^−1022, +inf above 2^1022, NaN passes through.
inline double gain_of_db(double db) {
    // db = k·20·log10(2) + r_db with k whole; the exactly split step keeps r_db to an ulp.
    const double y = db * OCTAVES_PER_DB;
    const double shifted = y + ROUNDER;
    const double k = shifted - ROUNDER;
    const double r = ((db - k * DB_PER_OCTAVE_HI) - k * DB_PER_OCTAVE_LO) * OCTAVES_PER_DB;
    const auto& c = EXP2_SERIES;
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double low = (c[0] + c[1] * r) + r2 * (c[2] + c[3] * r);
    const double mid = (c[4] + c[5] * r) + r2 * (c[6] + c[7] * r);
    const double high = (c[8] + c[9] * r) + r2 * (c[10] + c[11] * r);
    const double p = low + r4 * (mid + r4 * high);  // Estrin's scheme: short dependency chains
    const uint64_t k_bits = std::bit_cast<uint64_t>(shifted) - std::bit_cast<uint64_t>(ROUNDER);
    const double scale = std::bit_cast<double>((k_bits + 1023) << 52);
    double g = p * scale;
    g = y < -OCTAVE_LIMIT ? 0.0 : g;
    return y > OCTAVE_LIMIT ? DOUBLE_INF : g;
}

// db[i] = 20·log10(max(floor, x[i])), floor a positive normal number.
PELLISAR_VECTOR_CLONES
void db_of(const double* x, double* db, int64_t n, double floor) {
    for (int64_t i = 0; i < n; ++i) db[i] = db_of_normal(std::max(floor, x[i]));
}

// Reduction in dB to linear gain in place: v = 10^(−v / 20).
PELLISAR_VECTOR_CLONES
void gain_of_reduction(double* v, int64_t n) {
    for (int64_t i = 0; i < n; ++i) v[i] = gain_of_db(-v[i]);
}

// ---- Linked detection ----------------------------------------------------------------

// out[f] = largest |x| over the rows at frame start + f, for n frames.
PELLISAR_VECTOR_CLONES
void linked_peak_into(ConstBlockView block, int64_t start, int64_t n, double* out) {
    std::fill_n(out, n, 0.0);
    for (int64_t c = 0; c < block.channels; ++c) {
        const float* x = block.row(c) + start;
        for (int64_t f = 0; f < n; ++f) out[f] = std::max(out[f], static_cast<double>(std::abs(x[f])));
    }
}

// out[f] = mean over the rows of x² at frame start + f, for n frames.
PELLISAR_VECTOR_CLONES
void linked_mean_square_into(ConstBlockView block, int64_t start, int64_t n, double* out) {
    std::fill_n(out, n, 0.0);
    if (block.channels <= 0) return;
    for (int64_t c = 0; c < block.channels; ++c) {
        const float* x = block.row(c) + start;
        for (int64_t f = 0; f < n; ++f) {
            const double v = x[f];
            out[f] += v * v;
        }
    }
    const double inv = 1.0 / static_cast<double>(block.channels);
    for (int64_t f = 0; f < n; ++f) out[f] *= inv;
}

// Largest and summed per-frame reduction of a run, carried in the state.
struct ReductionTally {
    double peak;
    double sum;
    int64_t frames;

    explicit ReductionTally(const DynamicsState& state)
        : peak(state.gr_peak_db.value_or(0.0)), sum(state.gr_sum_db.value_or(0.0)),
          frames(state.gr_frames.value_or(0)) {}

    void add(double r) {
        peak = std::max(peak, r);
        sum += r;
    }
    void store(DynamicsState& state) const {
        state.gr_peak_db = peak;
        state.gr_sum_db = sum;
        state.gr_frames = frames;
    }
};

// ---- Targets that skip quiet stretches ------------------------------------------------

// Relative margin around a level bar: far wider than the rounding of the logarithm
// and of the bar itself, so a level outside it falls on the same side either way.
constexpr double BAR_MARGIN = 1e-9;

// Frames per quiet-stretch check.
constexpr int64_t QUIET_GROUP = 64;

// A level clearly below the one at `bar_db` (bar_db / db_per_decade decades, in the
// detector's own scale), or 0 when detection's floor already reaches the bar: below it,
// the gain curve gives no reduction.
double quiet_below(double bar_db, double db_per_decade, double floor) {
    const double lin = std::pow(10.0, bar_db / db_per_decade);
    return lin > floor ? lin * (1.0 - BAR_MARGIN) : 0.0;
}

// Detected levels to targets in place: groups of frames all below `quiet` become 0
// without the logarithm, the others go through `to_targets(values, count)`.
template <class ToTargets>
void targets_skipping_quiet(double* v, int64_t n, double quiet, ToTargets&& to_targets) {
    for (int64_t g = 0; g < n; g += QUIET_GROUP) {
        const int64_t len = std::min(QUIET_GROUP, n - g);
        int64_t loud = 0;
        for (int64_t i = 0; i < len; ++i) loud |= static_cast<int64_t>(!(v[g + i] < quiet));
        if (loud != 0) to_targets(v + g, len);
        else std::fill_n(v + g, len, 0.0);
    }
}

// ---- Compressor stages -------------------------------------------------------------

// The compressor's peak detector: linked peak, held against a 10 ms decay.
struct PeakDetector {
    double decay;
    double p;

    void levels_into(ConstBlockView block, int64_t start, int64_t n, double* out) const {
        linked_peak_into(block, start, n, out);
    }
    double step(double v) {
        p = std::max(v, p * decay);  // v > p·decay ? v : p·decay (v is never NaN), as one max instruction
        return p;
    }
    // Detected value to dB in place; the scale of the value, for quiet_below.
    static void to_db(double* v, int64_t n) { db_of(v, v, n, DYN_DB_FLOOR_LIN); }
    static constexpr double DB_PER_DECADE = 20.0;
    static constexpr double FLOOR = DYN_DB_FLOOR_LIN;
};

// The compressor's RMS detector: one-pole envelope of the linked mean square.
struct MeanSquareDetector {
    double c;
    double e;

    void levels_into(ConstBlockView block, int64_t start, int64_t n, double* out) const {
        linked_mean_square_into(block, start, n, out);
    }
    double step(double u) {
        e = c * u + (1.0 - c) * e;
        return e;
    }
    // 20·log10(max(floor, √ms)) taken as 10·log10(max(floor², ms)), without the root.
    static void to_db(double* v, int64_t n) {
        db_of(v, v, n, FLOOR);
        for (int64_t i = 0; i < n; ++i) v[i] *= 0.5;
    }
    static constexpr double DB_PER_DECADE = 10.0;
    static constexpr double FLOOR = DYN_DB_FLOOR_LIN * DYN_DB_FLOOR_LIN;
};

// Detected dB to target reduction in place: knee_over_db(db − threshold)·slope, ≥ 0.
PELLISAR_VECTOR_CLONES
void compressor_targets(double* v, int64_t n, double threshold_db, double slope) {
    constexpr double half = COMP_KNEE_DB / 2.0;
    constexpr double inv_two_knee = 1.0 / (2.0 * COMP_KNEE_DB);
    for (int64_t i = 0; i < n; ++i) {
        const double over = v[i] - threshold_db;
        const double bent = (over + half) * (over + half) * inv_two_knee;
        const double knee = over <= -half ? 0.0 : (over >= half ? over : bent);
        v[i] = std::max(0.0, knee * slope);
    }
}

// The reduction envelope: attack while the target is above it, release otherwise.
struct ReductionFollower {
    double c_atk;
    double c_rel;
    double e;

    double step(double target) {
        // Both candidates, then the choice: the comparison no longer sits between the
        // envelope and the multiply, which shortens the recursion's chain by a step.
        const double d = target - e;
        const double attacked = e + c_atk * d;
        const double released = e + c_rel * d;
        e = target > e ? attacked : released;
        return e;
    }
};

// The compressor over a block, one tile at a time, in place in `out`: detector
// recursion, targets, envelope recursion, gains. The detector recursion of the next
// tile runs in the same loop as the envelope recursion of this one, so the two
// dependency chains overlap; each chain still sees its frames in order.
template <class Detector>
void run_compressor(ConstBlockView block, Detector& detector_state, ReductionFollower& follower_state,
                    ReductionTally& tally_state, double threshold_db, double slope, double* out) {
    // Locals, not the caller's records: writes through `out` could alias those, which
    // would keep every recursion step going through memory.
    Detector detector = detector_state;
    ReductionFollower follower = follower_state;
    ReductionTally tally = tally_state;
    const int64_t frames = block.frames;
    const double quiet = quiet_below(threshold_db - COMP_KNEE_DB / 2.0, Detector::DB_PER_DECADE, Detector::FLOOR);
    auto prepare = [&](int64_t start, int64_t n) {
        detector.levels_into(block, start, n, out + start);
    };
    auto finish_targets = [&](int64_t start, int64_t n) {
        targets_skipping_quiet(out + start, n, quiet, [&](double* v, int64_t len) {
            Detector::to_db(v, len);
            compressor_targets(v, len, threshold_db, slope);
        });
    };
    const int64_t first = std::min(TILE, frames);
    prepare(0, first);
    for (int64_t i = 0; i < first; ++i) out[i] = detector.step(out[i]);
    finish_targets(0, first);
    for (int64_t start = 0; start < frames; start += TILE) {
        const int64_t n = std::min(TILE, frames - start);
        double* cur = out + start;
        const int64_t next_n = std::min(TILE, frames - start - n);  // 0 at the last tile, never above n
        double* next = cur + n;
        if (next_n > 0) prepare(start + n, next_n);
        for (int64_t i = 0; i < next_n; ++i) {
            next[i] = detector.step(next[i]);
            cur[i] = follower.step(cur[i]);
            tally.add(cur[i]);
        }
        for (int64_t i = next_n; i < n; ++i) {
            cur[i] = follower.step(cur[i]);
            tally.add(cur[i]);
        }
        if (next_n > 0) finish_targets(start + n, next_n);
        gain_of_reduction(cur, n);
    }
    detector_state = detector;
    follower_state = follower;
    tally_state = tally;
}

// ---- Gate decisions ------------------------------------------------------------------

// The test floored_lin_to_db(peak, DYN_DB_FLOOR_LIN) > bar_db, taken on linear levels and with the logarithm
// only for the rare peak within a hair of the bar, so its answer is the logarithm's.
class LevelBar {
public:
    explicit LevelBar(double bar_db) : _bar_db(bar_db) {
        const double lin = db_to_lin(bar_db);
        _below = lin * (1.0 - BAR_MARGIN);
        _above = lin * (1.0 + BAR_MARGIN);
    }
    bool exceeded_by(double peak) const {
        const double v = std::max(DYN_DB_FLOOR_LIN, peak);
        if (v > _above) return true;
        if (v < _below) return false;
        return floored_lin_to_db(v, DYN_DB_FLOOR_LIN) > _bar_db;
    }

private:
    double _bar_db;
    double _below = 0.0;
    double _above = 0.0;
};

// Whether any of the first `frames` frames has a linked peak above the bar.
bool any_frame_exceeds(ConstBlockView block, int64_t frames, const LevelBar& bar) {
    for (int64_t f = 0; f < frames; ++f) {
        double peak = 0.0;
        for (int64_t c = 0; c < block.channels; ++c) peak = std::max(peak, static_cast<double>(std::abs(block.at(c, f))));
        if (bar.exceeded_by(peak)) return true;
    }
    return false;
}

// r[i] = −20·log10(max(floor, gain[i])). A settled gate holds its gain bit for bit, so
// a group of equal gains takes one logarithm.
void reduction_of_gains(const double* gain, double* r, int64_t n) {
    for (int64_t g = 0; g < n; g += QUIET_GROUP) {
        const int64_t len = std::min(QUIET_GROUP, n - g);
        int64_t differs = 0;
        for (int64_t i = 0; i < len; ++i) differs |= static_cast<int64_t>(gain[g + i] != gain[g]);
        if (differs != 0) {
            db_of(gain + g, r + g, len, DYN_DB_FLOOR_LIN);
        } else {
            db_of(gain + g, r + g, 1, DYN_DB_FLOOR_LIN);
            std::fill_n(r + g + 1, len - 1, r[g]);
        }
        for (int64_t i = 0; i < len; ++i) r[g + i] = -r[g + i];
    }
}

// ---- Transient envelopes -------------------------------------------------------------

// Fast and slow one-pole envelopes of the linked mean square of frames [start, start + n),
// interleaved so their recursions overlap; continue from and update the state's pair.
void envelope_pair_into(ConstBlockView block, int64_t start, int64_t n, double c_fast, double c_slow,
                        double& e_fast, double& e_slow, double* fast, double* slow) {
    linked_mean_square_into(block, start, n, fast);
    double ef = e_fast, es = e_slow;
    for (int64_t i = 0; i < n; ++i) {
        const double u = fast[i];
        ef = c_fast * u + (1.0 - c_fast) * ef;
        es = c_slow * u + (1.0 - c_slow) * es;
        fast[i] = ef;
        slow[i] = es;
    }
    e_fast = ef;
    e_slow = es;
}

}  // namespace


double ms_coef(double ms, double rate) { return 1.0 - std::exp(-1.0 / (std::max(1e-9, ms) * 0.001 * rate)); }

double knee_over_db(double over_db, double knee_db) {
    const double half = knee_db / 2.0;
    if (over_db <= -half) return 0.0;
    if (over_db >= half) return over_db;
    return (over_db + half) * (over_db + half) / (2.0 * knee_db);
}

std::vector<double> compressor_gain(ConstBlockView block, double rate, DynamicsState& state,
                                    double threshold_db, double ratio, double attack_ms,
                                    double release_ms, bool rms_detection) {
    const FlushSubnormals flush_subnormals;
    if (block.frames <= 0) return {};
    const double c_det = ms_coef(DYN_RMS_WINDOW_MS, rate);
    const double c_atk = ms_coef(std::max(0.1, attack_ms), rate);
    const double c_rel = ms_coef(std::max(1.0, release_ms), rate);
    const double slope = 1.0 - 1.0 / std::max(1.0, ratio);

    std::vector<double> out(static_cast<size_t>(block.frames));
    ReductionFollower follower{c_atk, c_rel, state.env.value_or(0.0)};
    ReductionTally tally(state);
    if (rms_detection) {
        MeanSquareDetector detector{c_det, state.rms.value_or(0.0)};
        run_compressor(block, detector, follower, tally, threshold_db, slope, out.data());
        state.rms = detector.e;
    } else {
        PeakDetector detector{1.0 - c_det, state.pkenv.value_or(0.0)};
        run_compressor(block, detector, follower, tally, threshold_db, slope, out.data());
        state.pkenv = detector.p;
    }
    state.env = follower.e;
    tally.frames += block.frames;
    tally.store(state);
    return out;
}

std::vector<double> limiter_gain(ConstBlockView block, double rate, DynamicsState& state,
                                 double threshold_db, double release_ms) {
    const FlushSubnormals flush_subnormals;
    if (block.frames <= 0) return {};
    const double c_rel = ms_coef(std::max(1.0, release_ms), rate);
    const double quiet = quiet_below(threshold_db, 20.0, DYN_DB_FLOOR_LIN);
    std::vector<double> out(static_cast<size_t>(block.frames));
    double e = state.env.value_or(0.0);
    ReductionTally tally(state);
    for (int64_t start = 0; start < block.frames; start += TILE) {
        const int64_t n = std::min(TILE, block.frames - start);
        double* v = out.data() + start;
        linked_peak_into(block, start, n, v);
        targets_skipping_quiet(v, n, quiet, [&](double* u, int64_t len) {
            db_of(u, u, len, DYN_DB_FLOOR_LIN);
            for (int64_t i = 0; i < len; ++i) u[i] = std::max(0.0, u[i] - threshold_db);
        });
        for (int64_t i = 0; i < n; ++i) {
            // Both sides computed, then chosen: a select, not a branch on the audio.
            const double target = v[i];
            const double released = e + c_rel * (target - e);
            e = target > e ? target : released;
            v[i] = e;
            tally.add(e);
        }
        gain_of_reduction(v, n);
    }
    state.env = e;
    tally.frames += block.frames;
    tally.store(state);
    return out;
}

std::vector<double> gate_gain(ConstBlockView block, double rate, DynamicsState& state,
                              double threshold_db, double floor_db, double attack_ms,
                              double hold_ms, double release_ms) {
    const FlushSubnormals flush_subnormals;
    if (block.frames <= 0) return {};
    const double c_atk = ms_coef(std::max(GATE_ATTACK_FLOOR_MS, attack_ms), rate);
    const double c_rel = ms_coef(std::max(GATE_RELEASE_FLOOR_MS, release_ms), rate);
    const double floor = db_to_lin(floor_db);
    const LevelBar open_bar(threshold_db);
    const LevelBar close_bar(threshold_db - GATE_HYST_DB);
    const double hold = hold_ms * rate * 0.001;

    bool open = state.gate_open.value_or(false);
    double timer = state.gate_timer.value_or(0.0);
    double gain = 0.0;
    if (!state.gate_gain) {
        const auto seed = std::max<int64_t>(
            1, std::min<int64_t>(block.frames, static_cast<int64_t>(GATE_SEED_MS * rate * 0.001)));
        open = any_frame_exceeds(block, seed, open_bar);
        timer = open ? hold : 0.0;
        gain = open ? 1.0 : floor;
    } else {
        gain = *state.gate_gain;
    }

    std::vector<double> out(static_cast<size_t>(block.frames));
    std::array<double, TILE> reduction;
    ReductionTally tally(state);
    for (int64_t start = 0; start < block.frames; start += TILE) {
        const int64_t n = std::min(TILE, block.frames - start);
        double* v = out.data() + start;
        linked_peak_into(block, start, n, v);
        for (int64_t i = 0; i < n; ++i) {
            if (open_bar.exceeded_by(v[i])) {
                open = true;
                timer = hold;
            } else if (open) {
                if (close_bar.exceeded_by(v[i])) timer = hold;
                else if (timer > 0.0) timer -= 1.0;
                else open = false;
            }
            const double target = open ? 1.0 : floor;
            gain += (target > gain ? c_atk : c_rel) * (target - gain);
            v[i] = gain;
        }
        reduction_of_gains(v, reduction.data(), n);
        for (int64_t i = 0; i < n; ++i) tally.add(reduction[static_cast<size_t>(i)]);
    }
    state.gate_open = open;
    state.gate_timer = timer;
    state.gate_gain = gain;
    tally.frames += block.frames;
    tally.store(state);
    return out;
}

std::vector<double> transient_gain(ConstBlockView block, double rate, DynamicsState& state,
                                   double attack_db, double sustain_db) {
    const FlushSubnormals flush_subnormals;
    if (block.frames <= 0) return {};
    const double c_fast = ms_coef(TRANSIENT_FAST_MS, rate);
    const double c_slow = ms_coef(TRANSIENT_SLOW_MS, rate);
    double e_fast = state.t_fast.value_or(0.0);
    double e_slow = state.t_slow.value_or(0.0);
    std::vector<double> out(static_cast<size_t>(block.frames));
    std::array<double, TILE> slow;
    for (int64_t start = 0; start < block.frames; start += TILE) {
        const int64_t n = std::min(TILE, block.frames - start);
        double* v = out.data() + start;
        envelope_pair_into(block, start, n, c_fast, c_slow, e_fast, e_slow, v, slow.data());
        for (int64_t i = 0; i < n; ++i)
            v[i] = std::max(TRANSIENT_ENV_FLOOR, v[i]) / std::max(TRANSIENT_ENV_FLOOR, slow[static_cast<size_t>(i)]);
        db_of(v, v, n, std::numeric_limits<double>::min());
        for (int64_t i = 0; i < n; ++i) {
            const double delta = 0.5 * v[i];  // 10·log10 of the ratio
            const double scale = std::min(std::abs(delta) / TRANSIENT_DELTA_FULL, 1.0);
            const double gain_db = scale * (delta > 0.0 ? attack_db : sustain_db);
            v[i] = gain_of_db(gain_db);
        }
    }
    state.t_fast = e_fast;
    state.t_slow = e_slow;
    return out;
}

std::pair<std::vector<double>, std::vector<double>> transient_envelopes(ConstBlockView block, double rate,
                                                                        DynamicsState& state) {
    const FlushSubnormals flush_subnormals;
    if (block.frames <= 0) return {};
    const double c_fast = ms_coef(TRANSIENT_FAST_MS, rate);
    const double c_slow = ms_coef(TRANSIENT_SLOW_MS, rate);
    double e_fast = state.t_fast.value_or(0.0);
    double e_slow = state.t_slow.value_or(0.0);
    std::vector<double> delta(static_cast<size_t>(block.frames));
    std::vector<double> level(static_cast<size_t>(block.frames));
    for (int64_t start = 0; start < block.frames; start += TILE) {
        const int64_t n = std::min(TILE, block.frames - start);
        double* d = delta.data() + start;
        double* l = level.data() + start;
        envelope_pair_into(block, start, n, c_fast, c_slow, e_fast, e_slow, l, d);
        for (int64_t i = 0; i < n; ++i) {
            const double f = std::max(DETECT_ENV_FLOOR, l[i]);
            d[i] = f / std::max(DETECT_ENV_FLOOR, d[i]);
            l[i] = f;
        }
        db_of(d, d, n, std::numeric_limits<double>::min());
        db_of(l, l, n, std::numeric_limits<double>::min());
        for (int64_t i = 0; i < n; ++i) {
            d[i] *= 0.5;  // 10·log10
            l[i] *= 0.5;
        }
    }
    state.t_fast = e_fast;
    state.t_slow = e_slow;
    return {std::move(delta), std::move(level)};
}

double soft_ceiling(double x, double ceiling, double knee_start) {
    const double m = std::abs(x);
    double y = m;
    if (!(knee_start < ceiling)) {
        y = std::min(m, ceiling);
    } else if (m >= 2.0 * ceiling - knee_start) {
        y = ceiling;
    } else if (m > knee_start) {
        y = m - (m - knee_start) * (m - knee_start) / (4.0 * (ceiling - knee_start));
    }
    return std::copysign(y, x);
}

void soft_ceiling(std::vector<double>& x, double ceiling, double knee_start) {
    soft_ceiling(x.data(), static_cast<int64_t>(x.size()), ceiling, knee_start);
}

void soft_ceiling(double* x, int64_t n, double ceiling, double knee_start) {
    if (!(knee_start < ceiling)) {
        for (int64_t i = 0; i < n; ++i) x[i] = std::copysign(std::min(std::abs(x[i]), ceiling), x[i]);
        return;
    }
    // The scalar curve's branches as selects, so the loop vectorises; same arithmetic.
    const double top = 2.0 * ceiling - knee_start;
    const double width = 4.0 * (ceiling - knee_start);
    for (int64_t i = 0; i < n; ++i) {
        const double m = std::abs(x[i]);
        const double bent = m - (m - knee_start) * (m - knee_start) / width;
        const double y = m >= top ? ceiling : (m > knee_start ? bent : m);
        x[i] = std::copysign(y, x[i]);
    }
}

double attack_threshold_db(double sensitivity_pct) {
    const double p = std::clamp(sensitivity_pct, 1.0, 100.0);
    return DETECT_ATTACK_SPAN_DB * (1.0 - p / 100.0) + DETECT_ATTACK_FLOOR_DB;
}

double release_threshold_db(double sensitivity_pct, double peak_db) {
    const double p = std::clamp(sensitivity_pct, 0.1, 100.0);
    return peak_db - (DETECT_RELEASE_SPAN_DB * (1.0 - p / 100.0) + DETECT_RELEASE_FLOOR_DB);
}

}  // namespace pellisar
