/*
 * Carries out the marker and loop actions that arrive from a node's window, and applies the Cross
 * Loop card. Marker actions work on a copy of the document's list and push old and new list
 * together as one undo step. Loop actions address a loop by its index, but the Cross Loop card
 * carries the loop's start and end instead, and _apply_cross_loop looks for a loop with exactly
 * that range. The crossfade is planned before playback is stopped, and the figures returned with
 * the plan supply the refusal messages and the final log line.
 */
#include "commands/marker_loop_commands.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commands/applier_support.h"
#include "commands/command_host.h"
#include "commands/process_card_entry.h"
#include "process_ui/declarations/process_values.h"
#include "helpers_app/duration_text.h"
#include "helpers_app/path_text.h"
#include "nodes/edit_commands.h"
#include "nodes/marker_loop_rules.h"
#include "operations/loop_hearts.h"
#include "process_ui/declarations/loop_catalogue.h"
#include "process_ui/declarations/loop_constants.h"

namespace pellisar {
namespace {

// Marker positions follow the time mode of the node's window, whereas the loop lengths below use
// the fixed h:mm:ss.mmm form.
QString position_text(const CommandHost& host, int node_id, const WaveDocument& doc, int64_t frame) {
    return QString::fromStdString(fmt_duration(frame, doc.sample_rate(), host._time_mode(node_id).toStdString()));
}

QString hms_in_document(int64_t frames, const WaveDocument& doc) {
    return QString::fromStdString(fmt_duration(frames, doc.sample_rate(), TIME_MODE_HMS));
}

bool marker_at(const std::vector<Marker>& markers, int64_t frame) {
    // The match is exact to the frame; a marker one frame away does not count as a duplicate.
    return std::any_of(markers.begin(), markers.end(), [frame](const Marker& m) { return m.frame == frame; });
}

void push_markers(CommandHost& host, WaveDocument& doc, const std::vector<Marker>& after, const char* label) {
    // The edit holds the list before and after, so callers must change a copy: doc.markers() has
    // to be the old list still when it is read here. Renumbering in this one place covers adding
    // and deleting alike.
    host._push_edit(doc, std::make_shared<SetMarkers>(doc.markers(), renumber_markers(after), label));
}

void add_marker_at_cursor(CommandHost& host, const CommandNode& node) {
    WaveDocument& doc = *node.doc;
    const int64_t frame = doc.cursor();
    if (marker_at(doc.markers(), frame)) {
        host._log(QStringLiteral("There is already a marker there."));
        return;
    }
    std::vector<Marker> after = doc.markers();
    after.push_back({frame, next_marker_name(after)});
    push_markers(host, doc, after, "Add Marker");
    host._log(QStringLiteral("Marker added at %1.").arg(position_text(host, node.node_id, doc, frame)));
}

void add_markers_at_selection(CommandHost& host, const CommandNode& node) {
    WaveDocument& doc = *node.doc;
    if (!doc.has_selection()) {
        host._log(QStringLiteral("Add Markers: select a range first."));
        return;
    }
    std::vector<Marker> after = doc.markers();
    int added = 0;
    // Checks the growing copy rather than the document, so the second edge takes the first one
    // into account for both duplicates and naming. With a selection of 1000 to 5000 and a marker
    // already at 1000, just the one at 5000 is added. Both edges share one undo step.
    for (const int64_t frame : {doc.selection().start, doc.selection().end}) {
        if (marker_at(after, frame)) continue;
        after.push_back({frame, next_marker_name(after)});
        ++added;
    }
    if (added == 0) {
        host._log(QStringLiteral("There are already markers at both edges."));
        return;
    }
    push_markers(host, doc, after, "Add Markers");
    host._log(QStringLiteral("%1 %2 added at the selection edges.")
                  .arg(added)
                  .arg(added == 1 ? QStringLiteral("marker") : QStringLiteral("markers")));
}

void delete_marker(CommandHost& host, const CommandNode& node, int index) {
    WaveDocument& doc = *node.doc;
    // An index that no longer fits the list is ignored without a message.
    if (index < 0 || index >= static_cast<int>(doc.markers().size())) return;
    // Copied out because the push replaces the list, while the log line still needs the name and
    // frame.
    const Marker gone = doc.markers()[static_cast<size_t>(index)];
    std::vector<Marker> after = doc.markers();
    after.erase(after.begin() + index);
    push_markers(host, doc, after, "Delete Marker");
    // The leading space belongs to the name part, so a marker without a name reads "Deleted marker
    // at …" with no gap or empty quotes.
    const QString shown =
        gone.name.empty() ? QString() : QStringLiteral(" '%1'").arg(printable_text(QString::fromStdString(gone.name)));
    host._log(QStringLiteral("Deleted marker%1 at %2.").arg(shown, position_text(host, node.node_id, doc, gone.frame)));
}

void open_cross_loop_card(CommandHost& host, const CommandNode& node, LoopRange loop) {
    const WaveDocument& doc = *node.doc;
    const QString scope =
        QStringLiteral("Crossfades the loop's seam (loop length %1).").arg(hms_in_document(loop.end - loop.start, doc));
    // The loop's own bounds serve as the card's range, and they are what identifies the loop when
    // the card is applied.
    open_card(host, node.node_id, loop.start, loop.end, CROSS_LOOP_SPEC, _apply_cross_loop, {}, scope);
}

QString cross_loop_line(const WaveDocument& doc, const ProcessValues& values, const ProcessValues& figures) {
    const auto label_of = [&values](const char* key, std::string_view fallback) {
        // A missing value and an empty one are treated alike: both show the default label.
        const std::string text = string_value(values, key, {});
        return QString::fromStdString(text.empty() ? std::string(fallback) : text).toLower();
    };
    const int64_t used = figures.at("used").get<int64_t>();
    const int64_t wanted = figures.at("wanted").get<int64_t>();
    QString clamp;
    // The clamp is mentioned when the requested length exceeds the limit. At 48000 Hz, wanted =
    // 4800 with limit = 2400 adds "clamped from" 100 ms, and the "half" figure decides which of
    // the two limits is named.
    if (wanted > figures.at("limit").get<int64_t>()) {
        clamp = QStringLiteral(" \u2014 clamped from %1 by %2")
                    .arg(hms_in_document(wanted, doc), figures.at("half").get<bool>()
                                               ? QStringLiteral("half the loop")
                                               : QStringLiteral("the audio available before the loop"));
    }
    QString nudge;
    if (figures.at("nudged").get<bool>()) {
        // The moved bounds are given as raw frame numbers, since a shift of a few frames could
        // vanish in a millisecond display.
        nudge = QStringLiteral("; loop nudged to %1\u2013%2")
                    .arg(figures.at("start").get<int64_t>())
                    .arg(figures.at("end").get<int64_t>());
    }
    // Passing the texts in one arg call fills the placeholders in a single pass, so a percent sign
    // inside an inserted text is not taken for another placeholder.
    return QStringLiteral("Cross Loop: %1 %2 crossfade (%3)%4%5.")
        .arg(hms_in_document(used, doc), label_of("shape", CROSS_LOOP_SHAPE_LABEL_DEFAULT),
             label_of("mode", CROSS_LOOP_MODE_DEFAULT), clamp, nudge);
}

}  // namespace

void on_node_marker(CommandHost& host, int node_id, const QString& action, int index) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    // The index matters to "delete" alone, and an unknown action does nothing.
    if (action == QLatin1String("add")) {
        add_marker_at_cursor(host, *node);
    } else if (action == QLatin1String("add_selection")) {
        add_markers_at_selection(host, *node);
    } else if (action == QLatin1String("delete")) {
        delete_marker(host, *node, index);
    }
}

