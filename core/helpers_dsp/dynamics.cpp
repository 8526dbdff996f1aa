#include "helpers_dsp/dynamics.h"

#include <algorithm>
#include <cmath>

#include "common/core_constants.h"

namespace pellisar {

namespace {

std::vector<double> linked_peak(ConstBlockView block) {
    std::vector<double> out(static_cast<size_t>(block.frames), 0.0);
    for (int64_t c = 0; c < block.channels; ++c) {
        const float* x = block.row(c);
        for (int64_t f = 0; f < block.frames; ++f) out[f] = std::max(out[f], static_cast<double>(std::abs(x[f])));
    }
    return out;
}

std::vector<double> linked_mean_square(ConstBlockView block) {
    std::vector<double> out(static_cast<size_t>(block.frames), 0.0);
    if (block.channels <= 0) return out;
    for (int64_t c = 0; c < block.channels; ++c) {
        const float* x = block.row(c);
        for (int64_t f = 0; f < block.frames; ++f) {
            const double v = x[f];
            out[f] += v * v;
        }
    }
    const double inv = 1.0 / static_cast<double>(block.channels);
    for (auto& v : out) v *= inv;
    return out;
}

// e[n] = c·u[n] + (1 − c)·e[n−1] in place; returns the last value.
double one_pole(std::vector<double>& u, double c, double e) {
    for (auto& v : u) {
        e = c * v + (1.0 - c) * e;
        v = e;
    }
    return e;
}

void add_statistics(DynamicsState& state, const std::vector<double>& reduction_db) {
    double peak = state.gr_peak_db.value_or(0.0);
    double sum = state.gr_sum_db.value_or(0.0);
    for (double r : reduction_db) {
        peak = std::max(peak, r);
        sum += r;
    }
    state.gr_peak_db = peak;
    state.gr_sum_db = sum;
    state.gr_frames = state.gr_frames.value_or(0) + static_cast<int64_t>(reduction_db.size());
}

// Turns reduction in dB into linear gains in place.
void reduction_to_gain(std::vector<double>& e) {
    for (auto& v : e) v = std::pow(10.0, -v / 20.0);
}

}  // namespace

double db_from_lin(double v) { return 20.0 * std::log10(std::max(DYN_DB_FLOOR_LIN, v)); }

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
    if (block.frames <= 0) return {};
    const double c_det = ms_coef(DYN_RMS_WINDOW_MS, rate);
    const double c_atk = ms_coef(std::max(0.1, attack_ms), rate);
    const double c_rel = ms_coef(std::max(1.0, release_ms), rate);
    const double slope = 1.0 - 1.0 / std::max(1.0, ratio);

    std::vector<double> level;
    if (rms_detection) {
        level = linked_mean_square(block);
        state.rms = one_pole(level, c_det, state.rms.value_or(0.0));
        for (auto& v : level) v = std::sqrt(std::max(0.0, v));
    } else {
        level = linked_peak(block);
        const double decay = 1.0 - c_det;
        double p = state.pkenv.value_or(0.0);
        for (auto& v : level) {
            p = v > p * decay ? v : p * decay;
            v = p;
        }
        state.pkenv = p;
    }

    double e = state.env.value_or(0.0);
    for (auto& v : level) {
        const double target = std::max(0.0, knee_over_db(db_from_lin(v) - threshold_db, COMP_KNEE_DB) * slope);
        e += (target > e ? c_atk : c_rel) * (target - e);
        v = e;
    }
    state.env = e;
    add_statistics(state, level);
    reduction_to_gain(level);
    return level;
}

std::vector<double> limiter_gain(ConstBlockView block, double rate, DynamicsState& state,
                                 double threshold_db, double release_ms) {
    if (block.frames <= 0) return {};
    const double c_rel = ms_coef(std::max(1.0, release_ms), rate);
    std::vector<double> e_out = linked_peak(block);
    double e = state.env.value_or(0.0);
    for (auto& v : e_out) {
        const double target = std::max(0.0, db_from_lin(v) - threshold_db);
        e = target > e ? target : e + c_rel * (target - e);
        v = e;
    }
    state.env = e;
    add_statistics(state, e_out);
    reduction_to_gain(e_out);
    return e_out;
}

