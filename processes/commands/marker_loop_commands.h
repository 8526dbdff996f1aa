#pragma once
// The marker and loop entries of a node's context menu and the Cross Loop card they
// open. Marker and loop changes are metadata steps (no audio touched); refusals are INFO
// lines that change nothing. GUI thread only.

#include <QString>

#include "nodes/plan_support/plan_types.h"

namespace pellisar {

class CommandHost;

// "add" (a marker at the cursor), "add_selection" (markers at both selection edges),
// "delete" (marker `index`). Any other action, or a stale node or index, does nothing.
void on_node_marker(CommandHost& host, int node_id, const QString& action, int index);

// "select" (the waveform selects loop `index`), "delete" (one "Delete Loop" step),
// "cross" (the Cross Loop card over that loop). The node becomes active; every action
// but "select" passes the busy guard "Loop".
void on_node_loop(CommandHost& host, int node_id, const QString& action, int index);

// The Cross Loop card's Apply for the loop [loop_start, loop_end) of the node: returns
// silently when that loop is gone.
void _apply_cross_loop(CommandHost& host, int node_id, int64_t loop_start, int64_t loop_end,
                       const ProcessValues& values);

}  // namespace pellisar
