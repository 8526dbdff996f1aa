#include "helpers_dsp/wav_codec/pcm_decode.h"

#include <cstring>
#include <string>

#include "helpers_dsp/wav_codec/wav_format.h"

namespace pellisar {
namespace {

// Every sample is converted to float first, then divided in float arithmetic.
struct Pcm8 {
    static constexpr int bytes = 1;
    static float decode(const uint8_t* p) { return (static_cast<float>(p[0]) - 128.0f) / 128.0f; }
};
struct Pcm16 {
    static constexpr int bytes = 2;
    static float decode(const uint8_t* p) {
        const int16_t v = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
        return static_cast<float>(v) / 32768.0f;
    }
};
struct Pcm24 {
    static constexpr int bytes = 3;
    static float decode(const uint8_t* p) {
        int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
        if (v & 0x800000) v -= 16777216;
        return static_cast<float>(v) / 8388608.0f;
    }
};
struct Pcm32 {
    static constexpr int bytes = 4;
    static float decode(const uint8_t* p) {
        uint32_t u;
        std::memcpy(&u, p, 4);
        return static_cast<float>(static_cast<int32_t>(u)) / 2147483648.0f;
    }
};
struct Float32 {
    static constexpr int bytes = 4;
    static float decode(const uint8_t* p) {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
};
struct Float64 {
    static constexpr int bytes = 8;
    static float decode(const uint8_t* p) {
        double d;
        std::memcpy(&d, p, 8);
        return static_cast<float>(d);
    }
};

// `container` is the bytes each sample takes in a frame; the sample sits in its top
// Codec::bytes.
template <class Codec>
void planar_loop(const uint8_t* src, int64_t frames, int channels, int container, BlockView out) {
    const int64_t frame_bytes = static_cast<int64_t>(container) * channels;
    for (int c = 0; c < channels; ++c) {
        float* dst = out.row(c);
        const uint8_t* p = src + static_cast<int64_t>(c) * container + (container - Codec::bytes);
        for (int64_t f = 0; f < frames; ++f) dst[f] = Codec::decode(p + f * frame_bytes);
    }
}

// 24-bit samples are read as one unaligned 4-byte load shifted left by 8, which puts
// the three sample bytes on top (sign included) and drops the next byte: the same
// value ×256, exact in float, so ×2^-31 equals the byte-wise decode bit for bit.
// Several times faster than assembling three bytes (little-endian host, as the other
// decoders assume); the last frame is decoded byte by byte because its load would
// read past the end of the data.
void pcm24_packed_loop(const uint8_t* src, int64_t frames, int channels, BlockView out) {
    const int64_t frame_bytes = 3 * static_cast<int64_t>(channels);
    for (int c = 0; c < channels; ++c) {
        float* dst = out.row(c);
        const uint8_t* p = src + 3 * static_cast<int64_t>(c);
        int64_t f = 0;
        for (; f + 1 < frames; ++f) {
            uint32_t word;
            std::memcpy(&word, p + f * frame_bytes, 4);
            dst[f] = static_cast<float>(static_cast<int32_t>(word << 8)) / 2147483648.0f;
        }
        for (; f < frames; ++f) dst[f] = Pcm24::decode(p + f * frame_bytes);
    }
}

// In a container of 4 bytes or more the top 4 bytes are loaded whole: the sample is
// their top three, and masking the byte below it off gives the same exact value.
// No load leaves its container, so no frame needs the byte-wise path.
void pcm24_contained_loop(const uint8_t* src, int64_t frames, int channels, int container, BlockView out) {
    const int64_t frame_bytes = static_cast<int64_t>(container) * channels;
    for (int c = 0; c < channels; ++c) {
        float* dst = out.row(c);
        const uint8_t* p = src + static_cast<int64_t>(c) * container + (container - 4);
        for (int64_t f = 0; f < frames; ++f) {
            uint32_t word;
            std::memcpy(&word, p + f * frame_bytes, 4);
            dst[f] = static_cast<float>(static_cast<int32_t>(word & 0xFFFFFF00u)) / 2147483648.0f;
        }
    }
}

template <>
void planar_loop<Pcm24>(const uint8_t* src, int64_t frames, int channels, int container, BlockView out) {
    if (container == Pcm24::bytes) pcm24_packed_loop(src, frames, channels, out);
    else pcm24_contained_loop(src, frames, channels, container, out);
}

template <class Codec>
std::vector<float> interleaved_loop(const uint8_t* src, size_t nbytes) {
    const size_t n = nbytes / Codec::bytes;
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = Codec::decode(src + i * Codec::bytes);
    return out;
}

template <class Fn>
auto dispatch(int bits, bool is_float, Fn&& fn) {
    if (is_float) {
        if (bits == 32) return fn(Float32{});
        if (bits == 64) return fn(Float64{});
        throw WavError("Unsupported float bit depth: " + std::to_string(bits));
    }
    switch (bits) {
        case 8: return fn(Pcm8{});
        case 16: return fn(Pcm16{});
        case 24: return fn(Pcm24{});
        case 32: return fn(Pcm32{});
        default: throw WavError("Unsupported PCM bit depth: " + std::to_string(bits));
    }
}

}  // namespace

bool decodable_width(int bits, bool is_float) {
    return is_float ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

void decode_to_planar(const uint8_t* src, int64_t frames, int channels, int bits, bool is_float,
                      BlockView out, int container_bytes) {
    dispatch(bits, is_float, [&](auto codec) {
        using Codec = decltype(codec);
        const int container = container_bytes > Codec::bytes ? container_bytes : Codec::bytes;
        planar_loop<Codec>(src, frames, channels, container, out);
    });
}

std::vector<float> decode_interleaved(const uint8_t* src, size_t nbytes, int bits, bool is_float) {
    return dispatch(bits, is_float, [&](auto codec) { return interleaved_loop<decltype(codec)>(src, nbytes); });
}

}  // namespace pellisar
