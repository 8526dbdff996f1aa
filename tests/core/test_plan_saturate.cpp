// Saturate over documents: the no-op and trim-only cases, the exciter against the
// region's own mean with its progress share, and cancellation in either pass.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "helpers_dsp/saturation.h"
#include "nodes/plans/plan_saturate.h"
#include "common/cancel_token.h"
#include "test_chunked_plan_support.h"

namespace pellisar {
namespace {

using test::after_audio;
using test::recorded_document;

constexpr int64_t SATURATE_RATE = 44100;

TEST(PlanSaturate, NothingOnGivesTheNoOpEditWithoutReading) {
    auto [store, doc] = recorded_document(test::lcg_noise_block(2, 5000, 0.5), SATURATE_RATE);
    // A negative amount counts as off and is not refused. A trim of 1e-14 dB is a gain of about 1
    // + 1.2e-15, far below float resolution, and is treated as no trim.
    const std::vector<ProcessValues> cases = {
        ProcessValues::object(),
        {{"tube", false}, {"soft_clip", false}, {"trim_db", 0.0}},
        {{"tube", true}, {"tube_amount", 0.0}},
        {{"tube", true}, {"tube_amount", -0.5}, {"trim_db", 1e-14}},
        {{"drive", 8.0}, {"tube_amount", 1.0}},  // settings of stages that are off
    };
    for (const ProcessValues& values : cases) {
        const auto edit = plan_saturate(*doc, 0, 5000, values);
        EXPECT_EQ(edit->after(), doc->content()) << values.dump();
        EXPECT_EQ(edit->label(), "Saturate");
    }
    // Checked once after the loop, so it covers every case: the decision to do nothing must come
    // from the values alone, before any audio is fetched.
    EXPECT_TRUE(store->reads().empty());
}

TEST(PlanSaturate, TrimAloneScalesTheInput) {
    const Block samples = test::lcg_noise_block(2, 3000, 0.9);
    auto [store, doc] = recorded_document(samples, SATURATE_RATE);
    const Block out = after_audio(*plan_saturate(*doc, 0, 3000, {{"trim_db", -6.0}}), 0, 3000);
    // -6 dB is a factor of about 0.5012. It stays in double until the product is narrowed, because
    // the comparison below is exact.
    const double trim = std::pow(10.0, -6.0 / 20.0);
    for (int c = 0; c < 2; ++c)
        for (int64_t f = 0; f < 3000; ++f)
            ASSERT_EQ(out.at(c, f), static_cast<float>(static_cast<double>(samples.at(c, f)) * trim)) << f;
}

// One mean for the whole region: the chunked result equals the kernels over the
// region in one piece, exciter then soft clip.
TEST(PlanSaturate, TheExciterUsesTheRegionsMeanSoChunksJoinSeamlessly) {
    const Block samples = test::lcg_noise_block(2, 20000, 0.8);
    auto [store, doc] = recorded_document(samples, SATURATE_RATE);
    // Chunks of 777 split the 10000 frames into twelve full ones and a last one of 676, so a mean
    // taken per chunk would differ from chunk to chunk and from the reference.
    const auto edit = plan_saturate(*doc, 5000, 15000, {{"tube", true}, {"tube_amount", 0.5}, {"soft_clip", true}},
                                    "Saturate", {.chunk = 777});

    const Block region = doc->read(5000, 15000);
    // The reader receives offsets relative to the region, so 5000 is added to reach document
    // frames; without it the mean would come from audio outside the edit.
    const auto dc = tube_dc_offsets([&](int64_t a, int64_t b) { return doc->read(5000 + a, 5000 + b); }, 10000, 2,
                                    10000);
    const Rows64 excited = tube_exciter_block(region, 0.5, dc);
    // The exciter's output is narrowed to float before the soft clip, as between the planner's
    // stages. Feeding the doubles straight on could change the last bits, and the difference
    // allowed below is 0.
    Block excited32(2, 10000);
    for (int c = 0; c < 2; ++c)
        for (int64_t f = 0; f < 10000; ++f) excited32.at(c, f) = static_cast<float>(excited[c][f]);
    const Rows64 clipped = soft_clip_block(excited32, DRIVE_DEFAULT);
    Block expected(2, 10000);
    for (int c = 0; c < 2; ++c)
        for (int64_t f = 0; f < 10000; ++f) expected.at(c, f) = static_cast<float>(clipped[c][f]);
    EXPECT_EQ(test::max_difference(after_audio(*edit, 5000, 15000), expected), 0.0);
    EXPECT_EQ(test::max_difference(after_audio(*edit, 0, 5000), doc->read(0, 5000)), 0.0);
}

TEST(PlanSaturate, TheMeanPassTakesTheFirstThreeTenthsOfTheProgress) {
    auto [store, doc] = recorded_document(test::lcg_noise_block(1, 10000, 0.5), SATURATE_RATE);
    std::vector<double> seen;
    plan_saturate(*doc, 0, 10000, {{"tube", true}}, "Saturate",
                  {.chunk = 2500, .progress = [&](double f) { seen.push_back(f); }});
    // Four chunks per pass: the mean pass reports 0.3 * k / 4, from 0.075 to 0.3, and the output
    // pass 0.3 + 0.7 * k / 4, from 0.475 to 1. The scaling can round, hence the small tolerance.
    const std::vector<double> expected = {0.075, 0.15, 0.225, 0.3, 0.475, 0.65, 0.825, 1.0};
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], expected[i], 1e-12) << i;

    // Soft clip needs no mean, so its single pass owns the whole bar and two chunks report exactly
    // 0.5 and 1.
    seen.clear();
    plan_saturate(*doc, 0, 10000, {{"soft_clip", true}}, "Saturate",
                  {.chunk = 5000, .progress = [&](double f) { seen.push_back(f); }});
    EXPECT_EQ(seen, (std::vector<double>{0.5, 1.0}));
}

TEST(PlanSaturate, CancellingInTheMeanPassRaisesSaturate) {
    auto [store, doc] = recorded_document(test::lcg_noise_block(1, 10000, 0.5), SATURATE_RATE);
    struct Case {
        ProcessValues values;
        std::string raised;
    };
    // With the label set to "Warmth", the text tells which pass noticed the cancel: the mean pass
    // raises the fixed name "Saturate", while the output pass raises the caller's label. Soft clip
    // alone skips the mean pass and so reaches the second.
    const std::vector<Case> cases = {{{{"tube", true}}, "Saturate"}, {{{"soft_clip", true}}, "Warmth"}};
    for (const Case& k : cases) {
        CancelToken token;
        // Cancelled before the run starts, so the first poll of whichever pass comes first must
        // throw.
        token.cancel();
        try {
            plan_saturate(*doc, 0, 10000, k.values, "Warmth", {.token = &token});
            ADD_FAILURE() << "not cancelled";
        } catch (const Cancelled& e) {
            EXPECT_EQ(std::string(e.what()), k.raised);
        }
    }
}

}  // namespace
}  // namespace pellisar
