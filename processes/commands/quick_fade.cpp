#include "commands/quick_fade.h"

#include <algorithm>
#include <vector>

#include "commands/command_host.h"
#include "helpers_dsp/fades.h"
#include "nodes/plans/plan_materialise.h"

namespace pellisar {

Block fade_chunk(ConstBlockView chunk, int64_t offset, int64_t length, FadeDirection direction,
                 const std::string& shape) {
    const int64_t count = chunk.frames;
    // A fade out is the rising curve read backwards: position p takes the value of n − 1 − p.
    const int64_t first = direction == FadeDirection::In ? offset : length - offset - count;
    std::vector<float> curve = fade_curve_part(length, first, count, shape);
    if (direction == FadeDirection::Out) std::reverse(curve.begin(), curve.end());
    curve.resize(static_cast<size_t>(count), 1.0f);
    Block out(chunk.channels, count);
    for (int64_t c = 0; c < chunk.channels; ++c) {
        const float* in = chunk.row(c);
        float* row = out.row(c);
        for (int64_t f = 0; f < count; ++f) row[f] = in[f] * curve[static_cast<size_t>(f)];
    }
    return out;
}

bool run_fade(CommandHost& host, int node_id, int64_t a, int64_t b, FadeDirection direction, const QString& label,
              const std::string& shape) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return false;
    const WaveDocumentPtr doc = node->doc;
    const int64_t frames = doc->frames();
    const int64_t start = std::clamp<int64_t>(a, 0, frames);
    const int64_t end = std::clamp<int64_t>(b, 0, frames);
    if (end <= start) {
        host._log(label + QStringLiteral(": nothing to fade."));
        return false;
    }
    const std::string edit_label = label.toStdString();
    const ScratchFactory scratch = doc->scratch_factory();
    std::shared_ptr<const WaveDocument> reading = doc;
    const CommandHost::JobOutcome outcome = host._run_modal_job(
        label, QStringLiteral("Applying…"),
        [reading, start, end, direction, shape, edit_label, scratch](const CancelToken& token,
                                                                     const PlanProgress& progress) -> std::any {
            ChunkedRunArgs run;
            run.token = &token;
            run.progress = progress;
            run.scratch = scratch;
            const RangeTransform transform = [direction, shape](ConstBlockView chunk, int64_t offset,
                                                                int64_t length) {
                return fade_chunk(chunk, offset, length, direction, shape);
            };
            return EditCommandPtr(plan_materialise(*reading, start, end, transform, edit_label, run));
        });
    if (!outcome.ok) return false;
    const auto* edit = std::any_cast<EditCommandPtr>(&outcome.result);
    if (!edit || !*edit) return false;
    host._push_edit(*doc, *edit);
    host._enforce_scratch_cap(*doc);
    return true;
}

}  // namespace pellisar