std::vector<double> gate_gain(ConstBlockView block, double rate, DynamicsState& state,
                              double threshold_db, double floor_db, double attack_ms,
                              double hold_ms, double release_ms) {
    if (block.frames <= 0) return {};
    const double c_atk = ms_coef(std::max(GATE_ATTACK_FLOOR_MS, attack_ms), rate);
    const double c_rel = ms_coef(std::max(GATE_RELEASE_FLOOR_MS, release_ms), rate);
    const double floor = std::pow(10.0, floor_db / 20.0);
    const double close = threshold_db - GATE_HYST_DB;
    const double hold = hold_ms * rate * 0.001;

    std::vector<double> out = linked_peak(block);
    for (auto& v : out) v = db_from_lin(v);

    bool open = state.gate_open.value_or(false);
    double timer = state.gate_timer.value_or(0.0);
    double gain = 0.0;
    if (!state.gate_gain) {
        const auto seed = std::max<int64_t>(
            1, std::min<int64_t>(block.frames, static_cast<int64_t>(GATE_SEED_MS * rate * 0.001)));
        open = std::any_of(out.begin(), out.begin() + seed, [&](double d) { return d > threshold_db; });
        timer = open ? hold : 0.0;
        gain = open ? 1.0 : floor;
    } else {
        gain = *state.gate_gain;
    }

    for (auto& v : out) {
        const double d = v;
        if (d > threshold_db) {
            open = true;
            timer = hold;
        } else if (open) {
            if (d > close) timer = hold;
            else if (timer > 0.0) timer -= 1.0;
            else open = false;
        }
        const double target = open ? 1.0 : floor;
        gain += (target > gain ? c_atk : c_rel) * (target - gain);
        v = gain;
    }
    state.gate_open = open;
    state.gate_timer = timer;
    state.gate_gain = gain;

    std::vector<double> reduction(out.size());
    for (size_t i = 0; i < out.size(); ++i) reduction[i] = -20.0 * std::log10(std::max(DYN_DB_FLOOR_LIN, out[i]));
    add_statistics(state, reduction);
    return out;
}

namespace {

// Fast and slow envelopes of the linked mean square, continuing from the state.
std::pair<std::vector<double>, std::vector<double>> envelope_pair(ConstBlockView block, double rate,
                                                                  DynamicsState& state) {
    std::vector<double> fast = linked_mean_square(block);
    std::vector<double> slow = fast;
    state.t_fast = one_pole(fast, ms_coef(TRANSIENT_FAST_MS, rate), state.t_fast.value_or(0.0));
    state.t_slow = one_pole(slow, ms_coef(TRANSIENT_SLOW_MS, rate), state.t_slow.value_or(0.0));
    return {std::move(fast), std::move(slow)};
}

}  // namespace

std::vector<double> transient_gain(ConstBlockView block, double rate, DynamicsState& state,
                                   double attack_db, double sustain_db) {
    if (block.frames <= 0) return {};
    auto [fast, slow] = envelope_pair(block, rate, state);
    for (size_t i = 0; i < fast.size(); ++i) {
        const double ratio = std::max(TRANSIENT_ENV_FLOOR, fast[i]) / std::max(TRANSIENT_ENV_FLOOR, slow[i]);
        const double delta = 10.0 * std::log10(ratio);
        const double scale = std::min(std::abs(delta) / TRANSIENT_DELTA_FULL, 1.0);
        const double gain_db = scale * (delta > 0.0 ? attack_db : sustain_db);
        fast[i] = std::pow(10.0, gain_db / 20.0);
    }
    return fast;
}

std::pair<std::vector<double>, std::vector<double>> transient_envelopes(ConstBlockView block, double rate,
                                                                        DynamicsState& state) {
    if (block.frames <= 0) return {};
    auto [fast, slow] = envelope_pair(block, rate, state);
    for (size_t i = 0; i < fast.size(); ++i) {
        const double f = std::max(DETECT_ENV_FLOOR, fast[i]);
        const double s = std::max(DETECT_ENV_FLOOR, slow[i]);
        slow[i] = 10.0 * std::log10(f / s);
        fast[i] = 10.0 * std::log10(f);
    }
    return {std::move(slow), std::move(fast)};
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
    for (auto& v : x) v = soft_ceiling(v, ceiling, knee_start);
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
