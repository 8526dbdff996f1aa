/*
 * Sample rates are changed in two ways, by a windowed-sinc polyphase filter and by linear
 * interpolation, and these tests pin the output of both. A pair of rates first becomes a ratio
 * up/down, which sets the filter, the output length and the context a block needs around it. The
 * filter is checked against a slow direct evaluation in double and against tones whose result is
 * known. The streamed form must then give the same bits as one whole call, which rests on blocks
 * that start at multiples of down and on enough context at both sides. Its caller alternates
 * next() and process() until done().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "helpers_dsp/polyphase.h"
#include "helpers_dsp/resample.h"
#include "helpers_dsp/resample_ratio.h"
#include "helpers_dsp/resample_stream.h"
#include "test_plan_signal_support.h"

using namespace pellisar;

namespace {

using test::same_bits;

Block resample_noise(int64_t channels, int64_t frames, unsigned seed) {
    return test::noise_block(static_cast<int>(channels), frames, seed, 1.0f);
}

// The frequency is in cycles per frame, that is hertz divided by the sample rate, and the phase is
// zero at frame 0. The tests can therefore write down the resampled sine directly.
Block sine(int64_t frames, double cycles_per_frame, double amplitude) {
    Block b(1, frames);
    for (int64_t f = 0; f < frames; ++f)
        b.at(0, f) = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * cycles_per_frame * static_cast<double>(f)));
    return b;
}

// The textbook definition, in double: zero-stuff by up, filter with the centred
// Kaiser-windowed sinc (2 × 10 × max + 1 taps, beta 5, cutoff 1 / max of Nyquist,
// unit DC gain, times up), keep every down-th frame. Only the kept frames of the
// filtered signal are evaluated.
std::vector<double> reference_resample(const float* x, int64_t n, int64_t up, int64_t down) {
    // The filter works at the stuffed rate, so its length follows the larger term. For 3/2 that is
    // 30 frames to each side and 61 taps.
    const int64_t max_rate = std::max(up, down);
    const int64_t half = 10 * max_rate;
    const int64_t taps = 2 * half + 1;
    const double cutoff = 1.0 / static_cast<double>(max_rate);
    std::vector<double> h(static_cast<size_t>(taps));
    double sum = 0.0;
    for (int64_t j = 0; j < taps; ++j) {
        const double m = static_cast<double>(j - half);
        const double r = m / static_cast<double>(half);
        // The ratio r runs from exactly -1 to 1, so the root never sees a negative number. The
        // window is 1 at the centre and falls to 1 / I0(5) at the ends.
        const double window = std::cyl_bessel_i(0.0, 5.0 * std::sqrt(1.0 - r * r)) / std::cyl_bessel_i(0.0, 5.0);
        const double arg = std::numbers::pi * cutoff * m;
        // At the centre sin(arg) / arg would be 0 / 0, so its limit of 1 is used.
        h[static_cast<size_t>(j)] = cutoff * (m == 0.0 ? 1.0 : std::sin(arg) / arg) * window;
        sum += h[static_cast<size_t>(j)];
    }
    // Zero-stuffing leaves one real sample in every up, which lowers the level by that factor.
    // Scaling the taps to a sum of up restores it.
    for (double& v : h) v = v / sum * static_cast<double>(up);

    std::vector<double> stuffed(static_cast<size_t>(n * up), 0.0);
    for (int64_t i = 0; i < n; ++i) stuffed[static_cast<size_t>(i * up)] = x[i];

    // Rounds up, so a last partly covered frame is kept: 250 frames at 160/147 give 273.
    const int64_t out_frames = (n * up + down - 1) / down;
    std::vector<double> y(static_cast<size_t>(out_frames));
    for (int64_t k = 0; k < out_frames; ++k) {
        const int64_t centre = k * down;  // filtered[centre] with the filter centred on it
        double acc = 0.0;
        for (int64_t j = 0; j < taps; ++j) {
            // The offset of half cancels the filter's delay: the middle tap, j = half, meets the
            // sample at centre. Positions outside the signal count as zero.
            const int64_t m = centre + half - j;
            if (m >= 0 && m < static_cast<int64_t>(stuffed.size())) acc += h[static_cast<size_t>(j)] * stuffed[static_cast<size_t>(m)];
        }
        y[static_cast<size_t>(k)] = acc;
    }
    return y;
}

}  // namespace

struct RatioCase {
    int64_t src, dst, up, down;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const RatioCase& c, std::ostream* os) { *os << c.src << " Hz → " << c.dst << " Hz"; }

class ResampleRatioCases : public ::testing::TestWithParam<RatioCase> {};

TEST_P(ResampleRatioCases, ReducesOrApproximatesTheRateRatio) {
    const RatioCase& c = GetParam();
    EXPECT_EQ(resample_ratio(c.src, c.dst), (ResampleRatio{c.up, c.down}));
}

// The ratio is dst / src in lowest terms: 44100 to 48000 divides by 300 to give 160/147. The pair
// 44100 and 44056 only reduces to 11014/11025, so a close smaller ratio stands in. In the last
// case the exact ratio lies midway between 599/600 and 600/601, which makes the choice between
// them a rule of its own.
INSTANTIATE_TEST_SUITE_P(
    Rates, ResampleRatioCases,
    ::testing::Values(RatioCase{44100, 48000, 160, 147}, RatioCase{48000, 44100, 147, 160},
                      RatioCase{96000, 44100, 147, 320}, RatioCase{44100, 22050, 1, 2},
                      RatioCase{8000, 44100, 441, 80}, RatioCase{44100, 44100, 1, 1},
                      RatioCase{22050, 192000, 1280, 147},
                      RatioCase{44100, 44056, 999, 1000},    // approximation
                      RatioCase{721200, 719999, 599, 600}));  // tie with 600/601: the convergent

TEST(ResampleRatio, RefusesBadRates) {
    EXPECT_THROW(resample_ratio(0, 44100), std::invalid_argument);
    EXPECT_THROW(resample_ratio(44100, -1), std::invalid_argument);
    EXPECT_THROW(resample_ratio(2000000, 1), std::invalid_argument);  // rounds to 0
}

struct ContextCase {
    int64_t up, down, frames;
};
void PrintTo(const ContextCase& c, std::ostream* os) { *os << c.up << "/" << c.down; }

class ResampleContext : public ::testing::TestWithParam<ContextCase> {};

// A multiple of down matters because input frame s falls on output frame s × up / down, which is
// whole only for such s. A read that starts one context before a block thus stays on the output
// grid. The context must also be no shorter than the filter's reach, or frames at a block edge
// would lack input.
TEST_P(ResampleContext, CoversTheFilterAndIsAMultipleOfDown) {
    const ContextCase& c = GetParam();
    const int64_t context = resample_context_frames(c.up, c.down);
    EXPECT_EQ(context, c.frames);
    EXPECT_EQ(context % c.down, 0);
    EXPECT_GE(context, PolyphaseResampler(c.up, c.down).reach_frames());
}

// With the textbook half-length of 10 × max(up, down), the ratio 1/2 reaches 20 input frames to
// each side, well within its 160.
INSTANTIATE_TEST_SUITE_P(Ratios, ResampleContext,
                         ::testing::Values(ContextCase{160, 147, 147}, ContextCase{147, 160, 160},
                                           ContextCase{147, 320, 320}, ContextCase{1, 2, 160},
                                           ContextCase{2, 1, 80}, ContextCase{999, 1000, 1000},
                                           ContextCase{1, 1, 80}));

struct PolyCase {
    int64_t up, down, frames;
};
void PrintTo(const PolyCase& c, std::ostream* os) { *os << c.up << "/" << c.down << " of " << c.frames << " frames"; }

class PolyphaseMatchesTextbook : public ::testing::TestWithParam<PolyCase> {};

TEST_P(PolyphaseMatchesTextbook, ToFloatPrecisionIncludingBothEnds) {
    const PolyCase& c = GetParam();
    const Block x = resample_noise(2, c.frames, 17);
    const Block y = PolyphaseResampler(c.up, c.down).resample(x);
    ASSERT_EQ(y.frames(), (c.frames * c.up + c.down - 1) / c.down);
    for (int64_t ch = 0; ch < 2; ++ch) {
        const std::vector<double> ref = reference_resample(x.row(ch), c.frames, c.up, c.down);
        // The output is float and the reference double, so a small tolerance is needed. The first
        // and last frames are included because the zeros assumed beyond the ends are part of the
        // definition.
        for (int64_t k = 0; k < y.frames(); ++k)
            ASSERT_NEAR(y.at(ch, k), ref[static_cast<size_t>(k)], 1e-6) << "channel " << ch << " frame " << k;
    }
}

// The last two inputs are shorter than the filter, so it runs past both ends at once. Two frames
// at 3/7 leave a single output frame.
INSTANTIATE_TEST_SUITE_P(Ratios, PolyphaseMatchesTextbook,
                         ::testing::Values(PolyCase{3, 2, 200}, PolyCase{2, 3, 201}, PolyCase{1, 2, 150},
                                           PolyCase{5, 1, 60}, PolyCase{160, 147, 250}, PolyCase{147, 160, 251},
                                           PolyCase{7, 3, 5}, PolyCase{3, 7, 2}));

TEST(Polyphase, ASineKeepsItsAmplitudeAndPhase) {
    // 997 Hz at 48 kHz to 44.1 kHz: output frame k sits at time k / 44100, so away from
    // the zero-padded ends it is the same sine sampled at the new rate.
    const double hz = 997.0;
    const int64_t n = 9600;
    const Block x = sine(n, hz / 48000.0, 0.8);
    const Block y = resample_quality(x, 48000, 44100);
    ASSERT_EQ(y.frames(), 8820);
    // At this ratio the filter spans about 11 input frames to each side, so 200 output frames are
    // far more than the ends can disturb.
    const int64_t edge = 200;
    double worst = 0.0;
    for (int64_t k = edge; k < y.frames() - edge; ++k) {
        const double expected = 0.8 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(k) / 44100.0);
        worst = std::max(worst, std::abs(y.at(0, k) - expected));
    }
    EXPECT_LT(worst, 1e-3);
}

// Folded back, the tone would appear at 44.1 - 30 = 14.1 kHz. The limit is one hundredth of its
// amplitude, or 40 dB down, and the ends are skipped because the abrupt start and stop of the tone
// contain other frequencies.
TEST(Polyphase, ToneAboveTheNewNyquistIsRemoved) {
    // 30 kHz at 96 kHz cannot exist at 44.1 kHz: it must not fold back as an alias.
    const Block x = sine(19200, 30000.0 / 96000.0, 0.9);
    const Block y = resample_quality(x, 96000, 44100);
    double peak = 0.0;
    for (int64_t k = 300; k < y.frames() - 300; ++k) peak = std::max(peak, static_cast<double>(std::abs(y.at(0, k))));
    EXPECT_LT(peak, 0.9 * 0.01);
}

TEST(Polyphase, DirectCurrentPassesAtUnityAwayFromTheEnds) {
    Block x(1, 2000);
    x.fill(0.5f);
    for (const auto& [src, dst] : {std::pair<int64_t, int64_t>{44100, 48000}, {48000, 44100}, {44100, 22050}, {22050, 44100}}) {
        const Block y = resample_quality(x, src, dst);
        // Each output frame uses only every up-th tap, and such a subset sums to nearly one, not
        // exactly. The tolerance of 0.1% allows for that ripple between phases.
        for (int64_t k = 100; k < y.frames() - 100; ++k) ASSERT_NEAR(y.at(0, k), 0.5, 0.5e-3) << src << "→" << dst << " " << k;
    }
}

TEST(ResampleQuality, LengthsAndPassThrough) {
    EXPECT_EQ(resample_quality(Block::zeros(2, 44100), 44100, 48000).frames(), 48000);
    EXPECT_EQ(resample_quality(Block::zeros(1, 11), 2, 3).frames(), 17);  // ⌈16.5⌉
    EXPECT_EQ(resample_quality(Block::zeros(1, 10), 3, 2).frames(), 7);   // ⌈6.67⌉
    Block one(2, 1);
    one.at(0, 0) = 0.3f;
    one.at(1, 0) = -0.7f;
    // A single frame comes back as it is, although the ratio 320/147 would otherwise give three
    // frames.
    EXPECT_TRUE(same_bits(resample_quality(one, 44100, 96000), one));
    const Block x = resample_noise(2, 100, 3);
    // Equal rates must return the samples themselves, not a filtered copy that is merely close.
    EXPECT_TRUE(same_bits(resample_quality(x, 48000, 48000), x));
    EXPECT_EQ(resample_quality(Block::zeros(2, 0), 44100, 48000).frames(), 0);
    EXPECT_THROW(resample_quality(x, 0, 48000), std::invalid_argument);
}

// The length is known before the samples are: the same count, the same refusals.
TEST(ResampleQuality, ResampledFramesIsTheLengthItGivesWithoutTheSamples) {
    struct Case {
        int64_t frames, src, dst;
    };
    // The list includes the lengths that escape the ceiling formula: one frame stays one, none
    // stays none, and equal rates keep the count. The last pair does not reduce, so the length
    // must follow the approximated ratio and not the exact rates.
    for (const Case& c : {Case{44100, 44100, 48000}, Case{11, 2, 3}, Case{10, 3, 2}, Case{1, 44100, 96000},
                          Case{0, 44100, 48000}, Case{100, 48000, 48000}, Case{1000, 44100, 44099}}) {
        SCOPED_TRACE(std::to_string(c.frames) + " " + std::to_string(c.src) + "→" + std::to_string(c.dst));
        EXPECT_EQ(resampled_frames(c.frames, c.src, c.dst), resample_quality(Block::zeros(1, c.frames), c.src, c.dst).frames());
    }
    // The ratio is about 1/89478, too small to approximate by anything but 0, so it is refused
    // like 2000000 to 1. Both functions must refuse it, or a caller could plan for a length that
    // never arrives.
    EXPECT_THROW(resampled_frames(10, 4294967295, 48000), std::invalid_argument);
    EXPECT_THROW(resample_quality(Block::zeros(1, 10), 4294967295, 48000), std::invalid_argument);
    EXPECT_THROW(resampled_frames(10, 0, 48000), std::invalid_argument);
}

// Bit equality shows that the rates act only through their ratio, including the approximated one.
TEST(ResampleQuality, AgreesWithTheResamplerOfItsRatio) {
    const Block x = resample_noise(1, 3000, 5);
    EXPECT_TRUE(same_bits(resample_quality(x, 44100, 44056), PolyphaseResampler(999, 1000).resample(x)));
    EXPECT_TRUE(same_bits(resample_quality(x, 8000, 44100), PolyphaseResampler(441, 80).resample(x)));
}

TEST(Polyphase, CommonFactorsAreReducedAndBadRatiosRefused) {
    const Block x = resample_noise(1, 300, 9);
    const PolyphaseResampler scaled(6, 4);
    EXPECT_EQ(scaled.up(), 3);
    EXPECT_EQ(scaled.down(), 2);
    EXPECT_TRUE(same_bits(scaled.resample(x), PolyphaseResampler(3, 2).resample(x)));
    EXPECT_THROW(PolyphaseResampler(0, 2), std::invalid_argument);
    EXPECT_THROW(PolyphaseResampler(2, -1), std::invalid_argument);
    Block out(2, 10);
    // x has one channel and out has two, and a mismatch must be refused before anything is written
    // for the second.
    EXPECT_THROW(scaled.render(x, 0, 0, out.view()), std::invalid_argument);
}

struct StreamCase {
    int64_t up, down, frames, chunk;
};
void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.up << "/" << c.down << " of " << c.frames << " frames in chunks of " << c.chunk;
}

class ResampleStreamCases : public ::testing::TestWithParam<StreamCase> {};

// The caller's side of the protocol: next() names the range to read, and process() takes exactly
// those frames and returns the output of the block alone. The context is read again for the
// neighbouring block but is never output twice.
TEST_P(ResampleStreamCases, PiecesJoinToTheWholeCallBitForBit) {
    const StreamCase& c = GetParam();
    const Block x = resample_noise(2, c.frames, 23);
    const Block whole = PolyphaseResampler(c.up, c.down).resample(x);

    ResampleStream stream(c.up, c.down, c.frames, c.chunk);
    // The chunk size is a request. Blocks are fitted to a multiple of down so that each one begins
    // on a whole output frame.
    EXPECT_EQ(stream.block_frames() % stream.down(), 0);
    EXPECT_EQ(stream.context_frames(), resample_context_frames(stream.up(), stream.down()));
    EXPECT_EQ(stream.output_frames(), whole.frames());
    Block joined = Block::zeros(2, whole.frames());
    int64_t at = 0;
    while (!stream.done()) {
        const ResampleStream::Step step = stream.next();
        // The range is clamped to the signal, so the first and last reads are shorter and the
        // filter sees the same missing samples there as in the whole call.
        EXPECT_EQ(step.read_start, std::max<int64_t>(0, step.block_start - stream.context_frames()));
        EXPECT_EQ(step.read_end, std::min(c.frames, step.block_end + stream.context_frames()));
        const Block piece = stream.process(x.view().sub(step.read_start, step.read_end - step.read_start));
        // A block of 882 frames at 160/147 gives exactly 960. The last block need not be a
        // multiple of down, so its output is rounded up and this equation does not apply.
        if (step.block_end < c.frames) {
            EXPECT_EQ(piece.frames() * stream.down(), (step.block_end - step.block_start) * stream.up());
        }
        ASSERT_LE(at + piece.frames(), joined.frames());
        for (int64_t ch = 0; ch < 2; ++ch) std::copy_n(piece.row(ch), piece.frames(), joined.row(ch) + at);
        at += piece.frames();
        EXPECT_EQ(stream.produced_frames(), at);
        // Progress is counted to the end of the block, not of the read, since the context after it
        // has still to be processed as input of the next block.
        EXPECT_EQ(stream.consumed_frames(), step.block_end);
    }
    EXPECT_EQ(at, whole.frames());
    EXPECT_TRUE(same_bits(joined, whole));
}

// A chunk of 1 is shorter than down and still has to yield a block of at least 160 frames, or the
// stream would not advance. The empty signal must finish with no output.
INSTANTIATE_TEST_SUITE_P(Chunks, ResampleStreamCases,
                         ::testing::Values(StreamCase{160, 147, 10000, 1000},  // blocks of 882
                                           StreamCase{147, 160, 10001, 1000}, StreamCase{147, 160, 10001, 1},
                                           StreamCase{1, 2, 5001, 300}, StreamCase{2, 1, 777, 100},
                                           StreamCase{441, 80, 3000, 400}, StreamCase{999, 1000, 4321, 1500},
                                           StreamCase{3, 2, 100, 100000},  // one block
                                           StreamCase{3, 2, 0, 64}));

TEST(ResampleStream, RefusesAWrongReadAndStepsPastTheEnd) {
    ResampleStream stream(160, 147, 1000, 500);
    const ResampleStream::Step step = stream.next();
    // One frame too many is refused, and the stream must not count it as consumed.
    EXPECT_THROW(stream.process(Block::zeros(1, step.read_end - step.read_start + 1)), std::invalid_argument);
    EXPECT_EQ(stream.consumed_frames(), 0);
    while (!stream.done()) {
        // This asks for a step again after the refused one. It has to be the same block, because
        // the totals below would not match if one had been skipped.
        const ResampleStream::Step s = stream.next();
        stream.process(Block::zeros(1, s.read_end - s.read_start));
    }
    EXPECT_EQ(stream.produced_frames(), stream.output_frames());
    EXPECT_THROW(stream.next(), std::logic_error);
    EXPECT_THROW(ResampleStream(1, 2, -5, 100), std::invalid_argument);
}

struct LinearCase {
    std::vector<float> input;
    int64_t src, dst;
    std::vector<float> expected;
};
void PrintTo(const LinearCase& c, std::ostream* os) { *os << c.input.size() << " frames, " << c.src << " → " << c.dst; }

class ResampleLinear : public ::testing::TestWithParam<LinearCase> {};

// The first and last output frames sit on the first and last input frames, with the rest spread
// evenly between. Output frame k therefore reads position k × (n - 1) / (m - 1) for n frames in
// and m out, unlike the filter above, where it sits at k × down / up.
TEST_P(ResampleLinear, InterpolatesBetweenNeighbours) {
    const LinearCase& c = GetParam();
    Block x(1, static_cast<int64_t>(c.input.size()));
    std::copy(c.input.begin(), c.input.end(), x.row(0));
    const Block y = resample_linear(x, c.src, c.dst);
    ASSERT_EQ(y.frames(), static_cast<int64_t>(c.expected.size()));
    for (int64_t k = 0; k < y.frames(); ++k) EXPECT_NEAR(y.at(0, k), c.expected[static_cast<size_t>(k)], 1e-6) << k;
}

// In the first case three frames become six, so the step is 2 / 5 = 0.4. With five frames in and
// two out only the ends remain, 0 and 4. The length is rounded to nearest with halves to even,
// where the filter rounds up.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResampleLinear,
    ::testing::Values(LinearCase{{0, 1, 2}, 1, 2, {0, 0.4f, 0.8f, 1.2f, 1.6f, 2.0f}},
                      LinearCase{{0, 1, 2}, 2, 1, {0, 2}},             // 1.5 frames: 2, the even one
                      LinearCase{{0, 1, 2, 3, 4}, 2, 1, {0, 4}},       // 2.5 frames: 2, the even one
                      LinearCase{{0, 1, 2, 3, 4, 5, 6}, 2, 1, {0, 2, 4, 6}},  // 3.5: 4
                      LinearCase{{3, 5}, 4, 1, {3}},                   // 0.5 frames: at least one, at 0
                      LinearCase{{1, -1, 1}, 3, 3, {1, -1, 1}},
                      LinearCase{{0.25f}, 1, 2, {0.25f}}));

// The linear path has to refuse a zero rate itself, as it would otherwise have a length of zero
// frames to raise to one.
TEST(ResampleLinear, RefusesBadRates) {
    EXPECT_THROW(resample_linear(Block::zeros(1, 4), 44100, 0), std::invalid_argument);
}
