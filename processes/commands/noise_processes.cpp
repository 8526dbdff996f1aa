/*
 * Measures noise from a node's selection and later reduces noise against it. The capture clamps
 * and length-checks the selection, reads it either directly or in a modal job, and stores the
 * block on the node. The reduction takes that stored block back from the node, so a capture has to
 * come first, and hands it to the noise reduction heart, which runs through run_heart_and_push.
 */
#include "commands/noise_processes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "commands/applier_support.h"
#include "commands/command_host.h"
#include "commands/process_card_entry.h"
#include "app_constants/services_constants.h"
#include "common/cancel_token.h"
#include "common/core_constants.h"
#include "helpers_app/duration_text.h"
#include "helpers_dsp/decibels.h"
#include "operations/filter_process_hearts.h"
#include "process_ui/declarations/filter_catalogue.h"
#include "process_ui/declarations/filter_constants.h"

namespace pellisar {
namespace {

const QString CAPTURE_TITLE = QStringLiteral("Capture Noise Profile");

// Every channel of [a, b), read in chunks of EDIT_CHUNK_FRAMES with the token checked
// before each (Cancelled "Capture Noise Profile").
Block read_stretch(const WaveDocument& doc, int64_t a, int64_t b, const CancelToken* token,
                   const PlanProgress& progress) {
    Block stretch = Block::zeros(doc.channels(), b - a);
    for (int64_t pos = a; pos < b; pos += EDIT_CHUNK_FRAMES) {
        // The direct read passes a null token, so only the job's read can be cancelled.
        if (token && token->cancelled()) throw Cancelled(CAPTURE_TITLE.toStdString());
        // The last chunk may be shorter: 2.5 chunks of audio are read as 1, 1 and 0.5, and
        // progress goes 0.4, 0.8, 1.
        const int64_t end = std::min(b, pos + EDIT_CHUNK_FRAMES);
        const Block chunk = doc.read(pos, end);
        for (int c = 0; c < doc.channels(); ++c)
            std::copy(chunk.row(c), chunk.row(c) + (end - pos), stretch.row(c) + (pos - a));
        report_progress(progress, static_cast<double>(end - a) / static_cast<double>(b - a));
    }
    return stretch;
}

double block_peak(const Block& block) {
    // Starts at zero, so an empty or silent block gives 0. A NaN sample fails the comparison
    // inside std::max and leaves the peak unchanged.
    float peak = 0.0f;
    for (int64_t c = 0; c < block.channels(); ++c)
        for (int64_t f = 0; f < block.frames(); ++f) peak = std::max(peak, std::abs(block.at(c, f)));
    return peak;
}

}  // namespace

void capture_noise_profile(CommandHost& host, int node_id) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    if (host._block_if_busy(node_id, CAPTURE_TITLE)) return;
    const WaveDocument& doc = *node->doc;
    const FrameRange selection = doc.selection();
    const int64_t a = std::clamp<int64_t>(selection.start, 0, doc.frames());
    // The lower bound is a, already within the file, so clamp's bounds stay ordered and b can't
    // fall before a. In a 4000-frame file, a selection of -100 to 5000 becomes 0 to 4000.
    const int64_t b = std::clamp<int64_t>(selection.end, a, doc.frames());
    if (b <= a) {
        host._log(node->label + QStringLiteral(": select a stretch of pure noise first, then capture the profile."));
        return;
    }
    // At least 1, so a zero sample rate can't cause a division by zero. 12000 frames at 48000 Hz
    // give 250 ms.
    const double rate = static_cast<double>(std::max<int64_t>(1, doc.sample_rate()));
    const double ms = static_cast<double>(b - a) / rate * 1000.0;
    if (ms < NR_MIN_PROFILE_MS) {
        host._log(node->label + QString::asprintf(": that selection is %.0f ms — too short to measure noise from. "
                                                  "%.0f ms is enough.",
                                                  ms, NR_GOOD_PROFILE_MS));
        return;
    }
    if (ms / 1000.0 > NR_PROFILE_MAX_SECONDS) {
        host._log(node->label + QString::asprintf(": that selection is %.1f s — a noise profile is read from at "
                                                  "most %.0f s. Select a shorter stretch of pure noise.",
                                                  ms / 1000.0, NR_PROFILE_MAX_SECONDS));
        return;
    }
    std::shared_ptr<const Block> profile;
    // The limit itself counts as short: at 48000 Hz, 240000 frames are read here and 240001 go to
    // the job.
    if (ms / 1000.0 <= NR_PROFILE_DIRECT_SECONDS) {
        // A short stretch is read here, on the GUI thread: what it reads of files is
        // checked first, as a job's is, and a file that changes in between refuses the read.
        if (host._refuse_changed_files(CAPTURE_TITLE, file_reads(*doc.content(), a, b))) return;
        try {
            profile = std::make_shared<const Block>(read_stretch(doc, a, b, nullptr, {}));
        } catch (const ShortSourceError& error) {
            host._log(CAPTURE_TITLE + QStringLiteral(" failed: ") + QString::fromUtf8(error.what()),
                      QStringLiteral("WARN"));
            return;
        }
    } else {
        // The job holds its own reference to the document, so the document stays alive even if the
        // node goes away while it runs.
        std::shared_ptr<const WaveDocument> reading = node->doc;
        TypedJobOutcome<std::shared_ptr<const Block>> outcome = run_modal_job<std::shared_ptr<const Block>>(
            host, CAPTURE_TITLE, QStringLiteral("Reading the noise…"), file_reads(*reading->content(), a, b),
            [reading, a, b](const CancelToken& token, const PlanProgress& progress) {
                return std::make_shared<const Block>(read_stretch(*reading, a, b, &token, progress));
            });
        // A job that ends without a result leaves before the profile is set, so what the node held
        // stays.
        if (!outcome.ok()) return;
        profile = std::move(*outcome.result);
    }
    const double peak_db = lin_to_db(block_peak(*profile));
    host._set_noise_profile(node_id, profile);
    QString line = node->label + QString::asprintf(": noise profile captured, %.0f ms at %.1f dBFS peak", ms, peak_db);
    if (ms < NR_GOOD_PROFILE_MS) line += QStringLiteral(" — a little short; 250 ms measures better");
    host._log(line + QLatin1Char('.'));
}

