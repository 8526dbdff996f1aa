/*
 * Convolves two whole signals by cutting the response into partitions and writing the result block
 * by block into the output. The public forms all end in `convolve_whole`, which checks the sizes
 * and picks the partition; the 32-bit form first makes sure that its signal is finite.
 */
#include "helpers_dsp/fft_convolve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "helpers_dsp/partitioned_convolution.h"

namespace pellisar {

std::vector<double> fft_convolve(std::span<const double> x, std::span<const double> h) {
    // Tested before the size sum, which would wrap around in size_t if both inputs were empty.
    if (x.empty() || h.empty()) return {};
    std::vector<double> out(x.size() + h.size() - 1);
    fft_convolve_into(x, h, out);
    return out;
}

namespace {

template <class Sample>
void convolve_whole(std::span<const Sample> x, std::span<const double> h, std::span<double> out) {
    if (x.empty() || h.empty() || out.size() != x.size() + h.size() - 1)
        throw std::invalid_argument("fft_convolve_into needs two signals and an output of their full length");
    const auto full = static_cast<int64_t>(out.size());
    const int64_t partition = std::min(convolution_partition(static_cast<int64_t>(h.size())), full);
    const ResponsePartitions response(h, partition);
    PartitionedConvolver convolver(partition, response.count());
    // Rounded up so the tail is covered: 10 output values in partitions of 4 need 3 blocks, and
    // the last copies only 2 values.
    const int64_t blocks = (full + partition - 1) / partition;
    convolver.run<Sample>(response, x, 0, 0, blocks, [&](int64_t block, const double* wet) {
        const int64_t start = block * partition;
        std::copy_n(wet, std::min(partition, full - start), out.data() + start);
    });
}

// Non-finite samples count as 0, as they would in any other path of the model.
std::vector<float> cleared(std::span<const float> x) {
    std::vector<float> out(x.begin(), x.end());
    for (float& v : out)
        if (!std::isfinite(v)) v = 0.0f;
    return out;
}

}  // namespace

void fft_convolve_into(std::span<const double> x, std::span<const double> h, std::span<double> out) {
    convolve_whole(x, h, out);
}

void fft_convolve_into(std::span<const float> x, std::span<const double> h, std::span<double> out) {
    // A single NaN or infinity would spread through the transform to its whole block. The scan
    // lets finite signals, the usual case, go without a copy.
    const bool all_finite = std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
    if (all_finite) {
        convolve_whole(x, h, out);
        return;
    }
    const std::vector<float> finite = cleared(x);
    convolve_whole(std::span<const float>(finite), h, out);
}

}  // namespace pellisar
