#include "helpers_dsp/loop_finder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "helpers_dsp/analysis/convolve2d.h"
#include "helpers_dsp/analysis/distance_matrix.h"
#include "helpers_dsp/analysis/mfcc.h"
#include "helpers_dsp/channel_routing.h"
#include "helpers_dsp/rising_zero_crossing.h"

namespace pellisar {
namespace {

const std::string CANCEL_TITLE = "Find Loop";

void require_analysis() {
    if constexpr (!HAS_MIR)
        throw LoopSearchError("the audio analysis facilities (MFCC, distance matrix, 2-D convolution) are missing (" +
                              std::string(MIR_IMPORT_ERROR) + ")");
}

void report(const FindLoopOptions& options, double fraction) {
    if (options.progress) options.progress(fraction);
}

void check_cancel(const FindLoopOptions& options) {
    if (options.token) options.token->check(CANCEL_TITLE);
}

int64_t percent_of(int64_t frames, double pct) {
    return static_cast<int64_t>(std::floor(static_cast<double>(frames) * std::clamp(pct, 0.0, 100.0) / 100.0));
}

// [start, end) of the range as one mono signal, the mean of its channels.
Block read_mono(const FrameReadFn& read, int64_t start, int64_t end) {
    const Block block = read(start, end);
    return convert_channels(block.view().sub(0, end - start), 1);
}

// The distance matrix of the coefficient frames averaged along its diagonals; the
// unsmoothed matrix lives only until the smoothed one exists.
MatrixD smoothed_self_similarity(const MatrixD& coefficients) {
    const MatrixD distances = distance_matrix(coefficients);
    return convolve2d_same_symmetric(distances, diagonal_mean_kernel(FIND_LOOP_SMOOTH_KERNEL));
}

struct Cell {
    int64_t i = 0;
    int64_t j = 0;
};

// The smallest finite entry with j > i + min_hops, the first in row order among equals.
std::optional<Cell> smallest_far_pair(const MatrixD& s, int64_t min_hops) {
    std::optional<Cell> best;
    double best_value = std::numeric_limits<double>::infinity();
    for (int64_t i = 0; i + min_hops + 1 < s.cols; ++i) {
        const double* row = s.row(i);
        for (int64_t j = i + min_hops + 1; j < s.cols; ++j)
            if (row[j] < best_value) {
                best_value = row[j];
                best = Cell{i, j};
            }
    }
    return best;
}

std::string whole_ms(double ms) { return std::to_string(static_cast<int64_t>(std::max(0.0, ms))); }

}  // namespace

int64_t max_ssm_frames(int64_t budget_bytes) {
    const int64_t quarter_squared = std::max<int64_t>(1, budget_bytes) / 16;
    // ⌊√⌊x⌋⌋ equals ⌊√x⌋; the float root is corrected to the exact integer one.
    auto root = static_cast<int64_t>(std::sqrt(static_cast<double>(quarter_squared)));
    while (root > 0 && root * root > quarter_squared) --root;
    while ((root + 1) * (root + 1) <= quarter_squared) ++root;
    return std::max<int64_t>(2, root);
}

int64_t find_loop_hop(std::string_view quality) {
    for (const auto& [label, hop] : FIND_LOOP_QUALITY_HOPS)
        if (label == quality) return hop;
    return find_loop_hop(FIND_LOOP_QUALITY_DEFAULT);
}

LoopSearchWindow loop_search_window(int64_t frames, int64_t sample_rate, const FindLoopOptions& options) {
    if (!std::isfinite(options.ignore_start_pct) || !std::isfinite(options.ignore_tail_pct) ||
        !std::isfinite(options.min_loop_ms))
        throw std::invalid_argument("Find Loop needs finite percentages and minimum loop length");
    if (sample_rate < 1) throw std::invalid_argument("Find Loop needs a sample rate of at least 1 Hz");
    frames = std::max<int64_t>(0, frames);
    LoopSearchWindow w;
    w.hop = find_loop_hop(options.quality);
    w.start = percent_of(frames, options.ignore_start_pct);
    w.end = percent_of(frames, options.ignore_tail_pct);
    const int64_t max_window = max_ssm_frames(options.budget_bytes) * w.hop;
    if (w.end - w.start > max_window) {
        w.start = w.end - max_window;
        w.trimmed = true;
    }
    // min_ms · rate / 1000 rather than min_ms / 1000 · rate: exact for whole milliseconds.
    const double min_frames = std::floor(std::max(0.0, options.min_loop_ms) * static_cast<double>(sample_rate) / 1000.0);
    if (static_cast<double>(w.end - w.start) <= min_frames)
        throw LoopSearchError("the search range is shorter than the minimum loop");
    w.min_frames = static_cast<int64_t>(min_frames);
    return w;
}

std::pair<int64_t, int64_t> snapped_loop(std::span<const float> mono, int64_t start_index, int64_t end_index,
                                         int64_t min_frames) {
    const int64_t start = snap_rising_zero_crossing(mono, start_index);
    const int64_t end = snap_rising_zero_crossing(mono, end_index);
    if (end <= start) throw LoopSearchError("the detected loop collapsed after snapping to zero crossings");
    // Each end may move by up to FIND_LOOP_ZERO_SNAP_SEARCH samples, so a pair that was
    // far enough apart can come out shorter than the loop the user asked for.
    if (end - start < std::max(min_frames, WF_MIN_LOOP_FRAMES))
        throw LoopSearchError("the detected loop is shorter than the minimum loop after snapping to zero crossings");
    return {start, end};
}

FoundLoop find_loop_points(const FrameReadFn& read, int64_t frames, int64_t sample_rate,
                           const FindLoopOptions& options) {
    require_analysis();
    const LoopSearchWindow w = loop_search_window(frames, sample_rate, options);

    report(options, 0.05);
    const Block mono_block = read_mono(read, w.start, w.end);
    const std::span<const float> mono(mono_block.row(0), static_cast<size_t>(mono_block.frames()));
    check_cancel(options);
    report(options, 0.2);

    MatrixD smoothed;
    {
        const MatrixD coefficients = mfcc(mono, sample_rate, w.hop, FIND_LOOP_N_MFCC);
        check_cancel(options);
        report(options, 0.5);
        if (coefficients.rows < 2) throw LoopSearchError("the search range is too short to analyse");
        smoothed = smoothed_self_similarity(coefficients);
    }
    check_cancel(options);
    report(options, 0.85);

    // The search over the whole matrix is a phase of its own: a Cancel made while it ran
    // ends the job as cancelled, not with a failure to find a loop. A loop found after a
    // Cancel needs no check here: the job runner drops a result that arrives after one.
    const std::optional<Cell> best = smallest_far_pair(smoothed, w.min_frames / w.hop);
    check_cancel(options);
    if (!best)
        throw LoopSearchError("no loop of at least " + whole_ms(options.min_loop_ms) + " ms fits in the search range");
    smoothed = MatrixD();
    const auto [loop_start, loop_end] = snapped_loop(mono, best->i * w.hop, best->j * w.hop, w.min_frames);

    report(options, 1.0);
    const int64_t base = options.offset + w.start;
    return {base + loop_start, base + loop_end, {w.trimmed, w.end - w.start, w.hop}};
}

}  // namespace pellisar
