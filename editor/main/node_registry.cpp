#include "main/node_registry.h"

#include <QGraphicsScene>

#include <set>

#include "app_constants/app_constants.h"
#include "nodes_ui/node_constants.h"
#include "nodes_ui/wave_node_item.h"

namespace pellisar {
namespace {

// N of a label that is exactly the prefix, one space and decimal digits; absent for any
// other label and for numbers too long to be one of ours.
std::optional<int> untitled_number(const QString& label) {
    const QString prefix = QString::fromLatin1(NEW_AUDIO_NAME_PREFIX) + QLatin1Char(' ');
    if (!label.startsWith(prefix)) return std::nullopt;
    const QString digits = label.mid(prefix.size());
    if (digits.isEmpty() || digits.size() > 9) return std::nullopt;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    }
    return digits.toInt();
}

// Taken out of its scene first: a window deleted while still in a scene leaves that
// scene's tab-focus chain pointing at its footer proxies once it has moved between the
// canvas and the focus view, and the next window added there reads freed memory.
void delete_node_window(WaveNodeItem* item) {
    if (!item) return;
    if (QGraphicsScene* scene = item->scene()) scene->removeItem(item);
    delete item;
}

}  // namespace

NodeRegistry::NodeRegistry(QObject* parent) : QObject(parent) {}

NodeRegistry::~NodeRegistry() { clear(); }

NodeRecord* NodeRegistry::find(int node_id) {
    const auto found = _nodes.find(node_id);
    return found == _nodes.end() ? nullptr : &found->second;
}

const NodeRecord* NodeRegistry::find(int node_id) const {
    const auto found = _nodes.find(node_id);
    return found == _nodes.end() ? nullptr : &found->second;
}

WaveNodeItem* NodeRegistry::item_of(int node_id) const {
    const NodeRecord* record = find(node_id);
    return record ? record->item : nullptr;
}

WaveDocumentPtr NodeRegistry::document_of(int node_id) const {
    const NodeRecord* record = find(node_id);
    return record ? record->doc : nullptr;
}

const NodeRecord* NodeRegistry::_node_for_path(const QString& path) const {
    QString wanted = resolved_file_path(path);
    if (wanted.isEmpty()) wanted = path;
    if (wanted.isEmpty()) return nullptr;
    const auto held = _nodes_by_path.find(wanted);
    return held == _nodes_by_path.end() ? nullptr : find(*held->second.begin());
}

void NodeRegistry::hold_file(int node_id, const QString& path) {
    NodeRecord* record = find(node_id);
    if (!record) return;
    _unindex_path(*record);
    record->hold_file(path);
    _index_path(*record);
}

void NodeRegistry::_index_path(const NodeRecord& record) {
    if (!record.resolved_path.isEmpty()) _nodes_by_path[record.resolved_path].insert(record.node_id);
}

void NodeRegistry::_unindex_path(const NodeRecord& record) {
    const auto held = _nodes_by_path.find(record.resolved_path);
    if (held == _nodes_by_path.end()) return;
    held->second.erase(record.node_id);
    if (held->second.empty()) _nodes_by_path.erase(held);
}

std::vector<const NodeRecord*> NodeRegistry::_nodes_in_open_order() const {
    std::vector<const NodeRecord*> out;
    for (const auto& [node_id, record] : _nodes) out.push_back(&record);  // the map is keyed by id
    return out;
}

std::vector<const NodeRecord*> NodeRegistry::_unsaved_documents() const {
    std::vector<const NodeRecord*> out;
    for (const NodeRecord* record : _nodes_in_open_order()) {
        if (record->doc && record->doc->needs_save()) out.push_back(record);
    }
    return out;
}

QString NodeRegistry::_next_untitled_name() const {
    std::set<int> taken;
    for (const auto& [node_id, record] : _nodes) {
        if (const std::optional<int> n = untitled_number(record.label)) taken.insert(*n);
    }
    int n = 1;
    while (taken.count(n)) ++n;
    return QString::fromLatin1(NEW_AUDIO_NAME_PREFIX) + QLatin1Char(' ') + QString::number(n);
}

WaveDocumentPtr NodeRegistry::active_document() const {
    return _active_node_id ? document_of(*_active_node_id) : nullptr;
}

void NodeRegistry::_activate_node(int node_id) {
    const auto found = _nodes.find(node_id);
    if (found == _nodes.end()) return;
    for (auto& [id, record] : _nodes) record.item->setZValue(Z_NODE);
    found->second.item->setZValue(Z_NODE_ACTIVE);
    _active_node_id = node_id;
    emit activated(node_id);
}

void NodeRegistry::add(NodeRecord record) {
    const int node_id = record.node_id;
    const auto [placed, is_new] = _nodes.emplace(node_id, std::move(record));
    if (is_new) _index_path(placed->second);
    emit added(node_id);
}

void NodeRegistry::remove(int node_id) {
    const auto found = _nodes.find(node_id);
    if (found == _nodes.end()) return;
    // The window listens to its document until it dies, so it goes first.
    delete_node_window(found->second.item);
    _unindex_path(found->second);
    _nodes.erase(found);
    if (_active_node_id == node_id) _active_node_id.reset();
    emit removed(node_id);
}

void NodeRegistry::clear() {
    std::vector<int> ids;
    for (auto& [node_id, record] : _nodes) {
        delete_node_window(record.item);
        ids.push_back(node_id);
    }
    _nodes.clear();
    _nodes_by_path.clear();
    _active_node_id.reset();
    for (int node_id : ids) emit removed(node_id);
}

}  // namespace pellisar
