#include "helpers_dsp/polyphase.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>

#include "common/parallel_channels.h"
#include "helpers_dsp/kaiser.h"

namespace pellisar {
namespace {

constexpr int64_t HALF_TAPS_PER_RATE = 10;
constexpr double KAISER_BETA = 5.0;
// Input frames converted to 64-bit per pass: bounds the scratch buffer whatever the
// ratio, and keeps it in cache.
constexpr int64_t TILE_INPUT_FRAMES = 16384;
// Output frames per channel from which a render runs its channels on their own threads.
constexpr int64_t PARALLEL_MIN_OUTPUT_FRAMES = 262144;

// Four independent sums in a fixed order: the compiler vectorises them, and every
// call, whole or chunked, adds the same terms in the same order.
inline double dot4(const double* g, const double* x, int64_t n) {
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    for (int64_t i = 0; i < n; i += 4) {
        a0 += g[i] * x[i];
        a1 += g[i + 1] * x[i + 1];
        a2 += g[i + 2] * x[i + 2];
        a3 += g[i + 3] * x[i + 3];
    }
    return (a0 + a1) + (a2 + a3);
}

}  // namespace

PolyphaseResampler::PolyphaseResampler(int64_t up, int64_t down) {
    if (up < 1 || down < 1)
        throw std::invalid_argument("A resampling ratio needs positive terms, got " + std::to_string(up) + "/" +
                                    std::to_string(down));
    const int64_t g = std::gcd(up, down);
    _up = up / g;
    _down = down / g;
    const int64_t max_rate = std::max(_up, _down);
    _half_taps = HALF_TAPS_PER_RATE * max_rate;
    const int64_t taps = 2 * _half_taps + 1;
    const std::vector<double> h = kaiser_lowpass(taps, 1.0 / static_cast<double>(max_rate), KAISER_BETA);

    _phase_taps = (taps + _up - 1) / _up;
    _phase_taps = (_phase_taps + 3) / 4 * 4;
    _phases.assign(static_cast<size_t>(_up * _phase_taps), 0.0);
    const double gain = static_cast<double>(_up);
    for (int64_t r = 0; r < _up; ++r) {
        double* filter = _phases.data() + r * _phase_taps;
        // Slot q multiplies input frame last_input − (_phase_taps − 1) + q, which meets
        // tap r + (_phase_taps − 1 − q) × up of the upsampled filter.
        for (int64_t q = 0; q < _phase_taps; ++q) {
            const int64_t j = r + (_phase_taps - 1 - q) * _up;
            if (j < taps) filter[q] = h[static_cast<size_t>(j)] * gain;
        }
    }
}

int64_t PolyphaseResampler::output_frames(int64_t input_frames) const {
    if (input_frames <= 0) return 0;
    const __int128 scaled = static_cast<__int128>(input_frames) * _up;
    return static_cast<int64_t>((scaled + _down - 1) / _down);
}

PolyphaseResampler::Tap PolyphaseResampler::tap_for(int64_t output) const {
    const int64_t t = output * _down + _half_taps;
    return {t % _up, t / _up};
}

Block PolyphaseResampler::resample(ConstBlockView input) const {
    Block out(input.channels, output_frames(input.frames));
    render(input, 0, 0, out.view());
    return out;
}

void PolyphaseResampler::render(ConstBlockView window, int64_t window_start, int64_t first_output,
                                BlockView out) const {
    if (out.channels != window.channels)
        throw std::invalid_argument("Resampling needs one channel count in and out, got " +
                                    std::to_string(window.channels) + " and " + std::to_string(out.channels));
    if (first_output < 0) throw std::invalid_argument("Resampled frames start at 0, got " + std::to_string(first_output));
    if (out.frames <= 0) return;
    const auto render_one = [&](int64_t c) {
        std::vector<double> scratch;
        render_channel(window.row(c), window_start, window.frames, first_output, out.row(c), out.frames, scratch);
    };
    // Channels are independent and each is summed in the same order whatever thread
    // runs it, so long renders split them across threads with bit-identical results.
    if (out.channels < 2 || out.frames < PARALLEL_MIN_OUTPUT_FRAMES) {
        for (int64_t c = 0; c < out.channels; ++c) render_one(c);
        return;
    }
    for_each_channel_in_parallel(out.channels, render_one);
}

void PolyphaseResampler::render_channel(const float* window, int64_t window_start, int64_t window_frames,
                                        int64_t first_output, float* out, int64_t count,
                                        std::vector<double>& scratch) const {
    const int64_t tile_outputs = std::max<int64_t>(1, TILE_INPUT_FRAMES * _up / _down);
    const int64_t step_whole = _down / _up;
    const int64_t step_phase = _down % _up;
    const int64_t window_end = window_start + window_frames;
    for (int64_t done = 0; done < count; done += tile_outputs) {
        const int64_t n = std::min(tile_outputs, count - done);
        Tap tap = tap_for(first_output + done);
        const int64_t in_lo = tap.last_input - _phase_taps + 1;
        const int64_t in_hi = tap_for(first_output + done + n - 1).last_input + 1;
        scratch.assign(static_cast<size_t>(in_hi - in_lo), 0.0);
        const int64_t copy_lo = std::max(in_lo, window_start);
        const int64_t copy_hi = std::min(in_hi, window_end);
        for (int64_t i = copy_lo; i < copy_hi; ++i) scratch[static_cast<size_t>(i - in_lo)] = window[i - window_start];

        const double* x = scratch.data();  // x[i] is input frame in_lo + i
        float* y = out + done;
        for (int64_t k = 0; k < n; ++k) {
            const double* filter = _phases.data() + tap.phase * _phase_taps;
            y[k] = static_cast<float>(dot4(filter, x + (tap.last_input - _phase_taps + 1 - in_lo), _phase_taps));
            tap.phase += step_phase;
            tap.last_input += step_whole;
            if (tap.phase >= _up) {
                tap.phase -= _up;
                ++tap.last_input;
            }
        }
    }
}

}  // namespace pellisar
