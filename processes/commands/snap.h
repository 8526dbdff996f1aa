#pragma once
// The zero-crossing snap every waveform item passes its dragged positions through.
// GUI thread only (it runs inside mouse handling).

#include <cstdint>
#include <functional>

namespace pellisar {

class CommandHost;

using SnapFn = std::function<int64_t(int64_t frame)>;

// The snap function of one node: while `snapping()` says so, a frame moves to the
// nearest zero crossing of the node's document (reading at most 2 × WF_ZERO_CROSS_WINDOW
// + 1 frames around it, so the cost is the same on any file length); otherwise, or once
// the node is gone, the frame comes back unchanged. The flag is asked at every call, so
// a toggle reaches every node at once. The host must outlive the function.
SnapFn make_snap_fn(const CommandHost& host, int node_id, std::function<bool()> snapping);

}  // namespace pellisar