void on_node_loop(CommandHost& host, int node_id, const QString& action, int index) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    // The index is checked before activation, so a stale one does not switch the active node.
    if (!node || index < 0 || index >= static_cast<int>(node->doc->loops().size())) return;
    if (host.active_node_id() != node_id) host._activate_node(node_id);
    // Selecting changes no audio or loop data, so it is handled ahead of the busy guard that the
    // other actions must pass.
    if (action == QLatin1String("select")) {
        host._select_loop_in_view(node_id, index);
        return;
    }
    if (host._block_if_busy(node_id, QStringLiteral("Loop"))) return;
    WaveDocument& doc = *node->doc;
    // A copy, so the bounds handed to the card do not depend on the document's loop list staying
    // as it is.
    const LoopRange loop = doc.loops()[static_cast<size_t>(index)];
    if (action == QLatin1String("delete")) {
        host._push_edit(
            doc, std::make_shared<SetLoops>(doc.loops(), doc.loops_without(static_cast<size_t>(index)), "Delete Loop"));
    } else if (action == QLatin1String("cross")) {
        open_cross_loop_card(host, *node, loop);
    }
}

void _apply_cross_loop(CommandHost& host, int node_id, int64_t loop_start, int64_t loop_end,
                       const ProcessValues& values) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    WaveDocument& doc = *node->doc;
    const auto& loops = doc.loops();
    // The loop may have been deleted or moved while the card was open. Without an exact match
    // nothing happens, and the card's values are not stored either.
    if (std::find(loops.begin(), loops.end(), LoopRange{loop_start, loop_end}) == loops.end()) return;
    if (host._block_if_busy(node_id, QStringLiteral("Cross Loop"))) return;
    // Stored before planning, so the settings survive a refusal below and are there for the next
    // attempt.
    _save_process_params(host, CROSS_LOOP_SPEC, values);
    HeartCall call;
    call.range = {loop_start, loop_end};
    call.values = values;
    call.label = "Cross Loop";
    HeartResult planned;
    // An exception from the planning becomes a warning line, and the document stays untouched
    // because nothing has been pushed yet.
    try {
        planned = cross_loop_heart(doc, call);
    } catch (const std::exception& error) {
        host._log(QStringLiteral("Cross Loop: %1").arg(QString::fromStdString(error.what())), QStringLiteral("WARN"));
        return;
    }
    const std::string refused = planned.figures.at("refused").get<std::string>();
    if (refused == "at_start") {
        // This refusal arises when the chosen mode needs audio from before the loop and there is
        // none. The mode name is a string view, so its length is passed explicitly instead of
        // relying on a terminating zero.
        host._log(QStringLiteral("Cross Loop: this loop starts at the beginning of the file, so there is nothing "
                                 "before it to fade from. Switch Mode to %1.")
                      .arg(QString::fromUtf8(CROSS_LOOP_WRAP.data(), static_cast<qsizetype>(CROSS_LOOP_WRAP.size()))));
        return;
    }
    if (refused == "no_frames") {
        host._log(QStringLiteral("Cross Loop: the crossfade comes to less than one frame; nothing to blend."));
        return;
    }
    // Covers a plan without an edit that gave neither of the reasons above.
    if (!planned.edit) return;
    // Playback stops only once there is an edit to push, so a refused crossfade does not interrupt
    // listening.
    host._stop_if_playing_doc(doc);
    host._push_edit(doc, planned.edit);
    host._enforce_scratch_cap(doc);
    host._log(cross_loop_line(doc, values, planned.figures));
}

}  // namespace pellisar
