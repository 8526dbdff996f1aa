#pragma once
// Convolution of a whole file with an impulse response: the card (from the dispatcher)
// and its applier. GUI thread only.

#include "nodes/plan_support/plan_types.h"

namespace pellisar {

class CommandHost;

// Opens the Convolution card over the node's file, starting in the last response's
// folder (the user folder when none was used yet).
void _convolution_dialog(CommandHost& host, int node_id);

// The card's Apply: `values` holds the form's values and "ir_path". The response's header
// is checked first (channel count, length at its own rate), then its samples are read
// and brought to the file's rate behind the modal card, then the whole file is convolved.
void _apply_convolution(CommandHost& host, int node_id, const ProcessValues& values);

}  // namespace pellisar
