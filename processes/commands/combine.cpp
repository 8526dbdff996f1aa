/*
 * Brings audio from a drop or from given segments into a node's document. Both entry points build
 * a CombineIncoming and meet in prompt_combine_incoming, which opens the card and holds the audio
 * until Apply hands it to _apply_combine. There the heart plans the join in a modal job, and the
 * edit is pushed and logged only if the job produced one. Nothing in the document changes before
 * that push.
 */
#include "commands/combine.h"

#include <cmath>
#include <memory>
#include <utility>

#include "commands/applier_support.h"
#include "commands/command_host.h"
#include "commands/process_card_entry.h"
#include "helpers_app/duration_text.h"
#include "nodes/plans/plan_combine.h"
#include "process_ui/declarations/process_values.h"
#include "process_ui/declarations/combine_constants.h"
#include "process_ui/declarations/combine_declaration.h"

namespace pellisar {
namespace {

// `sample_rate` must be the rate `frames` was counted at, since incoming audio and the document
// may differ; the node supplies only the wording.
QString duration_text(const CommandHost& host, int node_id, int64_t frames, int64_t sample_rate) {
    return QString::fromStdString(fmt_duration(frames, sample_rate, host._time_mode(node_id).toStdString()));
}

// The source lanes a drag names, when they are some but not all of the source's.
std::optional<std::vector<int>> true_subset(const std::optional<std::vector<int>>& listed, int source_channels) {
    if (!listed) return std::nullopt;
    std::vector<int> kept;
    for (const int c : *listed)
        if (c >= 0 && c < source_channels) kept.push_back(c);
    // Absent stands for every lane, so a list that leaves none or all is dropped. With a stereo
    // source {1} stays {1}, while {0, 1, 5} loses the 5 and, now holding both lanes, becomes
    // absent.
    if (kept.empty() || static_cast<int>(kept.size()) >= source_channels) return std::nullopt;
    return kept;
}

// What a combine reads of files: the target's audio and the incoming audio.
FileReads combine_reads(const WaveDocument& doc, const CombineIncoming& incoming) {
    // The whole document is listed, not just a range around the frame, so a change on disk to any
    // file it views stops the job from starting.
    FileReads reads = file_reads(*doc.content());
    for (ByteRange& read : file_reads(incoming.segments)) reads.push_back(std::move(read));
    return reads;
}

QString did_text(const std::string& mode_label) {
    if (mode_label == "Mix") return QStringLiteral("mixed");
    if (mode_label == "Replace") return QStringLiteral("replaced");
    if (mode_label == "Crossfade") return QStringLiteral("crossfaded");
    if (mode_label == "Insert") return QStringLiteral("inserted");
    // A label not matched above appears in the log line as itself in lower case.
    return QString::fromStdString(mode_label).toLower();
}

QString outcome_line(const CommandHost& host, int node_id, const WaveDocument& doc, const QString& origin,
                     const std::string& mode_label, const ProcessValues& figures) {
    // A figure the heart did not report reads as 0, which leaves its clause out of the line.
    const auto figure = [&figures](const char* key) { return number_value(figures, key, 0.0); };
    const int64_t rate = doc.sample_rate();
    // The three texts go in with one arg call, so a "%1" inside a file name in `origin` is not
    // taken for a place to fill.
    QString line = QStringLiteral("%1: %2 %3")
                       .arg(origin, did_text(mode_label),
                            duration_text(host, node_id, static_cast<int64_t>(figure("frames")), rate));
    if (figure("grew") > 0)
        line += QStringLiteral("; the file grew by %1")
                    .arg(duration_text(host, node_id, static_cast<int64_t>(figure("grew")), rate));
    const double peak = figure("peak");
    // The peak is linear with 1.0 as full scale: 0.5 gives -6.0 dBFS. Zero is skipped because its
    // logarithm is minus infinity.
    if (peak > 0) line += QStringLiteral("; peak %1 dBFS").arg(20.0 * std::log10(peak), 0, 'f', 1);
    // Exactly 1.0 reads 0.0 dBFS without the warning; only a peak above it counts as clipping.
    if (peak > 1.0) line += QStringLiteral(" \u2014 it clips; undo and lower a level");
    return line + QLatin1Char('.');
}

}  // namespace

void on_selection_combined(CommandHost& host, int source_node_id, int64_t start, int64_t end, int target_node_id,
                           int64_t frame, const std::optional<std::vector<int>>& channels) {
    const std::optional<CommandNode> source = host._find_node(source_node_id);
    const std::optional<CommandNode> target = host._find_node(target_node_id);
    if (!source || !target) return;
    const WaveDocument& from = *source->doc;
    const int64_t a = std::max<int64_t>(0, start);
    const int64_t b = std::min(from.frames(), end);
    // Tested after clamping, so a range wholly outside the file is refused too. On 1000 frames,
    // [-50, 1200) becomes [0, 1000), and [1000, 1200) is empty.
    if (b <= a) {
        host._log(QStringLiteral("Drag a selection first."));
        return;
    }
    CombineIncoming incoming{from.content()->slice(a, b), from.sample_rate(), from.channels(),
                             true_subset(channels, from.channels())};
    if (host.active_node_id() != target_node_id) host._activate_node(target_node_id);
    prompt_combine_incoming(host, target_node_id, frame, std::move(incoming),
                            source->label + QStringLiteral(" \u2192 ") + target->label);
}

void _prompt_combine(CommandHost& host, int node_id, int64_t frame, std::vector<Segment> segments, int64_t sample_rate,
                     int channels, const QString& origin) {
    prompt_combine_incoming(host, node_id, frame, CombineIncoming{std::move(segments), sample_rate, channels, {}},
                            origin);
}

void prompt_combine_incoming(CommandHost& host, int node_id, int64_t frame, CombineIncoming incoming,
                             const QString& origin) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    // The later steps rely on this: a card never opens without audio to combine.
    if (!node || incoming.segments.empty()) return;
    const WaveDocument& doc = *node->doc;
    const std::string_view operation = doc.has_selection() ? COMBINE_MODE_REPLACE_LABEL : COMBINE_MODE_INSERT_LABEL;
    const ProcessSpec spec = combine_spec(incoming.arriving_channels(), doc.channels(), operation);
    // Each duration uses its own rate: 48000 incoming frames at 48 kHz are one second, whatever
    // the document's rate, while the position is counted at the document's.
    const QString scope = QStringLiteral("%1 of audio at %2")
                              .arg(duration_text(host, node_id, incoming.frames(), incoming.sample_rate),
                                   duration_text(host, node_id, frame, doc.sample_rate()));
    // The applier is a std::function and must be copyable; the shared pointer lets its copies
    // share one set of segments. The spec and the scope line read `incoming`, so they have to be
    // built before this move.
    auto held = std::make_shared<CombineIncoming>(std::move(incoming));
    // A combine has a position and no range, so the frame is passed as both ends and the applier
    // ignores the second.
    open_card(
        host, node_id, frame, frame, spec,
        [held, origin](CommandHost& h, int id, int64_t at, int64_t, const ProcessValues& values) {
            _apply_combine(h, id, at, *held, values, origin);
        },
        {}, scope);
}

