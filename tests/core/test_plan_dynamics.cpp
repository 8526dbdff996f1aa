// The dynamics planner over documents: every kind against one whole run of its gain
// computer, the reduction statistics without the warm-up, the detector choice and
// the defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/dynamics.h"
#include "nodes/plans/plan_dynamics.h"
#include "test_chunked_plan_support.h"

namespace pellisar {
namespace {

using test::after_audio;
using test::recorded_document;

using test::RATE;

// Noise at `loud` for the first `split` frames, then at `quiet`.
Block loud_then_quiet(int channels, int64_t frames, int64_t split, double loud, double quiet) {
    Block b = test::lcg_noise_block(channels, frames, 1.0, 7);
    // Every channel changes level at the same frame, so a detector sees a clear step whichever
    // channel it follows.
    for (int c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f) b.at(c, f) = static_cast<float>(b.at(c, f) * (f < split ? loud : quiet));
    return b;
}

using Computer = std::function<std::vector<double>(ConstBlockView, DynamicsState&)>;

// x·gain per frame on every row, then `shape`, as the planner's output.
Block reference_output(ConstBlockView x, const std::vector<double>& gain, const std::function<double(double)>& shape) {
    // One gain per frame serves all channels. The product and the shaping stay in double and are
    // narrowed to float once, at the end; the tests ask for a difference of exactly zero, so
    // rounding at another point would break them.
    Block out(x.channels, x.frames);
    for (int64_t c = 0; c < x.channels; ++c)
        for (int64_t f = 0; f < x.frames; ++f)
            out.at(c, f) = static_cast<float>(shape(x.row(c)[f] * gain[static_cast<size_t>(f)]));
    return out;
}

// Values go to the planner and the gain function holds the same settings as plain arguments. The
// two must be changed together, or the reference describes another effect. The shape is the stage
// that follows the gain.
struct KindCase {
    std::string kind;
    ProcessValues values;
    Computer gain;
    std::function<double(double)> shape;
};

std::vector<KindCase> kind_cases() {
    // -1 dB is a factor of about 0.891 and, below, 3 dB one of about 1.413. They repeat ceiling_db
    // and makeup_db from the tables.
    const double ceiling = std::pow(10.0, -1.0 / 20.0);
    const double makeup = std::pow(10.0, 3.0 / 20.0);
    // The shaping functions capture the two factors by value, because they outlive this function's
    // locals.
    return {
        {"compressor",
         {{"threshold_db", -18.0}, {"ratio", 3.0}, {"attack_ms", 2.0}, {"release_ms", 40.0}, {"makeup_db", 3.0},
          {"detect", "RMS"}},
         [](ConstBlockView x, DynamicsState& s) { return compressor_gain(x, RATE, s, -18.0, 3.0, 2.0, 40.0, true); },
         [=](double v) { return v * makeup; }},
        {"limiter",
         {{"threshold_db", -10.0}, {"release_ms", 20.0}, {"ceiling_db", -1.0}},
         [](ConstBlockView x, DynamicsState& s) { return limiter_gain(x, RATE, s, -10.0, 20.0); },
         [=](double v) { return soft_ceiling(v, ceiling, LIM_CLIP_KNEE * ceiling); }},
        {"noise_gate",
         {{"threshold_db", -20.0}, {"floor_db", -60.0}, {"attack_ms", 0.5}, {"hold_ms", 5.0}, {"release_ms", 30.0}},
         [](ConstBlockView x, DynamicsState& s) { return gate_gain(x, RATE, s, -20.0, -60.0, 0.5, 5.0, 30.0); },
         [](double v) { return v; }},
        {"transient",
         {{"attack_db", 6.0}, {"sustain_db", -4.0}},
         [](ConstBlockView x, DynamicsState& s) { return transient_gain(x, RATE, s, 6.0, -4.0); },
         [](double v) { return v; }},
    };
}

TEST(PlanDynamics, EveryKindEqualsOneWholeRunOfItsGainComputer) {
    const Block samples = loud_then_quiet(2, 90000, 45000, 0.9, 0.05);
    auto [store, doc] = recorded_document(samples, RATE);
    for (const KindCase& k : kind_cases()) {
        // 90000 frames in chunks of 4321 make 20 full chunks and one of 3580. The reference runs
        // in one go, so the detector state must pass from chunk to chunk unchanged. Starting at
        // frame 0 leaves no earlier audio to warm up on, which matches the fresh state below.
        const auto edit = plan_dynamics(*doc, 0, 90000, k.kind, k.values, k.kind, {.chunk = 4321});
        DynamicsState state;
        const Block expected = reference_output(samples, k.gain(samples, state), k.shape);
        EXPECT_EQ(test::max_difference(after_audio(*edit, 0, 90000), expected), 0.0) << k.kind;
    }
}

// Noise scaled per frame by `level(frame)`.
Block shaped_noise(int64_t frames, const std::function<double(int64_t)>& level) {
    Block b = test::lcg_noise_block(1, frames, 1.0, 11);
    for (int64_t f = 0; f < frames; ++f) b.at(0, f) = static_cast<float>(b.at(0, f) * level(f));
    return b;
}

// The warm-up's own reduction stays out of the statistics while its state still
// shapes the range's first frames. The compressor and limiter warm on a burst that
// has died down before the range; the gate closes in a gap of the warm-up and has
// opened fully again before the range.
TEST(PlanDynamics, ReductionStatisticsLeaveTheWarmUpOut) {
    // The loud or silent stretches below end at 32000, leaving 8000 frames for the gain to recover
    // before the range starts. If you move the start, keep it at least DYN_WARMUP_FRAMES from the
    // beginning, as the read below goes back that far.
    const int64_t start = 40000;
    const int64_t end = 60000;
    for (const KindCase& k : kind_cases()) {
        // The transient shaper reports zero reduction by design, which the next test covers.
        if (k.kind == "transient") continue;
        // The gate needs the opposite signal: it reduces in silence, so it gets a gap, while the
        // other two get a burst. At 0.001 the gap lies far below the gate's -20 dB threshold,
        // which is 0.1.
        const Block samples = k.kind == "noise_gate"
                                  ? shaped_noise(end, [&](int64_t f) { return f >= 26000 && f < 32000 ? 0.001 : 0.9; })
                                  : shaped_noise(end, [&](int64_t f) { return f >= 25000 && f < 32000 ? 0.9 : 0.2; });
        auto [store, doc] = recorded_document(samples, RATE);
        PlanStats stats;
        const auto edit = plan_dynamics(*doc, start, end, k.kind, k.values, k.kind, {.stats = &stats});

        const Block warm_and_range = doc->read(start - DYN_WARMUP_FRAMES, end);
        DynamicsState state;
        // Warm-up and range go through in a single run, so the state at the start of the range is
        // the one the planner should have reached.
        const std::vector<double> gain = k.gain(warm_and_range, state);
        double peak = 0.0, sum = 0.0, warm_peak = 0.0;
        for (size_t i = 0; i < gain.size(); ++i) {
            // Reduction is the gain in decibels with its sign turned: a gain of 0.5 gives about
            // 6.02 dB. The floor keeps the logarithm finite when the gain is zero.
            const double reduction = -20.0 * std::log10(std::max(DYN_DB_FLOOR_LIN, gain[i]));
            // These frames have already shaped the state by passing through the gain computer;
            // they are merely left out of the peak and the sum.
            if (i < static_cast<size_t>(DYN_WARMUP_FRAMES)) {
                warm_peak = std::max(warm_peak, reduction);
                continue;
            }
            peak = std::max(peak, reduction);
            sum += reduction;
        }
        // Guards the fixture: unless the warm-up reduces clearly more than the range, counting it
        // by mistake would not change the peak and the checks below would prove nothing.
        ASSERT_GT(warm_peak, peak + 1.0) << k.kind << ": the fixture needs a stronger warm-up";
        EXPECT_NEAR(stats["gr_peak_db"].get<double>(), peak, 1e-9) << k.kind;
        // The mean is taken over the 20000 frames of the range, not over the warm-up and range
        // together.
        EXPECT_NEAR(stats["gr_mean_db"].get<double>(), sum / static_cast<double>(end - start), 1e-9) << k.kind;

        // By the start of the range the gate is fully open again, so its first sample is no
        // evidence of a warm-up.
        if (k.kind == "noise_gate") continue;
        DynamicsState fresh;
        const Block range = doc->read(start, end);
        const Block unwarmed = reference_output(range, k.gain(range, fresh), k.shape);
        // The very first sample must differ from a run that starts cold: the gain is still
        // recovering from the burst.
        EXPECT_NE(after_audio(*edit, start, start + 1).at(0, 0), unwarmed.at(0, 0)) << k.kind;
    }
}

TEST(PlanDynamics, TheTransientShaperReportsNoReduction) {
    auto [store, doc] = recorded_document(loud_then_quiet(2, 30000, 10000, 0.9, 0.1), RATE);
    PlanStats stats;
    // Both settings at -12 dB make the output quieter, as the peaks below confirm, and yet the
    // reduction figures have to stay at zero.
    plan_dynamics(*doc, 12000, 30000, "transient", {{"attack_db", -12.0}, {"sustain_db", -12.0}}, "Transient Shaper",
                  {.stats = &stats});
    EXPECT_EQ(stats["gr_peak_db"].get<double>(), 0.0);
    EXPECT_EQ(stats["gr_mean_db"].get<double>(), 0.0);
    EXPECT_GT(stats["in_peak"].get<double>(), stats["out_peak"].get<double>());
}

TEST(PlanDynamics, OnlyTheTextRmsSelectsRmsDetection) {
    auto [store, doc] = recorded_document(loud_then_quiet(1, 20000, 10000, 0.9, 0.1), RATE);
    const Block by_default = after_audio(*plan_dynamics(*doc, 0, 20000, "compressor", {}, "Compressor"), 0, 20000);
    // The match is exact and case-sensitive: lower-case "rms" and an unknown word behave like
    // "Peak", which in turn equals giving no value at all.
    for (const char* label : {"Peak", "rms", "Loudness"}) {
        const auto edit = plan_dynamics(*doc, 0, 20000, "compressor", {{"detect", label}}, "Compressor");
        EXPECT_EQ(test::max_difference(after_audio(*edit, 0, 20000), by_default), 0.0) << label;
    }
    const auto rms = plan_dynamics(*doc, 0, 20000, "compressor", {{"detect", "RMS"}}, "Compressor");
    // Shows that this signal can tell the two detectors apart; without it the equalities above
    // could hold for any label.
    EXPECT_GT(test::max_difference(after_audio(*rms, 0, 20000), by_default), 0.0);
}

TEST(PlanDynamics, MissingValuesTakeTheDefaults) {
    auto [store, doc] = recorded_document(loud_then_quiet(2, 20000, 8000, 0.9, 0.01), RATE);
    struct Case {
        std::string kind;
        ProcessValues spelled_out;
    };
    // Most values come from the shared constants, so a changed default is followed here by itself.
    // The make-up gain and the detector are written out and must be kept in step by hand.
    const std::vector<Case> cases = {
        {"compressor",
         {{"threshold_db", COMP_THRESHOLD_DEFAULT}, {"ratio", COMP_RATIO_DEFAULT}, {"attack_ms", COMP_ATTACK_DEFAULT},
          {"release_ms", COMP_RELEASE_DEFAULT}, {"makeup_db", 0.0}, {"detect", "Peak"}}},
        {"limiter",
         {{"threshold_db", LIM_THRESHOLD_DEFAULT}, {"release_ms", LIM_RELEASE_DEFAULT},
          {"ceiling_db", LIM_CEILING_DEFAULT}}},
        {"noise_gate",
         {{"threshold_db", GATE_THRESHOLD_DEFAULT}, {"floor_db", GATE_FLOOR_DEFAULT},
          {"attack_ms", GATE_ATTACK_DEFAULT}, {"hold_ms", GATE_HOLD_DEFAULT}, {"release_ms", GATE_RELEASE_DEFAULT}}},
        {"transient", {{"attack_db", TRANSIENT_DB_DEFAULT}, {"sustain_db", TRANSIENT_DB_DEFAULT}}},
    };
    for (const Case& k : cases) {
        const Block implicit = after_audio(*plan_dynamics(*doc, 0, 20000, k.kind, {}, k.kind), 0, 20000);
        const Block spelled = after_audio(*plan_dynamics(*doc, 0, 20000, k.kind, k.spelled_out, k.kind), 0, 20000);
        // Each kind runs twice on the same range, once with an empty table, and the two outputs
        // must agree sample for sample.
        EXPECT_EQ(test::max_difference(implicit, spelled), 0.0) << k.kind;
    }
}

TEST(PlanDynamics, MakeUpGainMayPassFullScaleWhileTheLimiterStaysUnderItsCeiling) {
    // The split equals the length, so the quiet level is not used and the noise stays loud
    // throughout.
    auto [store, doc] = recorded_document(loud_then_quiet(1, 20000, 20000, 0.95, 0.0), RATE);
    PlanStats comp;
    // With the threshold at full scale the compressor has next to nothing to reduce, while 12 dB
    // multiplies by about 3.98. The peak may then pass 1.0, because the planner does not clip it.
    plan_dynamics(*doc, 0, 20000, "compressor", {{"threshold_db", 0.0}, {"makeup_db", 12.0}}, "Compressor",
                  {.stats = &comp});
    EXPECT_GT(comp["out_peak"].get<double>(), 1.0);
    PlanStats lim;
    plan_dynamics(*doc, 0, 20000, "limiter", {{"threshold_db", 0.0}, {"ceiling_db", -6.0}}, "Limiter",
                  {.stats = &lim});
    // -6 dB is about 0.501. With the threshold at 0 dB it is the ceiling stage that holds the peak
    // down; the small allowance covers the narrowing to float.
    EXPECT_LE(lim["out_peak"].get<double>(), std::pow(10.0, -6.0 / 20.0) + 1e-6);
}

}  // namespace
}  // namespace pellisar
