#pragma once
// Writing a file so that its target is either untouched or replaced whole: the bytes
// go to a temporary file of this writer's own beside the target (writer_temporary.h:
// unnamed where the file system allows, never a name a user's file or another writer
// has), which is written, optionally synced, and renamed over the target; the folder
// is synced after the rename. A symbolic link is followed to its file, which is the
// one replaced, so the link stays a link. Destroying an uncommitted writer removes the
// temporary file; a write killed outright leaves nothing, or a stale temporary of the
// pattern that the next writer in that folder removes. Two writers of one target each
// rename only their own complete file: the last to commit wins, whole. The new file
// takes the replaced file's permission bits, and its owner and group where the process
// may give them; a target this process may not write, or that is not a regular file,
// is refused.
//
// A synced writer sends its bytes straight to the device (O_DIRECT) in whole aligned
// blocks where the file system allows it: a long save then neither copies into nor
// piles up the page cache, and the final sync has no data left to wait for. Where
// direct writes are refused, and for in-kernel copies, it writes through the page
// cache, hands each written window to writeback as it goes and drops it from the cache
// once it is on the device: the cache it holds stays at a few windows.
//
// Bytes a caller makes anyway (encoded audio) can be made in place, in an InPlaceBuffer:
// a direct writer then sends them to the device from there, without a copy, while the
// caller fills its next buffer; a few such writes are in flight at once.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace pellisar {

class DirectWriteQueue;

// Memory for bytes written in place (AtomicFileWriter::write_in_place): aligned for
// direct writes, with one block of room before the bytes for what the writer still
// holds of the block they start in. Made once and reused for write after write.
class InPlaceBuffer {
public:
    // Alignment of direct writes: a multiple of any device's logical block.
    static constexpr size_t BLOCK_BYTES = 4096;

    // Room for up to `capacity` bytes.
    explicit InPlaceBuffer(size_t capacity);
    ~InPlaceBuffer();
    InPlaceBuffer(const InPlaceBuffer&) = delete;
    InPlaceBuffer& operator=(const InPlaceBuffer&) = delete;

    // Where bytes that will land at `offset` in the file go: after room for the bytes
    // of their first block before them.
    uint8_t* bytes_for(int64_t offset) const { return _base + static_cast<size_t>(offset) % BLOCK_BYTES; }
    uint8_t* base() const { return _base; }
    size_t capacity() const { return _capacity; }

private:
    size_t _capacity;
    size_t _allocated;
    uint8_t* _base;
};

// What becomes of a copied source's pages in the page cache: kept, or dropped as each
// window is copied, for a source read once (the file a rewrite replaces).
enum class SourceCache { keep, drop };

class AtomicFileWriter {
public:
    // Raises std::system_error when the target exists and may not be written
    // ("Cannot replace {target}: Permission denied") or the temporary file cannot be
    // created, and NotRegularFileError (regular_file.h) naming `target` as given (a
    // link's own name) when the target exists, links followed, and is not a regular
    // file; the target is then left as it is.
    explicit AtomicFileWriter(std::filesystem::path target, bool sync = true);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Writes every byte (looping on short writes); raises std::system_error.
    void write(const void* data, size_t n);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }

    // Writes the `n` bytes at buffer.bytes_for(offset), `offset` being size(): they land
    // there. A direct writer sends them from the buffer as they are, with the bytes it
    // holds of their first block put in the room before them, and keeps the part of a
    // block at their end; the buffer must then stay as it is until the next in-place
    // write returns, or wait_in_place or any other call of the writer. Returns once
    // the bytes of every earlier in-place write are on the device, this one's being on
    // their way. Raises std::system_error for the first write that failed, once none
    // is in flight any more; every later call raises it again.
    void write_in_place(InPlaceBuffer& buffer, int64_t offset, size_t n);
    // Waits until the bytes of every in-place write are on the device (the buffers
    // are free again); raises as write_in_place does.
    void wait_in_place();
    // Bytes written so far, wherever they are on their way: where the next land.
    int64_t size() const { return _size; }

    // Syncs (when asked), closes, calls `before_rename` (when given), checks the target
    // again and renames over it; raises std::system_error. Whatever `before_rename`
    // raises (a cancellation noticed at the last moment) abandons the write and passes
    // on: the target stays. So does the check's NotRegularFileError, named as the
    // constructor's, when the target is no longer absent or a regular file (links
    // followed), or a link now leads elsewhere than it did (one put where there was none
    // included): the write then leaves no temporary file and whatever stands there as
    // it is. Costs a stat per link on the way.
    void commit(const std::function<void()>& before_rename = {});
    // Closes and removes the temporary file; never raises. Done by the destructor too.
    void abandon() noexcept;

    // Appends up to `n` bytes of the file `in_fd` from `offset` with copy_file_range,
    // which stays in the kernel (and may share extents), a writeback window at a time,
    // each handed to writeback when synced; returns the bytes done, fewer when the file
    // systems cannot do it (the caller copies the rest). Raises std::system_error on a
    // real I/O error.
    int64_t copy_from_file(int in_fd, int64_t offset, int64_t n, SourceCache source_cache = SourceCache::keep);

    // The file replaced: the target with a symbolic link followed.
    const std::filesystem::path& target() const { return _target; }
    // Whether bytes still go to the device directly (false once refused or ended).
    bool writes_directly() const { return _direct; }

private:
    struct FreeAligned {
        void operator()(uint8_t* p) const;
    };
    void require_target_unchanged() const;
    void write_through(const void* data, size_t n);
    void write_through_at(const void* data, size_t n, int64_t offset);
    bool write_staged_blocks();
    void stage_ahead();
    void post_direct(const uint8_t* blocks, size_t n, int64_t offset);
    void settle_in_place(int64_t batch);
    [[noreturn]] void fail_write(int error);
    void throw_if_failed() const;
    void redo_refused_through_cache();
    void end_direct_writes();
    void start_writeback();

    std::filesystem::path _given;  // the path as the caller gave it, links and all
    std::filesystem::path _target;
    std::filesystem::path _temp;  // empty while the temporary file has no name
    bool _sync;
    int _fd = -1;
    int _hold_fd = -1;  // keeps the temporary file locked from its close to the rename
    bool _direct = false;
    std::unique_ptr<uint8_t, FreeAligned> _staging;  // bytes waiting for a whole block
    size_t _staged = 0;
    int64_t _flushed = 0;  // end of the range last handed to writeback
    int64_t _size = 0;
    std::unique_ptr<DirectWriteQueue> _in_flight;  // made for the first in-place write
    int64_t _batch = 0;                            // in-place writes posted
    int _failed = 0;                               // errno of a failed direct write
    bool _committed = false;
};

// Makes the process ignore SIGXFSZ, so a write past the file-size limit fails with
// EFBIG ("File too large") and the writer removes its temporary file, instead of the
// signal killing the process mid-write. Called once at start-up.
void ignore_file_size_signal();

// Writes `bytes` to `target` through an AtomicFileWriter.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes, bool sync = true);

}  // namespace pellisar
