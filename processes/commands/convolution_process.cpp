/*
 * Opens the impulse response card for a node's whole file and, on Apply, convolves the file with
 * the chosen response. The applier looks the node up again, then refuses in order of cost: first
 * from the header alone, then from the samples that a first modal job has read and resampled. A
 * second modal job computes the edit, which is pushed on the GUI thread. A refusal is logged and
 * leaves the document as it was.
 */
#include "commands/convolution_process.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <QFileInfo>

#include "app_constants/services_constants.h"
#include "commands/command_host.h"
#include "helpers_app/duration_text.h"
#include "helpers_dsp/decibels.h"
#include "ir_picker/convolution_card.h"
#include "operations/filter_process_hearts.h"
#include "operations/impulse_response.h"
#include "process_ui/declarations/process_values.h"
#include "nodes/plans/plan_convolution.h"
#include "process_ui/declarations/filter_constants.h"
#include "settings/settings_keys.h"

namespace pellisar {
namespace {

const QString CONVOLUTION_TITLE = QStringLiteral("Convolution");

void warn(CommandHost& host, const QString& message) { host._log(message, QString::fromLatin1(LOG_LEVEL_WARN)); }

// Shared by the three ways a response can fail to load: the header scan, a rate the resampler
// refuses, and the read of its samples.
QString unreadable(const std::string& error) {
    return QStringLiteral("Convolution: could not read the impulse response — %1.").arg(QString::fromStdString(error));
}

// Used for the length at the response's own rate, the predicted length after resampling and the
// length really read, so all three refuse in the same words.
QString too_long(double seconds) {
    return QString::asprintf("Convolution: that impulse response is %.1f s, longer than the %.0f s limit.", seconds,
                             CONV_IR_MAX_SECONDS);
}

// The response read and brought to `rate`, or the reason it could not be.
struct ReadResponse {
    // Null when the read failed, and then `error` holds the reason. Shared and const, so the
    // convolution job can hold the block without copying its samples.
    std::shared_ptr<const Block> samples;
    std::string error;
};

}  // namespace

void _convolution_dialog(CommandHost& host, int node_id) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    // Stops here so the card never opens over a file with nothing to convolve.
    if (node->doc->frames() <= 0) {
        host._log(QStringLiteral("Convolution: the file is empty."));
        return;
    }
    const CardPlace place = host._card_place();
    QString start = QString::fromStdString(host._get_setting(SETTING_LAST_IR_DIR, "").get<std::string>());
    if (start.isEmpty()) start = QString::fromStdString(place.presets_root.parent_path().string());  // the user folder
    // The callback keeps the host's address and the node id, nothing of `node`. The applier finds
    // the node afresh, so one that is gone by then ends in a quiet return.
    CommandHost* on = &host;
    show_convolution(place.parent, node->doc->channels(), node->doc->sample_rate(), start,
                     [on, node_id](const ProcessValues& values) { _apply_convolution(*on, node_id, values); },
                     place.blur_target, host._lifetime());
}

