/*
 * Turns a command key into work on a document. The key's table row decides the range, whether the
 * busy guard and the playback stop apply, and whether a card may open; a map of handlers, tried
 * first, holds the commands with code of their own. Small adapters give functions of different
 * signatures the one handler shape. Undo and redo bypass the table and share a single stepper,
 * while the button states are worked out from the same rows that the dispatcher uses.
 */
#include "commands/edit_dispatch.h"

#include <string>

#include "app_constants/services_constants.h"
#include "commands/command_host.h"
#include "commands/convolution_process.h"
#include "commands/export_regions_command.h"
#include "commands/filter_processes.h"
#include "commands/find_loop.h"
#include "commands/inline_edits.h"
#include "commands/level_processes.h"
#include "commands/noise_reduction_checks.h"
#include "commands/quick_fade.h"
#include "helpers_dsp/noise_reduce.h"
#include "nodes/wave_document.h"
#include "operations/operation_table.h"
#include "process_ui/declarations/filter_catalogue.h"
#include "process_ui/declarations/level_catalogue.h"
#include "process_ui/declarations/loop_catalogue.h"
#include "toolbar/toolbar_constants.h"

namespace pellisar {
namespace {

// An inline command: it reads the node (and its selection or edit range) itself.
HostOperation on_node(void (*edit)(CommandHost&, const CommandNode&)) {
    return [edit](CommandHost& h, const OperationCall& call) { edit(h, call.node); };
}
// An operation over the range the row takes.
HostOperation over_range(void (*operation)(CommandHost&, int, int64_t, int64_t)) {
    // Only the node's id and the two ends of the range are passed on. An operation that needs the
    // document has to look the node up by that id.
    return [operation](CommandHost& h, const OperationCall& call) {
        operation(h, call.node.node_id, call.range.start, call.range.end);
    };
}
// An operation given the node alone (it works on the whole file).
HostOperation on_whole_file(void (*operation)(CommandHost&, int)) {
    return [operation](CommandHost& h, const OperationCall& call) { operation(h, call.node.node_id); };
}
// The title is read from the key's row at each call, so it matches the one the busy guard shows.
// The row is used without a null test: apply_edit returns before dispatching a key that has no
// row, and any other caller must keep to that. The title is a view, hence the explicit length.
HostOperation quick_fade(FadeDirection direction) {
    return [direction](CommandHost& h, const OperationCall& call) {
        const OperationRow* row = find_operation(call.key.toStdString());
        run_fade(h, call.node.node_id, call.range.start, call.range.end, direction,
                 QString::fromUtf8(row->title.data(), static_cast<int>(row->title.size())));
    };
}

// An unknown key and a row that takes no range both give the empty range [0, 0).
FrameRange range_of(const OperationRow* row, const WaveDocument& doc) {
    if (!row) return {};
    switch (row->range) {
        case OperationRange::Edit: return _edit_range(doc);
        case OperationRange::WholeFile: return {0, doc.frames()};
        case OperationRange::None: break;
    }
    return {};
}

// `live` must already imply a non-null `doc`, which is why LiveSelection reads the document
// without testing it. Selection and HasFrames do not ask for `live`, so they test `doc`
// themselves. With a selection in a busy document, Selection is enabled and LiveSelection is not.
bool enabled(EditRowRule rule, const WaveDocument* doc, bool live, bool clipboard_has_data) {
    switch (rule) {
        case EditRowRule::Absent: return false;
        case EditRowRule::Live: return live;
        case EditRowRule::LiveSelection: return live && doc->has_selection();
        case EditRowRule::Selection: return doc && doc->has_selection();
        case EditRowRule::LiveClipboard: return live && clipboard_has_data;
        case EditRowRule::HasFrames: return doc && doc->frames() > 0;
    }
    return false;
}

using StackStep = EditCommandPtr (EditStack::*)(WaveDocument&);

// The two member pointers pick the direction, so undo and redo cannot drift apart in their checks.
void step_active(CommandHost& host, const char* title, StackStep step, bool (EditStack::*can_step)() const) {
    const std::optional<int> active = host.active_node_id();
    if (!active) return;
    const std::optional<CommandNode> node = host._find_node(*active);
    // Tested before the busy guard, so an empty stack stays silent even while the node is busy.
    if (!node || !(node->doc->edits().*can_step)()) return;
    const QString what = QString::fromLatin1(title);
    if (host._block_if_busy(*active, what)) return;
    WaveDocument& doc = *node->doc;
    // Must come before the step, which changes the document that may be playing.
    host._stop_if_playing_doc(doc);
    // A step may return no command. Then nothing is logged, but the edit row is still refreshed.
    if (const EditCommandPtr done = (doc.edits().*step)(doc)) {
        host._log(what + QStringLiteral(": ") + QString::fromStdString(done->label()));
    }
    host._refresh_edit_actions();
}

}  // namespace

const HostOperations& host_operations() {
    // Built on the first call and shared from then on. The map's keys are views, so the text
    // behind them must live as long as the map, as string literals do. An entry here is not enough
    // to make a command work: apply_edit looks for the key's row in the operation table first and
    // stops without one.
    static const HostOperations operations = {
        {
            {"select_all", on_node(select_all_edit)},
            {"copy", on_node(copy_edit)},
            {"cut", on_node(cut_edit)},
            {"delete", on_node(delete_edit)},
            {"trim", on_node(trim_edit)},
            {"paste", [](CommandHost& h, const OperationCall& call) { paste_edit(h, call.node); }},
            {"loop_create", on_node(loop_create_edit)},
            {"silence", on_node(silence_edit)},
            {"reverse", on_node(reverse_edit)},
            {"invert_phase", on_node(invert_phase_edit)},
            {GAIN_SPEC.key, over_range(_prompt_gain)},
            {NORMALIZE_SPEC.key, over_range(_prompt_normalize)},
            {"quick_fade_in", quick_fade(FadeDirection::In)},
            {"quick_fade_out", quick_fade(FadeDirection::Out)},
            {"kill_dc", over_range(_apply_kill_dc)},
            {"kill_hiss", over_range(_apply_kill_hiss)},
            {"symmetrize", over_range(_apply_symmetrize)},
            {FIND_LOOP_SPEC.key, over_range(_prompt_find_loop)},
            {CONVERT_SPEC.key, on_whole_file(_prompt_convert)},
            {"trim_exact", on_whole_file(_show_trim_dialog)},
            {"convolution", on_whole_file(_convolution_dialog)},
            {"export_regions",
             [](CommandHost& h, const OperationCall& call) { _export_regions_dialog(h, call.node.node_id); }},
            {NOISE_REDUCTION_SPEC.key,
             [](CommandHost& h, const OperationCall& call) {
                 // Written out because this handler needs the whole node and one more argument,
                 // and over_range passes on only the id and the range.
                 check_then_open_noise_reduction(h, call.node, call.range.start, call.range.end,
                                                 noise_reduce_available);
             }},
        },
        card_key_opener,
    };
    return operations;
}

const std::vector<std::string_view>& edit_command_keys() {
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> all;
        for (const OperationRow& row : operation_table()) all.push_back(row.key);
        return all;
    }();
    return keys;
}

