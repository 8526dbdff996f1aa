#pragma once
// What every process family's appliers and card openers share: the card's values (read
// through operations/process_values.h), the node under the busy guard, the heart's call
// over a range and its run as the host's modal job, and the one card opener whose Apply
// hands the values to an applier. The families write only what is their own: the checks
// before the heart and the log line after it. GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "commands/command_host.h"
#include "nodes/plan_support/plan_types.h"
#include "operations/heart.h"
#include "process_ui/declarations/process_values.h"
#include "process_ui/declarations/process_declaration.h"
#include "process_ui/process_dialog.h"

namespace pellisar {

struct OperationRow;

// The node when it is there and the busy guard lets `title` run.
std::optional<CommandNode> guarded_node(CommandHost& host, int node_id, const QString& title);
// The node under the busy guard of the process's title, its card's values stored as the
// process's last-used ones.
std::optional<CommandNode> node_for_apply(CommandHost& host, int node_id, const ProcessSpec& spec,
                                          const ProcessValues& values);

// The heart's call over [a, b) of `doc` with `values` under the undo label `label`, on
// `channels` (absent: every channel) and with the document's scratch.
HeartCall call_over(const WaveDocument& doc, int64_t a, int64_t b, ProcessValues values, std::string label,
                    std::optional<std::vector<int>> channels = std::nullopt);

// `work` (the document and the call, the call's token and progress filled in) as the
// host's modal job `title` saying `message`; nothing when it failed or was cancelled (the
// runner said so).
template <class Result, class Work>
std::optional<Result> run_over(CommandHost& host, std::shared_ptr<const WaveDocument> reading, const QString& title,
                               const QString& message, const HeartCall& call, Work work) {
    const FileReads reads = file_reads(*reading->content(), call.range.start, call.range.end);
    TypedJobOutcome<Result> outcome = run_modal_job<Result>(
        host, title, message, reads,
        [reading = std::move(reading), call, work = std::move(work)](const CancelToken& token,
                                                                     const PlanProgress& progress) {
            HeartCall run = call;
            run.run.token = &token;
            run.run.progress = progress;
            return work(*reading, run);
        });
    return std::move(outcome.result);
}

using HeartFn = std::function<HeartResult(const WaveDocument&, const HeartCall&)>;

// `heart` over `call` as the modal job `title`.
std::optional<HeartResult> run_heart(CommandHost& host, const WaveDocumentPtr& doc, const QString& title,
                                     const QString& message, HeartFn heart, const HeartCall& call);
// The same, then its edit pushed and the scratch kept under its cap: the figures when an
// edit was pushed; nothing when the job failed, was cancelled or planned no edit.
std::optional<ProcessValues> run_heart_and_push(CommandHost& host, const CommandNode& node, const QString& title,
                                                const QString& message, HeartFn heart, const HeartCall& call);

// Playback of the node's document stopped, then `heart` over [a, b) with `values` under
// the label `title` (on the selected channels when `selected`, else every one), pushed as
// run_heart_and_push does.
std::optional<ProcessValues> run_heart_over(CommandHost& host, const CommandNode& node, int64_t a, int64_t b,
                                            const QString& title, const QString& message, HeartFn heart,
                                            ProcessValues values, bool selected);

// What a card's Apply calls: the node, the range fixed when the card opened, the values.
using Applier = std::function<void(CommandHost&, int node_id, int64_t a, int64_t b, const ProcessValues&)>;

// Opens the card of `spec` over [a, b) of the node (nothing when it is gone); its Apply
// calls `apply` with the values. `converters` and `scope` as for the card entry's
// _show_process_dialog (absent scope: the default line over [a, b)).
void open_card(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessSpec& spec, Applier apply,
               ValueConverters converters = {}, std::optional<QString> scope = std::nullopt);

// The card route of `Spec` whose Apply is `Apply`.
template <const ProcessSpec& Spec, void (*Apply)(CommandHost&, int, int64_t, int64_t, const ProcessValues&)>
void card_of(CommandHost& host, int node_id, int64_t a, int64_t b) {
    open_card(host, node_id, a, b, Spec, Apply);
}

// The card of a row that needs nothing of its family: its Apply stores the values, stops
// playback, runs the row's heart over [a, b) on the selected channels behind the modal
// card, pushes the edit and logs the row's line.
void open_heart_card(CommandHost& host, const OperationRow& row, int node_id, int64_t a, int64_t b);

}  // namespace pellisar
