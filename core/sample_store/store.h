#pragma once
// The abstract sample store: an immutable source of planar 32-bit float frames
// (a WAV file's data chunk, a block in RAM, an append-only scratch file). Stores
// are shared by std::shared_ptr<const Store> between every segment, list, clipboard
// entry and document that views them, and read from several threads at once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "common/block.h"

namespace pellisar {

class CancelToken;
class PeakPyramid;

// A pass that needs every frame met a store that could not give them as it held them:
// its file was cut short, or rewritten in place, after it was opened. The message names
// the file and is meant for the user.
class ShortSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file's bytes are not those it held when opened (another program wrote others in
// place): bad input rather than a fault, refused with the file's changed_message, which
// says what to do.
class SourceChangedError : public ShortSourceError {
public:
    using ShortSourceError::ShortSourceError;
};

// Called after every chunk of a scan with (frames done, frames in total).
using ScanProgress = std::function<void(int64_t done, int64_t total)>;

class Store {
public:
    virtual ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // "file", "memory" or "scratch".
    virtual std::string_view kind() const = 0;
    int channels() const { return _channels; }
    // Frames held; only a scratch store's count grows, and it is published after the
    // bytes it covers (acquire here, release in the writer).
    int64_t frames() const { return _frames.load(std::memory_order_acquire); }

    // A new block of `channels` rows holding frames a .. b − 1, where
    // a = max(0, offset) and b = min(frames, a + max(0, n)); an empty block of
    // `channels` rows when b ≤ a. Fewer frames only when a backing file ends early.
    // Thread-safe; costs one allocation of the result and the decode of its frames.
    Block read(int64_t offset, int64_t n) const;

    // Fills the first `out.frames` columns of `out`'s rows with frames from `offset`
    // and returns how many were written (fewer only when a backing file ends early).
    // Precondition: 0 ≤ offset, offset + out.frames ≤ frames, out.channels ≥ channels.
    // For chunked passes that reuse one buffer: no allocation beyond the store's own.
    virtual int64_t read_into(int64_t offset, BlockView out) const = 0;

    // Raises SourceChangedError, naming the file, when frames [offset, offset + n) of
    // this store are no longer the ones it held when made: its file holds other bytes
    // there since (a file cut short is told by the reads that meet its end). Nothing for
    // a store whose frames are its own. Passes that need every frame as it was (saves,
    // processes) call it after their reads. Thread-safe; costs a file store one fstat,
    // and a read of the frames' blocks once its file's times moved
    // (FileSource::compare_as_opened).
    virtual void require_unchanged_on_disk(int64_t offset, int64_t n) const {
        (void)offset;
        (void)n;
    }

    // The store's peak pyramid, or null. Take it once per drawing pass and keep the
    // pointer for the pass: a scratch store swaps in a new pyramid whole, and the
    // old one lives on while a reader holds it.
    std::shared_ptr<const PeakPyramid> pyramid() const;

    // Fills the pyramid to the end when it still needs a scan; true when it is complete
    // (or the store has nothing to scan), false when `token` stopped it. Stores whose
    // pyramid is filled by a background scan (file stores) override it.
    virtual bool scan_pyramid(const CancelToken* token = nullptr, const ScanProgress& progress = {}) const;

protected:
    Store(int channels, int64_t frames);
    // Makes `frames` visible to readers; every byte below it must be written first.
    void publish_frames(int64_t frames) { _frames.store(frames, std::memory_order_release); }
    // Swaps in `pyramid` whole; const because the pyramid is a derived view of the
    // store's immutable frames, filled lazily.
    void publish_pyramid(std::shared_ptr<const PeakPyramid> pyramid) const;

private:
    int _channels;
    std::atomic<int64_t> _frames;
    mutable std::atomic<std::shared_ptr<const PeakPyramid>> _pyramid;
};

}  // namespace pellisar
