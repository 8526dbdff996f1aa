#pragma once
// A finished marker or loop drag becomes one undoable step. The waveform moved the
// markers or loop edges in the document live and hands over the lists from before the
// drag and after it; the step records the change without touching any audio.
// GUI thread only.

#include <QObject>

#include <vector>

namespace pellisar {

class CommandHost;
class NodeRegistry;
struct LoopRange;
struct Marker;

class MarkerDragSteps : public QObject {
    Q_OBJECT

public:
    MarkerDragSteps(NodeRegistry& registry, CommandHost& host, QObject* parent = nullptr);

    void _on_loops_dragged(int node_id, const std::vector<LoopRange>& before, const std::vector<LoopRange>& after);
    void _on_markers_dragged(int node_id, const std::vector<Marker>& before, const std::vector<Marker>& after);

private:
    NodeRegistry& _registry;
    CommandHost& _host;
};

}  // namespace pellisar