QString busy_title(const QString& key) {
    if (const OperationRow* row = find_operation(key.toStdString()))
        return QString::fromUtf8(row->title.data(), static_cast<qsizetype>(row->title.size()));
    // Lower case first, then blanks, then the capital: "some_KEY" becomes "some key" and then
    // "Some key". An empty key stays empty, since there is no first letter to raise.
    QString title = key.toLower();
    title.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!title.isEmpty()) title[0] = title[0].toUpper();
    return title;
}

void apply_edit(CommandHost& host, int node_id, const QString& key, const HostOperations& operations) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    // Comes before the guard, so the node becomes the active one even when its command is then
    // refused.
    if (host.active_node_id() != node_id) host._activate_node(node_id);
    const std::string key_text = key.toStdString();
    const OperationRow* row = find_operation(key_text);
    // Guard and playback stop go together: an unguarded row skips both. A key without a row is
    // treated as guarded, so on a busy node it meets the refusal and not the unknown-command
    // warning.
    if (!row || row->guarded) {
        if (host._block_if_busy(node_id, busy_title(key))) return;
        host._stop_if_playing_doc(*node->doc);
    }
    if (!row) {
        host._log(QStringLiteral("Unknown edit command: ") + key, QString::fromLatin1(LOG_LEVEL_WARN));
        return;
    }
    // The call holds references to this function's `node` and `key`, so an operation must copy
    // what it wants to keep after it returns.
    const OperationCall call{*node, key, range_of(row, *node->doc)};
    // The map wins over the card: a row that has both runs its handler, and the generic opener is
    // not called.
    if (const auto found = operations.by_key.find(row->key); found != operations.by_key.end()) {
        found->second(host, call);
    } else if (row->card && operations.open_card) {
        operations.open_card(host, node_id, key, call.range.start, call.range.end);
    }
}

void on_edit_command(CommandHost& host, const QString& key) {
    if (const std::optional<int> active = host.active_node_id()) apply_edit(host, *active, key);
    host._refresh_edit_actions();
}

void on_edit_action(CommandHost& host, const QString& key) {
    if (key == QLatin1String(EDIT_ACTION_UNDO)) {
        undo_active(host);
    } else if (key == QLatin1String(EDIT_ACTION_REDO)) {
        redo_active(host);
    } else {
        on_edit_command(host, key);
    }
    host._refresh_edit_actions();
}

void undo_active(CommandHost& host) { step_active(host, "Undo", &EditStack::undo, &EditStack::can_undo); }

void redo_active(CommandHost& host) { step_active(host, "Redo", &EditStack::redo, &EditStack::can_redo); }

std::map<QString, bool> edit_row_state(const WaveDocument* doc, bool busy, bool clipboard_has_data) {
    // False for a null document, so the undo and redo entries below never reach through a null
    // pointer.
    const bool live = doc && !busy;
    std::map<QString, bool> state = {
        {QString::fromLatin1(EDIT_ACTION_UNDO), live && doc->edits().can_undo()},
        {QString::fromLatin1(EDIT_ACTION_REDO), live && doc->edits().can_redo()},
    };
    for (const OperationRow& row : operation_table()) {
        // Such a row gets no entry at all, which differs from an entry that is false for a
        // disabled button.
        if (row.edit_row == EditRowRule::Absent) continue;
        state[QString::fromUtf8(row.key.data(), static_cast<int>(row.key.size()))] =
            enabled(row.edit_row, doc, live, clipboard_has_data);
    }
    return state;
}

}  // namespace pellisar
