#pragma once
// What one playback plays: a reader over a half-open frame range of a source, the
// source's channel count and rate, and the loop settings. Built by the caller for each
// playback and never changed afterwards; the reader runs on the prefetch thread.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/block.h"

namespace pellisar {

class WaveDocument;

// Frames [start, end) as a planar block, one row per channel.
using PlaybackReadFn = std::function<Block(int64_t start, int64_t end)>;

struct PlaybackSource {
    PlaybackReadFn read_fn;
    int channels = 0;
    int64_t sample_rate = 0;
    int64_t start = 0;
    int64_t end = 0;
    bool loop = false;
    std::optional<int64_t> begin = std::nullopt;  // where the first pass starts; absent: start

    int64_t length() const { return std::max<int64_t>(0, end - start); }
    int64_t first_frame() const {
        if (!begin) return start;
        return std::clamp(*begin, start, std::max(start, end));
    }
    // Length of the first pass (first_frame to end).
    int64_t head() const { return std::max<int64_t>(0, end - first_frame()); }
};

// A source over the document's read: the reader shares ownership of the document, so
// closing its node while the prefetch reads never frees what it reads.
PlaybackSource source_from_document(std::shared_ptr<const WaveDocument> document, int64_t start,
                                    int64_t end, bool loop = false,
                                    std::optional<int64_t> begin = std::nullopt);

}  // namespace pellisar
