/*
 * Gates a whole range in memory and splices the result in as one new segment of the same length.
 * Settings and profile are checked first, then the range is decoded in parallel into one block,
 * gated, fitted to length, merged with the untouched channels and written to the store. The token
 * is polled between these steps and inside the gate, whose parts also drive the middle stretch of
 * the progress.
 */
#include "nodes/plans/plan_noise_reduce.h"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <utility>

#include "common/core_constants.h"
#include "common/parallel_channels.h"
#include "helpers_dsp/levels.h"
#include "helpers_dsp/noise_reduce.h"
#include "nodes/channel_confine.h"
#include "nodes/plan_support/fit_frames.h"
#include "nodes/plan_support/plan_values.h"
#include "nodes/wave_document.h"
#include "sample_store/materialise.h"

namespace pellisar {
namespace {

struct NoiseReduceRequest {
    double amount;
    double freq_smooth_hz;
    double time_smooth_ms;
    double threshold;
};

// The braced list is evaluated left to right, so of several malformed values the first in this
// order is the one reported.
NoiseReduceRequest read_noise_reduce_request(const ProcessValues& values, const std::string& label) {
    return {value_number(values, NOISE_REDUCE_KEY_AMOUNT, NR_AMOUNT_DEFAULT, label),
            value_number(values, NOISE_REDUCE_KEY_FREQ_SMOOTH_HZ, NR_FREQ_SMOOTH_DEFAULT, label),
            value_number(values, NOISE_REDUCE_KEY_TIME_SMOOTH_MS, NR_TIME_SMOOTH_DEFAULT, label),
            value_number(values, NOISE_REDUCE_KEY_THRESHOLD, NR_THRESH_DEFAULT, label)};
}

// Pieces of the range decoded on the cores at once: a fifth of the run when read on one.
constexpr int64_t READ_PIECE_FRAMES = int64_t{1} << 20;

// Each index writes its own span of columns in `out`, so the threads need no lock between them.
Block read_on_every_core(const SegmentList& content, int64_t start, int64_t end) {
    const int64_t frames = end - start;
    Block out(content.channels(), frames);
    // Rounds up so that a short last piece is still read: 2,500,000 frames make 3 pieces, the last
    // of 402,848 frames.
    const int64_t pieces = (frames + READ_PIECE_FRAMES - 1) / READ_PIECE_FRAMES;
    for_each_index_in_parallel(pieces, [&](int64_t piece) {
        const int64_t from = piece * READ_PIECE_FRAMES;
        const int64_t n = std::min(READ_PIECE_FRAMES, frames - from);
        // The view starts at column `from` but keeps the full row length as its stride, so each
        // channel lands in its own row of `out`.
        content.read_whole_into(start + from, BlockView{out.data() + from, out.channels(), n, frames});
    });
    return out;
}

void check_profile(ConstBlockView profile, int channels, const std::string& label) {
    if (profile.channels == 1 || profile.channels == channels) return;
    throw std::invalid_argument(label + ": the noise profile has " + channel_count_text(profile.channels) +
                                " but the audio has " + channel_count_text(channels) +
                                "; capture the profile from this file, or use a mono profile.");
}

// The gate's share of the progress.
constexpr double GATE_FROM = 0.15;
constexpr double GATE_TO = 0.9;

}  // namespace

std::shared_ptr<ContentEdit> plan_noise_reduce(const WaveDocument& doc, int64_t start, int64_t end, ConstBlockView profile,
                                               const ProcessValues& values, std::string label,
                                               const CancelToken* token, const PlanProgress& progress,
                                               PlanStats* stats, const std::optional<std::vector<int>>& channels) {
    const NoiseReduceRequest request = read_noise_reduce_request(values, label);
    const SegmentListPtr content = doc.content();
    start = std::clamp<int64_t>(start, 0, content->frames());
    // The clamped start is the lower limit here, so an inverted range collapses to an empty one:
    // 500 to 200 becomes 500 to 500.
    end = std::clamp<int64_t>(end, start, content->frames());
    // Comes before check_profile, so an empty range gives the no-op edit even when the profile's
    // channel count does not match.
    if (start == end || profile.frames <= 0 || profile.channels <= 0) return _edit(doc, content, std::move(label));
    check_profile(profile, content->channels(), label);

    report_progress(progress, 0.05);
    Block input = read_on_every_core(*content, start, end);
    if (stats) (*stats)["in_peak"] = confined_peak(channel_peaks(input), channels);
    if (token) token->check(label);
    report_progress(progress, GATE_FROM);

    // The gate's parts run on several threads: each polls the token, and those that end
    // on the job's own thread report the share of parts done.
    const std::thread::id job_thread = std::this_thread::get_id();
    const GatePartDone part_done = [&](int64_t done, int64_t parts) {
        if (token) token->check(label);
        // Parts that end on other threads report nothing themselves; they show in the count at the
        // job thread's next report. With 3 of 4 parts done the value is 0.15 + 0.75 × 0.75 =
        // 0.7125.
        if (std::this_thread::get_id() == job_thread)
            report_progress(progress, GATE_FROM + (GATE_TO - GATE_FROM) * static_cast<double>(done) /
                                                      static_cast<double>(std::max<int64_t>(1, parts)));
    };
    Block gated = noise_reduce(input, profile, static_cast<double>(doc.sample_rate()), request.amount,
                               request.freq_smooth_hz, request.time_smooth_ms, request.threshold, part_done);
    if (token) token->check(label);
    report_progress(progress, GATE_TO);

    // The merge needs both blocks equally long, and the splice below must not move the audio after
    // the range.
    Block output = merge_channels(input, fit_frames(std::move(gated), end - start), channels);
    input = Block();  // the read audio is not needed past the merge; free it before materialising
    // Measured now because the next step moves the block away.
    if (stats) (*stats)["out_peak"] = confined_peak(channel_peaks(output), channels);
    std::vector<Segment> segments{materialise(std::move(output), doc.scratch_factory())};
    if (token) token->check(label);  // the output's store and pyramid are written
    report_progress(progress, 1.0);
    return _edit(doc, content->splice(start, end, std::move(segments)), std::move(label));
}

}  // namespace pellisar
