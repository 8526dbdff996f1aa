#pragma once
// An append-only store in an anonymous temporary file (see ScratchFile): audio that
// exists nowhere else, removed from the file system the moment it is made. Frame f
// occupies bytes [f·channels·4, (f + 1)·channels·4), channel 0 first, native-endian
// 32-bit floats; bytes are only ever added at the end. Frames nothing views any more
// may be given back to the file system in place (`free_dead`): their blocks become
// holes, the frames of every segment keep their offsets, and no byte anything views is
// written.
//
// Threads. Appends and pyramid refreshes come from one thread at a time (they are
// serialised here as well); reads run from any thread without waiting on appends,
// and only ever see frames below the count published after their bytes.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "common/block.h"
#include "common/scratch_file.h"
#include "sample_store/store.h"

namespace pellisar {

class ScratchStore final : public Store {
public:
    // Creates the scratch file; raises std::system_error with the system's text when
    // the temporary folder is missing or not writable.
    explicit ScratchStore(int channels);
    ~ScratchStore() override;

    std::string_view kind() const override { return "scratch"; }
    // Bytes the file spans: frames × channels × 4.
    int64_t byte_size() const;
    // Bytes of it on disk: byte_size less the holes `free_dead` punched.
    int64_t bytes_held() const;

    // Writes `block` after the last frame and returns the frame where it begins; the
    // new frames are published only once every byte is written. Raises
    // std::runtime_error "channel count mismatch on scratch append" (nothing written),
    // "short write to the scratch store", or the system's error; a failed append leaves
    // `frames` and `byte_size` unchanged. Costs one pass over the block.
    int64_t append(ConstBlockView block);

    // Makes the pyramid cover every frame now in the store and publishes it whole
    // (readers holding the previous one keep it): built the first time, extended
    // afterwards, which reduces only the frames added since. Appending never touches
    // the published pyramid; whoever appends calls this afterwards.
    void refresh_pyramid();

    // Announces that the store is about to grow to `total` frames by appends: from now
    // on each append reduces its frames into the pyramid for that size from memory as
    // it writes them, so the refresh after the last append has nothing to read back.
    // Appends that end elsewhere only cost the refresh its usual read. A `total` not
    // above the frames held withdraws the announcement.
    void expect_frames(int64_t total);

    // Frees on disk the frames below `frames_seen` that lie outside `live`, the frames
    // (start, end) that anything at all still views, ascending and disjoint: the whole
    // file-system blocks of each gap that are not holes yet become holes (a block that
    // also holds a live byte stays). Only for a store nothing else can view beyond
    // `live`: a frame freed reads as silence. Returns the bytes freed, or -1 when the
    // file system cannot punch holes (nothing changed; `frees_in_place` is then false for
    // good). Raises std::system_error when a punch fails otherwise; the holes made so far
    // stay. Cost: the ranges of `live` and the holes, one system call per new hole.
    // Const: the frames anything views read the same afterwards.
    int64_t free_dead(const std::vector<std::pair<int64_t, int64_t>>& live, int64_t frames_seen) const;
    // Frees on disk the whole blocks inside `dead`, frames (start, end) that the caller
    // appended and that nothing views (a run dropped before it was used); a block shared
    // with other frames stays. Returns the bytes freed (0 where the file system has no
    // holes). Raises as free_dead.
    int64_t free_frames(const std::vector<std::pair<int64_t, int64_t>>& dead) const;
    // False where the file system has no holes (or refused one).
    bool frees_in_place() const { return _file.can_punch() && !_punch_refused.load(std::memory_order_relaxed); }
    // Whether `free_dead` may free anything when `live_bytes` are viewed: false when the
    // bytes on disk beyond them are no more than the last call left (bytes in blocks
    // shared with live frames), since a frame once dead never becomes live again.
    bool may_free(int64_t live_bytes) const;

    // Closes the descriptor once (the file's data goes with it); errors are ignored,
    // a second call does nothing. Reads after it return no frames.
    void close();

    // Positional reads of the interleaved bytes, de-interleaved into `out`.
    int64_t read_into(int64_t offset, BlockView out) const override;

private:
    // Punches the whole blocks inside frames [start, end) that are not holes yet, adds
    // the bytes to `freed`, records the hole; false (nothing more punched) when the file
    // system refuses. Under _write_mutex and the descriptor lock.
    bool punch_frames(int64_t start, int64_t end, int64_t& freed) const;
    // Adds the bytes [a, b) to the holes, joined with those it touches.
    void record_hole(int64_t a, int64_t b) const;

    ScratchFile _file;
    // Reads share it; `close` takes it alone, so a read never meets a recycled descriptor.
    mutable std::shared_mutex _descriptor_mutex;
    mutable std::mutex _write_mutex;  // appends, refreshes and holes, one at a time
    std::shared_ptr<PeakPyramid> _growing;  // filled by appends after expect_frames; unpublished
    mutable std::map<int64_t, int64_t> _holes;  // byte start -> end, joined; under _write_mutex
    mutable std::atomic<int64_t> _hole_bytes{0};
    // Bytes on disk beyond the live ones once the last free_dead was done.
    mutable std::atomic<int64_t> _dead_left{0};
    mutable std::atomic<bool> _punch_refused{false};
};

}  // namespace pellisar
