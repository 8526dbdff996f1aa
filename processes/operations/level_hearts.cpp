/*
 * Turns the values of four processes into edits, measuring the audio first where the edit depends
 * on it. The hearts that work on a range clamp it to the file, read their values with defaults and
 * hand a planner a gain, offsets or a pair of bounds; the conversion passes its two parsed targets
 * on instead. The scans keep no state between calls: they read chunk by chunk under a token and a
 * progress callback and return plain numbers. A result may carry figures without an edit, so
 * callers must test the edit for null.
 */
#include "operations/level_hearts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "common/core_constants.h"
#include "helpers_dsp/decibels.h"
#include "helpers_dsp/levels.h"
#include "nodes/channel_confine.h"
#include "nodes/plans/plan_convert.h"
#include "nodes/plans/plan_structural.h"
#include "nodes/plans/plan_trim_silence.h"
#include "process_ui/declarations/level_constants.h"

namespace pellisar {
namespace {

std::string heart_key(std::string_view name) { return std::string(name); }

// Range clamped to the file.
std::pair<int64_t, int64_t> clamped(const WaveDocument& doc, const FrameRange& range) {
    // The clamped start is the lower bound for the end, so a reversed range becomes empty instead
    // of negative: on 1000 frames, 800 to 500 gives 800 to 800.
    const int64_t start = std::clamp<int64_t>(range.start, 0, doc.frames());
    return {start, std::clamp<int64_t>(range.end, start, doc.frames())};
}

// The divisor is at least 1, so an empty span does not divide by zero.
double progress_of(int64_t done, int64_t total) {
    return static_cast<double>(done) / static_cast<double>(std::max<int64_t>(1, total));
}

// An absent list excludes no channel, while a present but empty list excludes every one.
bool outside(const std::optional<std::vector<int>>& channels, int channel) {
    return channels && std::find(channels->begin(), channels->end(), channel) == channels->end();
}

// The first index of `peaks` strictly above `threshold`, or -1.
int64_t first_above(const std::vector<float>& peaks, double threshold) {
    for (size_t i = 0; i < peaks.size(); ++i)
        if (peaks[i] > threshold) return static_cast<int64_t>(i);
    return -1;
}
// Walks down from the end and tests the index before decrementing it, so the loop ends cleanly at
// 0 and an empty vector gives -1.
int64_t last_above(const std::vector<float>& peaks, double threshold) {
    for (size_t i = peaks.size(); i-- > 0;)
        if (peaks[i] > threshold) return static_cast<int64_t>(i);
    return -1;
}

}  // namespace

HeartResult gain_heart(const WaveDocument& doc, const HeartCall& call) {
    const auto [start, end] = clamped(doc, call.range);
    // Decibels become a linear factor: 0 dB gives 1.0 and -20 dB gives 0.1. A factor of 1.0 still
    // goes to the planner.
    const double gain = db_to_lin(call.values.value(heart_key(GAIN_KEY_DB), GAIN_DB_DEFAULT));
    HeartResult result;
    result.edit = plan_gain(doc, start, end, channel_values(GainT(gain), doc.channels(), call.run.channels), call.label);
    result.figures["gain"] = gain;
    return result;
}

std::vector<double> scan_means(const WaveDocument& doc, int64_t start, int64_t end, const CancelToken* token,
                               const PlanProgress& progress) {
    // Clamped here too, because the scan can be called without kill_dc_heart.
    start = std::max<int64_t>(0, start);
    end = std::min(doc.frames(), end);
    std::vector<double> sums(static_cast<size_t>(doc.channels()), 0.0);
    int64_t frames_read = 0;
    for (int64_t pos = start; pos < end; pos += EDIT_CHUNK_FRAMES) {
        if (token) token->check("Kill DC");
        const int64_t stop = std::min(end, pos + EDIT_CHUNK_FRAMES);
        const std::vector<double> chunk = channel_means(doc.read(pos, stop));
        for (size_t c = 0; c < sums.size() && c < chunk.size(); ++c) sums[c] += chunk[c];
        frames_read += stop - pos;
        report_progress(progress, progress_of(stop - start, end - start));
    }
    for (double& sum : sums) sum /= static_cast<double>(std::max<int64_t>(1, frames_read));
    return sums;
}

HeartResult kill_dc_heart(const WaveDocument& doc, const HeartCall& call) {
    const auto [start, end] = clamped(doc, call.range);
    std::vector<double> means = scan_means(doc, start, end, call.run.token, call.run.progress);
    // Zeroed before the threshold test, so an excluded channel cannot cause an edit by itself.
    for (size_t c = 0; c < means.size(); ++c)
        if (outside(call.run.channels, static_cast<int>(c))) means[c] = 0.0;
    HeartResult result;
    result.figures["means"] = means;
    // One channel beyond the epsilon is enough for an edit, and the other included channels then
    // get their small offsets too.
    const bool measurable = std::any_of(means.begin(), means.end(), [](double m) { return std::abs(m) > KILL_DC_EPSILON; });
    if (!measurable) return result;
    std::vector<double> offsets(means.size());
    std::transform(means.begin(), means.end(), offsets.begin(), [](double m) { return -m; });
    result.edit = plan_bias(doc, start, end, channel_values(GainT(offsets), doc.channels(), call.run.channels, 0.0),
                            call.label);
    return result;
}

std::optional<std::pair<int64_t, int64_t>> scan_trim_bounds(const WaveDocument& doc, int64_t start, int64_t end,
                                                            double start_threshold, double end_threshold,
                                                            bool want_start, bool want_end, const CancelToken* token,
                                                            const PlanProgress& progress) {
    start = std::max<int64_t>(0, start);
    end = std::min(doc.frames(), end);
    int64_t first = start;
    int64_t last_excl = end;
    const int64_t span = end - start;
    if (want_start) {
        bool found = false;
        for (int64_t pos = start; pos < end && !found; pos += EDIT_CHUNK_FRAMES) {
            if (token) token->check("Trim Silence");
            const int64_t stop = std::min(end, pos + EDIT_CHUNK_FRAMES);
            const int64_t hit = first_above(frame_peaks(doc.read(pos, stop)), start_threshold);
            if (hit >= 0) {
                // The hit counts from the chunk's first frame: a hit at 5 in a chunk read from
                // 2000 is frame 2005.
                first = pos + hit;
                found = true;
            } else {
                report_progress(progress, 0.5 * progress_of(stop - start, span));
            }
        }
        // With no frame above the start threshold the end is not searched at all.
        if (!found) return std::nullopt;
    }
    report_progress(progress, 0.5);  // the start is found: the first half is done wherever it was
    if (want_end) {
        bool found = false;
        // Searches backwards and never goes below the start edge, so a hit here cannot lie before
        // it.
        for (int64_t pos = end; pos > first && !found;) {
            if (token) token->check("Trim Silence");
            // The last chunk is shortened to end the walk exactly at the start edge: with 300
            // frames left and a larger chunk size, the read begins at first.
            const int64_t from = pos - std::min<int64_t>(EDIT_CHUNK_FRAMES, pos - first);
            const int64_t hit = last_above(frame_peaks(doc.read(from, pos)), end_threshold);
            if (hit >= 0) {
                // One past the hit, as the bound is exclusive: a hit at 99 in a chunk read from
                // 4000 gives 4100.
                last_excl = from + hit + 1;
                found = true;
            } else {
                pos = from;
                report_progress(progress, 0.5 + 0.5 * progress_of(end - pos, span));
            }
        }
        if (!found) return std::nullopt;
    }
    report_progress(progress, 1.0);
    // Still needed for an empty range when neither end was searched.
    if (last_excl <= first) return std::nullopt;
    return std::make_pair(first, last_excl);
}

HeartResult trim_silence_heart(const WaveDocument& doc, const HeartCall& call) {
    const auto [start, end] = clamped(doc, call.range);
    const ProcessValues& v = call.values;
    const bool want_start = v.value(heart_key(TRIM_KEY_TRIM_START), TRIM_START_DEFAULT);
    const bool want_end = v.value(heart_key(TRIM_KEY_TRIM_END), TRIM_END_DEFAULT);
    const double start_db = v.value(heart_key(TRIM_KEY_START_THRESHOLD_DB), TRIM_THRESHOLD_DB_DEFAULT);
    const double end_db = v.value(heart_key(TRIM_KEY_END_THRESHOLD_DB), TRIM_THRESHOLD_DB_DEFAULT);
    HeartResult result;
    result.figures["found"] = false;
    if (!want_start && !want_end) return result;
    // The scan compares linear peaks, so the thresholds are converted first: -60 dB becomes 0.001.
    const auto bounds = scan_trim_bounds(doc, start, end, db_to_lin(start_db), db_to_lin(end_db), want_start, want_end,
                                         call.run.token, call.run.progress);
    if (!bounds) return result;
    result.figures["found"] = true;
    result.figures["first"] = bounds->first;
    result.figures["last_excl"] = bounds->second;
    // The audible part already fills the range: the figures stand, but there is nothing to cut.
    if (bounds->first <= start && bounds->second >= end) return result;
    // 5 ms at 48000 Hz is 240 frames; at 44100 Hz it is 220.5, which the default rounding mode
    // takes to the even 220.
    const auto micro = static_cast<int64_t>(
        std::nearbyint(TRIM_MICRO_FADE_MS / 1000.0 * static_cast<double>(doc.sample_rate())));
    result.edit = plan_trim_silence(doc, start, end, bounds->first, bounds->second, micro, call.label);
    return result;
}

std::optional<int64_t> convert_target_rate(const ProcessValues& values) {
    const auto found = values.find(heart_key(CONVERT_KEY_RATE));
    if (found == values.end()) return std::nullopt;
    if (found->is_number_integer()) return found->get<int64_t>();
    if (!found->is_string()) return std::nullopt;
    const std::string& text = found->get_ref<const std::string&>();
    int64_t rate = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
    // The whole text must be a number: "44100" gives 44100, while "Keep", "48000 Hz" and a value
    // too large for 64 bits give nothing.
    if (error != std::errc() || stop != text.data() + text.size()) return std::nullopt;
    return rate;
}

std::optional<int> convert_target_bits(const ProcessValues& values) {
    const auto found = values.find(heart_key(CONVERT_KEY_DEPTH));
    if (found == values.end() || !found->is_string()) return std::nullopt;
    const std::optional<int> bits = CONVERT_DEPTH_BY_LABEL.find(found->get_ref<const std::string&>());
    // A label the table does not hold and one it maps to 0 both mean that the depth stays.
    if (!bits || *bits == 0) return std::nullopt;
    return bits;
}

// The call's range and label are not used; an absent target reaches the planner as an empty
// optional.
HeartResult convert_heart(const WaveDocument& doc, const HeartCall& call) {
    HeartResult result;
    result.edit = plan_convert(doc, convert_target_rate(call.values), convert_target_bits(call.values),
                               call.values.value(heart_key(CONVERT_KEY_DITHER), CONVERT_DITHER_DEFAULT), EDIT_CHUNK_FRAMES,
                               call.run.token, call.run.progress);
    return result;
}

}  // namespace pellisar
