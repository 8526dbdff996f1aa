/*
 * Carries out the edits that need no settings card. Each reads the selection or the edit range
 * from the node's document, builds a plan and pushes it through the host. Cut, Delete, Trim and
 * Create Loop insist on a selection and log a refusal without one, while Silence, Reverse and
 * Invert Phase take whatever _edit_range gives. Copy touches only the clipboard, and Paste hands
 * the clipboard's content to the combine operation it is given.
 */
#include "commands/inline_edits.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core_constants.h"
#include "nodes/channel_confine.h"
#include "nodes/clipboard.h"
#include "nodes/edit_commands.h"
#include "nodes/plans/plan_structural.h"
#include "operations/operation_table.h"

namespace pellisar {
namespace {

// The success line of `key`'s row in the operation table.
QString log_line_of(std::string_view key) {
    // The lookup result is used without a test, so `key` must name a row of the operation table.
    const std::string_view line = find_operation(key)->log_line;
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

// The selection when it holds frames; else the refusal "{title}: select a region first.".
std::optional<FrameRange> selection_or_refuse(CommandHost& host, const WaveDocument& doc, const char* title) {
    // Ranges are half-open, so equal ends mean that no frames are selected.
    const FrameRange selection = doc.selection();
    if (selection.end > selection.start) return selection;
    host._log(QString::fromUtf8(title) + QStringLiteral(": select a region first."));
    return std::nullopt;
}

void put_on_clipboard(CommandHost& host, const WaveDocument& doc, std::vector<Segment> segments) {
    // Sample rate and channel count are stored with the segments because a later paste may go into
    // a document that differs in both; paste_edit passes them on.
    host._audio_clipboard().put_segments(std::move(segments), doc.sample_rate(), doc.channels());
}

// Cut fills the clipboard only once its edit is in: an edit that fails to apply leaves
// the clipboard holding what the user copied before.
void remove_selection(CommandHost& host, const CommandNode& node, const char* label, bool to_clipboard) {
    WaveDocument& doc = *node.doc;
    const std::optional<FrameRange> selection = selection_or_refuse(host, doc, label);
    if (!selection) return;
    std::vector<Segment> removed;
    // The segments have to be taken before the push, since the range is no longer in the document
    // afterwards.
    if (to_clipboard) removed = doc.content()->slice(selection->start, selection->end);
    // Replacing the range with an empty list is what removes it, and the frames behind it close
    // up.
    host._push_edit(doc, plan_replace(doc, selection->start, selection->end, {}, label));
    if (to_clipboard) put_on_clipboard(host, doc, std::move(removed));
}

// A gain on the edit range, confined to the selected channels; false (nothing pushed)
// when the range holds no frames, which only an empty file gives.
bool gain_on_edit_range(CommandHost& host, const CommandNode& node, double gain, const char* label) {
    WaveDocument& doc = *node.doc;
    const FrameRange range = _edit_range(doc);
    if (range.end <= range.start) return false;
    // The single gain becomes one value per channel under the channel mask, and the plan receives
    // those values in place of the plain number.
    const GainT per_channel = channel_values(GainT(gain), doc.channels(), doc.channel_mask());
    host._push_edit(doc, plan_gain(doc, range.start, range.end, per_channel, label));
    return true;
}

}  // namespace

void select_all_edit(CommandHost& host, const CommandNode& node) { host._select_all_in_view(node.node_id); }

void copy_edit(CommandHost& host, const CommandNode& node) {
    const WaveDocument& doc = *node.doc;
    const FrameRange selection = doc.selection();
    if (selection.end <= selection.start) {
        host._log(QStringLiteral("Copy: select a region first."));
        return;
    }
    // Nothing is pushed, so copying adds no undo step.
    put_on_clipboard(host, doc, doc.content()->slice(selection.start, selection.end));
    // The table's line carries a {frames} placeholder, filled here with the length of the
    // selection.
    host._log(log_line_of("copy").replace(QStringLiteral("{frames}"), QString::number(selection.length())));
}

void cut_edit(CommandHost& host, const CommandNode& node) { remove_selection(host, node, "Cut", true); }

void delete_edit(CommandHost& host, const CommandNode& node) { remove_selection(host, node, "Delete", false); }

void trim_edit(CommandHost& host, const CommandNode& node) {
    WaveDocument& doc = *node.doc;
    const std::optional<FrameRange> selection = selection_or_refuse(host, doc, "Trim");
    if (!selection) return;
    // Returns without a log line, as pushing this trim would leave an undo step that changes
    // nothing.
    if (selection->start <= 0 && selection->end >= doc.frames()) return;  // keeps every frame
    host._push_edit(doc, plan_trim(doc, selection->start, selection->end, "Trim to Selection"));
    // Must follow the push: only then does the document have its new length, and the old view
    // could reach past its end.
    doc.view_all();
}

void paste_edit(CommandHost& host, const CommandNode& node, const CombineOperation& combine) {
    const AudioClipboard& clipboard = host._audio_clipboard();
    if (!clipboard.has_data()) {
        host._log(QStringLiteral("Paste: the clipboard is empty."));
        return;
    }
    const WaveDocument& doc = *node.doc;
    // With a selection the paste goes to its start, otherwise to the cursor. The selection's end
    // is not passed on, so what happens to the audio there is up to `combine`.
    const int64_t frame = doc.has_selection() ? doc.selection().start : doc.cursor();
    combine(host, node.node_id, frame, clipboard.segments(), clipboard.sample_rate(), clipboard.channels(),
            QStringLiteral("Paste"));
}

void loop_create_edit(CommandHost& host, const CommandNode& node) {
    WaveDocument& doc = *node.doc;
    const std::optional<FrameRange> selection = selection_or_refuse(host, doc, "Create Loop");
    if (!selection) return;
    // An empty result means the range cannot be a loop, and is reported as too short. The
    // normalized range, not the raw selection, is what the duplicate test below compares with the
    // loops already stored.
    const std::optional<LoopRange> loop = doc.normalize_loop(selection->start, selection->end);
    if (!loop) {
        host._log(QStringLiteral("Create Loop: the selection is too short."));
        return;
    }
    if (std::find(doc.loops().begin(), doc.loops().end(), *loop) != doc.loops().end()) {
        host._log(QStringLiteral("Create Loop: that range is already a loop."));
        return;
    }
    // The command holds both the old and the new loop list, so both must be read from the document
    // before the edit is applied.
    host._push_edit(doc, std::make_shared<SetLoops>(doc.loops(), doc.loops_with(selection->start, selection->end),
                                                    "Create Loop"));
}

// Silence is a gain of 0. The returned flag is ignored because there is no success line to hold
// back.
void silence_edit(CommandHost& host, const CommandNode& node) { gain_on_edit_range(host, node, 0.0, "Silence"); }

void reverse_edit(CommandHost& host, const CommandNode& node) {
    WaveDocument& doc = *node.doc;
    const FrameRange range = _edit_range(doc);
    // An empty range is passed over quietly, as in gain_on_edit_range.
    if (range.end <= range.start) return;
    host._push_edit(doc, plan_reverse(doc, range.start, range.end));
}

void invert_phase_edit(CommandHost& host, const CommandNode& node) {
    // The success line depends on the returned flag, so it is not written when there was nothing
    // to invert.
    if (gain_on_edit_range(host, node, INVERT_PHASE_GAIN, "Invert Phase")) host._log(log_line_of("invert_phase"));
}

}  // namespace pellisar
