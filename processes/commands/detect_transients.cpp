#include "commands/detect_transients.h"

#include <memory>
#include <vector>

#include "commands/card_routes.h"
#include "commands/command_host.h"
#include "commands/process_card_entry.h"
#include "nodes/edit_commands.h"
#include "operations/loop_hearts.h"
#include "process_ui/declarations/loop_catalogue.h"
#include "process_ui/declarations/loop_constants.h"

namespace pellisar {

const CardRoutes& loop_card_routes() {
    static const CardRoutes routes = {{"detect_transients", _prompt_detect_transients}};
    return routes;
}

void _prompt_detect_transients(CommandHost& host, int node_id, int64_t a, int64_t b) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    _show_process_dialog(
        host, DETECT_TRANSIENTS_SPEC, node->doc.get(), a, b,
        [&host, node_id, a, b](const ProcessValues& values) { _apply_detect_transients(host, node_id, a, b, values); });
}

void _apply_detect_transients(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    const QString title = QStringLiteral("Detect Transients");
    if (host._block_if_busy(node_id, title)) return;
    _save_process_params(host, DETECT_TRANSIENTS_SPEC, values);
    const WaveDocumentPtr doc = node->doc;
    std::shared_ptr<const WaveDocument> reading = doc;
    HeartCall call;
    call.range = {a, b};
    call.values = values;
    const bool snap = host._snapping_zero_crossings();
    const TypedJobOutcome<std::vector<int64_t>> found = run_modal_job<std::vector<int64_t>>(
        host, title, QStringLiteral("Scanning\u2026"),
        [reading, call, snap](const CancelToken& token, const PlanProgress& progress) {
            HeartCall run = call;
            run.run.token = &token;
            run.run.progress = progress;
            return transient_frames(*reading, run, snap);
        });
    if (!found.ok()) return;
    if (found.result->empty()) {
        host._log(QStringLiteral("Detect Transients: nothing crossed the thresholds."));
        return;
    }
    const auto replace = values.find(DETECT_KEY_REPLACE);
    const bool replacing = replace != values.end() && replace->is_boolean() && replace->get<bool>();
    const TransientMarkers planned = transient_markers(doc->markers(), *found.result, {a, b}, replacing);
    if (planned.added == 0 && planned.markers.size() == doc->markers().size()) {
        host._log(QStringLiteral("Detect Transients: those markers are already there."));
        return;
    }
    host._push_edit(*doc, std::make_shared<SetMarkers>(doc->markers(), planned.markers, "Detect Transients"));
    QString line = QStringLiteral("Detect Transients: %1 %2 placed")
                       .arg(planned.added)
                       .arg(planned.added == 1 ? QStringLiteral("marker") : QStringLiteral("markers"));
    if (planned.removed > 0) line += QStringLiteral(", replacing %1 in the range").arg(planned.removed);
    host._log(line + QLatin1Char('.'));
}

}  // namespace pellisar
