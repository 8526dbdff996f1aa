/*
 * Applies and reverts commands on a document while moving them between an undo and a redo list. An
 * entry keeps the id it got at push wherever it moves, so an undo followed by a redo returns to
 * the same position id.
 */
#include "nodes/edit_stack.h"

#include <algorithm>

namespace pellisar {

EditStack::EditStack(int limit) : _limit(std::max(limit, 1)) {}

void EditStack::changed() const {
    if (_on_change) _on_change();
}

void EditStack::push(EditCommandPtr cmd, WaveDocument& doc) {
    if (!cmd) return;
    cmd->apply(doc);
    _undo.push_back({std::move(cmd), _next_id++});
    while (static_cast<int64_t>(_undo.size()) > _limit) drop_oldest();
    _redo.clear();
    changed();
}

EditCommandPtr EditStack::undo(WaveDocument& doc) {
    if (_undo.empty()) return nullptr;
    Entry entry = _undo.back();
    entry.cmd->revert(doc);
    _undo.pop_back();
    _redo.push_back(entry);
    changed();
    return entry.cmd;
}

EditCommandPtr EditStack::redo(WaveDocument& doc) {
    if (_redo.empty()) return nullptr;
    Entry entry = _redo.back();
    entry.cmd->apply(doc);
    _redo.pop_back();
    _undo.push_back(entry);
    changed();
    return entry.cmd;
}

std::vector<EditCommandPtr> EditStack::commands() const {
    std::vector<EditCommandPtr> out;
    out.reserve(_undo.size() + _redo.size());
    for (const Entry& e : _undo) out.push_back(e.cmd);
    for (const Entry& e : _redo) out.push_back(e.cmd);
    return out;
}

bool EditStack::drop_oldest() {
    if (_undo.empty()) return false;
    // The base takes over the dropped id: with a limit of 2, pushing ids 1, 2 and 3 drops 1, and
    // undoing the other two ends at position 1, not 0.
    _base_id = _undo.front().id;
    _undo.pop_front();
    ++_trimmed;
    return true;
}

}  // namespace pellisar
