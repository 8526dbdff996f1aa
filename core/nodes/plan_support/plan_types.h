#pragma once
// The types every edit planner shares: its values map, its statistics map and its
// progress callback. A planner reads the document, never changes it, and returns one
// undoable edit for the caller to push.

#include <functional>

#include <nlohmann/json.hpp>

namespace pellisar {

// Process values: parameter key → value (numbers as numbers, choices as their label
// or key text, flags as booleans).
using ProcessValues = nlohmann::ordered_json;
// Statistics a planner reports for the log line, by key.
using PlanStats = nlohmann::ordered_json;
// Fraction of the work done, 0 to 1.
using PlanProgress = std::function<void(double fraction)>;

// Passes `fraction` to `progress` when the caller gave one.
inline void report_progress(const PlanProgress& progress, double fraction) {
    if (progress) progress(fraction);
}

}  // namespace pellisar
