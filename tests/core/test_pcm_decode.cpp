/*
 * Checks how little-endian PCM bytes become planar float samples. A small stereo buffer is decoded
 * against values worked out by hand, samples padded into wider containers are compared with their
 * packed form, and widths that cannot be decoded must be refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers_dsp/wav_codec/pcm_decode.h"
#include "helpers_dsp/wav_codec/wav_format.h"

using namespace pellisar;

TEST(PcmDecode, PlanarSplitsInterleavedChannels) {
    // Two frames of 16-bit stereo: (-32768, 16384), (0, 32767).
    const std::vector<uint8_t> bytes = {0x00, 0x80, 0x00, 0x40, 0x00, 0x00, 0xFF, 0x7F};
    Block out(2, 2);
    decode_to_planar(bytes.data(), 2, 2, 16, false, out.view());
    // Output is indexed by channel, then frame. Codes are divided by 32768, so the lowest one
    // reaches -1 exactly while the highest stops one step short of 1.
    EXPECT_FLOAT_EQ(out.at(0, 0), -1.0f);
    EXPECT_FLOAT_EQ(out.at(1, 0), 0.5f);
    EXPECT_FLOAT_EQ(out.at(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(out.at(1, 1), 32767.0f / 32768.0f);
}

// Samples in wider containers sit in each container's most significant bytes; the
// bytes below them are ignored whatever they hold. The decode equals the packed one.
TEST(PcmDecode, SamplesInWiderContainersDecodeAsPacked) {
    const struct {
        int bits, container;
    } cases[] = {{16, 3}, {16, 4}, {24, 4}, {24, 6}, {32, 8}};
    const int channels = 2;
    const int64_t frames = 5;
    // Each code fits in 16 bits, so its float value, code / 32768, is exact and the same at each
    // width tried.
    const int64_t codes[frames][channels] = {{-1, 1}, {0x7F, -0x80}, {0x1234, -0x4321}, {0x7FFF, -0x8000}, {3, 0x55}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " in " + std::to_string(c.container));
        const int bytes = c.bits / 8;
        std::vector<uint8_t> packed, contained;
        for (int64_t f = 0; f < frames; ++f)
            for (int ch = 0; ch < channels; ++ch) {
                // Spread the code over the whole width so every byte matters.
                const uint64_t code = static_cast<uint64_t>(codes[f][ch]) << (c.bits - 16);
                // The filler goes first because low bytes come first. It is nonzero and changes
                // with the frame, so a decoder that read it as the sample would not match the
                // packed result.
                for (int i = 0; i < c.container - bytes; ++i) contained.push_back(static_cast<uint8_t>(0xA5 + i + f));
                for (int i = 0; i < bytes; ++i) {
                    // At 24 bits 0x1234 becomes 0x123400 and is written as 00, 34, 12. Taking only
                    // the width's own bytes drops the sign bits above it.
                    packed.push_back(static_cast<uint8_t>(code >> (8 * i)));
                    contained.push_back(static_cast<uint8_t>(code >> (8 * i)));
                }
            }
        Block want(channels, frames), got(channels, frames);
        decode_to_planar(packed.data(), frames, channels, c.bits, false, want.view());
        decode_to_planar(contained.data(), frames, channels, c.bits, false, got.view(), c.container);
        for (int64_t f = 0; f < frames; ++f)
            for (int ch = 0; ch < channels; ++ch) {
                EXPECT_EQ(got.at(ch, f), want.at(ch, f)) << f << "," << ch;
                EXPECT_EQ(want.at(ch, f), static_cast<float>(codes[f][ch]) / 32768.0f) << f << "," << ch;
            }
    }
}

TEST(PcmDecode, RefusesWidthsItCannotRead) {
    // One byte is less than the widths asked for here, so the refusal has to come before a sample
    // is read.
    const uint8_t byte = 0;
    EXPECT_THROW(decode_interleaved(&byte, 1, 20, false), WavError);
    EXPECT_THROW(decode_interleaved(&byte, 1, 16, true), WavError);
    EXPECT_FALSE(decodable_width(12, false));
    EXPECT_TRUE(decodable_width(64, true));
}
