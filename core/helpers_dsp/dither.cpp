#include "helpers_dsp/dither.h"

#include <chrono>
#include <random>

namespace pellisar {
namespace {

// SplitMix64 spreads one seed word over the whole state, so nearby seeds give
// unrelated streams and the state is never all zeros.
uint64_t splitmix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

DitherRng::DitherRng(uint64_t seed) {
    for (auto& word : s_) word = splitmix64(seed);
}

DitherRng DitherRng::unpredictable() {
    std::random_device device;
    const uint64_t entropy = (static_cast<uint64_t>(device()) << 32) ^ device();
    const auto clock = static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return DitherRng(entropy ^ (clock * 0x9E3779B97F4A7C15ull));
}

std::vector<float> tpdf_dither(int64_t n, double lsb, DitherRng* rng) {
    DitherRng own = rng ? DitherRng(0) : DitherRng::unpredictable();
    DitherRng& gen = rng ? *rng : own;
    std::vector<float> out(static_cast<size_t>(n > 0 ? n : 0));
    for (float& value : out) value = static_cast<float>(gen.triangular() * lsb);
    return out;
}

void add_tpdf_dither(double* x, int64_t n, double lsb, DitherRng& rng) {
    for (int64_t i = 0; i < n; ++i) x[i] += rng.triangular() * lsb;
}

}  // namespace pellisar
