#pragma once
// The file bar kept in step with the open nodes: one pill per node in open order with its
// dirty mark and the active one lit, rebuilt now, once the event loop is back
// (`_schedule_file_bar_refresh`) or, while a Hold stands, once when the last hold ends.
// While windows of a drop or a project still wait to be made a share per turn, the bar
// waits too: the last window's refresh builds it once, after the windows.
// Its clicks activate and show a node; a selection dropped on it becomes a new node.
// GUI thread only.

#include <QObject>
#include <QPointF>

#include <functional>
#include <optional>

class QTimer;

namespace pellisar {

class FileBar;
class FocusMode;
class NodeRegistry;
class TurnPacer;
class WaveCanvas;

class FileBarSync : public QObject {
    Q_OBJECT

public:
    // What the bar's flows hand over to the node flows.
    struct Handover {
        std::function<void(int node_id)> center_on_node;
        // A selection dropped as a new node at `scene_pos`: the new node's id, if made.
        std::function<std::optional<int>(int source_node_id, qint64 start, qint64 end, QPointF scene_pos)>
            selection_dropped;
    };

    // While `shutting_down` answers true the end of a hold refreshes nothing.
    FileBarSync(NodeRegistry& registry, FileBar& file_bar, FocusMode& focus, WaveCanvas& canvas,
                const TurnPacer& node_work, Handover flows, std::function<bool()> shutting_down,
                QObject* parent = nullptr);

    void _refresh_file_bar();
    // One refresh once control is back in the event loop: files opened in one turn (a
    // drop of many) build the file bar once instead of once per file.
    void _schedule_file_bar_refresh();
    void _on_file_bar_clicked(int node_id);
    void _on_selection_dropped_to_bar(int source_node_id, qint64 start, qint64 end);

    // While held, file bar refreshes wait and one runs when the hold ends: a project's
    // rebuild or Close All closes and spawns many nodes, and each would rebuild every pill.
    void _hold_file_bar();
    void _release_file_bar();
    class Hold {
    public:
        explicit Hold(FileBarSync& sync) : _sync(sync) { _sync._hold_file_bar(); }
        ~Hold() { _sync._release_file_bar(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        FileBarSync& _sync;
    };

private:
    NodeRegistry& _registry;
    FileBar& _file_bar;
    FocusMode& _focus;
    WaveCanvas& _canvas;
    const TurnPacer& _node_work;
    Handover _flows;
    std::function<bool()> _shutting_down;
    QTimer* _refresh_timer = nullptr;
    int _holds = 0;
    bool _stale = false;
};

}  // namespace pellisar
