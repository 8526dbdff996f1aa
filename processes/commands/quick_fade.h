#pragma once
// A fade over a range of a document, run behind the modal card: the quick fades of the
// edit row (linear, over the edit range) and, later, the timed fades of the fade cards.
// The fade itself is the fade heart of the operation table.

#include <cstdint>
#include <string>

#include <QString>

#include "common/core_constants.h"
#include "operations/fade_heart.h"

namespace pellisar {

class CommandHost;

// [a, b) clamped to the node's file and faded as the modal job `label` ("Applying…").
// An empty range logs "{label}: nothing to fade."; a missing node, a cancelled or failed
// job (the runner logs those) give false and push nothing. On success the edit is pushed
// and the scratch cap kept, without a log line.
bool run_fade(CommandHost& host, int node_id, int64_t a, int64_t b, FadeDirection direction, const QString& label,
              const std::string& shape = std::string(FADE_SHAPE_DEFAULT));

}  // namespace pellisar
