#include "helpers_dsp/wav_codec/dither.h"

#include "common/vector_clones.h"

#include <algorithm>
#include <bit>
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

constexpr size_t NOISE_STEP = 1024;

// A whole number w with |w| < 2^51 added to the bits of this double gives the bits of
// EXACT_BIAS + w.
constexpr double EXACT_BIAS = 0x1.8p52;
constexpr uint64_t EXACT_BIAS_BITS = 0x4338000000000000ull;
static_assert(std::bit_cast<uint64_t>(EXACT_BIAS) == EXACT_BIAS_BITS);

}  // namespace

DitherRng::DitherRng(uint64_t seed) {
    for (auto& word : s_) word = splitmix64(seed);
    for (auto& row : _lanes)
        for (auto& word : row) word = splitmix64(seed);
}

// The lanes advance together, one draw each per step, in local copies the
// compiler keeps in vector registers. The uniforms are the two 32-bit halves of
// each output, and u − v is worked out on the whole 64-bit word: a difference of
// two 32-bit values, which the 2^52 + 2^51 bias turns into a double exactly (its
// bits, less the bias). Every step is exact, so the values are those of
// converting u and v one by one, without the shuffles that splitting the words
// into halves takes.
PELLISAR_VECTOR_CLONES
void DitherRng::fill_triangular(double* out, int64_t n) {
    uint64_t a[LANES], b[LANES], c[LANES], d[LANES];
    for (int k = 0; k < LANES; ++k) a[k] = _lanes[0][k], b[k] = _lanes[1][k], c[k] = _lanes[2][k], d[k] = _lanes[3][k];
    const auto step = [&](double* dst) {
        for (int k = 0; k < LANES; ++k) {
            const uint64_t r = rotl(a[k] + d[k], 23) + a[k];
            const uint64_t t = b[k] << 17;
            c[k] ^= a[k];
            d[k] ^= b[k];
            b[k] ^= c[k];
            a[k] ^= d[k];
            c[k] ^= t;
            d[k] = rotl(d[k], 45);
            const uint64_t biased = (r >> 32) - (r & 0xFFFFFFFFu) + EXACT_BIAS_BITS;
            dst[k] = (std::bit_cast<double>(biased) - EXACT_BIAS) * 0x1.0p-32;
        }
    };
    int64_t i = 0;
    for (; i + LANES <= n; i += LANES) step(out + i);
    if (i < n) {
        double rest[LANES];
        step(rest);
        std::copy(rest, rest + (n - i), out + i);
    }
    for (int k = 0; k < LANES; ++k) _lanes[0][k] = a[k], _lanes[1][k] = b[k], _lanes[2][k] = c[k], _lanes[3][k] = d[k];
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
    double noise[NOISE_STEP];
    for (size_t i = 0; i < out.size(); i += NOISE_STEP) {
        const size_t m = std::min<size_t>(NOISE_STEP, out.size() - i);
        gen.fill_triangular(noise, static_cast<int64_t>(m));
        for (size_t k = 0; k < m; ++k) out[i + k] = static_cast<float>(noise[k] * lsb);
    }
    return out;
}

void add_tpdf_dither(double* x, int64_t n, double lsb, DitherRng& rng) {
    double noise[NOISE_STEP];
    for (int64_t i = 0; i < n; i += NOISE_STEP) {
        const int64_t m = std::min<int64_t>(NOISE_STEP, n - i);
        rng.fill_triangular(noise, m);
        for (int64_t k = 0; k < m; ++k) x[i + k] += noise[k] * lsb;
    }
}

}  // namespace pellisar
