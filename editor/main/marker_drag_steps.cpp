#include "main/marker_drag_steps.h"

#include <memory>

#include "commands/command_host.h"
#include "main/node_registry.h"
#include "nodes/edit_commands.h"
#include "nodes/marker_loop_rules.h"

namespace pellisar {

MarkerDragSteps::MarkerDragSteps(NodeRegistry& registry, CommandHost& host, QObject* parent)
    : QObject(parent), _registry(registry), _host(host) {}

void MarkerDragSteps::_on_markers_dragged(int node_id, const std::vector<Marker>& before,
                                          const std::vector<Marker>& after) {
    const WaveDocumentPtr found = _registry.document_of(node_id);
    if (!found) return;
    WaveDocument& doc = *found;
    // Renumbered only now: renaming during the drag would make the dragged marker take
    // a neighbour's name as it passes it, and the drag jump to that marker.
    doc.set_markers(renumber_markers(after));
    if (doc.markers() == before) return;  // back where it began
    _host._push_edit(doc, std::make_shared<SetMarkers>(before, doc.markers(), "Move Marker"));
}

void MarkerDragSteps::_on_loops_dragged(int node_id, const std::vector<LoopRange>& before,
                                        const std::vector<LoopRange>& after) {
    const WaveDocumentPtr found = _registry.document_of(node_id);
    if (!found) return;
    if (after == before) return;
    // The document holds the after-list already: pushing changes nothing but the history.
    _host._push_edit(*found, std::make_shared<SetLoops>(before, after, "Move Loop"));
}

}  // namespace pellisar
