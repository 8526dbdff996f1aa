/*
 * Connects the filter and effect processes to their planners. Each heart makes an empty statistics
 * object, lets its planner build the edit and fill in the figures, and returns both together. Most
 * pass the run settings through measured_run, which ties the statistics to the run; pitch
 * modulation, noise reduction and convolution hand over the token, the progress and the statistics
 * one by one. The hearts keep no state between calls.
 */
#include "operations/filter_process_hearts.h"

#include <algorithm>

#include "common/core_constants.h"
#include "nodes/plans/plan_convolution.h"
#include "nodes/plans/plan_dynamics.h"
#include "nodes/plans/plan_eq.h"
#include "nodes/plans/plan_filter_pass.h"
#include "nodes/plans/plan_noise_reduce.h"
#include "nodes/plans/plan_pitch_mod.h"
#include "nodes/plans/plan_saturate.h"

namespace pellisar {
namespace {

// `kind` tells the shared planner which pass to build; both passes read their settings from the
// same call values.
HeartResult filter_pass(const WaveDocument& doc, const HeartCall& call, const char* kind) {
    PlanStats stats = PlanStats::object();
    EditCommandPtr edit = plan_filter_pass(doc, call.range.start, call.range.end, kind, call.values, call.label,
                                           measured_run(call, stats));
    return {std::move(edit), std::move(stats)};
}

// The four dynamics hearts differ only in `kind`, so a change here reaches the compressor,
// limiter, transient and noise gate processes alike.
HeartResult dynamics(const WaveDocument& doc, const HeartCall& call, const char* kind) {
    PlanStats stats = PlanStats::object();
    EditCommandPtr edit =
        plan_dynamics(doc, call.range.start, call.range.end, kind, call.values, call.label, measured_run(call, stats));
    return {std::move(edit), std::move(stats)};
}

}  // namespace

HeartResult highpass_heart(const WaveDocument& doc, const HeartCall& call) {
    return filter_pass(doc, call, FILTER_PASS_HIGHPASS);
}
HeartResult lowpass_heart(const WaveDocument& doc, const HeartCall& call) {
    return filter_pass(doc, call, FILTER_PASS_LOWPASS);
}

// The position in EQ_TYPE_LABELS is the number the planner receives, so reordering that list
// changes which filter a label selects. An unknown label gives 0, the first type.
int eq_type_index(const std::string& label) {
    const auto found = std::find(EQ_TYPE_LABELS.begin(), EQ_TYPE_LABELS.end(), label);
    return found == EQ_TYPE_LABELS.end() ? 0 : static_cast<int>(found - EQ_TYPE_LABELS.begin());
}

HeartResult eq_heart(const WaveDocument& doc, const HeartCall& call) {
    // The call is const, so the label is replaced by its number in a copy. A type that is already
    // a number, or is missing, goes through untouched.
    ProcessValues values = call.values;
    if (const auto type = values.find(EQ_KEY_TYPE); type != values.end() && type->is_string())
        *type = eq_type_index(type->get<std::string>());
    PlanStats stats = PlanStats::object();
    EditCommandPtr edit = plan_eq(doc, call.range.start, call.range.end, values, call.label, measured_run(call, stats));
    return {std::move(edit), std::move(stats)};
}

HeartResult compressor_heart(const WaveDocument& doc, const HeartCall& call) {
    return dynamics(doc, call, DYNAMICS_COMPRESSOR);
}
HeartResult limiter_heart(const WaveDocument& doc, const HeartCall& call) { return dynamics(doc, call, DYNAMICS_LIMITER); }
HeartResult transient_heart(const WaveDocument& doc, const HeartCall& call) {
    return dynamics(doc, call, DYNAMICS_TRANSIENT);
}
HeartResult noise_gate_heart(const WaveDocument& doc, const HeartCall& call) {
    return dynamics(doc, call, DYNAMICS_NOISE_GATE);
}

HeartResult saturate_heart(const WaveDocument& doc, const HeartCall& call) {
    PlanStats stats = PlanStats::object();
    EditCommandPtr edit =
        plan_saturate(doc, call.range.start, call.range.end, call.values, call.label, measured_run(call, stats));
    return {std::move(edit), std::move(stats)};
}

HeartResult pitch_mod_heart(const WaveDocument& doc, const HeartCall& call) {
    PlanStats stats = PlanStats::object();
    EditCommandPtr edit =
        plan_pitch_mod(doc, call.range.start, call.range.end, call.values, call.label,
                       call.run.chunk.value_or(EQ_CHUNK_FRAMES), call.run.token, call.run.progress, &stats,
                       call.run.channels);
    return {std::move(edit), std::move(stats)};
}

// `profile` is a view that does not own its samples, so the caller must keep them alive until this
// returns. A chunk size set in the run is not passed on.
HeartResult noise_reduction_heart(const WaveDocument& doc, const HeartCall& call, ConstBlockView profile) {
    PlanStats stats = PlanStats::object();
    EditCommandPtr edit = plan_noise_reduce(doc, call.range.start, call.range.end, profile, call.values, call.label,
                                            call.run.token, call.run.progress, &stats, call.run.channels);
    return {std::move(edit), std::move(stats)};
}

HeartResult convolution_heart(const WaveDocument& doc, const HeartCall& call, ConstBlockView response) {
    PlanStats stats = PlanStats::object();
    // Neither the call's range nor the run's channel choice is handed to this planner, so setting
    // them has no effect here. `response` is borrowed in the same way as the noise profile.
    EditCommandPtr edit =
        plan_convolution(doc, response, call.values, call.label, call.run.token, call.run.progress, &stats);
    return {std::move(edit), std::move(stats)};
}

}  // namespace pellisar
