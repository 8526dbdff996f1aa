/*
 * Runs the noise reduction planner on seeded noise with a tone in its second half, and checks its
 * helper that cuts or pads a block to a frame count. The noise-only start of a document usually
 * serves as the profile, and the planned range is then compared with the original audio, with one
 * direct run of the kernel, or with the reported peaks. One test pushes its edit onto the document
 * to see what applying it leaves alone; the others read the edit or watch refusals, progress and
 * cancellation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/cancel_token.h"
#include "common/core_constants.h"
#include "helpers_dsp/noise_reduce.h"
#include "nodes/plan_support/fit_frames.h"
#include "nodes/plans/plan_noise_reduce.h"
#include "test_plan_fixtures.h"

namespace pellisar {
namespace {

// At this rate the default 16,000 frames last one second and the 1 kHz tone has a period of 16
// frames.
constexpr int64_t kRate = 16000;

// Noise of amplitude 0.05 on every row, with a 1 kHz tone of 0.5 in [frames / 2, frames).
Block noisy_tone(int channels, int64_t frames, unsigned seed) {
    // A fixed seed gives the same noise on each run. The generator runs on from row to row, so the
    // channels carry different noise.
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    Block b(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f) {
            const double tone = f >= frames / 2 ? 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * f / kRate) : 0.0;
            b.at(c, f) = noise(rng) + static_cast<float>(tone);
        }
    return b;
}

WaveDocumentPtr noisy_document(int channels = 2, int64_t frames = 16000) {
    return test::make_document(noisy_tone(channels, frames, 7), kRate, {{100, 9000}}, {{4000, "m"}});
}

bool rows_equal(const Block& a, const Block& b, int row) {
    // Compares bit for bit over the length of the first block, so the second must have at least as
    // many frames; callers check that where the lengths could differ.
    return std::equal(a.row(row), a.row(row) + a.frames(), b.row(row));
}

TEST(FitFrames, CutsOrPadsWithSilenceAtTheEnd) {
    const Block audio = test::ramp_block(2, 6);
    const Block cut = fit_frames(audio, 4);
    ASSERT_EQ(cut.frames(), 4);
    EXPECT_EQ(cut.at(1, 3), test::ramp_value(1, 3));
    const Block padded = fit_frames(audio, 9);
    ASSERT_EQ(padded.frames(), 9);
    EXPECT_EQ(padded.at(1, 5), test::ramp_value(1, 5));
    for (int64_t f = 6; f < 9; ++f) EXPECT_EQ(padded.at(0, f), 0.0f);
    // A negative count is taken as zero and gives an empty block.
    EXPECT_EQ(fit_frames(audio, -3).frames(), 0);
    Block same = test::ramp_block(1, 5);
    // The address is noted before the block is moved away, as the block must not be asked for it
    // afterwards.
    const float* data = same.data();
    EXPECT_EQ(fit_frames(std::move(same), 5).data(), data);  // no copy when the length fits
}

TEST(PlanNoiseReduce, EmptyRangesAndProfilesGiveTheNoOpEdit) {
    const auto doc = noisy_document();
    const Block profile = doc->read(0, 4000);
    const Block no_frames(2, 0);
    // Three kinds of nothing to do: a range without frames, a profile with the right channels but
    // no frames, and a view of no block at all. The last has no channels either, yet must give the
    // no-op edit and not the refusal for a wrong channel count.
    for (const auto& [start, end, prof] : {std::tuple{100, 100, profile.view()}, std::tuple{0, 8000, no_frames.view()},
                                           std::tuple{0, 8000, ConstBlockView{}}}) {
        const auto edit = plan_noise_reduce(*doc, start, end, prof, {});
        EXPECT_EQ(edit->after(), edit->before());
        EXPECT_EQ(edit->label(), "Noise Reduction");
    }
}

TEST(PlanNoiseReduce, GatesTheRangeOnlyAndKeepsEverythingElse) {
    const auto doc = noisy_document();
    doc->set_selection(2000, 14000);
    doc->set_cursor(2000);
    const Block before = doc->read(0, 16000);
    const Block profile = doc->read(0, 4000);
    PlanStats stats;
    const auto edit = plan_noise_reduce(*doc, 2000, 14000, profile, {}, "Noise Reduction", nullptr, {}, &stats);
    // The edit is applied here, so the loops, markers, selection and cursor below are read from
    // the document itself.
    doc->edits().push(edit, *doc);
    ASSERT_EQ(doc->frames(), 16000);
    const Block after = doc->read(0, 16000);
    for (int c = 0; c < 2; ++c) {
        // Outside 2,000 to 14,000 the samples must be identical, so the gate may not smear over
        // the edges of its range.
        EXPECT_TRUE(std::equal(before.row(c), before.row(c) + 2000, after.row(c)));
        EXPECT_TRUE(std::equal(before.row(c) + 14000, before.row(c) + 16000, after.row(c) + 14000));
    }
    // The noise before the tone is mostly gone.
    double in = 0.0, out = 0.0;
    // The window lies 1,000 frames clear of the range's start and of the tone at 8,000, so neither
    // edge weighs on the measured energy.
    for (int64_t f = 3000; f < 7000; ++f) {
        in += before.at(0, f) * before.at(0, f);
        out += after.at(0, f) * after.at(0, f);
    }
    // A quarter of the energy is half the amplitude, a reduction of at least 6 dB.
    EXPECT_LT(out, in * 0.25);
    EXPECT_EQ(doc->loops(), (std::vector<LoopRange>{{100, 9000}}));
    EXPECT_EQ(test::marker_frames(doc->markers()), (std::vector<int64_t>{4000}));
    EXPECT_EQ(doc->selection(), (FrameRange{2000, 14000}));
    EXPECT_EQ(doc->cursor(), 2000);
    EXPECT_GT(stats["in_peak"].get<double>(), 0.5);
    // The tone of 0.5 has to survive: a gate that silenced everything would pass the energy check
    // above but fail here.
    EXPECT_GT(stats["out_peak"].get<double>(), 0.3);
    EXPECT_LT(stats["out_peak"].get<double>(), stats["in_peak"].get<double>() + 0.1);
}

TEST(PlanNoiseReduce, ALongRangeReadInPiecesIsGatedAsTheKernelGatesIt) {
    // Longer than a piece of the read, from an odd frame.
    const int64_t frames = (int64_t{1} << 20) + 70000;
    const auto doc = test::make_document(noisy_tone(2, frames, 13), kRate);
    const int64_t start = 12345;
    // The range still has 1,096,232 frames, 47,656 more than 2 to the power of 20, after both ends
    // are trimmed.
    const int64_t end = frames - 9999;
    const Block profile = doc->read(0, 8000);
    const auto edit = plan_noise_reduce(*doc, start, end, profile, {});
    // The planner got no values, so it has to fall back on these same four defaults. Equality is
    // exact: how the input is read in must not show in the result.
    const Block expected = noise_reduce(doc->read(start, end), profile, kRate, NR_AMOUNT_DEFAULT,
                                        NR_FREQ_SMOOTH_DEFAULT, NR_TIME_SMOOTH_DEFAULT, NR_THRESH_DEFAULT);
    const Block got = edit->after()->read(start, end);
    ASSERT_EQ(got.frames(), expected.frames());
    for (int c = 0; c < 2; ++c) EXPECT_TRUE(rows_equal(got, expected, c)) << c;
}

// The largest |sample| of row `row`.
double plan_noise_reduce_row_peak(const Block& b, int row) {
    // The maximum is kept in float and widened on return, which loses nothing, so the tests can
    // compare it with the statistics exactly.
    float peak = 0.0f;
    for (int64_t f = 0; f < b.frames(); ++f) peak = std::max(peak, std::abs(b.at(row, f)));
    return peak;
}

TEST(PlanNoiseReduce, ConfinedToTheRightChannelLeavesTheLeftIdenticalAndReportsTheRightsPeaks) {
    Block louder_left = noisy_tone(2, 16000, 7);
    // The left row is made 1.8 times louder so that a peak taken over both channels would differ
    // from that of the right one.
    for (int64_t f = 0; f < louder_left.frames(); ++f) louder_left.at(0, f) *= 1.8f;
    const auto doc = test::make_document(std::move(louder_left), kRate);
    const Block before = doc->read(0, 16000);
    // A mono profile is accepted for a stereo document. Its second half holds the tone as well, so
    // the checks below ask whether the right row changed, not how much quieter it became.
    const Block mono_profile = test::make_document(noisy_tone(1, 4000, 11), kRate)->read(0, 4000);
    PlanStats stats;
    const auto edit = plan_noise_reduce(*doc, 0, 16000, mono_profile, {}, "Noise Reduction", nullptr, {}, &stats,
                                        std::vector<int>{1});
    const Block after = edit->after()->read(0, 16000);
    EXPECT_TRUE(rows_equal(before, after, 0));
    EXPECT_FALSE(rows_equal(before, after, 1));
    EXPECT_EQ(stats["in_peak"].get<double>(), plan_noise_reduce_row_peak(before, 1));
    EXPECT_EQ(stats["out_peak"].get<double>(), plan_noise_reduce_row_peak(after, 1));
}

TEST(PlanNoiseReduce, AProfileOfAnotherChannelCountIsRefusedBeforeAnyWork) {
    const auto doc = noisy_document(2);
    const auto content = doc->content();
    // Neither 3 nor 4 rows fit a document of two channels, and the message must name the count it
    // was given.
    for (int rows : {3, 4}) {
        SCOPED_TRACE(rows);
        const Block profile = noisy_tone(rows, 2000, 3);
        bool progressed = false;
        try {
            plan_noise_reduce(*doc, 0, 8000, profile, {}, "Noise Reduction", nullptr, [&](double) { progressed = true; });
            FAIL() << "not refused";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "Noise Reduction: the noise profile has " + std::to_string(rows) +
                                                 " channels but the audio has 2 channels; capture the profile "
                                                 "from this file, or use a mono profile.");
        }
        // The first progress report comes after the audio is read, so silence here shows that the
        // channel count is checked before that.
        EXPECT_FALSE(progressed);
    }
    // Still the very same content object after both refusals.
    EXPECT_EQ(doc->content(), content);
    EXPECT_THROW(plan_noise_reduce(*doc, 0, 8000, doc->read(0, 100), {{"amount", "all"}}), std::invalid_argument);
}

TEST(PlanNoiseReduce, ProgressEndPointsAndCancellation) {
    const auto doc = noisy_document(1, 4000);
    const Block profile = doc->read(0, 1000);
    std::vector<double> seen;
    plan_noise_reduce(*doc, 0, 4000, profile, {}, "Noise Reduction", nullptr, [&](double f) { seen.push_back(f); });
    // The fixed points around the gate, and the gate's parts reported between them.
    ASSERT_GE(seen.size(), 5u);
    // The first two and last two reports are fixed. How many the gate adds in between is left
    // open, so for those the test asks for at least one and for an order that never falls.
    EXPECT_EQ((std::vector<double>(seen.begin(), seen.begin() + 2)), (std::vector<double>{0.05, 0.15}));
    EXPECT_EQ((std::vector<double>(seen.end() - 2, seen.end())), (std::vector<double>{0.9, 1.0}));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    CancelToken token;
    token.cancel();
    seen.clear();
    try {
        // The token is cancelled before the call, and the label differs from the usual one to show
        // that the exception carries the name passed in.
        plan_noise_reduce(*doc, 0, 4000, profile, {}, "Denoise", &token, [&](double f) { seen.push_back(f); });
        FAIL() << "not cancelled";
    } catch (const Cancelled& c) {
        EXPECT_EQ(std::string(c.what()), "Denoise");
    }
    EXPECT_EQ(seen, (std::vector<double>{0.05}));  // stopped right after the read
}

}  // namespace
}  // namespace pellisar
