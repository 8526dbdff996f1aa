// The stateless filter with context (Kill Hiss, Symmetrize Phase) and the
// position-dependent transform (the fades) over documents: edges as in a whole-file
// run, every channel changed, statistics of the kept frames, and shape errors.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "helpers_dsp/fades.h"
#include "helpers_dsp/hiss_symmetrize.h"
#include "nodes/plans/plan_filter.h"
#include "nodes/plans/plan_materialise.h"
#include "common/core_constants.h"
#include "sample_store/scratch_space.h"
#include "test_chunked_plan_support.h"

namespace pellisar {
namespace {

using test::after_audio;
using test::recorded_document;

using test::RATE;

BlockFilter hiss_filter() {
    // The star takes the design as present, so these tests depend on RATE being a rate the filter
    // can be designed for.
    const auto sos = *hiss_filter_sos(RATE);
    // The coefficients are captured by value because the returned filter outlives this function.
    return [sos](ConstBlockView b) { return apply_sos_zero_phase(b, sos); };
}

BlockFilter symmetrize_filter() {
    const SymmetrizeCoeffs k = *symmetrize_coeffs(RATE);
    return [k](ConstBlockView b) { return apply_allpass_cascade(b, k.b, k.a); };
}

// With context reaching both ends of the file every chunk sees the whole file, so
// the range is exactly that stretch of one whole-file run, on every channel.
TEST(PlanFilter, ContextMakesTheRangeAStretchOfTheWholeFileRun) {
    const Block samples = test::lcg_noise_block(2, 6000, 0.5);
    auto [store, doc] = recorded_document(samples, RATE);
    struct Case {
        std::string label;
        BlockFilter filter;
    };
    for (const Case& k : std::vector<Case>{{"Kill Hiss", hiss_filter()}, {"Symmetrize Phase", symmetrize_filter()}}) {
        // The 3,000 frames make four chunks of 700 and one of 200. The options name channel 0
        // alone, yet both channels are compared with the filtered file: this planner filters every
        // channel whatever that option says.
        const auto edit = plan_filter(*doc, 1500, 4500, k.filter, k.label, 6000,
                                      {.chunk = 700, .channels = std::vector<int>{0}});
        const Block whole = k.filter(samples);
        EXPECT_EQ(test::max_difference(after_audio(*edit, 1500, 4500), Block::copy_of(whole.view().sub(1500, 3000))),
                  0.0)
            << k.label;
        // The context is read and filtered too, but must not be written back, so both sides of the
        // range are compared with the document exactly.
        EXPECT_EQ(test::max_difference(after_audio(*edit, 0, 1500), doc->read(0, 1500)), 0.0);
        EXPECT_EQ(test::max_difference(after_audio(*edit, 4500, 6000), doc->read(4500, 6000)), 0.0);
    }
}

TEST(PlanFilter, ChunksReadTheirContextWithinTheFile) {
    auto [store, doc] = recorded_document(test::lcg_noise_block(1, 5000, 0.5), RATE);
    plan_filter(*doc, 1000, 4000, hiss_filter(), "Kill Hiss", 800, {.chunk = 1500});
    // Each read is a start and a length. The chunk 1,000 to 2,500 widened by 800 on both sides is
    // 200 to 3,300, thus 3,100 frames; the next, 2,500 to 4,000, becomes 1,700 to 4,800.
    EXPECT_EQ(store->reads(), (std::vector<test::StoreRead>{{200, 3100}, {1700, 3100}}));
    // Without this the second comparison would still find the first plan's reads in the log.
    store->forget_reads();
    plan_filter(*doc, 0, 5000, hiss_filter(), "Kill Hiss", 800, {.chunk = 3000});
    // At the file's ends the context is cut: 0 to 3,000 can widen to the right alone, and 3,000 to
    // 5,000 would reach 5,800 but stops at 5,000, which leaves 2,800 frames from 2,200.
    EXPECT_EQ(store->reads(), (std::vector<test::StoreRead>{{0, 3800}, {2200, 2800}}));
}

TEST(PlanFilter, PeaksComeFromTheKeptFramesOnly) {
    Block samples = test::lcg_noise_block(1, 4000, 0.1);
    samples.at(0, 500) = 0.9f;  // inside the context, outside the range
    auto [store, doc] = recorded_document(samples, RATE);
    PlanStats stats;
    // The context of 1,000 frames reaches back to frame 0 and so takes in the 0.9 spike. The
    // filter is a plain copy, so both peaks must equal that of the quiet noise inside the range; a
    // peak of 0.9 would mean the context was counted.
    plan_filter(*doc, 1000, 3000, [](ConstBlockView b) { return Block::copy_of(b); }, "Copy", 1000, {.stats = &stats});
    EXPECT_DOUBLE_EQ(stats["in_peak"].get<double>(), test::row_peak(samples, 0, 1000, 3000));
    EXPECT_DOUBLE_EQ(stats["out_peak"].get<double>(), test::row_peak(samples, 0, 1000, 3000));
}

TEST(PlanFilter, AFilterThatChangesTheShapeFailsUnderTheLabel) {
    auto [store, doc] = recorded_document(test::lcg_noise_block(2, 3000, 0.5), RATE);
    // One filter loses a frame and the other a channel of the two, so both dimensions of the shape
    // have to be checked by the planner.
    const std::vector<BlockFilter> filters = {
        [](ConstBlockView b) { return Block::copy_of(b.sub(0, b.frames - 1)); },
        [](ConstBlockView b) { return Block::zeros(1, b.frames); },
    };
    for (const BlockFilter& filter : filters) {
        try {
            plan_filter(*doc, 0, 3000, filter, "Kill Hiss");
            ADD_FAILURE() << "a changed shape was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "Kill Hiss: the filter changed the block shape");
        }
    }
    // A refused plan leaves nothing on the document's edit stack.
    EXPECT_EQ(doc->edits().depth(), 0);
}

// A fade applied chunk by chunk takes the matching stretch of one curve as long as the
// whole range, on every channel.
TEST(PlanMaterialise, AFadeIsOneCurveAcrossChunks) {
    const Block samples = test::lcg_noise_block(2, 5000, 0.8);
    auto [store, doc] = recorded_document(samples, RATE);
    // The transform is told where its chunk lies in the range and how long the whole range is.
    // With chunks of 700 over 3,000 frames the offsets are 0, 700, 1,400, 2,100 and 2,800, and
    // each call cuts its gains out of the same 3,000-frame curve instead of starting a new fade.
    const RangeTransform fade_in = [](ConstBlockView chunk, int64_t offset, int64_t length) {
        const std::vector<float> gains = fade_curve_part(length, offset, chunk.frames, "s_curve");
        Block out = Block::copy_of(chunk);
        for (int64_t c = 0; c < out.channels(); ++c)
            for (int64_t f = 0; f < out.frames(); ++f) out.at(c, f) *= gains[static_cast<size_t>(f)];
        return out;
    };
    // Channel 1 alone is named, but the loop below expects the fade on both: this planner does not
    // confine itself to the named channels.
    const auto edit =
        plan_materialise(*doc, 1000, 4000, fade_in, "Fade In", {.chunk = 700, .channels = std::vector<int>{1}});
    const std::vector<float> curve = fade_curve(3000, "s_curve");
    const Block out = after_audio(*edit, 0, 5000);
    for (int c = 0; c < 2; ++c)
        for (int64_t f = 0; f < 5000; ++f) {
            const float gain = f < 1000 || f >= 4000 ? 1.0f : curve[static_cast<size_t>(f - 1000)];
            // An assertion that stops at the first mismatch, since a wrong curve would otherwise
            // report thousands of frames.
            ASSERT_EQ(out.at(c, f), samples.at(c, f) * gain) << "channel " << c << " frame " << f;
        }
}

// A job plans on a read-only document; a result too large for memory goes, all of
// it, to the scratch the run arguments name.
TEST(PlanMaterialise, ALargeResultSpillsToTheScratchOfTheRunArguments) {
    constexpr int64_t FRAMES = MATERIALIZE_RAM_BYTES / 4 + 4096;  // mono: just past the memory limit
    Block samples(1, FRAMES);
    samples.fill(0.25f);
    auto [store, doc] = recorded_document(std::move(samples), RATE);
    const auto space = std::make_shared<ScratchSpace>();
    int calls = 0;
    // Counts the requests and passes them on to the shared space. It captures locals by reference,
    // so it must not be called after this test returns.
    const ScratchFactory counted = [&](int channels) {
        ++calls;
        return space->store_for(channels);
    };
    const RangeTransform halve = [](ConstBlockView chunk, int64_t, int64_t) {
        Block out = Block::copy_of(chunk);
        for (int64_t f = 0; f < out.frames(); ++f) out.at(0, f) *= 0.5f;
        return out;
    };
    const WaveDocument& read_only = *doc;
    const auto edit = plan_materialise(read_only, 0, FRAMES, halve, "Gain", {.scratch = counted});
    EXPECT_GE(calls, 1);
    ASSERT_TRUE(space->current());
    // Every segment has to lie in the scratch store; a result split between memory and scratch
    // would fail here.
    for (const Segment& s : *edit->after()->segments()) EXPECT_EQ(s.store, space->current());
    // 0.25 × 0.5 is exact in float, and the last frame shows that the writing reached the end.
    EXPECT_EQ(edit->after()->read(FRAMES - 1, FRAMES).at(0, 0), 0.125f);
    // The scratch holds the range once, with nothing written twice and no context added.
    EXPECT_EQ(space->current()->frames(), FRAMES);
}

TEST(PlanMaterialise, ATransformThatChangesTheShapeFailsUnderTheLabel) {
    auto [store, doc] = recorded_document(test::lcg_noise_block(1, 3000, 0.5), RATE);
    const RangeTransform shorter = [](ConstBlockView b, int64_t, int64_t) {
        return Block::copy_of(b.sub(1, b.frames));
    };
    // The inner catch checks the text and throws again, so that the outer macro can check the
    // type. If nothing is thrown at all, the outer macro reports it.
    EXPECT_THROW(
        {
            try {
                plan_materialise(*doc, 0, 3000, shorter, "Fade Out");
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(std::string(e.what()), "Fade Out: transform changed the region shape");
                throw;
            }
        },
        std::invalid_argument);
}

}  // namespace
}  // namespace pellisar
