/*
 * Searches a range for transients in a modal job, merges the frames found with the document's
 * markers and pushes the result as one edit. The route table leads from the card's key to the
 * prompt, and the prompt opens the card with the applier as its Apply. The job only reads the
 * document; the markers change afterwards, through the pushed edit.
 */
#include "commands/detect_transients.h"

#include <memory>
#include <vector>

#include "commands/applier_support.h"
#include "commands/card_routes.h"
#include "commands/command_host.h"
#include "nodes/edit_commands.h"
#include "operations/loop_hearts.h"
#include "process_ui/declarations/loop_catalogue.h"
#include "process_ui/declarations/loop_constants.h"

namespace pellisar {

const CardRoutes& loop_card_routes() {
    static const CardRoutes routes = {{DETECT_TRANSIENTS_SPEC.key, _prompt_detect_transients}};
    return routes;
}

void _prompt_detect_transients(CommandHost& host, int node_id, int64_t a, int64_t b) {
    open_card(host, node_id, a, b, DETECT_TRANSIENTS_SPEC, _apply_detect_transients);
}

void _apply_detect_transients(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values) {
    const std::optional<CommandNode> node = node_for_apply(host, node_id, DETECT_TRANSIENTS_SPEC, values);
    if (!node) return;
    const QString title = QString::fromStdString(DETECT_TRANSIENTS_SPEC.title);
    const WaveDocumentPtr doc = node->doc;
    HeartCall call;
    call.range = {a, b};
    call.values = values;
    // Read here and captured by value, so the job needs nothing from the host.
    const bool snap = host._snapping_zero_crossings();
    const std::optional<std::vector<int64_t>> found = run_over<std::vector<int64_t>>(
        host, doc, title, QStringLiteral("Scanning\u2026"), call,
        [snap](const WaveDocument& reading, const HeartCall& run) { return transient_frames(reading, run, snap); });
    // No value means the search did not finish, and nothing more is said here. An empty list is a
    // finished search without a hit, which gets its own message.
    if (!found) return;
    if (found->empty()) {
        host._log(QStringLiteral("Detect Transients: nothing crossed the thresholds."));
        return;
    }
    const bool replacing = flag_value(values, DETECT_KEY_REPLACE);
    const TransientMarkers planned = transient_markers(doc->markers(), *found, {a, b}, replacing);
    // Adding nothing is not enough to stop: if replacing takes five markers down to three, the
    // sizes differ and the edit is still pushed. Only when nothing was added and the count is
    // unchanged is there no step to record.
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
