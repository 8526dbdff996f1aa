#include "helpers_dsp/wav_codec/pcm_encode.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/vector_clones.h"
#include "helpers_dsp/wav_codec/wav_format.h"

namespace pellisar {
namespace {

// Rounds to the nearest whole number, halves to even, for |y| < 2^51: adding
// 1.5 × 2^52 leaves no fraction bits, so the default rounding mode does the work
// in one add and one subtract (std::nearbyint is a library call unless SSE4.1
// is enabled).
inline double round_half_even(double y) {
    constexpr double MAGIC = 0x1.8p52;
    return (y + MAGIC) - MAGIC;
}

template <int Bytes, int64_t Lo, int64_t Hi, int Offset>
struct PcmCodec {
    static constexpr int bytes = Bytes;
    static constexpr double scale = static_cast<double>(Hi) + 1.0;
    static void put(uint8_t* p, int32_t code) {
        const auto u = static_cast<uint32_t>(code + Offset);
        p[0] = static_cast<uint8_t>(u);
        if constexpr (Bytes > 1) p[1] = static_cast<uint8_t>(u >> 8);
        if constexpr (Bytes > 2) p[2] = static_cast<uint8_t>(u >> 16);
        if constexpr (Bytes > 3) p[3] = static_cast<uint8_t>(u >> 24);
    }
    // As `put`, but a 3-byte code is stored as one 4-byte little-endian word whose top
    // byte lands on the next sample's first byte: the caller writes that sample later
    // and must own the byte.
    static void put_spilling(uint8_t* p, int32_t code) {
        if constexpr (Bytes == 3) {
            const auto u = static_cast<uint32_t>(code + Offset);
            std::memcpy(p, &u, 4);
        } else {
            put(p, code);
        }
    }
    static constexpr double lo = static_cast<double>(Lo);
    static constexpr double hi = static_cast<double>(Hi);
};

// dst[f] = the code of src[f]: scaled, plus noise[f] (a triangular value on (−1, 1))
// unless the sample already sits on the lattice, NaN taken as 0, clamped to
// [lo, hi], rounded half to even. Without dither `noise` is not read; with it, every
// value is read, whether it is added or not: a read the loop makes anyway vectorises
// as a plain load, where one made only for samples off the lattice takes a masked one.
template <bool Dither>
PELLISAR_VECTOR_CLONES void quantise_row(const float* src, const double* noise, int32_t* dst, int64_t n, double scale,
                                         double lo, double hi) {
    for (int64_t f = 0; f < n; ++f) {
        double y = static_cast<double>(src[f]) * scale;
        if constexpr (Dither) {
            const double tpdf = noise[f];
            y += round_half_even(y) == y ? 0.0 : tpdf;
        }
        y = y == y ? y : 0.0;
        y = std::min(std::max(y, lo), hi);
        dst[f] = static_cast<int32_t>(round_half_even(y));
    }
}

using Pcm8Encoding = PcmCodec<1, -128, 127, 128>;
using Pcm16Encoding = PcmCodec<2, -32768, 32767, 0>;
using Pcm24Encoding = PcmCodec<3, -8388608, 8388607, 0>;
using Pcm32Encoding = PcmCodec<4, -2147483648LL, 2147483647, 0>;

template <class T>
void encode_float_rows(ConstBlockView v, uint8_t* out) {
    const int64_t frame_bytes = static_cast<int64_t>(sizeof(T)) * v.channels;
    for (int64_t c = 0; c < v.channels; ++c) {
        const float* src = v.row(c);
        uint8_t* dst = out + c * static_cast<int64_t>(sizeof(T));
        for (int64_t f = 0; f < v.frames; ++f) {
            const T value = static_cast<T>(src[f]);
            std::memcpy(dst + f * frame_bytes, &value, sizeof(T));
        }
    }
}

// Each row's codes are worked out in a tight vectorised loop, then
// packed frame by frame, a piece at a time so the codes stay in cache. The dither
// noise of each row's piece is drawn in one batch from the generator's fast streams.
template <class Codec, bool Dither>
void encode_rows_packed(ConstBlockView v, uint8_t* out, DitherRng* rng) {
    constexpr int64_t PIECE = 2048;
    thread_local std::vector<int32_t> codes;
    thread_local std::vector<double> noise;
    codes.resize(static_cast<size_t>(PIECE * v.channels));
    if constexpr (Dither) noise.resize(static_cast<size_t>(PIECE));
    const int64_t frame_bytes = static_cast<int64_t>(Codec::bytes) * v.channels;
    for (int64_t f0 = 0; f0 < v.frames; f0 += PIECE) {
        const int64_t n = std::min(PIECE, v.frames - f0);
        for (int64_t c = 0; c < v.channels; ++c) {
            const float* src = v.row(c) + f0;
            int32_t* dst = codes.data() + c * PIECE;
            if constexpr (Dither) rng->fill_triangular(noise.data(), n);
            quantise_row<Dither>(src, noise.data(), dst, n, Codec::scale, Codec::lo, Codec::hi);
        }
        // The stores below go through a byte pointer, which may alias anything: the
        // codes are read through a local pointer so their address is not reloaded.
        const int32_t* code = codes.data();
        uint8_t* frame = out + f0 * frame_bytes;
        // The very last frame of the output keeps the exact-width stores; any other may
        // spill a byte into the next sample, which is written afterwards.
        const int64_t spill_free = f0 + n == v.frames ? n - 1 : n;
        if (v.channels == 2) {
            for (int64_t f = 0; f < spill_free; ++f, frame += frame_bytes) {
                Codec::put_spilling(frame, code[f]);
                Codec::put_spilling(frame + Codec::bytes, code[PIECE + f]);
            }
        } else {
            for (int64_t f = 0; f < spill_free; ++f, frame += frame_bytes)
                for (int64_t c = 0; c < v.channels; ++c) Codec::put_spilling(frame + c * Codec::bytes, code[c * PIECE + f]);
        }
        for (int64_t f = spill_free; f < n; ++f, frame += frame_bytes)
            for (int64_t c = 0; c < v.channels; ++c) Codec::put(frame + c * Codec::bytes, code[c * PIECE + f]);
    }
}

template <class Codec>
void encode_pcm_rows(ConstBlockView v, uint8_t* out, bool dither, DitherRng* rng) {
    if (dither) encode_rows_packed<Codec, true>(v, out, rng);
    else encode_rows_packed<Codec, false>(v, out, nullptr);
}

int bytes_for(int bits) { return bits / 8; }

}  // namespace

void check_encodable(int bits, bool is_float) {
    if (is_float) {
        if (bits != 32 && bits != 64) throw WavError("Unsupported float bit depth for writing: " + std::to_string(bits));
    } else if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        throw WavError("Unsupported PCM bit depth for writing: " + std::to_string(bits));
    }
}

