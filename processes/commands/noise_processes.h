#pragma once
// Capturing a node's noise profile from its selection, and Noise Reduction against it.
// GUI thread only.

#include <cstdint>

#include "nodes/plan_support/plan_types.h"

namespace pellisar {

class CommandHost;

// A capture reads at most this much audio; a longer selection is refused with a line
// saying so. Up to NR_PROFILE_DIRECT_SECONDS it is read at once, beyond that behind the
// modal card.
inline constexpr double NR_PROFILE_MAX_SECONDS = 60.0;
inline constexpr double NR_PROFILE_DIRECT_SECONDS = 5.0;

// The node context menu's "Capture Noise Profile": the busy guard, then every channel of
// the selection becomes the node's noise profile, with one log line.
void capture_noise_profile(CommandHost& host, int node_id);

// The Noise Reduction card's Apply over [a, b) with the profile the node holds now.
void _apply_noise_reduction(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values);

}  // namespace pellisar
