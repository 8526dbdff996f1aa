// The long planners run in phases (a resampling, a measuring pass, the unison voices,
// the chunk loop, a convolution's two passes, the gate and its output, the loop
// search's analysis and its search of the matrix). Every phase polls the token
// and reports progress over its own share of the whole, so the bar moves while each
// phase runs and Cancel stops any of them: a cancel made from inside a progress report
// is honoured before the next report, and the document is left as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/cancel_token.h"
#include "helpers_dsp/loop_finder.h"
#include "nodes/plan_support/phased_progress.h"
#include "nodes/plans/plan_convert.h"
#include "nodes/plans/plan_convolution.h"
#include "nodes/plans/plan_filter_pass.h"
#include "nodes/plans/plan_noise_reduce.h"
#include "nodes/plans/plan_pitch_mod.h"
#include "nodes/plans/plan_saturate.h"
#include "nodes/plans/plan_transients.h"
#include "sample_store/store.h"
#include "test_plan_signal_support.h"

namespace pellisar {
namespace {

using test::noise_block;

// A block in memory that counts how often it is read: the document's reads stand for
// the work a phase does on the source.
class CountingStore final : public Store {
public:
    explicit CountingStore(Block block)
        : Store(static_cast<int>(block.channels()), block.frames()), _block(std::move(block)) {}
    std::string_view kind() const override { return "memory"; }
    int64_t read_into(int64_t offset, BlockView out) const override {
        reads.fetch_add(1);
        for (int64_t c = 0; c < _block.channels(); ++c)
            std::copy_n(_block.row(c) + offset, out.frames, out.row(c));
        return out.frames;
    }
    mutable std::atomic<int> reads{0};

private:
    Block _block;
};

struct CountedDocument {
    std::shared_ptr<const CountingStore> store;
    WaveDocumentPtr doc;
};

CountedDocument counted_document(Block samples, int64_t rate = 8000) {
    auto store = std::make_shared<const CountingStore>(std::move(samples));
    return {store, std::make_shared<WaveDocument>(segment_list_from_store(store), rate)};
}

using PlanRun = std::function<void(const WaveDocument&, const CancelToken*, const PlanProgress&)>;

constexpr int64_t CHUNK = 512;

const ProcessValues TAPE_AND_UNISON = {{"tape_pitch", true}, {"semitones", 3}, {"unison", true}, {"detune_cents", 15}};
const ProcessValues UNISON_ONLY = {{"unison", true}, {"detune_cents", 15}};
const ProcessValues PHASES_EVERY_STAGE = {{"tape_pitch", true}, {"semitones", -2}, {"freq_shift", true}, {"shift_hz", 40},
                                   {"ring_mod", true},   {"ring_hz", 25},   {"unison", true},     {"detune_cents", 15}};

PlanRun pitch_mod(ProcessValues values) {
    return [values](const WaveDocument& doc, const CancelToken* token, const PlanProgress& progress) {
        plan_pitch_mod(doc, 0, doc.frames(), values, "Pitch & Mod", CHUNK, token, progress);
    };
}

struct PhasedCase {
    std::string name;
    std::string label;  // what `Cancelled` carries
    PlanRun run;
    int channels = 2;
};

std::vector<PhasedCase> phased_cases() {
    const Block profile = noise_block(1, 4000, 9, 0.05f);
    return {
        {"Pitch & Mod, Tape Pitch and Unison", "Pitch & Mod", pitch_mod(TAPE_AND_UNISON)},
        {"Pitch & Mod, Unison only", "Pitch & Mod", pitch_mod(UNISON_ONLY)},
        {"Pitch & Mod, every stage", "Pitch & Mod", pitch_mod(PHASES_EVERY_STAGE)},
        {"Convert, rate and depth", "Convert",
         [](const WaveDocument& doc, const CancelToken* token, const PlanProgress& progress) {
             plan_convert(doc, 44100, 16, true, CHUNK, token, progress);
         }},
        {"Saturate with the exciter's mean pass", "Saturate",
         [](const WaveDocument& doc, const CancelToken* token, const PlanProgress& progress) {
             plan_saturate(doc, 0, doc.frames(), {{"tube", true}, {"tube_amount", 40}}, "Saturate",
                           {.chunk = CHUNK, .token = token, .progress = progress});
         }},
        {"Lowpass", "Lowpass",
         [](const WaveDocument& doc, const CancelToken* token, const PlanProgress& progress) {
             plan_filter_pass(doc, 0, doc.frames(), "lowpass", {{"freq", 1000}}, "Lowpass",
                              {.chunk = CHUNK, .token = token, .progress = progress});
         }},
        {"Detect Transients, both passes", "Detect Transients",
         [](const WaveDocument& doc, const CancelToken* token, const PlanProgress& progress) {
             detect_transient_frames(doc, 0, doc.frames(), {}, token, progress, CHUNK);
         }},
        // One part per channel, gated on the job's own thread: a mono file. A cancel at
        // the gate's end is met once the output is in its store.
        {"Noise Reduction", "Noise Reduction",
         [profile](const WaveDocument& doc, const CancelToken* token, const PlanProgress& progress) {
             plan_noise_reduce(doc, 0, doc.frames(), profile, {}, "Noise Reduction", token, progress);
         },
         1},
        // The read, the coefficients, the smoothed matrix, then the search of the matrix
        // and the snap of its two ends.
        {"Find Loop", "Find Loop",
         [](const WaveDocument& doc, const CancelToken* token, const PlanProgress& progress) {
             FindLoopOptions options;
             options.min_loop_ms = 50;
             options.token = token;
             options.progress = progress;
             find_loop_points([&doc](int64_t from, int64_t to) { return doc.read(from, to); }, doc.frames(),
                              doc.sample_rate(), options);
         },
         1},
    };
}

// The fractions a full run reports.
std::vector<double> reports_of(const PhasedCase& c, const WaveDocument& doc) {
    std::vector<double> seen;
    c.run(doc, nullptr, [&](double f) { seen.push_back(f); });
    return seen;
}

TEST(PlanPhases, CancelMadeAtAnyReportStopsTheRunBeforeTheNextOneAndLeavesTheDocument) {
    for (const PhasedCase& c : phased_cases()) {
        SCOPED_TRACE(c.name);
        const CountedDocument counted = counted_document(noise_block(c.channels, 6000, 3));
        const WaveDocument& doc = *counted.doc;
        const SegmentListPtr before = doc.content();
        const std::vector<double> full = reports_of(c, doc);
        ASSERT_GE(full.size(), 3u);
        // The last report is the run's end: a cancel there is the job runner's late result.
        for (size_t at = 0; at + 1 < full.size(); ++at) {
            SCOPED_TRACE("cancelled at report " + std::to_string(at) + " (" + std::to_string(full[at]) + ")");
            CancelToken token;
            size_t reports = 0;
            const PlanProgress cancelling = [&](double) {
                if (reports++ == at) token.cancel();
            };
            try {
                c.run(doc, &token, cancelling);
                ADD_FAILURE() << "the run ended without noticing the cancel";
            } catch (const Cancelled& e) {
                EXPECT_EQ(e.what(), c.label);
            }
            EXPECT_EQ(reports, at + 1) << "progress was reported after the cancel";
            EXPECT_EQ(doc.content(), before);
        }
        CancelToken already;
        already.cancel();
        EXPECT_THROW(c.run(doc, &already, {}), Cancelled);
    }
}

TEST(PlanPhases, ProgressRisesFromStartToEndThroughEveryPhaseOfTheWork) {
    for (const PhasedCase& c : phased_cases()) {
        SCOPED_TRACE(c.name);
        const CountedDocument counted = counted_document(noise_block(c.channels, 6000, 3));
        std::vector<int> reads_at;  // the document's reads at each report
        std::vector<double> seen;
        c.run(*counted.doc, nullptr, [&](double f) {
            seen.push_back(f);
            reads_at.push_back(counted.store->reads.load());
        });
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_GE(seen.front(), 0.0);
        EXPECT_DOUBLE_EQ(seen.back(), 1.0);
        // No phase reads through the file without a word: a report comes within a few
        // chunk reads (a chunk, its context and the one read ahead) wherever the run is.
        int previous = 0;
        for (size_t i = 0; i < reads_at.size(); ++i) {
            EXPECT_LE(reads_at[i] - previous, 3) << "reads before report " << i << " at " << seen[i];
            previous = reads_at[i];
        }
    }
}

// A Cancel made while the matrix is searched wins over what the search then finds: a
// range in which no loop of the asked length fits ends the job as cancelled, not as a
// failure to find a loop.
TEST(PlanPhases, FindLoopCancelledDuringItsSearchIsCancelledEvenWhereNoLoopFits) {
    const CountedDocument counted = counted_document(noise_block(1, 6000, 3));
    const WaveDocument& doc = *counted.doc;
    FindLoopOptions options;
    options.ignore_start_pct = 0;
    options.ignore_tail_pct = 100;
    options.min_loop_ms = 749;  // just under the range's 750 ms: no pair of frames lies that far apart
    const auto search = [&] {
        find_loop_points([&doc](int64_t from, int64_t to) { return doc.read(from, to); }, doc.frames(),
                         doc.sample_rate(), options);
    };
    try {
        search();
        FAIL() << "a loop was found";
    } catch (const LoopSearchError& e) {
        ASSERT_EQ(std::string(e.what()), "no loop of at least 749 ms fits in the search range");
    }
    CancelToken token;
    options.token = &token;
    options.progress = [&](double f) {
        if (f >= 0.85) token.cancel();  // the last report before the search
    };
    EXPECT_THROW(search(), Cancelled);
}

// Whatever only holds memory (the tape audio, the voices) still moves the bar: the
// chunk loop comes last and takes a small share, so it begins far from 0.
TEST(PlanPhases, PitchAndModsChunkLoopBeginsOnlyAfterTheResamplingsShare) {
    const CountedDocument counted = counted_document(noise_block(2, 6000, 3));
    std::vector<double> seen;
    plan_pitch_mod(*counted.doc, 0, 6000, UNISON_ONLY, "Pitch & Mod", CHUNK, nullptr,
                   [&](double f) { seen.push_back(f); });
    // Unison alone reads the document twice: the mono mix first, the chunk loop last.
    // Between them the two voices are resampled in memory, and the bar moves there too.
    const int chunks = static_cast<int>((6000 + CHUNK - 1) / CHUNK);
    ASSERT_GT(seen.size(), static_cast<size_t>(2 * chunks));
    const double mono_done = seen[static_cast<size_t>(chunks - 1)];
    const double loop_start = seen[seen.size() - static_cast<size_t>(chunks)];
    EXPECT_LT(mono_done, 0.25);
    EXPECT_GT(loop_start, 0.5);
    EXPECT_GT(std::count_if(seen.begin(), seen.end(), [&](double f) { return f > mono_done && f < loop_start; }),
              chunks);
}

TEST(PlanPhases, ConvolutionPollsTheTokenInBothPassesAndReportsOverEach) {
    const Block response = noise_block(1, 64, 5, 0.2f);
    // Output chunks of about 2^18 frames: three of them, so the output pass reports
    // on its way. A 50 % mix needs the peak pass first.
    const CountedDocument counted = counted_document(noise_block(1, 3 * (int64_t{1} << 18), 4), 48000);
    const WaveDocument& doc = *counted.doc;
    for (const double mix : {100.0, 50.0}) {
        SCOPED_TRACE("mix " + std::to_string(mix));
        const ProcessValues values = {{"mix", mix}};
        std::vector<double> seen;
        plan_convolution(doc, response, values, "Convolution", nullptr, [&](double f) { seen.push_back(f); });
        ASSERT_GE(seen.size(), 3u);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        const size_t inside_output = static_cast<size_t>(
            std::count_if(seen.begin(), seen.end(), [](double f) { return f > 0.2 && f < 0.9; }));
        EXPECT_GE(inside_output, 2u);
        // Cancelled at each report but the last (the end of the output pass, after which
        // only the splice is left): nothing is reported after it.
        for (size_t at = 0; at + 1 < seen.size(); ++at) {
            SCOPED_TRACE("cancelled at " + std::to_string(seen[at]));
            // The peak pass reports only what the job's own thread reads, so the cancel
            // goes by the fraction reached, not by the count of reports.
            CancelToken token;
            size_t after_cancel = 0;
            const PlanProgress cancelling = [&](double f) {
                if (token.cancelled()) ++after_cancel;
                if (f >= seen[at]) token.cancel();
            };
            EXPECT_THROW(plan_convolution(doc, response, values, "Convolution", &token, cancelling), Cancelled);
            EXPECT_EQ(after_cancel, 0u);
        }
    }
}

TEST(PhasedProgress, EachPhaseMovesOverItsShareOfTheWhole) {
    std::vector<double> seen;
    const PhasedProgress phases([&](double f) { seen.push_back(f); }, {1.0, 0.0, 3.0});
    phases.phase(0)(0.5);
    phases.phase(0)(1.0);
    phases.phase(1)(1.0);  // a phase without weight stays where it is
    phases.phase(2)(0.0);
    phases.phase(2)(2.0);  // clamped to the phase's end
    EXPECT_EQ(seen, (std::vector<double>{0.125, 0.25, 0.25, 0.25, 1.0}));
    EXPECT_DOUBLE_EQ(phases.start_of(2), 0.25);
    EXPECT_THROW(phases.phase(3), std::out_of_range);
    EXPECT_FALSE(PhasedProgress({}, {1.0}).phase(0));
}

}  // namespace
}  // namespace pellisar
