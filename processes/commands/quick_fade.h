#pragma once
// A fade over a range of a document, run behind the modal card: the quick fades of the
// edit row (linear, over the edit range) and, later, the timed fades of the fade cards.

#include <cstdint>
#include <string>

#include <QString>

#include "common/block.h"
#include "common/core_constants.h"

namespace pellisar {

class CommandHost;

enum class FadeDirection { In, Out };

// Multiplies every channel of `chunk`, which starts `offset` frames into a fade of
// `length` frames, by the rising curve of `shape` (reversed for a fade out). Only the
// chunk's own positions of the curve are computed.
Block fade_chunk(ConstBlockView chunk, int64_t offset, int64_t length, FadeDirection direction,
                 const std::string& shape);

// [a, b) clamped to the node's file and faded as the modal job `label` ("Applying…").
// An empty range logs "{label}: nothing to fade."; a missing node, a cancelled or failed
// job (the runner logs those) give false and push nothing. On success the edit is pushed
// and the scratch cap kept, without a log line.
bool run_fade(CommandHost& host, int node_id, int64_t a, int64_t b, FadeDirection direction, const QString& label,
              const std::string& shape = std::string(FADE_SHAPE_DEFAULT));

}  // namespace pellisar
