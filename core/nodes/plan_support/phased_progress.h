#pragma once
// Progress of a plan that runs in phases: each phase reports its own fraction 0 … 1,
// and the whole moves over the phase's share, given by its weight (its estimated
// cost), so a long first phase does not hold the bar at 0 and the last one jump it.

#include <cstddef>
#include <vector>

#include "nodes/plan_support/plan_types.h"

namespace pellisar {

// `progress` mapped onto [from, to]: from + (to − from)·fraction. Empty stays empty.
PlanProgress progress_between(const PlanProgress& progress, double from, double to);

class PhasedProgress {
public:
    // One weight per phase, in their order; weights that are not positive count as 0.
    PhasedProgress(PlanProgress progress, const std::vector<double>& weights);

    // The callback of phase `index` (empty when the whole has none); std::out_of_range
    // for an index past the last phase.
    PlanProgress phase(size_t index) const;
    // Where phase `index` begins in the whole, 0 … 1.
    double start_of(size_t index) const;

private:
    PlanProgress _progress;
    std::vector<double> _starts;  // one more than the phases: the last is 1
};

}  // namespace pellisar
