#pragma once
// Peaking bands of the 3-, 5- and 8-band equalizer: the band layout, the band plan,
// the constant-Q peaking section and its block kernel with caller-owned state.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "common/block.h"
#include "common/block_d.h"
#include "helpers_dsp/signal/sos.h"

namespace pellisar {

// (centre frequency in Hz, Q) of each band, per type code 0, 1, 2.
inline constexpr std::array<std::pair<double, double>, 3> EQ_BANDS_3 = {{{250, 1.0}, {1000, 1.0}, {4000, 1.0}}};
inline constexpr std::array<std::pair<double, double>, 5> EQ_BANDS_5 = {
    {{100, 1.414}, {300, 1.414}, {1000, 1.414}, {3000, 1.414}, {10000, 1.414}}};
inline constexpr std::array<std::pair<double, double>, 8> EQ_BANDS_8 = {
    {{63, 1.414}, {125, 1.414}, {250, 1.414}, {500, 1.414},
     {1000, 1.414}, {2000, 1.414}, {4000, 1.414}, {8000, 1.414}}};
inline constexpr std::array<std::span<const std::pair<double, double>>, 3> EQ_BAND_TABLE = {
    EQ_BANDS_3, EQ_BANDS_5, EQ_BANDS_8};

struct EqBand {
    double freq = 0.0;
    double q = 1.0;
    double gain_db = 0.0;
    bool operator==(const EqBand&) const = default;
};

// 3 for type 0, 5 for type 1, 8 for any other code.
int eq_active_bands(int type_code);

// The constant-Q peaking section (alpha = sin(w0) / 2Q, A = 10^(gain / 40)), divided by a0.
// Faults mended: a centre at or above half the rate, a Q that is not positive or any
// non-finite argument gives the identity section (the formula's section would be
// unstable there); the gain is limited to ±EQ_GAIN_LIMIT_DB.
Biquad eq_peaking_coeffs(double freq, double q, double gain_db, double rate);

// The bands that run, in band order: the first min(eq_active_bands, layout size) bands of
// the code's layout (codes other than 0, 1, 2 use the 3-band layout), gain i from
// `gains` (0 when missing), bands below EQ_GAIN_SKIP_DB in magnitude or with a non-finite
// gain left out. With a sample rate above 0, bands at or above half of it are left out
// too. Cost: O(bands).
std::vector<EqBand> eq_plan_bands(int type_code, std::span<const double> gains, double rate = 0.0);

// One peaking section over every channel of `block` in 64-bit, transposed direct form II.
// `state` holds 2 delay values per channel (channel c at 2c); it is grown with zeros when
// shorter and carries over, so chunked calls equal one call. Zero frames give an empty
// block and leave the state alone. Cost: one pass, one allocation for the result.
BlockD biquad_tdf2(ConstBlockView block, const Biquad& coeffs, std::vector<double>& state);

// The same section over a 64-bit block in place: a chain of bands feeds one into the next.
void biquad_tdf2_inplace(BlockD& block, const Biquad& coeffs, std::vector<double>& state);

// A chain of sections in band order over every channel of `in`, written to `out` (same
// shape, may be the same rows) as 32-bit: the same samples as converting `in` to 64-bit,
// running biquad_tdf2_inplace with sections[k] and states[k] for each k, and rounding the
// result to 32-bit once. `states` is grown to one state per section and each state as in
// biquad_tdf2. The 64-bit values stay in registers between sections: no 64-bit copy of
// the block is made. Cost: one pass per SOS_FUSED_SECTIONS sections, channels in pairs.
void biquad_tdf2_chain(ConstBlockView in, BlockView out, std::span<const Biquad> sections,
                       std::vector<std::vector<double>>& states);

}  // namespace pellisar
