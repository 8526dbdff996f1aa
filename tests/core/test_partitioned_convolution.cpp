/*
 * Checks convolution done in partitions, from single runs up to threaded streams. Convolver runs
 * are compared with a plain double sum; the chunked forms are compared with a one-worker run of
 * the same partition size and with the in-memory call. In the streamed forms audio enters through
 * a reader callback that fills a buffer from a given start frame and leaves through a writer
 * callback, chunk after chunk, so the gathering helpers keep a running frame count and check it
 * against the expected length. Further tests pin level matching, failure paths and non-finite
 * samples.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "helpers_dsp/convolve_ir.h"
#include "helpers_dsp/convolve_ir_stream.h"
#include "helpers_dsp/partitioned_convolution.h"
#include "test_plan_signal_support.h"

namespace pellisar {
namespace {

// Adds each product into the frame where its two indices meet, which gives n + m - 1 frames: 37
// and 5 give 41. At least one input must hold a value, as two empty ones would wrap the unsigned
// length.
std::vector<double> partitioned_direct_convolve(const std::vector<double>& x, const std::vector<double>& h) {
    std::vector<double> y(x.size() + h.size() - 1, 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        for (size_t j = 0; j < h.size(); ++j) y[i + j] += x[i] * h[j];
    return y;
}

std::vector<double> partitioned_random_row(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(n);
    for (auto& s : v) s = u(rng);
    return v;
}

Block random_block(int64_t channels, int64_t frames, unsigned seed) {
    return test::noise_block(static_cast<int>(channels), frames, seed, 0.9f);
}

// One row of the table. first has to lie below the number of output blocks, or the second run
// would have nothing to compute.
struct Split {
    int64_t n;          // signal frames
    int64_t m;          // response frames
    int64_t partition;  // frames per partition
    int64_t first;      // first output block of a run that starts mid-signal
};

// GoogleTest prints a parameter through this operator, so a failing row shows its sizes instead of
// raw bytes. It must share a namespace with Split to be found.
std::ostream& operator<<(std::ostream& os, const Split& s) {
    return os << "n " << s.n << ", m " << s.m << ", partition " << s.partition << ", first " << s.first;
}

class PartitionedConvolverSplits : public ::testing::TestWithParam<Split> {};

// Whole runs and runs that start part-way (after their delay-line warm-up) both equal
// the plain sum, across partition seams, for responses shorter and longer than one
// partition and signals that end mid-partition.
TEST_P(PartitionedConvolverSplits, EqualsDirectConvolutionFromAnyFirstBlock) {
    const Split s = GetParam();
    const auto x = partitioned_random_row(static_cast<size_t>(s.n), static_cast<unsigned>(s.n * 7 + s.m));
    const auto h = partitioned_random_row(static_cast<size_t>(s.m), static_cast<unsigned>(s.m * 13 + 1));
    const auto expected = partitioned_direct_convolve(x, h);
    const auto full = static_cast<int64_t>(expected.size());
    // Rounds up, so the last block may run past the end: for 41 frames, 11 blocks of 4 cover 44.
    const int64_t blocks = (full + s.partition - 1) / s.partition;
    const ResponsePartitions response(h, s.partition);
    // One slot more than the response has partitions, which shows that a longer delay line does
    // not alter the result. The same convolver serves both runs below, so the second also shows
    // that nothing is left over from the first.
    PartitionedConvolver convolver(s.partition, response.count() + 1);
    for (int64_t first : {int64_t{0}, s.first}) {
        SCOPED_TRACE(first);
        // Frames the run does not deliver stay NAN, and NAN fails the comparison, so a block
        // missing from the compared stretch cannot pass unnoticed.
        std::vector<double> got(static_cast<size_t>(full), NAN);
        convolver.run<double>(response, x, 0, first, blocks - first, [&](int64_t block, const double* wet) {
            // wet holds a whole partition; the second condition drops the part of the last block
            // that lies past the full length.
            for (int64_t i = 0; i < s.partition && block * s.partition + i < full; ++i)
                got[static_cast<size_t>(block * s.partition + i)] = wet[i];
        });
        // A run from block 2 with partitions of 4 owes frames 8 onwards, so the earlier ones,
        // still NAN, are left out.
        for (int64_t i = first * s.partition; i < full; ++i)
            ASSERT_NEAR(got[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], 1e-10) << "at " << i;
    }
}

// Among the rows, 9 and 30 frames have a response longer than the signal, 64 and 3 with partitions
// of 64 spill just 2 frames into a second block, and 37 and 16 with partitions of 4 fill four
// response partitions exactly.
INSTANTIATE_TEST_SUITE_P(Table, PartitionedConvolverSplits,
                         ::testing::Values(Split{1, 1, 1, 0}, Split{40, 1, 4, 3}, Split{37, 5, 4, 2},
                                           Split{37, 16, 4, 5}, Split{50, 23, 7, 4}, Split{9, 30, 8, 2},
                                           Split{101, 64, 16, 3}, Split{64, 3, 64, 0}));

TEST(PartitionedConvolver, HeldSignalWindowCountsAsZeroOutsideIt) {
    // Only frames [20, 45) are handed over; the rest of the signal must read as silence.
    auto x = partitioned_random_row(60, 3);
    const auto h = partitioned_random_row(9, 4);
    const std::vector<double> held(x.begin() + 20, x.begin() + 45);
    for (size_t i = 0; i < x.size(); ++i)
        if (i < 20 || i >= 45) x[i] = 0.0;
    const auto expected = partitioned_direct_convolve(x, h);
    const ResponsePartitions response(h, 4);
    // Exactly as many slots as the response has partitions, three for 9 frames in fours. The next
    // test shows that one slot too few is refused.
    PartitionedConvolver convolver(4, response.count());
    const auto full = static_cast<int64_t>(expected.size());
    // The 20 is the signal frame that held[0] stands for. The full length is 60 + 9 - 1 = 68
    // frames, hence 17 blocks counted from frame 0, and those that end before the window must come
    // out as zeros.
    convolver.run<double>(response, held, 20, 0, (full + 3) / 4, [&](int64_t block, const double* wet) {
        for (int64_t i = 0; i < 4 && block * 4 + i < full; ++i)
            EXPECT_NEAR(wet[i], expected[static_cast<size_t>(block * 4 + i)], 1e-10);
    });
}

TEST(PartitionedConvolver, RefusesAResponseOfAnotherPartitioning) {
    const auto h = partitioned_random_row(20, 5);
    const ResponsePartitions response(h, 4);  // five partitions
    // The partition size is right, but the line has 4 slots for five partitions.
    PartitionedConvolver small_line(4, 4);
    // Slots are ample here and the partition size is 8 against 4, so only the size can cause the
    // refusal.
    PartitionedConvolver other_size(8, 8);
    const std::vector<double> x(10, 1.0);
    const auto ignore = [](int64_t, const double*) {};
    EXPECT_THROW(small_line.run<double>(response, x, 0, 0, 1, ignore), std::logic_error);
    EXPECT_THROW(other_size.run<double>(response, x, 0, 0, 1, ignore), std::logic_error);
}

TEST(ConvolutionPartition, CutsIntoAtMostFourCacheSizedPartitions) {
    // The expected sizes fit a quarter of the response, rounded up to a power of two and held
    // between 4096 and 65536. 96000 / 4 = 24000 goes up to 32768, and one frame past 4 * 4096
    // already doubles the partition. For 10'000'000 the ceiling wins over the count of four, and
    // the response takes 153 partitions.
    EXPECT_EQ(convolution_partition(1), 4096);
    EXPECT_EQ(convolution_partition(4 * 4096), 4096);
    EXPECT_EQ(convolution_partition(4 * 4096 + 1), 8192);
    EXPECT_EQ(convolution_partition(96000), 32768);
    EXPECT_EQ(convolution_partition(10'000'000), 65536);
}

// The chunked, threaded form against a single-threaded reference of the same partition.
struct Layout {
    int64_t chunk_blocks;
    int64_t workers;
    double mix;
    bool keep_tail;
};

std::ostream& operator<<(std::ostream& os, const Layout& l) {
    return os << "chunk " << l.chunk_blocks << ", workers " << l.workers << ", mix " << l.mix << ", tail " << l.keep_tail;
}

class ConvolveIrStreamedLayouts : public ::testing::TestWithParam<Layout> {};

// Gathers the streamed output in one block. An ASSERT inside a callback leaves just that callback,
// so a failed one skips its copy while the run goes on to the closing frame count.
Block streamed(ConstBlockView audio, ConstBlockView response, const ConvolveIrOptions& options,
               const ConvolveIrLayout& layout) {
    Block out(audio.channels, convolve_ir_frames(audio.frames, response.frames, options.keep_tail));
    // Chunks carry no position of their own, so their order of arrival decides where they go.
    int64_t written = 0;
    convolve_ir_streamed(
        audio.channels, audio.frames,
        [&](int64_t start, BlockView into) {
            ASSERT_GE(start, 0);
            ASSERT_LE(start + into.frames, audio.frames);
            for (int64_t c = 0; c < into.channels; ++c) std::copy_n(audio.row(c) + start, into.frames, into.row(c));
        },
        response, options,
        [&](ConstBlockView chunk) {
            ASSERT_LE(written + chunk.frames, out.frames());
            for (int64_t c = 0; c < chunk.channels; ++c) std::copy_n(chunk.row(c), chunk.frames, out.row(c) + written);
            written += chunk.frames;
        },
        {}, layout);
    EXPECT_EQ(written, out.frames());
    return out;
}

TEST_P(ConvolveIrStreamedLayouts, ChunksAndThreadsDoNotChangeASample) {
    const Layout l = GetParam();
    const Block audio = random_block(2, 203, 11);
    const Block response = random_block(2, 29, 12);
    const ConvolveIrOptions options{l.mix, 0.7, true, l.keep_tail};
    // 1000 blocks of 8 frames exceed the 203 + 29 - 1 = 231 frames of output, so the reference is
    // a single chunk on one worker.
    const Block reference = streamed(audio, response, options, {.partition = 8, .chunk_blocks = 1000, .workers = 1});
    const Block got = streamed(audio, response, options, {.partition = 8, .chunk_blocks = l.chunk_blocks, .workers = l.workers});
    ASSERT_EQ(got.frames(), reference.frames());
    for (int64_t c = 0; c < 2; ++c)
        for (int64_t f = 0; f < got.frames(); ++f) ASSERT_EQ(got.at(c, f), reference.at(c, f)) << c << ", " << f;
    // And another partitioning moves it only by rounding.
    const Block whole = convolve_ir(audio, response, l.mix, 0.7, true, l.keep_tail);
    for (int64_t c = 0; c < 2; ++c)
        for (int64_t f = 0; f < got.frames(); ++f) ASSERT_NEAR(got.at(c, f), whole.at(c, f), 1e-6) << c << ", " << f;
}

// Without the tail the output has 203 frames, or 26 blocks of 8, so chunks of 5 end with a lone
// block of 3 frames. The last row asks for 8 workers on chunks of 2 blocks, more workers than
// blocks.
INSTANTIATE_TEST_SUITE_P(Table, ConvolveIrStreamedLayouts,
                         ::testing::Values(Layout{1, 1, 1.0, true}, Layout{1, 4, 1.0, true}, Layout{3, 2, 0.5, true},
                                           Layout{5, 3, 0.25, false}, Layout{2, 8, 1.0, false}));

// Six frames of audio and a response whose loudest output (0.5, at frame 8) lies in the
// ring-out past the audio's end.
struct TailPeak {
    // The member initialisers have zeroed both blocks before this body runs, although they are
    // declared below it. The pulse of 0.5 at frame 5 then gives two output pulses, 0.05 at frame 5
    // and 0.5 at frame 8.
    TailPeak() {
        audio.at(0, 5) = 0.5f;
        response.at(0, 0) = 0.1f;
        response.at(0, 3) = 1.0f;
    }
    Block audio = Block::zeros(1, 6);
    Block response = Block::zeros(1, 4);
};

TEST(ConvolveIrStreamed, TheWetPeakCountsTheTailEvenWhenItIsDropped) {
    const TailPeak tail;
    // If only the kept frames counted, the wet peak would be 0.05, and matching it to 0.5 would
    // multiply by ten and lift frame 5 to 0.5.
    const Block cut = convolve_ir(tail.audio, tail.response, 1.0, 1.0, true, false);
    ASSERT_EQ(cut.frames(), 6);
    // The wet peak (0.5, at frame 8) maps to the audio's peak 0.5: the kept frame 5 is 0.05.
    EXPECT_NEAR(cut.at(0, 5), 0.05f, 1e-7f);
}

TEST(ConvolveIrStreamed, PassesOneAfterTheOtherAndFailuresStopTheRun) {
    const Block audio = random_block(2, 300, 21);
    const Block response = random_block(2, 7, 22);
    const ConvolveIrLayout small{.partition = 4, .chunk_blocks = 2, .workers = 3};
    const AudioReader read = [&](int64_t start, BlockView into) {
        for (int64_t c = 0; c < into.channels; ++c) std::copy_n(audio.row(c) + start, into.frames, into.row(c));
    };
    int chunks = 0;
    bool between = false;
    // The hook between the passes sets the flag and the writer checks it on each chunk, so no
    // output may appear before the first pass is over.
    convolve_ir_streamed(
        2, 300, read, response, {}, [&](ConstBlockView) { EXPECT_TRUE(between); ++chunks; }, [&] { between = true; }, small);
    // 300 + 7 - 1 = 306 output frames in chunks of 2 blocks of 4: 38 full chunks and one of 2
    // frames.
    EXPECT_EQ(chunks, (306 + 7) / 8);

    // A hook that throws ends the run before the writer sees a chunk, so a caller can still back
    // out with nothing written.
    chunks = 0;
    EXPECT_THROW(convolve_ir_streamed(
                     2, 300, read, response, {}, [&](ConstBlockView) { ++chunks; }, [] { throw std::runtime_error("stop"); },
                     small),
                 std::runtime_error);
    EXPECT_EQ(chunks, 0);

    EXPECT_THROW(convolve_ir_streamed(
                     2, 300, read, response, {}, [&](ConstBlockView) { throw std::runtime_error("disk full"); }, {}, small),
                 std::runtime_error);
    // Accepts starts up to 100 and fails beyond, so the error arises with the run under way and
    // still has to reach the caller. It leaves the buffer unfilled, which does not matter as the
    // output is discarded.
    const AudioReader failing = [](int64_t start, BlockView) {
        if (start > 100) throw std::runtime_error("unreadable");
    };
    EXPECT_THROW(convolve_ir_streamed(2, 300, failing, response, {}, [](ConstBlockView) {}, {}, small), std::runtime_error);
}

// The one-pass wet signal and its factor, gathered like `streamed`.
struct WetRun {
    Block wet;
    WetPass pass;
};

// With a single pass the factor is known only after the last chunk is out. The chunks therefore
// arrive unscaled, and pass.scale, returned at the end, is what the caller has to multiply them
// by.
WetRun wet_streamed(ConstBlockView audio, ConstBlockView response, const ConvolveIrOptions& options,
                    const ConvolveIrLayout& layout) {
    WetRun run{Block(audio.channels, convolve_ir_frames(audio.frames, response.frames, options.keep_tail)), {}};
    int64_t written = 0;
    run.pass = convolve_ir_wet_streamed(
        audio.channels, audio.frames,
        [&](int64_t start, BlockView into) {
            for (int64_t c = 0; c < into.channels; ++c) std::copy_n(audio.row(c) + start, into.frames, into.row(c));
        },
        response, options,
        [&](ConstBlockView chunk) {
            ASSERT_LE(written + chunk.frames, run.wet.frames());
            for (int64_t c = 0; c < chunk.channels; ++c) std::copy_n(chunk.row(c), chunk.frames, run.wet.row(c) + written);
            written += chunk.frames;
        },
        layout);
    EXPECT_EQ(written, run.wet.frames());
    return run;
}

TEST(ConvolveIrWetStreamed, ScaledByItsFactorItIsTheWetOnlyMixWithinRounding) {
    const Block audio = random_block(2, 203, 31);
    const Block response = random_block(2, 29, 32);
    struct Case {
        double wet_gain;
        bool normalise;
        bool keep_tail;
        int64_t chunk_blocks;
        int64_t workers;
    };
    for (const Case& c : {Case{1.0, true, true, 1, 1}, Case{0.5, true, false, 3, 4}, Case{2.0, false, true, 2, 3},
                          Case{0.7, true, true, 5, 8}}) {
        SCOPED_TRACE(testing::Message() << "gain " << c.wet_gain << ", tail " << c.keep_tail << ", workers " << c.workers);
        // A mix of 1.0 leaves out the dry signal, so the mixed output can be compared with the wet
        // signal times its factor.
        const ConvolveIrOptions options{1.0, c.wet_gain, c.normalise, c.keep_tail};
        const ConvolveIrLayout layout{.partition = 8, .chunk_blocks = c.chunk_blocks, .workers = c.workers};
        const WetRun run = wet_streamed(audio, response, options, layout);
        // The cut of the work changes no sample.
        const WetRun single = wet_streamed(audio, response, options, {.partition = 8, .chunk_blocks = 1000, .workers = 1});
        EXPECT_EQ(run.pass.scale, single.pass.scale);
        const Block mixed = streamed(audio, response, options, layout);
        ASSERT_EQ(run.wet.frames(), mixed.frames());
        double wet_peak = 0.0;
        // Narrowed to float before use, so the sample, the factor and their product each carry a
        // rounding, which the tolerance below allows for.
        const auto factor = static_cast<float>(run.pass.scale);
        for (int64_t ch = 0; ch < 2; ++ch)
            for (int64_t f = 0; f < mixed.frames(); ++f) {
                ASSERT_EQ(run.wet.at(ch, f), single.wet.at(ch, f)) << ch << ", " << f;
                const float got = run.wet.at(ch, f) * factor;
                // The tolerance is relative to the mixed sample, so a zero has to be matched
                // exactly.
                ASSERT_LE(std::fabs(got - mixed.at(ch, f)), 3.0f * FLT_EPSILON * std::fabs(mixed.at(ch, f))) << ch << ", " << f;
                wet_peak = std::max(wet_peak, std::fabs(double(run.wet.at(ch, f))));
            }
        // The reported peak may come from a dropped tail frame, so the gathered samples can
        // confirm it only when the tail is kept.
        if (c.keep_tail) {
            EXPECT_NEAR(run.pass.wet_peak, wet_peak, 1e-6 * wet_peak);
        }
    }
}

TEST(ConvolveIrWetStreamed, TheFactorCountsTheTailEvenWhenItIsDropped) {
    const TailPeak tail;
    // The wet peak of 0.5 equals the audio's own peak, which makes the factor 1. Taken over the
    // six kept frames alone it would be 0.5 / 0.05 = 10.
    const WetRun run = wet_streamed(tail.audio, tail.response, {1.0, 1.0, true, false}, {});
    ASSERT_EQ(run.wet.frames(), 6);
    EXPECT_NEAR(run.pass.wet_peak, 0.5, 1e-9);
    EXPECT_NEAR(run.pass.scale, 1.0, 1e-9);
    EXPECT_NEAR(run.wet.at(0, 5), 0.05f, 1e-7f);
}

TEST(ConvolveIrStreamed, RefusesMismatchedChannels) {
    const Block response = Block::zeros(1, 3);
    // Caught by hand rather than with EXPECT_THROW so that the message can be compared as well.
    try {
        convolve_ir_streamed(2, 10, [](int64_t, BlockView) {}, response, {}, [](ConstBlockView) {});
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "convolve_ir needs matching channels, got 2 and 1");
    }
}

TEST(ConvolveIr, NonFiniteSamplesCountAsSilence) {
    Block audio = random_block(1, 50, 31);
    // Copied before the bad samples go in, then given zeros at the same two frames, so the inputs
    // differ only in what the convolution has to clean up itself.
    Block clean = Block::copy_of(audio);
    audio.at(0, 10) = NAN;
    audio.at(0, 20) = INFINITY;
    clean.at(0, 10) = 0.0f;
    clean.at(0, 20) = 0.0f;
    const Block response = random_block(1, 6, 32);
    // A mix of 0.5 keeps both the dry and the wet signal in play. A NAN getting through either one
    // would fail below, since NAN is unequal even to itself.
    const Block got = convolve_ir(audio, response, 0.5);
    const Block expected = convolve_ir(clean, response, 0.5);
    for (int64_t f = 0; f < got.frames(); ++f) ASSERT_EQ(got.at(0, f), expected.at(0, f)) << f;
}

}  // namespace
}  // namespace pellisar
