/*
 * Runs the two fixed filters over a range. Each heart first works out its coefficients from the
 * sample rate and stops there if the rate allows none, before any edit is planned; the planner
 * then filters the range while the peaks are gathered in `stats`.
 */
#include "operations/filter_hearts.h"

#include <stdexcept>

#include "common/core_constants.h"
#include "helpers_dsp/hiss_symmetrize.h"
#include "nodes/plans/plan_filter.h"

namespace pellisar {

HeartResult kill_hiss_heart(const WaveDocument& doc, const HeartCall& call) {
    const auto sos = hiss_filter_sos(doc.sample_rate());
    if (!sos) throw std::invalid_argument("Kill Hiss needs a sample rate above twice its cutoff");
    PlanStats stats = PlanStats::object();
    // The filter borrows `sos`, so the planner must be done with it before this function returns.
    // A zero-phase filter also draws on samples either side of the range, hence the context
    // frames.
    EditCommandPtr edit = plan_filter(doc, call.range.start, call.range.end,
                                      [&](ConstBlockView b) { return apply_sos_zero_phase(b, *sos); }, call.label,
                                      FILTER_CONTEXT_FRAMES, measured_run(call, stats));
    return {std::move(edit), std::move(stats)};
}

HeartResult symmetrize_heart(const WaveDocument& doc, const HeartCall& call) {
    const auto k = symmetrize_coeffs(static_cast<double>(doc.sample_rate()));
    if (!k) throw std::invalid_argument("Symmetrize Phase needs a sample rate above twice its corner");
    PlanStats stats = PlanStats::object();
    EditCommandPtr edit = plan_filter(doc, call.range.start, call.range.end,
                                      [&](ConstBlockView b) { return apply_allpass_cascade(b, k->b, k->a); },
                                      call.label, symmetrize_context_frames(static_cast<double>(doc.sample_rate())),
                                      measured_run(call, stats));
    return {std::move(edit), std::move(stats)};
}

}  // namespace pellisar
