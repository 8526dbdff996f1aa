/*
 * Splits one progress callback into consecutive shares. The constructor turns the weights into
 * cumulative start fractions, and phase() hands out a callback scaled to the stretch between two
 * neighbouring starts, so phases run in order move the whole forward without a gap.
 */
#include "nodes/plan_support/phased_progress.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace pellisar {

PlanProgress progress_between(const PlanProgress& progress, double from, double to) {
    if (!progress) return {};
    // Held within [from, to]: the rounding of the end point must not step past the next
    // phase's start.
    return [progress, from, to](double fraction) {
        const double at = from + (to - from) * std::clamp(fraction, 0.0, 1.0);
        progress(std::clamp(at, std::min(from, to), std::max(from, to)));
    };
}

// Weights {3, 0, 1} give starts 0, 0.75, 0.75 and 1, so the middle phase has no width. With no
// positive weight every start is 0 and the last phase spans the whole.
PhasedProgress::PhasedProgress(PlanProgress progress, const std::vector<double>& weights)
    : _progress(std::move(progress)) {
    double total = 0.0;
    for (double w : weights)
        if (std::isfinite(w) && w > 0.0) total += w;
    _starts.reserve(weights.size() + 1);
    double at = 0.0;
    for (double w : weights) {
        _starts.push_back(total > 0.0 ? at / total : 0.0);
        if (std::isfinite(w) && w > 0.0) at += w;
    }
    _starts.push_back(1.0);
}

double PhasedProgress::start_of(size_t index) const {
    // The closing 1 in _starts is an end point, not a phase, so its index is refused too.
    if (index + 1 >= _starts.size())
        throw std::out_of_range("no progress phase " + std::to_string(index) + " of " +
                                std::to_string(_starts.size() - 1));
    return _starts[index];
}

PlanProgress PhasedProgress::phase(size_t index) const {
    const double from = start_of(index);
    return progress_between(_progress, from, _starts[index + 1]);
}

}  // namespace pellisar
