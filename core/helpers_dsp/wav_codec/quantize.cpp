#include "helpers_dsp/wav_codec/quantize.h"

#include <cmath>
#include <optional>
#include <vector>

#include "helpers_dsp/wav_codec/wav_format.h"

namespace pellisar {

Block quantize_to_depth(ConstBlockView block, int bits, bool dither, DitherRng* rng) {
    const double scale = pcm_scale(bits);
    if (scale == 0.0) return Block::copy_of(block);
    std::optional<DitherRng> own;
    if (dither && !rng) own.emplace(DitherRng::unpredictable());
    DitherRng* gen = rng ? rng : (own ? &*own : nullptr);

    const double lowest = -scale;
    const double highest = scale - 1.0;
    Block out(block.channels, block.frames);
    std::vector<double> noise(dither ? static_cast<size_t>(block.frames) : 0);
    for (int64_t c = 0; c < block.channels; ++c) {
        const float* in = block.row(c);
        if (dither) gen->fill_triangular(noise.data(), block.frames);
        float* y = out.row(c);
        for (int64_t f = 0; f < block.frames; ++f) {
            double v = static_cast<double>(in[f]) * scale;
            // As the writer does: a sample already on the lattice takes no noise, so
            // digital silence stays silent and a second pass changes nothing.
            if (dither && std::nearbyint(v) != v) v += noise[static_cast<size_t>(f)];
            // A NaN would otherwise pass the limits and reach the encoder's integer cast.
            const double code = !std::isnan(v) ? std::fmin(std::fmax(std::nearbyint(v), lowest), highest) : 0.0;
            y[f] = static_cast<float>(code / scale);
        }
    }
    return out;
}

}  // namespace pellisar
