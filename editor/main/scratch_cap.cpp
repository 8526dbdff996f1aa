/*
 * Gathers the segment lists that view audio from outside one document's history and hands them to
 * that document's own cap enforcement.
 */
#include "main/scratch_cap.h"

#include "main/node_registry.h"
#include "nodes/clipboard.h"
#include "nodes/wave_document.h"

namespace pellisar {

std::vector<SegmentListPtr> ScratchCap::holders_of(const WaveDocument& doc) const {
    std::vector<SegmentListPtr> holders{_clipboard.list()};
    for (const auto& [node_id, record] : _registry.nodes()) {
        // The document's own lists are left out, told apart by address; a record without a
        // document has none.
        if (!record.doc || record.doc.get() == &doc) continue;
        for (SegmentListPtr& list : record.doc->segment_lists()) holders.push_back(std::move(list));
    }
    return holders;
}

void ScratchCap::enforce(WaveDocument& doc, const LogFn& log) const {
    doc.enforce_scratch_cap(log, _bytes, holders_of(doc));
}

}  // namespace pellisar
