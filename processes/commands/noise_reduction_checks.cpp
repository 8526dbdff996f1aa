/*
 * Puts the Noise Reduction card behind checks in a fixed order: the probe, the captured profile,
 * then the cost of a long range. A failed probe or a missing profile ends the command with a log
 * line. The same open_card call follows either directly or from the accepted question.
 */
#include "commands/noise_reduction_checks.h"

#include <algorithm>
#include <cmath>

#include "commands/command_host.h"
#include "common/core_constants.h"
#include "app_constants/services_constants.h"
#include "helpers_app/duration_text.h"
#include "helpers_dsp/noise_reduce.h"

namespace pellisar {

QString noise_reduction_cost_message(int64_t frames, int64_t channels, int64_t sample_rate) {
    const auto [peak_bytes, seconds] =
        estimate_noise_reduction_cost(frames, channels, static_cast<double>(sample_rate));
    // The divisor is 1024 cubed, so 1610612736 bytes show as 1.5 GB.
    const double gigabytes = static_cast<double>(peak_bytes) / 1073741824.0;
    return QStringLiteral("This selection is %1.\n\nNoise Reduction processes it in one pass, so it needs about %2 GB "
                          "of memory and around %3 seconds. A shorter selection costs proportionally less.")
        .arg(QString::fromStdString(fmt_duration(frames, sample_rate)), QString::number(gigabytes, 'f', 1),
             QString::number(static_cast<int64_t>(std::nearbyint(seconds))));
}

void check_then_open_noise_reduction(CommandHost& host, const CommandNode& node, int64_t a, int64_t b,
                                     const NoiseReductionProbe& probe, const CardOpener& open_card) {
    // An empty probe counts as available, so a caller with nothing to test may pass none.
    const auto [available, reason] = probe ? probe() : std::pair<bool, std::string>{true, {}};
    if (!available) {
        host._log(QStringLiteral("Noise Reduction needs the spectral gate's FFT plans: ") +
                      QString::fromStdString(reason),
                  QString::fromLatin1(LOG_LEVEL_WARN));
        return;
    }
    if (node.noise_profile_frames <= 0) {
        host._log(QStringLiteral("Noise Reduction: capture a noise profile first — select a stretch of pure noise, "
                                 "then right-click the node. 250 ms is enough."));
        return;
    }
    const int node_id = node.node_id;
    const int64_t rate = node.doc->sample_rate();
    const int64_t frames = b - a;
    const double seconds = static_cast<double>(frames) / static_cast<double>(std::max<int64_t>(1, rate));
    // Exactly NR_WARN_SECONDS opens without asking: at 48000 Hz that is 28800000 frames, and one
    // more frame asks.
    if (!(seconds > NR_WARN_SECONDS)) {
        open_card(host, node_id, QStringLiteral("noise_reduction"), a, b);
        return;
    }
    // The answer comes through a callback, so it carries copies of the id, range and opener and
    // doesn't rely on the node reference. The host is held by pointer and must outlive the
    // question.
    CommandHost* asked = &host;
    host._ask_to_continue(QStringLiteral("Noise Reduction"),
                          noise_reduction_cost_message(frames, node.doc->channels(), rate),
                          [asked, open_card, node_id, a, b] {
                              open_card(*asked, node_id, QStringLiteral("noise_reduction"), a, b);
                          });
}

}  // namespace pellisar
