#include "nodes/plans/plan_transients.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "helpers_dsp/decibels.h"
#include "helpers_dsp/dynamics.h"
#include "helpers_dsp/levels.h"
#include "nodes/plan_support/plan_values.h"
#include "nodes/wave_document.h"

namespace pellisar {
namespace {

const std::string kCancelText = "Detect Transients";

struct DetectRequest {
    double attack_pct;
    double release_pct;
    double min_level_pct;
    double min_duration_ms;
    bool mark_ends;
};

DetectRequest read_request(const ProcessValues& values) {
    return {value_number(values, TRANSIENTS_KEY_ATTACK_PCT, DETECT_ATTACK_DEFAULT, kCancelText),
            value_number(values, TRANSIENTS_KEY_RELEASE_PCT, DETECT_RELEASE_DEFAULT, kCancelText),
            std::clamp(value_number(values, TRANSIENTS_KEY_MIN_LEVEL_PCT, DETECT_MIN_LEVEL_DEFAULT, kCancelText),
                       DETECT_MIN_LEVEL_PCT_MIN, DETECT_MIN_LEVEL_PCT_MAX),
            value_number(values, TRANSIENTS_KEY_MIN_DURATION_MS, DETECT_MIN_DURATION_DEFAULT, kCancelText),
            value_flag(values, TRANSIENTS_KEY_MARK_ENDS, false, kCancelText)};
}

// Levels in dB relative to the range's peak, and the spacing in frames.
struct DetectBars {
    double attack_db;
    double release_db;
    double min_db;
    int64_t gap;
};

DetectBars bars_for(const DetectRequest& r, double peak, int64_t rate) {
    const double peak_db = lin_to_db(peak);
    const double gap = std::floor(r.min_duration_ms * static_cast<double>(rate) / 1000.0);
    return {attack_threshold_db(r.attack_pct), release_threshold_db(r.release_pct, peak_db),
            lin_to_db(peak * r.min_level_pct / 100.0), std::max<int64_t>(1, static_cast<int64_t>(gap))};
}

// Calls `visit(chunk_start, block)` over [start, end) in chunks, checking the token
// before each and reporting progress from `from` to `to`.
void for_each_chunk(const WaveDocument& doc, int64_t start, int64_t end, int64_t chunk, const CancelToken* token,
                    const PlanProgress& progress, double from, double to,
                    const std::function<void(int64_t, const Block&)>& visit) {
    const double total = static_cast<double>(end - start);
    for (int64_t pos = start; pos < end; pos += chunk) {
        if (token) token->check(kCancelText);
        const int64_t stop = std::min(end, pos + chunk);
        visit(pos, doc.read(pos, stop));
        if (progress) progress(from + (to - from) * static_cast<double>(stop - start) / total);
    }
}

// Onset and quiet flags of the frame before the next chunk.
struct EdgeState {
    bool onset = false;
    bool quiet = true;
};

void collect_edges(const Block& block, int64_t first_frame, double rate, const DetectBars& bars, bool mark_ends,
                   DynamicsState& envelopes, EdgeState& edges, std::vector<int64_t>& frames) {
    const auto [rise, level] = transient_envelopes(block, rate, envelopes);
    for (size_t i = 0; i < rise.size(); ++i) {
        const bool onset = level[i] > bars.min_db && rise[i] > bars.attack_db;
        const bool quiet = level[i] < bars.release_db;
        const bool edge = (onset && !edges.onset) || (mark_ends && quiet && !edges.quiet);
        if (edge) frames.push_back(first_frame + static_cast<int64_t>(i));
        edges.onset = onset;
        edges.quiet = quiet;
    }
}

std::vector<int64_t> debounced(std::vector<int64_t> frames, int64_t gap) {
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    std::vector<int64_t> kept;
    for (int64_t f : frames)
        if (kept.empty() || f - kept.back() >= gap) kept.push_back(f);
    return kept;
}

}  // namespace

std::vector<int64_t> detect_transient_frames(const WaveDocument& doc, int64_t start, int64_t end,
                                             const ProcessValues& values, const CancelToken* token,
                                             const PlanProgress& progress, int64_t chunk) {
    const DetectRequest request = read_request(values);
    start = std::clamp<int64_t>(start, 0, doc.frames());
    end = std::clamp<int64_t>(end, start, doc.frames());
    if (start == end) return {};
    chunk = std::max<int64_t>(1, chunk);

    float peak = 0.0f;
    for_each_chunk(doc, start, end, chunk, token, progress, 0.0, 0.5, [&](int64_t, const Block& block) {
        for (float p : channel_peaks(block)) peak = std::max(peak, p);
    });
    if (!(peak > 0.0f)) return {};

    const DetectBars bars = bars_for(request, peak, doc.sample_rate());
    const auto rate = static_cast<double>(doc.sample_rate());
    DynamicsState envelopes;
    EdgeState edges;
    std::vector<int64_t> frames;
    for_each_chunk(doc, start, end, chunk, token, progress, 0.5, 1.0, [&](int64_t pos, const Block& block) {
        collect_edges(block, pos, rate, bars, request.mark_ends, envelopes, edges, frames);
    });
    return debounced(std::move(frames), bars.gap);
}

}  // namespace pellisar
