#pragma once
// Detect Transients: a marker wherever a sound starts (and, when asked, where it ends)
// in the edit range, through its card. GUI thread only.

#include <cstdint>

#include "nodes/plan_support/plan_types.h"

namespace pellisar {

class CommandHost;

// The card over [a, b) of the node; its Apply calls _apply_detect_transients.
void _prompt_detect_transients(CommandHost& host, int node_id, int64_t a, int64_t b);
// The search as a modal job "Detect Transients", then one "Detect Transients" step of
// the node's markers and its INFO line.
void _apply_detect_transients(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values);

}  // namespace pellisar
