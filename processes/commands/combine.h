#pragma once
// Combine: audio from elsewhere (the clipboard, a selection dropped from another node)
// joined into a node's document through the Combine Audio card: mixed, replacing,
// crossfading or inserted, with the card's routing. The incoming segments keep their
// stores alive until the card is answered; nothing is read or copied before Apply.
// GUI thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "nodes/plan_support/plan_types.h"
#include "operations/combine_heart.h"
#include "sample_store/segment.h"

namespace pellisar {

class CommandHost;

// A selection [start, end) of one node dropped on another at `frame`; `channels` lists
// the source lanes dragged (absent: all). Opens the card on the target, which becomes
// active; an empty range gives INFO "Drag a selection first.".
void on_selection_combined(CommandHost& host, int source_node_id, int64_t start, int64_t end, int target_node_id,
                           int64_t frame, const std::optional<std::vector<int>>& channels);

// The Combine Audio card for `segments` (of `sample_rate` and `channels`) into the node
// at `frame`; `origin` names where they came from ("Paste", "a.wav → b.wav").
void _prompt_combine(CommandHost& host, int node_id, int64_t frame, std::vector<Segment> segments, int64_t sample_rate,
                     int channels, const QString& origin);
// The shape of _prompt_combine, for the commands that hand on to it.
using CombineOperation = std::function<void(CommandHost&, int node_id, int64_t frame, std::vector<Segment> segments,
                                            int64_t sample_rate, int channels, const QString& origin)>;

// The card for any incoming audio (a pick of channels included).
void prompt_combine_incoming(CommandHost& host, int node_id, int64_t frame, CombineIncoming incoming,
                             const QString& origin);

// The card's Apply: one modal job "Combine", one undoable step and its INFO line.
void _apply_combine(CommandHost& host, int node_id, int64_t frame, const CombineIncoming& incoming,
                    const ProcessValues& values, const QString& origin);

}  // namespace pellisar
