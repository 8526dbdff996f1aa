#include "nodes/plans/plan_transients.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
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

DetectRequest read_transient_request(const ProcessValues& values) {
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

// The fast envelope's level at its floor (DETECT_ENV_FLOOR), with room for the
// envelopes' fast logarithm; the quietest sound above the floor is tens of dB higher.
const double kFloorDb = 10.0 * std::log10(DETECT_ENV_FLOOR) + 0.01;

// A start steps back to its floor only across the attack that left that floor. The
// attack keeps ahead of its own average: the ratio of the fast envelope's recent peak to
// the average falls as the attack levels off. A sound that holds its level after the
// floor (the noise floor a take opens into through a zero or near-zero sample or a
// fade-in, a hiss, a quiet sound before the hit) lets the average catch up; a hit on top
// of it then lifts the ratio again, by about how far the detection lies above that
// sound. Once the ratio has climbed kClimbAgainDb over the lowest it reached since the
// floor, the floor lies before some other sound and no start steps back to it.
constexpr double kClimbAgainDb = 6.0;
// The recent peak falls back with this time constant, longer than the spacing of the
// power peaks of low pitches (a 30 Hz sine's every 16.7 ms), so that the troughs between
// them do not read as the attack settling.
constexpr double kPeakHoldMs = 20.0;

// Onset and quiet flags of the frame before the next chunk, and the last frame of the
// range so far whose fast envelope lay at its floor: none until one is seen, since what
// lies before the range says nothing of where a sound inside it begins. Since that
// floor (both start from zero there, so nothing before it counts): the fast envelope's
// recent peak and its average (a one-pole follower with the slow envelope's time
// constant), the lowest ratio of the two, and whether the ratio has since climbed
// kClimbAgainDb above that.
struct EdgeState {
    bool onset = false;
    bool quiet = true;
    std::optional<int64_t> last_floor;
    double peak = 0.0;
    double average = 0.0;
    double lowest_ratio = std::numeric_limits<double>::infinity();
    bool climbed_again = false;
};

// Per-frame coefficients of the recent peak (the share it keeps) and of the average.
struct FloorFollowers {
    double peak_keep;
    double average_step;
};

FloorFollowers floor_followers(double rate) {
    return {1.0 - ms_coef(kPeakHoldMs, rate), ms_coef(TRANSIENT_SLOW_MS, rate)};
}

// Follows the floor, and the climb since it, for a frame whose fast envelope reads
// `level` dB. Only a floor that a start may still step back to is followed: elsewhere
// (no floor yet, or the climb seen) a frame costs a comparison.
void follow_floor(EdgeState& edges, int64_t frame, double level, const FloorFollowers& followers) {
    if (level <= kFloorDb) {
        edges.last_floor = frame;
        edges.peak = 0.0;
        edges.average = 0.0;
        edges.lowest_ratio = std::numeric_limits<double>::infinity();
        edges.climbed_again = false;
        return;
    }
    if (!edges.last_floor || edges.climbed_again) return;
    static const double kClimbAgain = std::pow(10.0, kClimbAgainDb / 10.0);
    const double power = std::exp(level * (std::numbers::ln10 / 10.0));
    edges.peak = std::max(power, edges.peak * followers.peak_keep);
    edges.average += followers.average_step * (power - edges.average);
    const double ratio = edges.peak / edges.average;
    edges.lowest_ratio = std::min(edges.lowest_ratio, ratio);
    edges.climbed_again = ratio > edges.lowest_ratio * kClimbAgain;
}

// A detected frame: a start (where onset turns on) carries the last floor frame before
// it when its attack rose from there, if any; an end carries nothing more.
struct Edge {
    bool start = false;
    std::optional<int64_t> last_floor;
};
using Edges = std::map<int64_t, Edge>;

void collect_edges(const Block& block, int64_t first_frame, double rate, const DetectBars& bars, bool mark_ends,
                   DynamicsState& envelopes, EdgeState& edges, Edges& found) {
    const auto [rise, level] = transient_envelopes(block, rate, envelopes);
    const FloorFollowers followers = floor_followers(rate);
    for (size_t i = 0; i < rise.size(); ++i) {
        const int64_t frame = first_frame + static_cast<int64_t>(i);
        follow_floor(edges, frame, level[i], followers);
        const bool onset = level[i] > bars.min_db && rise[i] > bars.attack_db;
        const bool quiet = level[i] < bars.release_db;
        if (onset && !edges.onset) found[frame] = {true, edges.climbed_again ? std::nullopt : edges.last_floor};
        if (mark_ends && quiet && !edges.quiet) found.try_emplace(frame);
        edges.onset = onset;
        edges.quiet = quiet;
    }
}

// The frames in order, each at least `gap` after the last one kept.
std::vector<int64_t> debounced(const Edges& found, int64_t gap) {
    std::vector<int64_t> kept;
    for (const auto& [f, edge] : found)
        if (kept.empty() || f - kept.back() >= gap) kept.push_back(f);
    return kept;
}

// Sign of the channel mean at each frame of `block` (the sum has the mean's sign); NaN
// for a NaN sample, so it never makes a crossing.
std::vector<double> block_mono_signs(const Block& block) {
    std::vector<double> sum(static_cast<size_t>(block.frames()), 0.0);
    for (int64_t c = 0; c < block.channels(); ++c) {
        const float* x = block.row(c);
        for (size_t i = 0; i < sum.size(); ++i) sum[i] += x[i];
    }
    for (double& v : sum) v = v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : v == 0.0 ? 0.0 : std::nan("");
    return sum;
}

// The last frame f in [lower, frame] where the mono mix rises into or through zero
// (sample f − 1 at or below 0, sample f at or above 0: digital silence counts), looking
// back at most WF_ZERO_CROSS_WINDOW frames; frame 0 always counts. `frame` itself when
// there is none.
int64_t rising_crossing_at_or_before(const WaveDocument& doc, int64_t frame, int64_t lower) {
    const int64_t lo = std::max(lower, frame - WF_ZERO_CROSS_WINDOW);
    const int64_t read_from = std::max<int64_t>(0, lo - 1);
    const std::vector<double> sign = block_mono_signs(doc.read(read_from, frame + 1));
    for (int64_t f = frame; f >= std::max<int64_t>(1, lo); --f) {
        const auto i = static_cast<size_t>(f - read_from);
        if (sign[i - 1] <= 0.0 && sign[i] >= 0.0) return f;
    }
    return lo == 0 ? 0 : frame;
}

// Each kept start stepped back to where its attack begins: the frame after the fast
// envelope's last floor before it, when the range has one after the frame detected
// before it and the attack rose from there (else the start stays where it was detected:
// no silence parts the two, a take's noise floor never falls to silence, or the floor
// lies before the noise or the quiet sound the hit rose over), then with
// `snap` to the rising zero crossing at or before that. Ends stay. Every frame stays
// after the one placed before it and inside the range, so the list stays sorted and
// distinct.
std::vector<int64_t> placed(const WaveDocument& doc, const std::vector<int64_t>& kept, const Edges& found,
                            int64_t start, bool snap) {
    std::vector<int64_t> out;
    out.reserve(kept.size());
    int64_t lower = start;
    int64_t detected_before = start - 1;
    for (const int64_t frame : kept) {
        const Edge& edge = found.at(frame);
        int64_t at = frame;
        if (edge.start) {
            if (edge.last_floor && *edge.last_floor >= detected_before) at = std::max(lower, *edge.last_floor + 1);
            if (snap) at = rising_crossing_at_or_before(doc, at, lower);
        }
        out.push_back(at);
        lower = at + 1;
        detected_before = frame;
    }
    return out;
}

}  // namespace

std::vector<int64_t> detect_transient_frames(const WaveDocument& doc, int64_t start, int64_t end,
                                             const ProcessValues& values, const CancelToken* token,
                                             const PlanProgress& progress, int64_t chunk, bool snap) {
    const DetectRequest request = read_transient_request(values);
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
    Edges found;
    for_each_chunk(doc, start, end, chunk, token, progress, 0.5, 1.0, [&](int64_t pos, const Block& block) {
        collect_edges(block, pos, rate, bars, request.mark_ends, envelopes, edges, found);
    });
    return placed(doc, debounced(found, bars.gap), found, start, snap);
}

}  // namespace pellisar
