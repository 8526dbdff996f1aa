/*
 * Holds a list of segments as an immutable layout, the segments plus the running end frame of
 * each, behind an atomically swapped pointer. Reads take one snapshot of the layout, find the
 * first segment by binary search and walk on from there. Edits never alter the list: they slice
 * out pieces, change those records and splice them into a new list. Only _repoint replaces the
 * layout of an existing list, and it keeps every length, so the frame count and index stay valid.
 */
#include "sample_store/segment_list.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "common/printable_name.h"
#include "helpers_dsp/channel_routing.h"
#include "sample_store/file_store.h"

namespace pellisar {

// ---- construction and access ----

SegmentList::SegmentList(std::vector<Segment> segments, int channels) : _channels(channels) {
    if (channels < 0) throw std::invalid_argument("negative channel count of a segment list");
    auto layout = std::make_shared<Layout>();
    layout->segments.reserve(segments.size());
    layout->index.reserve(segments.size());
    int64_t sum = 0;
    for (Segment& s : segments) {
        // Dropping empty segments keeps the index strictly rising, so each frame belongs to one
        // segment. Lengths 100, 50 and 30 give the index 100, 150, 180. This comes before the
        // store check, so an empty segment may lack a store.
        if (s.length <= 0) continue;
        if (!s.store) throw std::invalid_argument("a segment needs a store");
        // Subtracting the length instead of adding it to the offset avoids overflow for huge
        // offsets.
        if (s.offset < 0 || s.offset > s.store->frames() - s.length)
            throw std::invalid_argument("segment outside its store");
        sum += s.length;
        layout->index.push_back(sum);
        layout->segments.push_back(std::move(s));
    }
    _frames = sum;
    _layout.store(std::move(layout), std::memory_order_release);
}

// The copy shares the current snapshot but has its own pointer, so a later _repoint of one list
// does not reach the other.
SegmentList::SegmentList(const SegmentList& other)
    : _channels(other._channels), _frames(other._frames), _layout(other.layout()) {}

std::shared_ptr<const SegmentList::Layout> SegmentList::layout() const {
    return _layout.load(std::memory_order_acquire);
}

size_t SegmentList::segment_count() const { return layout()->segments.size(); }

std::shared_ptr<const std::vector<Segment>> SegmentList::segments() const {
    auto l = layout();
    // Points at the member but shares ownership of the whole layout, so the vector outlives a
    // later _repoint for as long as the caller holds it.
    return {l, &l->segments};
}

std::shared_ptr<const std::vector<int64_t>> SegmentList::index() const {
    auto l = layout();
    return {l, &l->index};
}

void SegmentList::_repoint(std::vector<Segment> segments) const {
    auto current = layout();
    if (segments.size() != current->segments.size())
        throw std::logic_error("compaction must keep the segment count");
    for (size_t i = 0; i < segments.size(); ++i)
        if (segments[i].length != current->segments[i].length)
            throw std::logic_error("compaction must keep every segment length");
    auto next = std::make_shared<Layout>();
    next->segments = std::move(segments);
    next->index = current->index;
    // Published with release order, matching the acquire load in layout(), so a reader sees a
    // complete layout. Readers that already took the old one finish on it, and it keeps its stores
    // alive until they let go.
    _layout.store(std::move(next), std::memory_order_release);
}

SegmentPosition SegmentList::locate(int64_t frame) const {
    auto l = layout();
    if (l->segments.empty()) return {};
    frame = std::clamp<int64_t>(frame, 0, _frames);
    // The end of the list belongs to no segment, so it is reported as one past the last segment's
    // final frame. With lengths 100 and 50, frame 100 is segment 1 at 0, and frame 150 is segment
    // 1 at 50.
    if (frame == _frames) return {l->segments.size() - 1, l->segments.back().length};
    const size_t i = static_cast<size_t>(std::upper_bound(l->index.begin(), l->index.end(), frame) - l->index.begin());
    return {i, frame - (i > 0 ? l->index[i - 1] : 0)};
}

// Calls fn for each piece in document order. With lengths 100, 50 and 30, the range 90 to 160
// gives 90–100 at skip 90, then 100–150 and 150–160 at skip 0. The segment reference is valid only
// while the caller keeps the layout alive.
void SegmentList::walk(const Layout& l, int64_t start, int64_t end, const PieceFn& fn) const {
    start = std::max<int64_t>(start, 0);
    end = std::min(end, _frames);
    if (end <= start) return;
    size_t i = static_cast<size_t>(std::upper_bound(l.index.begin(), l.index.end(), start) - l.index.begin());
    int64_t pos = start;
    while (pos < end && i < l.segments.size()) {
        const Segment& s = l.segments[i];
        const int64_t skip = pos - (i > 0 ? l.index[i - 1] : 0);
        const int64_t n = std::min(s.length - skip, end - pos);
        fn(pos, pos + n, s, skip);
        pos += n;
        ++i;
    }
}

std::vector<Piece> SegmentList::iter_pieces(int64_t start, int64_t end) const {
    std::vector<Piece> pieces;
    // The temporary layout pointer lives until the walk returns, so a concurrent _repoint cannot
    // free it; each Piece then copies its segment.
    walk(*layout(), start, end,
         [&](int64_t a, int64_t b, const Segment& s, int64_t skip) { pieces.push_back({a, b, s, skip}); });
    return pieces;
}

// ---- reading ----

Block SegmentList::read(int64_t start, int64_t end) const { return read_block(start, end, false); }

Block SegmentList::read_whole(int64_t start, int64_t end) const { return read_block(start, end, true); }

Block SegmentList::read_block(int64_t start, int64_t end, bool whole) const {
    start = std::max<int64_t>(start, 0);
    end = std::min(end, _frames);
    Block out(_channels, std::max<int64_t>(0, end - start));
    if (!out.empty()) read_pieces_into(start, out.view(), whole);
    return out;
}

int64_t SegmentList::read_into(int64_t start, BlockView out) const { return read_pieces_into(start, out, false); }

void SegmentList::read_whole_into(int64_t start, BlockView out) const { read_pieces_into(start, out, true); }

namespace {

[[noreturn]] void raise_short_source(const Segment& s, int64_t got, int64_t wanted) {
    const auto* file = dynamic_cast<const FileStore*>(s.store.get());
    const std::string name = file ? printable_name(file->path()) : "a " + std::string(s.store->kind()) + " store";
    throw ShortSourceError(name + " changed on disk: " + std::to_string(wanted - got) + " of " +
                           std::to_string(wanted) + " frames read from it are missing");
}

}  // namespace

int64_t SegmentList::read_pieces_into(int64_t start, BlockView out, bool whole) const {
    if (out.channels != _channels) throw std::invalid_argument("read_into needs a block of the list's channels");
    int64_t written = 0;
    // Frames outside the list are not visited: their columns in out stay as they were and are not
    // counted.
    walk(*layout(), start, start + out.frames, [&](int64_t a, int64_t b, const Segment& s, int64_t skip) {
        BlockView dst = out.sub(a - start, b - a);
        int64_t got = 0;
        if (s.channels() == _channels) {
            got = s.read_into(skip, dst);
        } else {
            // The store's rows do not match the destination's, so the frames are read in the
            // store's own layout and then converted.
            Block own(s.channels(), b - a);
            got = s.read_into(skip, own.view());
            convert_channels_into(own.view(), dst);
        }
        if (whole) {
            if (got < b - a) raise_short_source(s, got, b - a);
            // After the read: a rewrite that reached the bytes just read had moved the
            // file's times by then.
            s.store->require_unchanged_on_disk(s.store_start(skip, b - a), b - a);
        }
        // Counts frames placed, including zeros that stand in for missing ones when whole is
        // false.
        written += b - a;
    });
    return written;
}

// ---- list operations ----

std::vector<Segment> SegmentList::slice(int64_t start, int64_t end) const {
    std::vector<Segment> out;
    walk(*layout(), start, end,
         [&](int64_t a, int64_t b, const Segment& s, int64_t skip) { out.push_back(s.sub(skip, b - a)); });
    return out;
}

SegmentListPtr SegmentList::with_segments(std::vector<Segment> segments) const {
    return std::make_shared<const SegmentList>(std::move(segments), _channels);
}

SegmentListPtr SegmentList::splice(int64_t start, int64_t end, std::vector<Segment> inserted) const {
    start = std::clamp<int64_t>(start, 0, _frames);
    // An end before start becomes start, which makes the call a pure insertion. Removing 90 to 160
    // from 180 frames with nothing inserted leaves 110.
    end = std::clamp<int64_t>(end, start, _frames);
    std::vector<Segment> out = slice(0, start);
    out.reserve(out.size() + inserted.size() + 1);
    for (Segment& s : inserted) out.push_back(std::move(s));
    for (Segment& s : slice(end, _frames)) out.push_back(std::move(s));
    return with_segments(std::move(out));
}

SegmentListPtr SegmentList::with_gain(int64_t start, int64_t end, const GainT& gain) const {
    std::vector<Segment> range = slice(start, end);
    for (Segment& s : range) {
        // The bias is added after the gain, so a further gain must scale it too: (x·g + b)·h =
        // x·g·h + b·h.
        s.bias = scale_bias(s.bias, gain);
        s.gain = compose_gain(s.gain, gain);
    }
    return splice(start, end, std::move(range));
}

SegmentListPtr SegmentList::with_bias(int64_t start, int64_t end, const GainT& bias) const {
    std::vector<Segment> range = slice(start, end);
    for (Segment& s : range) s.bias = compose_bias(s.bias, bias);
    return splice(start, end, std::move(range));
}

SegmentListPtr SegmentList::with_reverse(int64_t start, int64_t end) const {
    std::vector<Segment> range = slice(start, end);
    // Both steps are needed: pieces A, B must play as B backwards, then A backwards. Flipping the
    // flag restores direction on a piece already reversed.
    std::reverse(range.begin(), range.end());
    for (Segment& s : range) s.reversed = !s.reversed;
    return splice(start, end, std::move(range));
}

SegmentListPtr segment_list_from_store(std::shared_ptr<const Store> store) {
    const int channels = store ? store->channels() : 0;
    std::vector<Segment> segments;
    if (store) {
        // The frame count is read before the store pointer is moved away.
        const int64_t frames = store->frames();
        segments.push_back(Segment{std::move(store), 0, frames});
    }
    return std::make_shared<const SegmentList>(std::move(segments), channels);
}

}  // namespace pellisar
