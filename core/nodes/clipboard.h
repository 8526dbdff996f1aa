#pragma once
// The application's one audio clipboard: segment references with the rate and
// channel count of the audio they came from. Copying costs a list slice whatever the
// audio's length; the stores behind the segments live on while the clipboard holds
// them, also after their document closed. The segments are held as a segment list, so
// a document's scratch compaction can move them with its own lists (`list`). GUI
// thread only.

#include <cstdint>
#include <vector>

#include "sample_store/segment.h"
#include "sample_store/segment_list.h"

namespace pellisar {

class AudioClipboard {
public:
    AudioClipboard() = default;

    // Holds at least one segment and more than zero frames.
    bool has_data() const { return _frames > 0; }
    // The segments as they are now (a compaction may have moved them to another store
    // since they were put: the same audio).
    std::vector<Segment> segments() const { return *_list->segments(); }
    // The list the segments are held in, for a compaction to re-point.
    const SegmentListPtr& list() const { return _list; }
    int64_t sample_rate() const { return _sample_rate; }
    int channels() const { return _channels; }
    int64_t frames() const { return _frames; }

    // Replaces the whole content with `segments` (in document order), the rate and
    // the channel count; frames = the sum of their lengths. The previous content's
    // stores are let go. Raises std::invalid_argument, keeping the old content, for
    // a segment without a store or of another channel count than `channels`, and for
    // a rate or channel count below 1 when there is audio.
    void put_segments(std::vector<Segment> segments, int64_t sample_rate, int channels);

private:
    SegmentListPtr _list = std::make_shared<const SegmentList>();
    int64_t _sample_rate = 0;
    int _channels = 0;
    int64_t _frames = 0;
};

}  // namespace pellisar
