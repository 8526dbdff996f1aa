#pragma once
// The one hub through which every node window reports what the user did to the window
// itself (its cells, its body, its grip). The editor makes one instance, owns it and
// hands it to every node window; every signal carries the node id first. Emitted on
// the GUI thread, synchronously from the window's event handlers.

#include <QObject>
#include <QPointF>

namespace pellisar {

class NodeSignals : public QObject {
    Q_OBJECT

public:
    explicit NodeSignals(QObject* parent = nullptr) : QObject(parent) {}

signals:
    // A left press on the close cell.
    void close_requested(int node_id);
    // A left press on the save cell while it shows "dirty" or "untitled".
    void save_requested(int node_id);
    // Any other left press on the window's own area (not a cell, a live grip or a child).
    void activated(int node_id);
    // Once, at the end of a grip resize, with the final size.
    void resized(int node_id, double width, double height);
    // After every change of the window's position, by the user or by code (scene units).
    void moved(int node_id, QPointF pos);
};

}  // namespace pellisar
