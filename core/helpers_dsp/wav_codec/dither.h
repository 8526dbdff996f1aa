#pragma once
// Triangular (TPDF) dither noise and the small uniform generator behind it.
// The generator is xoshiro256++: four 64-bit words of state, a handful of
// integer operations per draw, every output bit usable. Bulk noise comes from
// eight such streams run in lock-step, so the loop vectorises.

#include <cstdint>
#include <vector>

namespace pellisar {

class DitherRng {
public:
    // Deterministic stream for `seed` (tests, reproducible renders).
    explicit DitherRng(uint64_t seed);
    // A generator seeded from the system's entropy source and the clock.
    static DitherRng unpredictable();

    uint64_t next() {
        const uint64_t result = rotl(s_[0] + s_[3], 23) + s_[0];
        const uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }

    // Uniform on [0, 1) with 53 random bits.
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    // u − v for two independent uniforms u, v on [0, 1) of 32 bits each, drawn
    // from one output: triangular on (−1, 1). One draw per sample.
    double triangular() {
        const uint64_t r = next();
        const double u = static_cast<double>(static_cast<uint32_t>(r >> 32));
        const double v = static_cast<double>(static_cast<uint32_t>(r));
        return (u - v) * 0x1.0p-32;
    }

    // Fills out[0, n) with triangular values on (−1, 1), as `triangular` does but
    // from the lock-step streams: about a nanosecond per value or less.
    void fill_triangular(double* out, int64_t n);

private:
    static constexpr int LANES = 8;
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t s_[4];
    uint64_t _lanes[4][LANES];
};

// `n` floats of triangular noise (u − v) × lsb on (−lsb, lsb). A null `rng`
// uses a freshly, unpredictably seeded generator. Cost: one draw per value.
std::vector<float> tpdf_dither(int64_t n, double lsb, DitherRng* rng = nullptr);

// Adds (u − v) × lsb to each of `n` doubles in place; the allocation-free form
// the encoders use.
void add_tpdf_dither(double* x, int64_t n, double lsb, DitherRng& rng);

}  // namespace pellisar
