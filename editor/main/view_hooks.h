#pragma once
// What the editor's flows (node, project, saving and File flows) ask of the view state
// they do not own: the file bar's hold, the view every overlay blurs, whether a scene
// rectangle shows in the canvas's view, a node's zero-crossing snap, the edit row's
// document listener and the editor's shutting-down flag. The editor fills the callables
// in when it builds its objects; the flows only call them. GUI thread only.

#include <QRectF>

#include <cstdint>
#include <functional>

class QWidget;

namespace pellisar {

class WaveDocument;

struct ViewHooks {
    // While held, file bar refreshes wait and one runs when the last hold ends.
    std::function<void()> hold_file_bar;
    std::function<void()> release_file_bar;
    // The view every overlay blurs: the focus view in Focus mode, else the canvas.
    std::function<QWidget*()> blur_target;
    std::function<bool(const QRectF& scene_rect)> shows_in_view;
    std::function<std::function<int64_t(int64_t)>(int node_id)> make_snap_fn;
    // Attaches the listener that keeps the file bar and the edit row current.
    std::function<void(WaveDocument& doc)> listen_for_actions;
    std::function<bool()> shutting_down;
};

// Holds the file bar for its lifetime: a project's rebuild or Close All closes and spawns
// many nodes, and each would rebuild every pill.
class FileBarHold {
public:
    explicit FileBarHold(const ViewHooks& hooks) : _hooks(hooks) { _hooks.hold_file_bar(); }
    ~FileBarHold() { _hooks.release_file_bar(); }
    FileBarHold(const FileBarHold&) = delete;
    FileBarHold& operator=(const FileBarHold&) = delete;

private:
    const ViewHooks& _hooks;
};

}  // namespace pellisar
