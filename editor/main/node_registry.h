#pragma once
// The node registry: the editor's record of every open node by id, the id counter and the
// active node. Records are kept by id, which is open order; ids start at 1 and are never
// reused during a run. A record's window belongs to the scene that shows it; the registry
// deletes it (out of its scene first) when the record goes.
//
// Signals: `added` once a record is in, `removed` once it and its window are gone,
// `activated` when a node has become the active one (its window raised).
// GUI thread only.

#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "main/node_record.h"

namespace pellisar {

class NodeRegistry : public QObject {
    Q_OBJECT

public:
    explicit NodeRegistry(QObject* parent = nullptr);
    ~NodeRegistry() override;

    const std::map<int, NodeRecord>& nodes() const { return _nodes; }
    bool empty() const { return _nodes.empty(); }
    bool contains(int node_id) const { return _nodes.count(node_id) != 0; }
    NodeRecord* find(int node_id);
    const NodeRecord* find(int node_id) const;
    WaveNodeItem* item_of(int node_id) const;
    // The node's document; null while it loads or when there is no such node.
    WaveDocumentPtr document_of(int node_id) const;
    // The node that already holds the file at `path` (links resolved), or null; the
    // first opened when several do.
    const NodeRecord* _node_for_path(const QString& path) const;
    // The node now holds the file at `path` (after Save As): what `_node_for_path` finds.
    void hold_file(int node_id, const QString& path);
    std::vector<const NodeRecord*> _nodes_in_open_order() const;
    // The records whose document has loaded and waits to be saved, in open order.
    std::vector<const NodeRecord*> _unsaved_documents() const;
    // "Untitled N" with the smallest N >= 1 that no open node's label uses.
    QString _next_untitled_name() const;

    std::optional<int> active_node_id() const { return _active_node_id; }
    WaveDocumentPtr active_document() const;
    // Raises the node's window over the others and makes it the active node; nothing
    // for an unknown id.
    void _activate_node(int node_id);
    void clear_active() { _active_node_id.reset(); }

    // The id the next record takes; each call hands out a new one.
    int next_node_id() { return ++_node_counter; }
    void add(NodeRecord record);
    // Deletes the node's window and its record; the active node is forgotten with it.
    void remove(int node_id);
    // Every record removed: all windows go before their documents (a window listens to
    // its document until it dies), then `removed` is said for each.
    void clear();

signals:
    void added(int node_id);
    void removed(int node_id);
    void activated(int node_id);

private:
    void _index_path(const NodeRecord& record);
    void _unindex_path(const NodeRecord& record);

    std::map<int, NodeRecord> _nodes;
    // The ids of the nodes holding each resolved path: a drop of a thousand files asks
    // for each whether it is open already.
    std::map<QString, std::set<int>> _nodes_by_path;
    int _node_counter = 0;
    std::optional<int> _active_node_id;
};

}  // namespace pellisar
