/*
 * Turns band gains into peaking filter sections and runs them over multichannel audio.
 * eq_plan_bands picks the bands to run, eq_peaking_coeffs turns one band into coefficients, and
 * the block functions hand these to sos_rows with pointers to the delay values. The delay values
 * belong to the caller, so the blocks of one stream must arrive in order with the same state, and
 * section k of a chain must keep using states[k].
 */
#include "helpers_dsp/eq_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "common/core_constants.h"

namespace pellisar {

int eq_active_bands(int type_code) {
    switch (type_code) {
        case 0: return 3;
        case 1: return 5;
        default: return 8;
    }
}

Biquad eq_peaking_coeffs(double freq, double q, double gain_db, double rate) {
    const bool usable = std::isfinite(freq) && std::isfinite(q) && std::isfinite(gain_db) &&
                        std::isfinite(rate) && rate > 0.0 && freq > 0.0 && freq < rate / 2.0 &&
                        q > 0.0;
    if (!usable) return {};
    const double gain = std::clamp(gain_db, -EQ_GAIN_LIMIT_DB, EQ_GAIN_LIMIT_DB);
    const double w0 = 2.0 * std::numbers::pi * freq / rate;
    // The gain at the centre is A squared, hence 40 and not 20: +12 dB gives A ≈ 1.995 and a
    // centre gain of about 3.98. At 0 dB A is 1, numerator and denominator match, and the section
    // passes its input unchanged.
    const double big_a = std::pow(10.0, gain / 40.0);
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha / big_a;
    const double cosw = -2.0 * std::cos(w0) / a0;
    return {(1.0 + alpha * big_a) / a0, cosw, (1.0 - alpha * big_a) / a0, cosw,
            (1.0 - alpha / big_a) / a0};
}

std::vector<EqBand> eq_plan_bands(int type_code, std::span<const double> gains, double rate) {
    const auto layout = (type_code >= 0 && type_code <= 2) ? EQ_BAND_TABLE[type_code] : EQ_BAND_TABLE[0];
    const size_t count = std::min<size_t>(static_cast<size_t>(eq_active_bands(type_code)), layout.size());
    std::vector<EqBand> plan;
    for (size_t i = 0; i < count; ++i) {
        const double gain = i < gains.size() ? gains[i] : 0.0;
        if (!std::isfinite(gain) || std::abs(gain) < EQ_GAIN_SKIP_DB) continue;
        const auto [freq, q] = layout[i];
        // At 16000 Hz the 8000 Hz band goes, since eq_peaking_coeffs would return only an identity
        // section for it. Skipped bands leave no gap, so a position in the plan is not a band
        // number.
        if (rate > 0.0 && freq >= rate / 2.0) continue;
        plan.push_back({freq, q, gain});
    }
    return plan;
}

namespace {

// Two delay values per channel, grown with zeros when shorter.
double* section_state(std::vector<double>& state, int64_t channels) {
    const auto needed = static_cast<size_t>(2 * channels);
    if (state.size() < needed) state.resize(needed, 0.0);
    return state.data();
}

}  // namespace

void biquad_tdf2_inplace(BlockD& block, const Biquad& coeffs, std::vector<double>& state) {
    if (block.empty()) return;
    double* const z[1] = {section_state(state, block.channels())};
    sos_rows(std::span<const Biquad>(&coeffs, 1), z, block.row(0), block.frames(), block.row(0), block.frames(),
             block.channels(), block.frames());
}

void biquad_tdf2_chain(ConstBlockView in, BlockView out, std::span<const Biquad> sections,
                       std::vector<std::vector<double>>& states) {
    if (states.size() < sections.size()) states.resize(sections.size());
    if (in.frames <= 0 || in.channels <= 0) return;
    constexpr size_t ON_STACK = 16;
    std::array<double*, ON_STACK> stack_z{};
    std::vector<double*> heap_z(sections.size() > ON_STACK ? sections.size() : 0);
    // Up to 16 sections keep their pointers on the stack, so only longer chains allocate a table.
    // Each state is its own vector, so growing one leaves the pointers already collected valid.
    const std::span<double*> z = sections.size() > ON_STACK ? std::span<double*>(heap_z)
                                                            : std::span<double*>(stack_z).first(sections.size());
    for (size_t k = 0; k < sections.size(); ++k) z[k] = section_state(states[k], in.channels);
    if (sections.empty()) {
        if (in.data != out.data)
            for (int64_t c = 0; c < in.channels; ++c) std::copy_n(in.row(c), in.frames, out.row(c));
        return;
    }
    sos_rows(sections, z, in.data, in.stride, out.data, out.stride, in.channels, in.frames);
}

BlockD biquad_tdf2(ConstBlockView block, const Biquad& coeffs, std::vector<double>& state) {
    if (block.frames <= 0) return BlockD(block.channels, 0);
    BlockD out = BlockD::from(block);
    biquad_tdf2_inplace(out, coeffs, state);
    return out;
}

}  // namespace pellisar
