#include <gtest/gtest.h>

#include <vector>

#include "helpers_dsp/wav_codec/pcm_decode.h"
#include "helpers_dsp/wav_codec/wav_format.h"

using namespace pellisar;

TEST(PcmDecode, PlanarSplitsInterleavedChannels) {
    // Two frames of 16-bit stereo: (-32768, 16384), (0, 32767).
    const std::vector<uint8_t> bytes = {0x00, 0x80, 0x00, 0x40, 0x00, 0x00, 0xFF, 0x7F};
    Block out(2, 2);
    decode_to_planar(bytes.data(), 2, 2, 16, false, out.view());
    EXPECT_FLOAT_EQ(out.at(0, 0), -1.0f);
    EXPECT_FLOAT_EQ(out.at(1, 0), 0.5f);
    EXPECT_FLOAT_EQ(out.at(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(out.at(1, 1), 32767.0f / 32768.0f);
}

TEST(PcmDecode, RefusesWidthsItCannotRead) {
    const uint8_t byte = 0;
    EXPECT_THROW(decode_interleaved(&byte, 1, 20, false), WavError);
    EXPECT_THROW(decode_interleaved(&byte, 1, 16, true), WavError);
    EXPECT_FALSE(decodable_width(12, false));
    EXPECT_TRUE(decodable_width(64, true));
}
