/*
 * Validates a clip, then holds it as one shared immutable list with its rate and channel count.
 * The check runs before any member is written, which is what leaves the old content intact when it
 * throws.
 */
#include "nodes/clipboard.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace pellisar {
namespace {

void check_clip(const std::vector<Segment>& segments, int64_t sample_rate, int channels) {
    for (const Segment& s : segments) {
        if (!s.store) throw std::invalid_argument("clipboard segment without a store");
        if (s.channels() != channels)
            throw std::invalid_argument("clipboard segment of " + std::to_string(s.channels()) +
                                        " channels in a clip of " + std::to_string(channels));
    }
    // An empty clip passes with a rate and channel count of 0.
    if (total_length(segments) > 0 && (sample_rate < 1 || channels < 1))
        throw std::invalid_argument("clipboard audio needs a sample rate and a channel count of at least 1");
}

}  // namespace

void AudioClipboard::put_segments(std::vector<Segment> segments, int64_t sample_rate, int channels) {
    check_clip(segments, sample_rate, channels);
    auto list = std::make_shared<const SegmentList>(std::move(segments), channels);
    // The length is read before the next line moves the list away.
    _frames = list->frames();
    _list = std::move(list);
    _sample_rate = sample_rate;
    _channels = channels;
}

}  // namespace pellisar