void _apply_convolution(CommandHost& host, int node_id, const ProcessValues& values) {
    const std::optional<CommandNode> node = host._find_node(node_id);
    if (!node) return;
    const std::string path = string_value(values, CONVOLUTION_KEY_IR_PATH, "");
    // A missing key and an empty path both arrive here as the empty string.
    if (path.empty()) {
        host._log(QStringLiteral("Convolution: choose an impulse response first."));
        return;
    }
    // Asked before the header scan, so a busy node costs no file access.
    if (host._block_if_busy(node_id, CONVOLUTION_TITLE)) return;
    WaveDocument& doc = *node->doc;
    const int64_t rate = doc.sample_rate();
    // The header first: a response of the wrong width or length is refused before a
    // single sample of it is read, however large the file.
    ImpulseHeader header;
    try {
        header = scan_impulse_response(path);
    } catch (const std::exception& error) {
        warn(host, unreadable(error.what()));
        return;
    }
    // The widths must match exactly: a 1-channel response is not spread over a 2-channel file but
    // refused.
    if (header.channels != doc.channels()) {
        warn(host, QStringLiteral("Convolution: the impulse response is %1-channel and this file is %2-channel. "
                                  "Convert one of them first.")
                       .arg(header.channels)
                       .arg(doc.channels()));
        return;
    }
    if (header.frames <= 0) {  // it would change nothing
        warn(host, QStringLiteral("Convolution: that impulse response holds no audio."));
        return;
    }
    // Length at the response's own rate: 96000 frames at 48000 Hz count as 2 s. The comparison is
    // strict, so a response of exactly the limit passes.
    if (header.seconds() > CONV_IR_MAX_SECONDS) {
        warn(host, too_long(header.seconds()));
        return;
    }
    // What the resampler makes of it, also from the header: a rate it refuses, or a
    // length it would bring over the limit, is refused before the file is read.
    try {
        // The same length test on the frame count after resampling: 96000 frames at 48000 Hz
        // become about 88200 at 44100 Hz, still about 2 s. The divisor is held at 1 or more, so a
        // rate of zero cannot divide by zero.
        const double seconds = static_cast<double>(header.frames_at(rate)) / static_cast<double>(std::max<int64_t>(1, rate));
        if (seconds > CONV_IR_MAX_SECONDS) {
            warn(host, too_long(seconds));
            return;
        }
    } catch (const std::invalid_argument& error) {
        warn(host, unreadable(error.what()));
        return;
    }
    const QString name = QFileInfo(QString::fromStdString(path)).fileName();
    // The job thread gets its label as a std::string made here: no Qt text is read off
    // the GUI thread.
    const std::string label = CONVOLUTION_TITLE.toStdString();
    // A failed read is returned as a finished job with null samples and its error text, so it gets
    // its own warning below. Only what leaves the lambda as an exception, such as a cancel, makes
    // the job itself not ok.
    const TypedJobOutcome<ReadResponse> read = run_modal_job<ReadResponse>(
        host, CONVOLUTION_TITLE, QStringLiteral("Reading %1…").arg(name), FileReads{},
        [path, rate, label](const CancelToken& token, const PlanProgress& progress) {
            try {
                const ImpulseReadRun run{&token, progress, label};
                return ReadResponse{std::make_shared<const Block>(read_impulse_response(path, rate, run)), {}};
            } catch (const Cancelled&) {
                throw;  // the runner reports it as the job's cancel, not as an unreadable file
            } catch (const std::exception& error) {
                return ReadResponse{nullptr, error.what()};
            }
        });
    if (!read.ok()) return;
    if (!read.result->samples) {
        warn(host, unreadable(read.result->error));
        return;
    }
    const std::shared_ptr<const Block> response = read.result->samples;
    // The two earlier length tests trusted the header's frame count; this one measures the block
    // that was really read.
    if (const double seconds = static_cast<double>(response->frames()) / static_cast<double>(std::max<int64_t>(1, rate));
        seconds > CONV_IR_MAX_SECONDS) {
        warn(host, too_long(seconds));
        return;
    }

    // Playback stops only now, so a response that was refused, or a read that was cancelled,
    // leaves the file playing.
    host._stop_if_playing_doc(doc);
    HeartCall call;
    call.range = {0, doc.frames()};
    call.values = values;
    // The path has done its work: the samples go to the heart as `response`, and the values carry
    // only the remaining settings.
    call.values.erase(CONVOLUTION_KEY_IR_PATH);
    call.label = CONVOLUTION_TITLE.toStdString();
    // The job captures this shared pointer, which keeps the document alive for as long as the job
    // runs.
    std::shared_ptr<const WaveDocument> reading = node->doc;
    const TypedJobOutcome<HeartResult> outcome = run_modal_job<HeartResult>(
        host, CONVOLUTION_TITLE, QStringLiteral("Convolving with %1…").arg(name),
        file_reads(*reading->content(), call.range.start, call.range.end),
        [reading, response, call](const CancelToken& token, const PlanProgress& progress) {
            // The captured call is const inside the lambda, so a copy takes the token and
            // progress. Both belong to this one run, which is why they cannot be filled in
            // earlier.
            HeartCall run = call;
            run.run.token = &token;
            run.run.progress = progress;
            return convolution_heart(*reading, run, *response);
        });
    // A finished job may still bring no edit. Then nothing is pushed, the folder is not remembered
    // and no summary is logged.
    if (!outcome.ok() || !outcome.result->edit) return;
    host._push_edit(doc, outcome.result->edit);
    host._enforce_scratch_cap(doc);
    // Remembered only after a successful convolution, so a refused response does not move the
    // folder the next card starts in.
    host._set_setting(SETTING_LAST_IR_DIR, std::filesystem::path(path).parent_path().string());

    const ProcessValues& figures = outcome.result->figures;
    const double mix = values.value(CONVOLUTION_KEY_MIX, CONV_MIX_DEFAULT);
    QString line = QString::asprintf("Convolution with %s: %.0f%% mix", name.toUtf8().constData(), mix);
    // A missing figure counts as zero and adds no text. A growth of 24000 frames at 48000 Hz is
    // reported as half a second, in the node's own time format.
    if (const int64_t grew = figures.value("grew", int64_t{0}); grew > 0) {
        line += QStringLiteral("; the file grew by ") +
                QString::fromStdString(fmt_duration(grew, rate, host._time_mode(node_id).toStdString()));
    }
    // A linear peak where 1.0 is full scale: 0.5 reads as about -6.0 dBFS, and 1.2 as about 1.6
    // dBFS with the clipping hint. Exactly 1.0 gives 0.0 dBFS without the hint, and silence is
    // left out because zero has no logarithm.
    const double peak = figures.value("peak", 0.0);
    if (peak > 0.0) line += QString::asprintf("; peak %.1f dBFS", lin_to_db(peak));
    if (peak > 1.0) line += QStringLiteral(" — it clips; undo and lower the trim");
    host._log(line + QLatin1Char('.'));
}

}  // namespace pellisar
