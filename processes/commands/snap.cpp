/*
 * Builds a function that looks its node up again at each call, so it holds an id and not a
 * document.
 */
#include "commands/snap.h"

#include <utility>

#include "commands/command_host.h"
#include "helpers_dsp/zero_crossing.h"

namespace pellisar {

SnapFn make_snap_fn(const CommandHost& host, int node_id, std::function<bool()> snapping) {
    return [&host, node_id, snapping = std::move(snapping)](int64_t frame) {
        if (!snapping || !snapping()) return frame;
        const std::optional<CommandNode> node = host._find_node(node_id);
        if (!node) return frame;
        // Held for the whole search, because the reader below only borrows it by reference.
        const WaveDocumentPtr doc = node->doc;
        const FrameReadFn read = [&doc](int64_t start, int64_t end) { return doc->content()->read(start, end); };
        return find_zero_crossing_read(read, doc->frames(), frame);
    };
}

}  // namespace pellisar
