/*
 * Clamps a range to the file, fades it in a modal job through fade_heart, and pushes the resulting
 * edit onto the document once the job has ended.
 */
#include "commands/quick_fade.h"

#include <algorithm>

#include "commands/command_host.h"

namespace pellisar {

bool run_fade(CommandHost& host, int node_id, int64_t a, int64_t b, FadeDirection direction, const QString& label,
              const std::string& shape) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return false;
    const WaveDocumentPtr doc = node->doc;
    const int64_t frames = doc->frames();
    const int64_t start = std::clamp<int64_t>(a, 0, frames);
    const int64_t end = std::clamp<int64_t>(b, 0, frames);
    // Clamping can empty a range: 5000 to 6000 in a 4000-frame file becomes 4000 to 4000.
    if (end <= start) {
        host._log(label + QStringLiteral(": nothing to fade."));
        return false;
    }
    HeartCall call;
    call.range = {start, end};
    call.values[FADE_HEART_KEY_SHAPE] = shape;
    call.label = label.toStdString();
    call.run.scratch = doc->scratch_factory();
    std::shared_ptr<const WaveDocument> reading = doc;
    const TypedJobOutcome<EditCommandPtr> outcome = run_modal_job<EditCommandPtr>(
        host, label, QStringLiteral("Applying…"), file_reads(*reading->content(), start, end),
        [reading, call, direction](const CancelToken& token, const PlanProgress& progress) {
            // The captured call is const inside the lambda, and the token and progress arrive only
            // with the run, so they are set on a copy.
            HeartCall run = call;
            run.run.token = &token;
            run.run.progress = progress;
            return fade_heart(*reading, run, direction).edit;
        });
    // A job that succeeds with a null edit also gives false, and nothing is pushed.
    if (!outcome.ok() || !*outcome.result) return false;
    host._push_edit(*doc, *outcome.result);
    host._enforce_scratch_cap(*doc);
    return true;
}

}  // namespace pellisar
