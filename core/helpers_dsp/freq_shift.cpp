/*
 * Shifts a signal's spectrum by filtering each channel twice, once through the Hilbert taps and
 * once through a pure delay, and mixing the two results with a cosine and a sine. The delay equals
 * the Hilbert filter's own, so both paths stay aligned. The taps, filter memories and frame count
 * live in the caller's state, which is filled on the first shifted block and must be passed back
 * for each later block of the run.
 */
#include "helpers_dsp/freq_shift.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/core_constants.h"
#include "helpers_dsp/finite_or_zero.h"
#include "helpers_dsp/kaiser.h"

namespace pellisar {

namespace {

// Direct-form FIR over one row, continuing from `memory` (the previous taps − 1 inputs)
// and leaving the last taps − 1 inputs in it. Zero taps are skipped: half the Hilbert taps
// and all but one delay tap are zero.
std::vector<double> fir_with_memory(const std::vector<double>& taps, const std::vector<double>& x,
                                    std::vector<double>& memory) {
    const size_t n = taps.size();
    // `memory` must hold exactly this many values. With 5 taps, ext starts with 4 old inputs, so
    // y[0] reads from ext[4] back to ext[0].
    const size_t hist = n - 1;
    std::vector<double> ext(hist + x.size());
    std::copy(memory.begin(), memory.end(), ext.begin());
    std::copy(x.begin(), x.end(), ext.begin() + static_cast<std::ptrdiff_t>(hist));

    std::vector<size_t> nz;
    for (size_t k = 0; k < n; ++k)
        if (taps[k] != 0.0) nz.push_back(k);

    std::vector<double> y(x.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i) {
        const double* newest = ext.data() + i + hist;
        double acc = 0.0;
        for (size_t k : nz) acc += taps[k] * newest[-static_cast<std::ptrdiff_t>(k)];
        y[i] = acc;
    }
    // Taken from ext rather than x, so a block shorter than the history still keeps the older
    // inputs it needs.
    std::copy(ext.end() - static_cast<std::ptrdiff_t>(hist), ext.end(), memory.begin());
    return y;
}

void start_run(FreqShiftState& state, size_t channels) {
    auto [h, d] = hilbert_fir();
    state.h = std::move(h);
    state.d = std::move(d);
    state.zi_h.assign(channels, std::vector<double>(state.h.size() - 1, 0.0));
    state.zi_d.assign(channels, std::vector<double>(state.d.size() - 1, 0.0));
    state.pos = 0;
}

}  // namespace

std::pair<std::vector<double>, std::vector<double>> hilbert_fir(std::optional<int> taps, std::optional<double> beta) {
    int n = std::max(taps.value_or(FREQ_SHIFT_TAPS), 1);
    if (n % 2 == 0) ++n;
    const double b = beta.value_or(FREQ_SHIFT_KAISER_BETA);
    const int half = (n - 1) / 2;
    const std::vector<double> window = kaiser_window(n, b);
    std::vector<double> h(static_cast<size_t>(n), 0.0);
    std::vector<double> d(static_cast<size_t>(n), 0.0);
    // The test is `!= 0` because k % 2 is −1 for negative odd k. The taps are antisymmetric:
    // before the window, about −0.637 at k = −1 and 0.637 at k = 1.
    for (int k = -half; k <= half; ++k)
        if (k % 2 != 0) h[static_cast<size_t>(k + half)] = 2.0 / (std::numbers::pi * k) * window[static_cast<size_t>(k + half)];
    d[static_cast<size_t>(half)] = 1.0;
    return {std::move(h), std::move(d)};
}

Rows64 freq_shift_block(ConstBlockView block, double shift_hz, double rate, FreqShiftState& state) {
    Rows64 x = rows64_of(block);
    if (block.frames == 0 || shift_hz == 0.0) return x;
    for (auto& row : x)
        for (double& v : row) v = finite_or_zero(v);
    // A changed channel count no longer fits the stored memories, so it starts a new run, with
    // silent history and the carrier back at frame 0.
    if (state.h.empty() || state.zi_h.size() != x.size()) start_run(state, x.size());

    const double cycles_per_frame = rate > 0.0 ? shift_hz / rate : 0.0;
    const int64_t frames = block.frames;
    std::vector<double> c(static_cast<size_t>(frames)), s(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) {
        // The fractional cycle keeps the carrier's argument small on long runs.
        double cyc = cycles_per_frame * static_cast<double>(state.pos + i);
        // `floor` also wraps negative shifts into one turn: −0.25 becomes 0.75.
        cyc -= std::floor(cyc);
        const double phase = 2.0 * std::numbers::pi * cyc;
        c[static_cast<size_t>(i)] = std::cos(phase);
        s[static_cast<size_t>(i)] = std::sin(phase);
    }
    // Advanced only after the oscillator has used the old count. The phase is pos times the
    // current shift, so the carrier is continuous only while shift and rate stay the same.
    state.pos += frames;

    Rows64 out(x.size());
    for (size_t ch = 0; ch < x.size(); ++ch) {
        const auto quad = fir_with_memory(state.h, x[ch], state.zi_h[ch]);
        const auto dly = fir_with_memory(state.d, x[ch], state.zi_d[ch]);
        auto& y = out[ch];
        y.resize(static_cast<size_t>(frames));
        // For an input cos(a) the paths give cos(a) and about sin(a), and cos(a)·cos(b) −
        // sin(a)·sin(b) = cos(a + b): one sideband, moved up by b.
        for (size_t i = 0; i < y.size(); ++i) y[i] = dly[i] * c[i] - quad[i] * s[i];
    }
    return out;
}

}  // namespace pellisar
