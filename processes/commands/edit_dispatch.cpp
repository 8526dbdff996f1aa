#include "commands/edit_dispatch.h"

#include <algorithm>
#include <functional>
#include <string>

#include "app_constants/services_constants.h"
#include "app_constants/toolbar_constants.h"
#include "commands/command_host.h"
#include "commands/inline_edits.h"
#include "commands/noise_reduction_checks.h"
#include "commands/quick_fade.h"
#include "helpers_dsp/noise_reduce.h"
#include "nodes/wave_document.h"

namespace pellisar {
namespace {

using NodeCommand = std::function<void(CommandHost&, const CommandNode&)>;
using RangeCommand = std::function<void(CommandHost&, const CommandNode&, int64_t a, int64_t b)>;

// Carried out here, on the node as it is.
const std::map<std::string_view, NodeCommand>& inline_commands() {
    static const std::map<std::string_view, NodeCommand> table = {
        {"select_all", select_all_edit}, {"copy", copy_edit},
        {"cut", cut_edit},               {"delete", delete_edit},
        {"trim", trim_edit},             {"paste", paste_edit},
        {"loop_create", loop_create_edit},
    };
    return table;
}

// An inline command that reads the edit range itself.
RangeCommand on_node(void (*edit)(CommandHost&, const CommandNode&)) {
    return [edit](CommandHost& h, const CommandNode& n, int64_t, int64_t) { edit(h, n); };
}
// A host operation over the edit range.
RangeCommand over_range(void (CommandHost::*operation)(int, int64_t, int64_t)) {
    return [operation](CommandHost& h, const CommandNode& n, int64_t a, int64_t b) { (h.*operation)(n.node_id, a, b); };
}
// A host operation on the whole file.
RangeCommand on_whole_file(void (CommandHost::*operation)(int)) {
    return [operation](CommandHost& h, const CommandNode& n, int64_t, int64_t) { (h.*operation)(n.node_id); };
}
RangeCommand quick_fade(FadeDirection direction, const char* title) {
    return [direction, title](CommandHost& h, const CommandNode& n, int64_t a, int64_t b) {
        run_fade(h, n.node_id, a, b, direction, QString::fromLatin1(title));
    };
}

// Handed the edit range: carried out here or given to the process's own operation.
const std::map<std::string_view, RangeCommand>& range_commands() {
    static const std::map<std::string_view, RangeCommand> table = {
        {"silence", on_node(silence_edit)},
        {"reverse", on_node(reverse_edit)},
        {"invert_phase", on_node(invert_phase_edit)},
        {"gain", over_range(&CommandHost::_prompt_gain)},
        {"normalize", over_range(&CommandHost::_prompt_normalize)},
        {"quick_fade_in", quick_fade(FadeDirection::In, "Quick Fade In")},
        {"quick_fade_out", quick_fade(FadeDirection::Out, "Quick Fade Out")},
        {"kill_dc", over_range(&CommandHost::_apply_kill_dc)},
        {"kill_hiss", over_range(&CommandHost::_apply_kill_hiss)},
        {"symmetrize", over_range(&CommandHost::_apply_symmetrize)},
        {"find_loop", over_range(&CommandHost::_prompt_find_loop)},
        {"convert", on_whole_file(&CommandHost::_prompt_convert)},
        {"trim_exact", on_whole_file(&CommandHost::_show_trim_dialog)},
        {"convolution", on_whole_file(&CommandHost::_convolution_dialog)},
        {"export_regions", on_whole_file(&CommandHost::_export_regions_dialog)},
        {"noise_reduction",
         [](CommandHost& h, const CommandNode& n, int64_t a, int64_t b) {
             check_then_open_noise_reduction(h, n, a, b, noise_reduce_available);
         }},
    };
    return table;
}

// Keys whose process card the dispatcher opens over the edit range.
const std::vector<std::string_view>& card_keys() {
    static const std::vector<std::string_view> keys = {
        "fade_in",  "fade_out",   "trim_silence", "eq",       "highpass", "lowpass",          "compressor",
        "limiter",  "transient",  "noise_gate",   "pitch_mod", "saturate", "detect_transients",
    };
    return keys;
}

bool is_card_key(std::string_view key) {
    const std::vector<std::string_view>& keys = card_keys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool skips_guard(std::string_view key) { return key == "select_all" || key == "copy"; }

using StackStep = EditCommandPtr (EditStack::*)(WaveDocument&);

void step_active(CommandHost& host, const char* title, StackStep step, bool (EditStack::*can_step)() const) {
    const std::optional<int> active = host.active_node_id();
    if (!active) return;
    const std::optional<CommandNode> node = host._find_node(*active);
    if (!node || !(node->doc->edits().*can_step)()) return;
    const QString what = QString::fromLatin1(title);
    if (host._block_if_busy(*active, what)) return;
    WaveDocument& doc = *node->doc;
    host._stop_if_playing_doc(doc);
    if (const EditCommandPtr done = (doc.edits().*step)(doc)) {
        host._log(what + QStringLiteral(": ") + QString::fromStdString(done->label()));
    }
    host._refresh_edit_actions();
}

}  // namespace

const std::vector<std::string_view>& edit_command_keys() {
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> all = {"select_all", "copy",   "cut",     "delete",      "trim",
                                             "paste",      "loop_create", "silence", "reverse", "invert_phase"};
        for (const auto& [key, command] : range_commands()) {
            if (std::find(all.begin(), all.end(), key) == all.end()) all.push_back(key);
        }
        for (std::string_view key : card_keys()) all.push_back(key);
        return all;
    }();
    return keys;
}

QString busy_title(const QString& key) {
    QString title = key.toLower();
    title.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!title.isEmpty()) title[0] = title[0].toUpper();
    return title;
}

void apply_edit(CommandHost& host, int node_id, const QString& key) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    if (host.active_node_id() != node_id) host._activate_node(node_id);
    const std::string key_text = key.toStdString();
    if (!skips_guard(key_text)) {
        if (host._block_if_busy(node_id, busy_title(key))) return;
        host._stop_if_playing_doc(*node->doc);
    }
    if (const auto found = inline_commands().find(key_text); found != inline_commands().end()) {
        found->second(host, *node);
        return;
    }
    const FrameRange range = _edit_range(*node->doc);
    if (const auto found = range_commands().find(key_text); found != range_commands().end()) {
        found->second(host, *node, range.start, range.end);
        return;
    }
    if (is_card_key(key_text)) {
        host._show_process_dialog(node_id, key, range.start, range.end);
        return;
    }
    host._log(QStringLiteral("Unknown edit command: ") + key, QString::fromLatin1(LOG_LEVEL_WARN));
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
    const bool live = doc && !busy;
    const bool has_selection = live && doc->has_selection();
    const bool selected = doc && doc->has_selection();
    std::map<QString, bool> state = {
        {QString::fromLatin1(EDIT_ACTION_UNDO), live && doc->edits().can_undo()},
        {QString::fromLatin1(EDIT_ACTION_REDO), live && doc->edits().can_redo()},
        {QStringLiteral("cut"), has_selection},
        {QStringLiteral("delete"), has_selection},
        {QStringLiteral("trim"), has_selection},
        {QStringLiteral("copy"), selected},
        {QStringLiteral("paste"), live && clipboard_has_data},
        {QStringLiteral("select_all"), doc && doc->frames() > 0},
    };
    for (const char* key : {"normalize", "gain", "quick_fade_in", "quick_fade_out", "kill_dc", "reverse", "silence"}) {
        state[QString::fromLatin1(key)] = live;
    }
    return state;
}

}  // namespace pellisar
