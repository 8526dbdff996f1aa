#include "helpers_dsp/channel_routing.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace pellisar {
namespace {

// Frames per pass of the 64-bit accumulators: small enough to stay on the stack and
// in the first-level cache.
constexpr int64_t TILE_FRAMES = 512;

// out = Σ row_at(i) ÷ divisor for i < count, over `frames`, accumulated in double per
// tile. `row_at` hands out the source rows, so no list of them is built.
template <class RowAt>
void sum_rows_into(int64_t count, RowAt row_at, double divisor, float* out, int64_t frames) {
    double acc[TILE_FRAMES];
    for (int64_t start = 0; start < frames; start += TILE_FRAMES) {
        const int64_t n = std::min(TILE_FRAMES, frames - start);
        std::fill_n(acc, n, 0.0);
        for (int64_t r = 0; r < count; ++r) {
            const float* x = row_at(r) + start;
            for (int64_t i = 0; i < n; ++i) acc[i] += x[i];
        }
        float* y = out + start;
        for (int64_t i = 0; i < n; ++i) y[i] = static_cast<float>(acc[i] / divisor);
    }
}

void copy_row(const float* from, float* to, int64_t frames) { std::copy_n(from, frames, to); }

}  // namespace

void convert_channels_into(ConstBlockView samples, BlockView out) {
    if (out.frames != samples.frames)
        throw std::invalid_argument("convert_channels_into needs " + std::to_string(samples.frames) +
                                    " output frames, got " + std::to_string(out.frames));
    const int64_t c = samples.channels;
    const int64_t target = out.channels;
    const int64_t frames = samples.frames;
    if (c == 0) {
        for (int64_t d = 0; d < target; ++d) std::fill_n(out.row(d), frames, 0.0f);
        return;
    }
    if (target == 1 && c > 1) {
        const auto row_at = [&](int64_t s) { return samples.row(s); };
        sum_rows_into(c, row_at, static_cast<double>(c), out.row(0), frames);
        return;
    }
    // Same count, one channel repeated, the first ones kept, or the last repeated:
    // destination d always takes source min(d, c − 1).
    for (int64_t d = 0; d < target; ++d) copy_row(samples.row(std::min(d, c - 1)), out.row(d), frames);
}

Block convert_channels(ConstBlockView samples, int64_t target_channels) {
    Block out(std::max<int64_t>(1, target_channels), samples.frames);
    convert_channels_into(samples, out.view());
    return out;
}

Block route_channels(ConstBlockView src, int64_t dst_channels, const std::optional<std::vector<int>>& mapping) {
    if (!mapping) return convert_channels(src, dst_channels);
    if (dst_channels < 1)
        throw std::invalid_argument("route_channels needs at least one destination channel, got " +
                                    std::to_string(dst_channels));
    const auto routed = std::min<int64_t>(src.channels, static_cast<int64_t>(mapping->size()));
    Block out(dst_channels, src.frames);
    for (int64_t d = 0; d < dst_channels; ++d) {
        std::vector<const float*> rows;
        for (int64_t s = 0; s < routed; ++s)
            if ((*mapping)[static_cast<size_t>(s)] == d) rows.push_back(src.row(s));
        if (rows.size() == 1) copy_row(rows.front(), out.row(d), src.frames);
        else sum_rows_into(static_cast<int64_t>(rows.size()), [&](int64_t r) { return rows[static_cast<size_t>(r)]; },
                           1.0, out.row(d), src.frames);
    }
    return out;
}

}  // namespace pellisar
