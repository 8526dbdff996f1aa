#pragma once
// What the editor's flows (node, project, saving and File flows) ask of the objects built
// after them or beside them: the view every overlay blurs, a node's zero-crossing snap,
// the edit row's document listener and the editor's shutting-down flag. The editor fills
// the callables in when it builds its objects; the flows only call them. GUI thread only.

#include <cstdint>
#include <functional>

class QWidget;

namespace pellisar {

class WaveDocument;

struct ViewHooks {
    // The view every overlay blurs: the focus view in Focus mode, else the canvas.
    std::function<QWidget*()> blur_target;
    std::function<std::function<int64_t(int64_t)>(int node_id)> make_snap_fn;
    // Attaches the listener that keeps the file bar and the edit row current.
    std::function<void(WaveDocument& doc)> listen_for_actions;
    std::function<bool()> shutting_down;
};

}  // namespace pellisar
