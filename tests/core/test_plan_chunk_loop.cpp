// What every chunked filter planner shares: the no-op edit over an empty range, the
// warm-up before the range, chunk-size independence, channel confinement with the
// peaks of the selected channels, cancellation, progress and undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/hiss_symmetrize.h"
#include "nodes/plans/plan_dynamics.h"
#include "nodes/plans/plan_eq.h"
#include "nodes/plans/plan_filter.h"
#include "nodes/plans/plan_filter_pass.h"
#include "nodes/plans/plan_materialise.h"
#include "nodes/plans/plan_saturate.h"
#include "common/cancel_token.h"
#include "test_chunked_plan_support.h"

namespace pellisar {
namespace {

using test::recorded_document;
using test::StoreRead;

using Planner = std::function<std::shared_ptr<ContentEdit>(WaveDocument&, int64_t, int64_t, const ChunkedRunArgs&)>;

// One planner with its settings bound in, plus flags that tell the tests which shared rules apply
// to it. Left at their defaults, the flags keep a case out of the warm-up and confinement tests
// but in the chunk-size one.
struct PlannerCase {
    std::string name;   // also the label passed
    Planner plan;
    bool warms = false;     // runs recursive state over the frames before the range
    bool confines = false;  // takes the selected channels
    bool chunk_exact = true;  // any chunk size gives the same audio
};

// Starts from an empty object, so an empty list still gives an object, and a key given twice keeps
// its last value.
ProcessValues values_of(std::initializer_list<std::pair<const char*, ProcessValues>> entries) {
    ProcessValues v = ProcessValues::object();
    for (const auto& [k, x] : entries) v[k] = x;
    return v;
}

std::vector<PlannerCase> planner_cases() {
    // The values are captured by copy because the returned planner outlives the call that built
    // it; a reference would dangle.
    const auto eq = [](ProcessValues v) {
        return [v](WaveDocument& d, int64_t s, int64_t e, const ChunkedRunArgs& r) {
            return plan_eq(d, s, e, v, "EQ", r);
        };
    };
    const auto dyn = [](std::string kind, std::string label, ProcessValues v) {
        return [=](WaveDocument& d, int64_t s, int64_t e, const ChunkedRunArgs& r) {
            return plan_dynamics(d, s, e, kind, v, label, r);
        };
    };
    const auto pass = [](std::string kind, std::string label, ProcessValues v) {
        return [=](WaveDocument& d, int64_t s, int64_t e, const ChunkedRunArgs& r) {
            return plan_filter_pass(d, s, e, kind, v, label, r);
        };
    };
    // The label handed to each planner has to match the name beside it, because the no-op and
    // cancel tests compare the two.
    return {
        {"EQ", eq(values_of({{"eq_type", 1}, {"gain_0", 6.0}, {"gain_3", -4.0}})), true, true},
        {"EQ", eq(values_of({{"eq_type", 3}, {"hp_freq", 200.0}, {"lp_freq", 5000.0}, {"lp_poles", "3"}})), true,
         true},
        {"Highpass", pass("highpass", "Highpass", values_of({{"freq", 300.0}, {"poles", 4}})), true, true},
        {"Lowpass", pass("lowpass", "Lowpass", values_of({{"freq", 2000.0}})), true, true},
        {"Compressor", dyn("compressor", "Compressor", values_of({{"threshold_db", -20.0}, {"detect", "RMS"}})), true,
         true},
        {"Limiter", dyn("limiter", "Limiter", values_of({{"threshold_db", -12.0}})), true, true},
        {"Noise Gate", dyn("noise_gate", "Noise Gate", values_of({{"threshold_db", -10.0}})), true, true},
        {"Transient Shaper", dyn("transient", "Transient Shaper", values_of({{"attack_db", 6.0}})), true, true},
        {"Saturate",
         [](WaveDocument& d, int64_t s, int64_t e, const ChunkedRunArgs& r) {
             return plan_saturate(d, s, e, values_of({{"tube", true}, {"soft_clip", true}, {"trim_db", -1.0}}),
                                  "Saturate", r);
         },
         false, true},
        {"Kill Hiss",
         [](WaveDocument& d, int64_t s, int64_t e, const ChunkedRunArgs& r) {
             // The filter sections are worked out from the document's rate and copied into the
             // callback, which then owns them. Zero-phase filtering needs audio from both sides of
             // a frame, so chunk edges can affect the result and this case stays out of the exact
             // chunk comparison.
             const auto sos = *hiss_filter_sos(d.sample_rate());
             return plan_filter(d, s, e, [sos](ConstBlockView b) { return apply_sos_zero_phase(b, sos); },
                                "Kill Hiss", 256, r);
         },
         false, false, false},
        {"Fade In",
         [](WaveDocument& d, int64_t s, int64_t e, const ChunkedRunArgs& r) {
             // Hands back a copy of its input, so this row exercises the chunk handling without
             // any change to the signal.
             return plan_materialise(
                 d, s, e, [](ConstBlockView b, int64_t, int64_t) { return Block::copy_of(b); }, "Fade In", r);
         }},
    };
}

using test::RATE;

TEST(ChunkedPlans, AnEmptyOrOutsideRangeIsTheNoOpEditAndReadsNothing) {
    auto [store, doc] = recorded_document(test::lcg_noise_block(2, 5000, 0.5), RATE);
    // In order: empty, reversed, starting right at the end of the 5000 frames, and ending at frame
    // 0.
    const std::vector<std::pair<int64_t, int64_t>> ranges = {{100, 100}, {300, 200}, {5000, 6000}, {-50, 0}};
    for (const PlannerCase& c : planner_cases())
        for (const auto& [start, end] : ranges) {
            // The store's log runs on across calls, so it is cleared before each plan to show that
            // plan's reads alone.
            store->forget_reads();
            const auto edit = c.plan(*doc, start, end, {});
            // This compares the content pointers: the edit must hand back the document's own
            // segment list, not an equal copy.
            EXPECT_EQ(edit->after(), doc->content()) << c.name << " " << start << ".." << end;
            EXPECT_EQ(edit->label(), c.name);
            EXPECT_TRUE(store->reads().empty()) << c.name;
        }
}

TEST(ChunkedPlans, RecursiveStateWarmsOnTheFramesBeforeTheRange) {
    auto [store, doc] = recorded_document(test::lcg_noise_block(1, 120000, 0.5), RATE);
    struct Case {
        int64_t start;
        std::optional<StoreRead> warm_up;
    };
    // The warm-up is the 16384 frames before the range, so from 100000 it starts at 83616. From
    // 1000 only 1000 earlier frames exist, and from 0 there are none, so the range itself is the
    // first read.
    const std::vector<Case> cases = {{100000, StoreRead{83616, 16384}}, {1000, StoreRead{0, 1000}}, {0, std::nullopt}};
    for (const PlannerCase& c : planner_cases()) {
        if (!c.warms) continue;
        for (const Case& k : cases) {
            store->forget_reads();
            // The returned edit is dropped, as planning alone does the reads.
            c.plan(*doc, k.start, k.start + 2000, {});
            const std::vector<StoreRead> reads = store->reads();
            ASSERT_FALSE(reads.empty());
            if (k.warm_up) {
                EXPECT_EQ(reads.front(), *k.warm_up) << c.name << " from " << k.start;
                // Stops the test before reads[1] could index past the end.
                ASSERT_GE(reads.size(), 2u);
                // The 2000 frames fit in one default chunk, so the range arrives as a single read
                // straight after the warm-up.
                EXPECT_EQ(reads[1], (StoreRead{k.start, 2000})) << c.name;
            } else {
                EXPECT_EQ(reads.front(), (StoreRead{0, 2000})) << c.name;
            }
        }
    }
}

TEST(ChunkedPlans, SmallChunksGiveTheSameAudioAsTheDefault) {
    auto [store, doc] = recorded_document(test::lcg_noise_block(2, 150000, 0.8), RATE);
    for (const PlannerCase& c : planner_cases()) {
        if (!c.chunk_exact) continue;
        const auto whole = c.plan(*doc, 20000, 150000, {});
        // This cuts the 130000 frames into 130 chunks. A planner that lost its state at a chunk
        // seam would differ from the default run, so the difference must be exactly zero. The
        // comparison also takes in the 20000 frames ahead of the range.
        const auto small = c.plan(*doc, 20000, 150000, {.chunk = 1000});
        EXPECT_EQ(test::max_difference(test::after_audio(*whole, 0, 150000), test::after_audio(*small, 0, 150000)),
                  0.0)
            << c.name;
    }
}

TEST(ChunkedPlans, OnlyTheSelectedChannelChangesAndItsOwnPeaksAreReported) {
    // A quiet left channel with one loud spike, which no planner may touch and no peak
    // may report, and louder noise on the right. Detection is linked, so the left stays
    // quiet enough to leave the gate working on the right.
    Block samples = test::lcg_noise_block(2, 30000, 0.3);
    for (int64_t f = 0; f < samples.frames(); ++f) samples.at(0, f) *= 0.1f;
    samples.at(0, 15000) = 0.95f;
    auto [store, doc] = recorded_document(samples, RATE);
    for (const PlannerCase& c : planner_cases()) {
        if (!c.confines) continue;
        // Fresh for each planner, so a peak left by the previous one cannot satisfy the checks.
        PlanStats stats;
        const auto edit = c.plan(*doc, 1000, 29000, {.stats = &stats, .channels = std::vector<int>{1}});
        const Block after = test::after_audio(*edit, 0, 30000);
        for (int64_t f = 0; f < 30000; ++f) ASSERT_EQ(after.at(0, f), samples.at(0, f)) << c.name << " frame " << f;
        // Both peaks are taken over the range only. The spike at 15000 lies inside it, so an input
        // peak that took in the left channel would show 0.95.
        EXPECT_DOUBLE_EQ(stats["in_peak"].get<double>(), test::row_peak(samples, 1, 1000, 29000)) << c.name;
        EXPECT_DOUBLE_EQ(stats["out_peak"].get<double>(), test::row_peak(after, 1, 1000, 29000)) << c.name;
        // Without this check a planner that did nothing would pass the ones above.
        EXPECT_GT(test::max_difference(after, samples), 0.0) << c.name << " changed nothing on the right";
    }
}

// Every chunk of a run too large for memory lands in the document's scratch store,
// back to back, so a long file costs one segment there instead of one memory block
// per chunk.
TEST(ChunkedPlans, ALongRunGoesToScratchAsOneSegment) {
    // At 8 bytes a frame, the extra 1000 frames put the run about 8000 bytes over the limit.
    const int64_t frames = MATERIALIZE_RAM_BYTES / 8 + 1000;  // stereo 32-bit: just over the limit
    auto [store, doc] = recorded_document(test::lcg_noise_block(2, frames, 0.5), RATE);
    const auto edit = plan_filter_pass(*doc, 0, frames, "highpass", {{"freq", 50.0}}, "Highpass");
    const auto segments = edit->after()->segments();
    // A single segment means the chunks were joined. The ASSERT also keeps front() from being
    // called on an empty list.
    ASSERT_EQ(segments->size(), 1u);
    EXPECT_EQ(segments->front().store->kind(), "scratch");
    EXPECT_EQ(segments->front().length, frames);
}

TEST(ChunkedPlans, CancellingRaisesTheLabelAndLeavesTheDocumentAlone) {
    auto [store, doc] = recorded_document(test::lcg_noise_block(2, 20000, 0.5), RATE);
    const SegmentListPtr before = doc->content();
    for (const PlannerCase& c : planner_cases()) {
        CancelToken token;
        int calls = 0;
        // Cancels from inside the third progress report, early in a run of 20 chunks, so there is
        // work left to stop.
        const ChunkedRunArgs run{.chunk = 1000, .token = &token, .progress = [&](double) {
                                     if (++calls == 3) token.cancel();
                                 }};
        try {
            c.plan(*doc, 0, 20000, run);
            ADD_FAILURE() << c.name << " was not cancelled";
        } catch (const Cancelled& e) {
            EXPECT_EQ(std::string(e.what()), c.name);
        }
        // Planning changes neither the content nor the undo history, so a cancelled plan leaves
        // nothing in the document to roll back.
        EXPECT_EQ(doc->content(), before);
        EXPECT_EQ(doc->edits().depth(), 0);
    }
}

TEST(ChunkedPlans, ProgressRisesToOneAndTheEditUndoes) {
    auto [store, doc] = recorded_document(test::lcg_noise_block(1, 10000, 0.5), RATE);
    const Block original = doc->read(0, 10000);
    for (const PlannerCase& c : planner_cases()) {
        std::vector<double> seen;
        // Chunks of 3000 leave a last one of 1000, so the final fraction of 1 has to be reached
        // with a short chunk.
        const auto edit = c.plan(*doc, 0, 10000, {.chunk = 3000, .progress = [&](double f) { seen.push_back(f); }});
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << c.name;
        EXPECT_DOUBLE_EQ(seen.back(), 1.0) << c.name;
        EXPECT_EQ(edit->after()->frames(), 10000);
        // Push applies the edit and undo takes it back, which also returns the document to its
        // original audio for the next planner.
        doc->edits().push(edit, *doc);
        doc->edits().undo(*doc);
        EXPECT_EQ(test::max_difference(doc->read(0, 10000), original), 0.0) << c.name;
    }
}

}  // namespace
}  // namespace pellisar
