#pragma once
// A document's content: the ordered segments over immutable stores, with the running
// sums of their lengths for binary search. A list is immutable once made (every
// content change returns a new list), except that scratch compaction may re-point its
// segments at a fresh copy of the same audio; the segment sequence is swapped as one
// unit, so a reader on another thread sees the old or the new one, and both read the
// same audio. Lists are shared by `std::shared_ptr<const SegmentList>`.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/block.h"
#include "sample_store/gain.h"
#include "sample_store/segment.h"

namespace pellisar {

class SegmentList;

using SegmentListPtr = std::shared_ptr<const SegmentList>;

// One piece of a document range: document frames [start, end) come from `segment`,
// beginning `skip` frames into it (document order).
struct Piece {
    int64_t start = 0;
    int64_t end = 0;
    Segment segment;
    int64_t skip = 0;
};

// Where a document frame lies: segment index and frames into that segment.
struct SegmentPosition {
    size_t index = 0;
    int64_t skip = 0;
};

class SegmentList {
public:
    // Drops segments of length 0 or less. Raises std::invalid_argument for a segment
    // without a store or outside its store (0 ≤ offset, offset + length ≤ frames).
    // Cost: one pass over the segments.
    SegmentList(std::vector<Segment> segments, int channels);
    explicit SegmentList(int channels = 0) : SegmentList({}, channels) {}
    SegmentList(const SegmentList& other);
    SegmentList& operator=(const SegmentList&) = delete;

    int channels() const { return _channels; }
    int64_t frames() const { return _frames; }
    size_t segment_count() const;
    // The segments in order: a snapshot that stays valid and unchanged while held.
    std::shared_ptr<const std::vector<Segment>> segments() const;
    // The running sums: entry i is the document frame just past segment i.
    std::shared_ptr<const std::vector<int64_t>> index() const;

    // Binary search for the segment holding `frame` (clamped to 0 … frames); at
    // `frames` the last segment with skip = its length; {0, 0} for an empty list.
    SegmentPosition locate(int64_t frame) const;

    // The pieces covering [start, end) (clamped to the list); none when end ≤ start.
    // Cost: one binary search plus one step per piece.
    std::vector<Piece> iter_pieces(int64_t start, int64_t end) const;

    // A new block of `channels` rows and the clamped range's columns, gain, bias and
    // reversal applied; a store of another channel count is converted
    // (convert_channels). Cost: the range's frames.
    Block read(int64_t start, int64_t end) const;
    // The same into `out` (out.channels == channels): frames [start, start + out.frames)
    // clamped to the list; columns past the list's end are left as they were. Returns
    // the frames written. Allocates only for pieces of another channel count.
    int64_t read_into(int64_t start, BlockView out) const;
    // The same, for passes that must not put silence or another file's audio in place of
    // audio (saves): raises ShortSourceError, naming the store, when a backing file gives
    // fewer frames than it held when opened (the file was cut short since), and
    // SourceChangedError when it holds other bytes there since
    // (Store::require_unchanged_on_disk, after each piece).
    void read_whole_into(int64_t start, BlockView out) const;
    // read(start, end) through read_whole_into: for passes that compute new audio.
    Block read_whole(int64_t start, int64_t end) const;

    // The segments covering [start, end), cut at its edges; no audio is read.
    std::vector<Segment> slice(int64_t start, int64_t end) const;
    // slice(0, start) + `inserted` + slice(end, frames), same channel count.
    SegmentListPtr splice(int64_t start, int64_t end, std::vector<Segment> inserted) const;
    // The range's gain composed with `gain` and its bias scaled by it, spliced back.
    SegmentListPtr with_gain(int64_t start, int64_t end, const GainT& gain) const;
    // `bias` added to the range's bias, spliced back.
    SegmentListPtr with_bias(int64_t start, int64_t end, const GainT& bias) const;
    // The range's segments in reverse order, each reversal flag flipped, spliced back.
    SegmentListPtr with_reverse(int64_t start, int64_t end) const;

private:
    struct Layout {
        std::vector<Segment> segments;
        std::vector<int64_t> index;
    };
    using PieceFn = std::function<void(int64_t start, int64_t end, const Segment& segment, int64_t skip)>;
    std::shared_ptr<const Layout> layout() const;
    // Calls `fn` for every piece of [start, end) (clamped) of `layout`.
    void walk(const Layout& layout, int64_t start, int64_t end, const PieceFn& fn) const;
    SegmentListPtr with_segments(std::vector<Segment> segments) const;
    // read_into's pass; `whole` raises ShortSourceError at the first piece a store
    // could not give in full, or as it held it.
    int64_t read_pieces_into(int64_t start, BlockView out, bool whole) const;
    // read and read_whole: the clamped range into a new block.
    Block read_block(int64_t start, int64_t end, bool whole) const;
    // Compaction only: the same lengths over other stores, swapped in as one unit.
    void _repoint(std::vector<Segment> segments) const;
    friend struct ScratchCompactor;

    int _channels;
    int64_t _frames = 0;
    mutable std::atomic<std::shared_ptr<const Layout>> _layout;
};

// One segment over the whole store (offset 0, unity gain, zero bias, forward) with
// the store's channel count: the content of a freshly opened document.
SegmentListPtr segment_list_from_store(std::shared_ptr<const Store> store);

}  // namespace pellisar
