#include "helpers_dsp/convolve_ir.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "common/large_allocator.h"
#include "common/parallel_channels.h"
#include "helpers_dsp/fft_convolve.h"

namespace pellisar {

namespace {

double finite_or_zero(double v) {
    return std::isfinite(v) ? v : 0.0;
}

double block_peak(ConstBlockView b) {
    double peak = 0.0;
    for (int64_t c = 0; c < b.channels; ++c) {
        const float* r = b.row(c);
        for (int64_t i = 0; i < b.frames; ++i) peak = std::max(peak, std::fabs(finite_or_zero(r[i])));
    }
    return peak;
}

}  // namespace

Block convolve_ir(ConstBlockView audio, ConstBlockView response, double mix, double wet_gain, bool normalise,
                  bool keep_tail) {
    if (audio.channels != response.channels)
        throw std::invalid_argument("convolve_ir needs matching channels, got " + std::to_string(audio.channels) +
                                    " and " + std::to_string(response.channels));
    const int64_t n = audio.frames;
    const int64_t m = response.frames;
    const int64_t full = (n > 0 && m > 0) ? n + m - 1 : n;
    const int64_t out_frames = keep_tail ? full : n;

    // Channels are convolved on their own threads; each one's wet signal is the same
    // whatever thread computes it.
    std::vector<LargeVector<double>> wet(static_cast<size_t>(audio.channels));
    std::vector<double> channel_wet_peak(static_cast<size_t>(audio.channels), 0.0);
    for_each_channel_in_parallel(audio.channels, [&](int64_t c) {
        auto& w = wet[static_cast<size_t>(c)];
        w.resize(static_cast<size_t>(full));
        if (n > 0 && m > 0) {
            LargeVector<double> response_row(static_cast<size_t>(m));
            const float* r = response.row(c);
            for (int64_t i = 0; i < m; ++i) response_row[static_cast<size_t>(i)] = finite_or_zero(r[i]);
            fft_convolve_into(std::span<const float>(audio.row(c), static_cast<size_t>(n)), response_row, w);
        } else {
            std::fill(w.begin(), w.end(), 0.0);
        }
        double peak = 0.0;
        for (double v : w) peak = std::max(peak, std::fabs(v));
        channel_wet_peak[static_cast<size_t>(c)] = peak;
    });
    const double wet_peak =
        channel_wet_peak.empty() ? 0.0 : *std::max_element(channel_wet_peak.begin(), channel_wet_peak.end());

    double scale = finite_or_zero(wet_gain);
    const double dry_peak = block_peak(audio);
    if (normalise && dry_peak > 0.0 && wet_peak > 0.0) scale *= dry_peak / wet_peak;
    const double mx = std::clamp(finite_or_zero(mix), 0.0, 1.0);

    Block out(audio.channels, out_frames);
    for_each_channel_in_parallel(audio.channels, [&](int64_t c) {
        const float* dry = audio.row(c);
        const auto& w = wet[static_cast<size_t>(c)];
        float* o = out.row(c);
        for (int64_t i = 0; i < out_frames; ++i) {
            const double d = i < n ? finite_or_zero(dry[i]) : 0.0;
            const double y = d * (1.0 - mx) + w[static_cast<size_t>(i)] * scale * mx;
            o[i] = static_cast<float>(std::clamp(finite_or_zero(y), double(-FLT_MAX), double(FLT_MAX)));
        }
    });
    return out;
}

}  // namespace pellisar
