#pragma once
// Find Loop: within a range of a document, the pair of positions whose surroundings
// sound most alike, at least a minimum loop length apart, both snapped to rising zero
// crossings so the loop wraps without a click. Analysis only: the range is read
// through a read function and nothing is changed.
//
// The range's search window is read once as mono and described by MFCC frame by frame
// (frame k stands for window sample k·hop); every frame is compared with every other
// (a T × T matrix of Euclidean distances), the matrix is averaged along its diagonals
// over FIND_LOOP_SMOOTH_KERNEL frames so that only sustained similarity counts, pairs
// closer than the minimum loop are masked, and the smallest entry wins.

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "common/core_constants.h"
#include "helpers_dsp/analysis/availability.h"
#include "helpers_dsp/zero_crossing.h"
#include "common/cancel_token.h"

namespace pellisar {

// The search cannot run or found nothing; the message is meant for the user.
class LoopSearchError : public std::runtime_error {
public:
    explicit LoopSearchError(const std::string& message) : std::runtime_error(message) {}
};

struct FindLoopOptions {
    double ignore_start_pct = FIND_LOOP_IGNORE_START_DEFAULT;  // where the search starts, % of the range
    double ignore_tail_pct = FIND_LOOP_IGNORE_TAIL_DEFAULT;    // where it ends, % of the range
    double min_loop_ms = FIND_LOOP_MIN_MS_DEFAULT;
    std::string quality = std::string(FIND_LOOP_QUALITY_DEFAULT);  // a FIND_LOOP_QUALITY_HOPS label
    int64_t offset = 0;  // added to the returned positions: the range's first document frame
    const CancelToken* token = nullptr;
    std::function<void(double fraction)> progress;
    int64_t budget_bytes = FIND_LOOP_SSM_BUDGET_BYTES;
};

struct LoopSearchInfo {
    bool trimmed = false;  // the window was shortened (keeping its end) to fit the budget
    int64_t window = 0;    // frames searched
    int64_t hop = 0;       // samples between analysis frames
};

struct FoundLoop {
    int64_t start = 0;  // document frames, half-open
    int64_t end = 0;
    LoopSearchInfo info;
};

// The largest number of analysis frames whose two T × T 64-bit matrices fit the
// budget: max(2, ⌊√(max(1, budget) / 16)⌋). The default budget gives 4096.
int64_t max_ssm_frames(int64_t budget_bytes);

// The hop of a quality label; any other text gets that of FIND_LOOP_QUALITY_DEFAULT.
int64_t find_loop_hop(std::string_view quality);

// Where a search of `frames` frames looks, relative to the range.
struct LoopSearchWindow {
    int64_t start = 0;
    int64_t end = 0;
    int64_t hop = 0;
    int64_t min_frames = 0;  // the minimum loop in frames
    bool trimmed = false;
};

// start and end are the whole parts of frames × the two percentages (clamped to
// 0 … 100) / 100; a window longer than max_ssm_frames(budget) · hop loses its
// beginning. Raises LoopSearchError "the search range is shorter than the minimum
// loop" when the window is not longer than the minimum loop (a negative minimum counts
// as 0), std::invalid_argument for a non-finite setting or a rate below 1. Cost: O(1).
LoopSearchWindow loop_search_window(int64_t frames, int64_t sample_rate, const FindLoopOptions& options);

// The loop [start, end) of a window's mono signal once both analysis positions are
// snapped to rising zero crossings. Raises LoopSearchError when the ends collapsed or
// crossed, or when the loop came out shorter than min_frames or WF_MIN_LOOP_FRAMES.
std::pair<int64_t, int64_t> snapped_loop(std::span<const float> mono, int64_t start_index, int64_t end_index,
                                         int64_t min_frames);

// The loop of the range [0, frames) read through `read` (positions relative to the
// range), in document frames (options.offset added). Progress is reported at 0.05,
// 0.2, 0.5, 0.85 and 1.0; the token is checked after the read, after the MFCC, after
// the smoothing and after the search (Cancelled "Find Loop"). Raises LoopSearchError with the user's
// message when the search cannot run or finds nothing; read errors propagate.
// Cost: one read of the window, T FFTs and about 10 · T² operations for T analysis
// frames; memory: the mono window and at most two T × T double matrices, within
// options.budget_bytes.
FoundLoop find_loop_points(const FrameReadFn& read, int64_t frames, int64_t sample_rate,
                           const FindLoopOptions& options = {});

}  // namespace pellisar
