/*
 * Measures the loudest sample of each channel over a range, derives gains towards a target level
 * from those peaks, and plans them as one gain edit. The scan must finish before the gains can be
 * worked out, so a cancelled scan leaves no edit behind. Peaks and gains are also returned as
 * figures.
 */
#include "operations/normalize_heart.h"

#include <algorithm>
#include <string>

#include "common/core_constants.h"
#include "helpers_dsp/decibels.h"
#include "helpers_dsp/levels.h"
#include "helpers_dsp/normalize.h"
#include "nodes/plans/plan_structural.h"

namespace pellisar {

std::vector<float> scan_peaks(const WaveDocument& doc, int64_t start, int64_t end, const CancelToken* token,
                              const PlanProgress& progress) {
    start = std::max<int64_t>(0, start);
    end = std::min(doc.frames(), end);
    // Peaks start at 0, which is also the result for an empty range.
    std::vector<float> peaks(static_cast<size_t>(doc.channels()), 0.0f);
    for (int64_t pos = start; pos < end; pos += EDIT_CHUNK_FRAMES) {
        if (token) token->check("Normalize");
        const std::vector<float> chunk = channel_peaks(doc.read(pos, std::min(end, pos + EDIT_CHUNK_FRAMES)));
        // A running maximum across chunks: peaks of 0.3 and then 0.5 leave 0.5.
        for (size_t c = 0; c < peaks.size(); ++c) peaks[c] = std::max(peaks[c], chunk[c]);
        // The loop body runs only when end lies above start, so the divisor is never 0.
        report_progress(progress, static_cast<double>(std::min(end, pos + EDIT_CHUNK_FRAMES) - start) /
                                      static_cast<double>(end - start));
    }
    return peaks;
}

HeartResult normalize_heart(const WaveDocument& doc, const HeartCall& call) {
    const int64_t start = std::max<int64_t>(0, call.range.start);
    const int64_t end = std::min(doc.frames(), call.range.end);
    const std::vector<float> peaks = scan_peaks(doc, start, end, call.run.token, call.run.progress);
    const double target_db = call.values.value(NORMALIZE_HEART_KEY_TARGET_DB, 0.0);
    const std::string mode = call.values.value(NORMALIZE_HEART_KEY_MODE, std::string(NORMALIZE_MODE_SET));
    const bool per_channel = call.values.value(NORMALIZE_HEART_KEY_PER_CHANNEL, false);
    const std::vector<double> gains = normalize_gains(peaks, db_to_lin(target_db), mode, per_channel);
    HeartResult result;
    // A single gain is passed as one number for the whole edit, several as a list.
    result.edit = plan_gain(doc, start, end, gains.size() == 1 ? GainT(gains[0]) : GainT(gains), call.label);
    result.figures[NORMALIZE_FIGURE_PEAKS] = peaks;
    result.figures[NORMALIZE_FIGURE_GAINS] = gains;
    return result;
}

}  // namespace pellisar
