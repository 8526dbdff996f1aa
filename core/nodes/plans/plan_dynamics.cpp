/*
 * Builds an edit that applies one of four gain processes to a range of the document. The kind
 * picks a chain: a gain computer that returns one gain per frame, plus an output stage that scales
 * the result or bends it under a ceiling. Both sit in one closure around a single mutable
 * DynamicsState, so chunks must pass through it in file order. The order of calls matters: the
 * warm-up settles the state, its reduction tallies are cleared, the chunk loop runs, and only then
 * are the statistics read from the state.
 */
#include "nodes/plans/plan_dynamics.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/decibels.h"
#include "helpers_dsp/dynamics.h"
#include "nodes/plan_support/plan_values.h"
#include "nodes/wave_document.h"

namespace pellisar {
namespace {

// One gain per frame, updating the run's state.
using GainComputer = std::function<std::vector<double>(ConstBlockView chunk, DynamicsState& state)>;

// How the gained sample becomes the output: multiplied by `factor`, or, with a
// ceiling, bent under it.
struct OutputStage {
    // Ignored once `ceiling` is set: apply_gain takes one branch or the other, so a chain that
    // sets both loses the factor.
    double factor = 1.0;
    std::optional<double> ceiling = std::nullopt;
};

struct DynamicsChain {
    GainComputer gain;
    OutputStage output;
};

// Without an output stage of its own, the gate keeps factor 1.0 and no ceiling, so the computed
// gain alone shapes the samples.
DynamicsChain gate_chain(const ProcessValues& v, double rate, const std::string& label) {
    const double threshold = value_number(v, DYNAMICS_KEY_THRESHOLD_DB, GATE_THRESHOLD_DEFAULT, label);
    const double floor = value_number(v, DYNAMICS_KEY_FLOOR_DB, GATE_FLOOR_DEFAULT, label);
    const double attack = value_number(v, DYNAMICS_KEY_ATTACK_MS, GATE_ATTACK_DEFAULT, label);
    const double hold = value_number(v, DYNAMICS_KEY_HOLD_MS, GATE_HOLD_DEFAULT, label);
    const double release = value_number(v, DYNAMICS_KEY_RELEASE_MS, GATE_RELEASE_DEFAULT, label);
    // The settings are captured by value because the closure outlives this call.
    return {[=](ConstBlockView x, DynamicsState& s) {
                return gate_gain(x, rate, s, threshold, floor, attack, hold, release);
            },
            {}};
}

DynamicsChain transient_chain(const ProcessValues& v, double rate, const std::string& label) {
    const double attack = value_number(v, DYNAMICS_KEY_ATTACK_DB, TRANSIENT_DB_DEFAULT, label);
    const double sustain = value_number(v, DYNAMICS_KEY_SUSTAIN_DB, TRANSIENT_DB_DEFAULT, label);
    return {[=](ConstBlockView x, DynamicsState& s) { return transient_gain(x, rate, s, attack, sustain); }, {}};
}

DynamicsChain limiter_chain(const ProcessValues& v, double rate, const std::string& label) {
    const double threshold = value_number(v, DYNAMICS_KEY_THRESHOLD_DB, LIM_THRESHOLD_DEFAULT, label);
    const double release = value_number(v, DYNAMICS_KEY_RELEASE_MS, LIM_RELEASE_DEFAULT, label);
    // Converted to linear here because apply_gain compares sample values, not decibels: a ceiling
    // of −6 dB becomes about 0.501.
    const double ceiling = db_to_lin(value_number(v, DYNAMICS_KEY_CEILING_DB, LIM_CEILING_DEFAULT, label));
    return {[=](ConstBlockView x, DynamicsState& s) { return limiter_gain(x, rate, s, threshold, release); },
            {.ceiling = ceiling}};
}

DynamicsChain compressor_chain(const ProcessValues& v, double rate, const std::string& label) {
    const double threshold = value_number(v, DYNAMICS_KEY_THRESHOLD_DB, COMP_THRESHOLD_DEFAULT, label);
    const double ratio = value_number(v, DYNAMICS_KEY_RATIO, COMP_RATIO_DEFAULT, label);
    const double attack = value_number(v, DYNAMICS_KEY_ATTACK_MS, COMP_ATTACK_DEFAULT, label);
    const double release = value_number(v, DYNAMICS_KEY_RELEASE_MS, COMP_RELEASE_DEFAULT, label);
    // With no makeup value the 0 dB default gives a factor of 1.0, which leaves the compressed
    // level as it is.
    const double makeup = db_to_lin(value_number(v, DYNAMICS_KEY_MAKEUP_DB, 0.0, label));
    // Only an exact match with the second label selects RMS; any other text falls back to peak
    // detection.
    const bool rms = value_text(v, DYNAMICS_KEY_DETECT, DETECT_LABELS[0], label) == DETECT_LABELS[1];
    return {[=](ConstBlockView x, DynamicsState& s) {
                return compressor_gain(x, rate, s, threshold, ratio, attack, release, rms);
            },
            {.factor = makeup}};
}

// The kinds tested here must match the check at the top of plan_dynamics: a new kind has to be
// added in both places.
DynamicsChain chain_for(std::string_view kind, const ProcessValues& values, double rate, const std::string& label) {
    if (kind == DYNAMICS_NOISE_GATE) return gate_chain(values, rate, label);
    if (kind == DYNAMICS_TRANSIENT) return transient_chain(values, rate, label);
    if (kind == DYNAMICS_LIMITER) return limiter_chain(values, rate, label);
    if (kind == DYNAMICS_COMPRESSOR) return compressor_chain(values, rate, label);
    raise_unknown_kind(kind, label);
}

// A row buffer kept per thread, so the ceiling stage allocates nothing per chunk.
std::vector<double>& ceiling_row(int64_t frames) {
    thread_local std::vector<double> row;
    // The row grows but does not shrink, and old samples stay in it, so a caller must fill the
    // first `frames` entries before reading them.
    if (row.size() < static_cast<size_t>(frames)) row.resize(static_cast<size_t>(frames));
    return row;
}

// Every row of `x` times the frame's gain, then the output stage, in 64-bit, into `out`
// (which may be `x`'s rows: each sample is read before it is written).
void apply_gain(ConstBlockView x, const std::vector<double>& gain, const OutputStage& stage, BlockView out) {
    // All channels share the same gain vector, which keeps their balance; it must hold at least
    // x.frames entries.
    for (int64_t c = 0; c < x.channels; ++c) {
        const float* in = x.row(c);
        float* o = out.row(c);
        if (stage.ceiling) {
            // Gained row in 64-bit, bent under the ceiling in one pass, then stored.
            std::vector<double>& row = ceiling_row(x.frames);
            for (int64_t f = 0; f < x.frames; ++f) row[static_cast<size_t>(f)] = in[f] * gain[static_cast<size_t>(f)];
            // The knee is passed as a fixed share of the ceiling, so the bend keeps its
            // proportions when the ceiling changes.
            soft_ceiling(row.data(), x.frames, *stage.ceiling, LIM_CLIP_KNEE * *stage.ceiling);
            for (int64_t f = 0; f < x.frames; ++f) o[f] = static_cast<float>(row[static_cast<size_t>(f)]);
        } else {
            for (int64_t f = 0; f < x.frames; ++f)
                o[f] = static_cast<float>(in[f] * gain[static_cast<size_t>(f)] * stage.factor);
        }
    }
}

// Clears only the reduction tallies. The rest of the state must survive, since it is what the
// warm-up was run for.
void forget_reduction(DynamicsState& state) {
    state.gr_peak_db.reset();
    state.gr_sum_db.reset();
    state.gr_frames.reset();
}

// The Transient Shaper's computer keeps no reduction, so it reports 0.
void write_reduction(PlanStats& stats, const DynamicsState& state) {
    // At least 1, so a state that counted no frames gives a mean of 0 instead of a division by
    // zero. A sum of 300 dB over 100 frames gives 3 dB.
    const double frames = static_cast<double>(std::max<int64_t>(1, state.gr_frames.value_or(0)));
    stats["gr_peak_db"] = state.gr_peak_db.value_or(0.0);
    stats["gr_mean_db"] = state.gr_sum_db.value_or(0.0) / frames;
}

}  // namespace

std::shared_ptr<ContentEdit> plan_dynamics(const WaveDocument& doc, int64_t start, int64_t end, std::string_view kind,
                                           const ProcessValues& values, std::string label,
                                           const ChunkedRunArgs& run) {
    if (kind != DYNAMICS_COMPRESSOR && kind != DYNAMICS_LIMITER && kind != DYNAMICS_NOISE_GATE &&
        kind != DYNAMICS_TRANSIENT)
        raise_unknown_kind(kind, label);
    // An empty range returns before the values are read, so a malformed value raises only when
    // there are frames to process.
    const std::optional<FrameRange> range = clamp_plan_range(doc, start, end);
    if (!range) return no_op_edit(doc, std::move(label));
    const DynamicsChain dynamics = chain_for(kind, values, static_cast<double>(doc.sample_rate()), label);
    // Held by shared_ptr so that copies of the chain go on using one state; a state captured by
    // value would be duplicated with every copy, and the warm-up would be lost.
    auto state = std::make_shared<DynamicsState>();
    const ChunkChain chain = [dynamics, state](ConstBlockView in, BlockView out) {
        apply_gain(in, dynamics.gain(in, *state), dynamics.output, out);
    };
    warm_up(doc, range->start, DYN_WARMUP_FRAMES, chain);
    // Must stand between the warm-up and the loop: earlier, the frames before the range would
    // count in the statistics; later, the range's own reduction would be erased.
    forget_reduction(*state);
    auto edit =
        run_chunk_loop(doc, *range, chain_step(doc, chain), loop_setup(run, std::move(label), FILTER_CHUNK_FRAMES));
    if (run.stats) write_reduction(*run.stats, *state);
    return edit;
}

}  // namespace pellisar
