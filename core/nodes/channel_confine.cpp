/*
 * Limits a process to some rows of a block by reducing the optional channel list to valid,
 * distinct rows. Merging and gain expansion go on only when those rows are a real subset, and
 * otherwise hand back their input. The peak needs no such test, because a full list and the
 * every-row fallback give the same maximum.
 */
#include "nodes/channel_confine.h"

#include <algorithm>

namespace pellisar {
namespace {

std::vector<int> valid_channels(const std::vector<int>& channels, int64_t count) {
    std::vector<int> kept;
    for (int c : channels)
        if (c >= 0 && c < count) kept.push_back(c);
    // unique drops only adjacent repeats, so the sort has to come first: with count 2, {1, 5, 0,
    // 1} becomes {0, 1}.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

}  // namespace

bool confines_channels(const std::optional<std::vector<int>>& channels, int64_t count) {
    if (!channels) return false;
    // Distinct rows are counted, not list entries: {0, 0} of 2 channels is one row and still
    // confines.
    const size_t rows = valid_channels(*channels, count).size();
    return rows > 0 && static_cast<int64_t>(rows) < count;
}

Block merge_channels(ConstBlockView unprocessed, Block processed, const std::optional<std::vector<int>>& channels) {
    if (!confines_channels(channels, processed.channels())) return processed;
    if (unprocessed.channels != processed.channels() || unprocessed.frames != processed.frames()) return processed;
    Block merged = Block::copy_of(unprocessed);
    for (int c : valid_channels(*channels, processed.channels()))
        std::copy_n(processed.row(c), processed.frames(), merged.row(c));
    return merged;
}

double confined_peak(const std::vector<float>& peaks, const std::optional<std::vector<int>>& channels) {
    std::vector<int> rows;
    if (channels) rows = valid_channels(*channels, static_cast<int64_t>(peaks.size()));
    float peak = 0.0f;
    if (rows.empty()) {
        for (const float p : peaks) peak = std::max(peak, p);
    } else {
        for (const int c : rows) peak = std::max(peak, peaks[static_cast<size_t>(c)]);
    }
    return peak;
}

GainT channel_values(const GainT& value, int64_t channels, const std::optional<std::vector<int>>& mask,
                     double identity) {
    // A count raised to 1 here can't be confined, since a single row is either missed or fully
    // covered.
    channels = std::max<int64_t>(channels, 1);
    if (!confines_channels(mask, channels)) return value;
    std::vector<double> out(static_cast<size_t>(channels), identity);
    for (int c : valid_channels(*mask, channels))
        out[static_cast<size_t>(c)] = value.entry(static_cast<size_t>(c), identity);
    return out;
}

}  // namespace pellisar