void _apply_combine(CommandHost& host, int node_id, int64_t frame, const CombineIncoming& incoming,
                    const ProcessValues& values, const QString& origin) {
    // Looked up afresh, because the node may have been closed while the card was open.
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    if (host._block_if_busy(node_id, QStringLiteral("Combine"))) return;
    // This pointer of its own keeps the document alive while the modal job's nested event loop
    // runs.
    const WaveDocumentPtr doc = node->doc;
    host._stop_if_playing_doc(*doc);
    const std::string mode_label = string_value(values, COMBINE_KEY_MODE, COMBINE_MODE_DEFAULT);
    // The document's channel count is read now, at Apply, not carried over from when the card
    // opened.
    const ProcessValues planner = combine_planner_values(values, incoming.arriving_channels(), doc->channels());
    // The undo label joins origin and mode, such as "Paste (Mix)".
    const std::string label =
        (origin + QStringLiteral(" (") + QString::fromStdString(mode_label) + QLatin1Char(')')).toStdString();
    std::shared_ptr<const WaveDocument> reading = doc;
    ChunkedRunArgs run;
    run.scratch = doc->scratch_factory();
    const TypedJobOutcome<HeartResult> outcome = run_modal_job<HeartResult>(
        host, QStringLiteral("Combine"), QStringLiteral("Combining\u2026"), combine_reads(*doc, incoming),
        [reading, frame, incoming, planner, label, run](const CancelToken& token, const PlanProgress& progress) {
            // The captured arguments are const inside the job, so the token and progress go into a
            // copy.
            ChunkedRunArgs args = run;
            args.token = &token;
            args.progress = progress;
            return combine_heart(*reading, frame, incoming, planner, label, args);
        });
    if (!outcome.ok() || !outcome.result->edit) return;
    host._push_edit(*doc, outcome.result->edit);
    host._enforce_scratch_cap(*doc);
    host._log(outcome_line(host, node_id, *doc, origin, mode_label, outcome.result->figures));
}

}  // namespace pellisar
