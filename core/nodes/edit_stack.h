#pragma once
// The undoable-change interface and a document's bounded undo/redo stack. GUI
// thread only; commands are immutable and shared by std::shared_ptr.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/core_constants.h"
#include "sample_store/segment_list.h"

namespace pellisar {

class WaveDocument;

class EditCommand {
public:
    virtual ~EditCommand() = default;
    // The step's title ("Undo: {label}", "Redo: {label}").
    virtual const std::string& label() const = 0;
    // Performs the change on the document it was built for.
    virtual void apply(WaveDocument& doc) const = 0;
    // Restores that document to its state before `apply`.
    virtual void revert(WaveDocument& doc) const = 0;
    // The content lists the command holds, for scratch accounting; none by default.
    virtual std::vector<SegmentListPtr> content_lists() const { return {}; }
};

using EditCommandPtr = std::shared_ptr<const EditCommand>;

class EditStack {
public:
    // A limit below 1 is raised to 1.
    explicit EditStack(int limit = EDIT_STACK_LIMIT);

    int limit() const { return _limit; }
    // Commands applied and not undone, counting those dropped from the old end.
    int64_t depth() const { return static_cast<int64_t>(_undo.size()) + _trimmed; }
    int64_t trimmed() const { return _trimmed; }
    // Commands that can be undone now.
    int64_t undo_count() const { return static_cast<int64_t>(_undo.size()); }
    bool can_undo() const { return !_undo.empty(); }
    bool can_redo() const { return !_redo.empty(); }

    // Applies `cmd`, records it, drops the oldest beyond the limit, clears the redo
    // list and calls on_change. A failing apply records nothing and propagates.
    void push(EditCommandPtr cmd, WaveDocument& doc);
    // Reverts the newest command and moves it to the redo list; null when there is
    // none. A failing revert leaves both lists as they were and propagates.
    EditCommandPtr undo(WaveDocument& doc);
    // Re-applies the most recently undone command; null when there is none.
    EditCommandPtr redo(WaveDocument& doc);
    // The undo list oldest first, then the redo list.
    std::vector<EditCommandPtr> commands() const;
    // Forgets the oldest applied command (false when there is none); depth, the
    // history position and on_change are untouched.
    bool drop_oldest();

    // Identifies the current position in the history: equal positions give equal ids,
    // and a position left behind by a push that discarded the redo list never comes
    // back. The document's dirty state compares it with the id of the saved position.
    uint64_t position_id() const { return _undo.empty() ? _base_id : _undo.back().id; }

    // Called after every push, undo and redo.
    void set_on_change(std::function<void()> on_change) { _on_change = std::move(on_change); }

private:
    struct Entry {
        EditCommandPtr cmd;
        uint64_t id = 0;
    };
    void changed() const;

    int _limit;
    std::deque<Entry> _undo;
    std::vector<Entry> _redo;  // most recently undone last
    int64_t _trimmed = 0;
    uint64_t _next_id = 1;
    uint64_t _base_id = 0;  // position before the oldest command still held
    std::function<void()> _on_change;
};

}  // namespace pellisar
