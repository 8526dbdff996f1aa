#pragma once
// The scratch cap as the editor keeps it: a document's cap is enforced among what views
// its audio from outside its own history, the clipboard and every other loaded
// document, so what they view stays alive and moves with a compaction, and nothing
// else of its scratch does. GUI thread only.

#include <cstdint>
#include <vector>

#include "common/core_constants.h"
#include "common/log_fn.h"
#include "sample_store/segment_list.h"

namespace pellisar {

class AudioClipboard;
class NodeRegistry;
class WaveDocument;

class ScratchCap {
public:
    ScratchCap(const NodeRegistry& registry, const AudioClipboard& clipboard)
        : _registry(registry), _clipboard(clipboard) {}

    // The clipboard's list, then every other loaded document's content and undo lists,
    // in open order. Cost: a pointer per list.
    std::vector<SegmentListPtr> holders_of(const WaveDocument& doc) const;
    // doc.enforce_scratch_cap at the cap, among those holders.
    void enforce(WaveDocument& doc, const LogFn& log) const;

    int64_t bytes() const { return _bytes; }
    // Tests bring the cap within reach of small files.
    void set_bytes(int64_t bytes) { _bytes = bytes; }

private:
    const NodeRegistry& _registry;
    const AudioClipboard& _clipboard;
    int64_t _bytes = SCRATCH_CAP_BYTES;
};

}  // namespace pellisar
