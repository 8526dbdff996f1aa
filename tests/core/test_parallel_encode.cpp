#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "helpers_dsp/wav_codec/parallel_encode.h"
#include "helpers_dsp/wav_codec/pcm_encode.h"
#include "helpers_dsp/wav_codec/wav_format.h"

using namespace pellisar;

namespace {

// Two parts and a ragged third, in every layout the encoder takes.
constexpr int64_t ENCODE_FRAMES = 2 * ParallelEncoder::PART_FRAMES + 777;

Block noisy_sine(int channels, int64_t frames) {
    Block b(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f)
            b.at(c, f) = static_cast<float>(0.9 * std::sin(0.003 * static_cast<double>(f) * (c + 1)) +
                                            0.05 * std::sin(1.7 * static_cast<double>(f)));
    return b;
}

struct Format {
    int bits;
    bool is_float;
};

const Format FORMATS[] = {{8, false}, {16, false}, {24, false}, {32, false}, {32, true}, {64, true}};

}  // namespace

// Without dither every part's bytes are what one plain call writes, whatever the
// thread count: part seams (where 24-bit codes are stored a byte wide) lose nothing.
TEST(ParallelEncoder, WithoutDitherEqualsOneCallForEveryFormatAndThreadCount) {
    for (int channels : {1, 2, 3}) {
        const Block block = noisy_sine(channels, ENCODE_FRAMES);
        for (const Format& f : FORMATS) {
            const std::vector<uint8_t> want = encode_pcm(block.view(), f.bits, f.is_float);
            for (int helpers : {0, 1, 3}) {
                ParallelEncoder encoder(helpers);
                std::vector<uint8_t> got;
                encoder.encode(block.view(), f.bits, f.is_float, false, nullptr, got);
                ASSERT_EQ(got, want) << channels << " ch, " << f.bits << " bits, " << helpers << " helpers";
            }
        }
    }
}

// With dither the bytes follow the seed alone: the same with any number of threads,
// different for another seed, and still within one code of the plain rounding.
TEST(ParallelEncoder, DitheredBytesDependOnTheSeedNotOnTheThreads) {
    const Block block = noisy_sine(2, ENCODE_FRAMES);
    std::vector<uint8_t> first;
    for (int helpers : {0, 1, 3}) {
        DitherRng rng(99);
        ParallelEncoder encoder(helpers);
        std::vector<uint8_t> got;
        encoder.encode(block.view(), 16, false, true, &rng, got);
        if (first.empty()) first = got;
        ASSERT_EQ(got, first) << helpers << " helpers";
    }
    DitherRng other(100);
    std::vector<uint8_t> reseeded;
    ParallelEncoder(1).encode(block.view(), 16, false, true, &other, reseeded);
    EXPECT_NE(reseeded, first);

    const std::vector<uint8_t> plain = encode_pcm(block.view(), 16, false);
    ASSERT_EQ(plain.size(), first.size());
    for (size_t i = 0; i < plain.size(); i += 2) {
        const auto code = [](const std::vector<uint8_t>& b, size_t at) {
            return static_cast<int16_t>(static_cast<uint16_t>(b[at] | (b[at + 1] << 8)));
        };
        ASSERT_LE(std::abs(code(first, i) - code(plain, i)), 1) << i;
    }
}

TEST(ParallelEncoder, EmptyBlocksAndUnsupportedDepths) {
    ParallelEncoder encoder(2);
    std::vector<uint8_t> out(5, 1);
    const Block empty(2, 0);
    encoder.encode(empty.view(), 16, false, false, nullptr, out);
    EXPECT_TRUE(out.empty());
    const Block block = noisy_sine(1, 10);
    EXPECT_THROW(encoder.encode(block.view(), 12, false, false, nullptr, out), WavError);
    EXPECT_THROW(encoder.encode(block.view(), 16, true, false, nullptr, out), WavError);
}