int64_t encoded_bytes(ConstBlockView samples, int bits) { return samples.frames * samples.channels * bytes_for(bits); }

void encode_pcm_into(ConstBlockView samples, int bits, bool is_float, bool dither, DitherRng* rng,
                     std::vector<uint8_t>& out) {
    check_encodable(bits, is_float);
    out.resize(static_cast<size_t>(encoded_bytes(samples, bits)));
    if (out.empty()) return;
    encode_pcm_to(samples, bits, is_float, dither, rng, out.data());
}

void encode_pcm_to(ConstBlockView samples, int bits, bool is_float, bool dither, DitherRng* rng, uint8_t* dst) {
    check_encodable(bits, is_float);
    if (samples.frames <= 0 || samples.channels <= 0) return;
    std::optional<DitherRng> own;
    if (dither && !rng && !is_float && bits < 32) rng = &own.emplace(DitherRng::unpredictable());
    if (is_float) {
        if (bits == 32) encode_float_rows<float>(samples, dst);
        else encode_float_rows<double>(samples, dst);
        return;
    }
    switch (bits) {
        case 8: encode_pcm_rows<Pcm8Encoding>(samples, dst, dither, rng); break;
        case 16: encode_pcm_rows<Pcm16Encoding>(samples, dst, dither, rng); break;
        case 24: encode_pcm_rows<Pcm24Encoding>(samples, dst, dither, rng); break;
        default: encode_pcm_rows<Pcm32Encoding>(samples, dst, false, nullptr); break;  // 32-bit PCM is never dithered
    }
}

std::vector<uint8_t> encode_pcm(ConstBlockView samples, int bits, bool is_float, bool dither, DitherRng* rng) {
    std::vector<uint8_t> out;
    encode_pcm_into(samples, bits, is_float, dither, rng, out);
    return out;
}

}  // namespace pellisar