void _apply_noise_reduction(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    if (!node->noise_profile || node->noise_profile->frames() == 0) {
        host._log(QStringLiteral("Noise Reduction: capture a noise profile first (right-click the node)."));
        return;
    }
    const QString title = QString::fromStdString(NOISE_REDUCTION_SPEC.title);
    if (!node_for_apply(host, node_id, NOISE_REDUCTION_SPEC, values)) return;
    const WaveDocument& doc = *node->doc;
    host._stop_if_playing_doc(doc);
    HeartCall call;
    call.range = {a, b};
    call.values = values;
    call.label = title.toStdString();
    // The run is given the selected channels, while the profile was captured from every channel.
    call.run.channels = doc.selected_channels();
    // Captured by value in the callback, this reference keeps the same profile alive through the
    // run, even if the node is given another one meanwhile.
    std::shared_ptr<const Block> profile = node->noise_profile;
    const std::optional<ProcessValues> figures = run_heart_and_push(
        host, *node, title, QStringLiteral("Reducing noise…"),
        [profile](const WaveDocument& reading, const HeartCall& run) {
            return noise_reduction_heart(reading, run, *profile);
        },
        call);
    if (!figures) return;
    const double in = number_value(*figures, "in_peak", 0.0);
    const double out = number_value(*figures, "out_peak", 0.0);
    QString line = QStringLiteral("Noise Reduction applied to ") +
                   QString::fromStdString(fmt_duration(b - a, doc.sample_rate(), TIME_MODE_HMS));
    // Both peaks must be above zero, because silence has no finite level in decibels; otherwise
    // the line leaves them out. Peaks of 0.5 and 0.25 read as -6.0 and -12.0 dBFS.
    if (in > 0.0 && out > 0.0) line += QString::asprintf("; peak %.1f \u2192 %.1f dBFS", lin_to_db(in), lin_to_db(out));
    host._log(line + QLatin1Char('.'));
}

}  // namespace pellisar
