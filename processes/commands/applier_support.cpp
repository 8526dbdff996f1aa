/*
 * Carries a card's Apply through to a changed document: the node is looked up and guarded, the
 * values are stored, the heart plans in a modal job, and its edit is pushed. The heart only reads
 * the document; the change itself happens in the push, back in the caller once the job has ended.
 * An empty optional at any stage means stop, so callers log their own line only after an edit was
 * pushed.
 */
#include "commands/applier_support.h"

#include "commands/process_card_entry.h"
#include "operations/operation_table.h"

namespace pellisar {
namespace {

QString applier_text_of(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

std::optional<CommandNode> guarded_node(CommandHost& host, int node_id, const QString& title) {
    std::optional<CommandNode> node = host._find_node(node_id);
    // The guard is asked only for a node that exists, and it words its own refusal, so callers
    // just return.
    if (!node || host._block_if_busy(node_id, title)) return std::nullopt;
    return node;
}

std::optional<CommandNode> node_for_apply(CommandHost& host, int node_id, const ProcessSpec& spec,
                                          const ProcessValues& values) {
    std::optional<CommandNode> node = guarded_node(host, node_id, QString::fromStdString(spec.title));
    // Stored only once the guard has passed, but before the heart runs: a refused Apply leaves the
    // last-used values alone, a cancelled job does not.
    if (node) _save_process_params(host, spec, values);
    return node;
}

HeartCall call_over(const WaveDocument& doc, int64_t a, int64_t b, ProcessValues values, std::string label,
                    std::optional<std::vector<int>> channels) {
    HeartCall call;
    call.range = {a, b};
    call.values = std::move(values);
    call.label = std::move(label);
    // The token and progress stay unset here; run_over fills them into its own copy of the call.
    call.run.scratch = doc.scratch_factory();
    call.run.channels = std::move(channels);
    return call;
}

std::optional<HeartResult> run_heart(CommandHost& host, const WaveDocumentPtr& doc, const QString& title,
                                     const QString& message, HeartFn heart, const HeartCall& call) {
    return run_over<HeartResult>(host, doc, title, message, call,
                                 [heart = std::move(heart)](const WaveDocument& reading, const HeartCall& run) {
                                     return heart(reading, run);
                                 });
}

std::optional<ProcessValues> run_heart_and_push(CommandHost& host, const CommandNode& node, const QString& title,
                                                const QString& message, HeartFn heart, const HeartCall& call) {
    WaveDocument& doc = *node.doc;
    const std::optional<HeartResult> result = run_heart(host, node.doc, title, message, std::move(heart), call);
    // A heart may succeed and still plan no edit; that ends like a failed job, with nothing
    // pushed.
    if (!result || !result->edit) return std::nullopt;
    host._push_edit(doc, result->edit);
    host._enforce_scratch_cap(doc);
    return result->figures;
}

std::optional<ProcessValues> run_heart_over(CommandHost& host, const CommandNode& node, int64_t a, int64_t b,
                                            const QString& title, const QString& message, HeartFn heart,
                                            ProcessValues values, bool selected) {
    const WaveDocument& doc = *node.doc;
    // Stopped before the job starts, so playback stays stopped even when the job is then
    // cancelled.
    host._stop_if_playing_doc(doc);
    std::optional<std::vector<int>> channels;
    // The channels are those selected when Apply is given, while the range was fixed when the card
    // opened.
    if (selected) channels = doc.selected_channels();
    return run_heart_and_push(host, node, title, message, std::move(heart),
                              call_over(doc, a, b, std::move(values), title.toStdString(), std::move(channels)));
}

void open_card(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessSpec& spec, Applier apply,
               ValueConverters converters, std::optional<QString> scope) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    // Apply keeps the host's address and the node's id, not the node, so the host must outlive the
    // card and the applier has to find the node again.
    CommandHost* on = &host;
    _show_process_dialog(
        host, spec, node->doc.get(), a, b,
        [on, node_id, a, b, apply = std::move(apply)](const ProcessValues& values) { apply(*on, node_id, a, b, values); },
        std::move(converters), std::move(scope));
}

void open_heart_card(CommandHost& host, const OperationRow& row, int node_id, int64_t a, int64_t b) {
    if (!row.spec || !row.heart) return;
    // Apply uses the row after this function may have returned, so the row must live as long as
    // the card.
    const OperationRow* shown = &row;
    open_card(host, node_id, a, b, *row.spec,
              [shown](CommandHost& h, int id, int64_t s, int64_t e, const ProcessValues& values) {
                  const std::optional<CommandNode> node = node_for_apply(h, id, *shown->spec, values);
                  if (!node) return;
                  if (!run_heart_over(h, *node, s, e, applier_text_of(shown->title), QStringLiteral("Processing\u2026"),
                                      shown->heart, values, true))
                      return;
                  if (!shown->log_line.empty()) h._log(applier_text_of(shown->log_line));
              });
}

}  // namespace pellisar
