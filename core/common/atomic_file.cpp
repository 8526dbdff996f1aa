#include "common/atomic_file.h"

#include "common/direct_write_queue.h"
#include "common/large_allocator.h"
#include "common/printable_name.h"
#include "common/regular_file.h"
#include "common/writer_temporary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace pellisar {
namespace {

// Direct writes go out in whole blocks of this alignment (a multiple of any device's
// logical block), gathered in a staging buffer of this size.
constexpr size_t DIRECT_BLOCK_BYTES = InPlaceBuffer::BLOCK_BYTES;
constexpr size_t DIRECT_STAGING_BYTES = size_t{4} << 20;

// In-place bytes go to the device in writes of at most this many bytes (the largest
// request a device is commonly given whole), this many at once: with one write at a
// time the device idles from the end of each write to the start of the next, and two
// kept it busy on the drives measured, where more gained nothing.
constexpr size_t DIRECT_PIECE_BYTES = size_t{4} << 20;
constexpr int DIRECT_WRITES_AT_ONCE = 2;

// Writeback is started for each window of this many bytes once it is written, and
// waited for when the writer is this many windows further on; the window is then
// dropped from the page cache.
constexpr int64_t WRITEBACK_WINDOW_BYTES = int64_t{8} << 20;
constexpr int64_t WRITEBACK_WINDOWS_AHEAD = 4;

[[noreturn]] void raise_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// What an existing target is (for the permission bits, owner and group the new file
// keeps), refusing one this process may not write, and anything but a regular file (a
// device node, a FIFO, a socket, a folder): renaming over it would otherwise replace a
// file the user protected, or a node of the system's with a file. A refusal names
// `given`, the path the user chose (a link's own name, not its target's).
std::optional<struct stat> writable_target(const std::filesystem::path& target, const std::filesystem::path& given) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return std::nullopt;
    require_regular_file(st, given);
    if (::access(target.c_str(), W_OK) != 0) raise_errno("Cannot replace " + printable_path(target));
    return st;
}

// Calls `write_once(bytes, left, done)` until all `n` bytes are written, retrying an
// interrupted call; a failure, or a call that wrote nothing, raises for `target`.
template <class WriteOnce>
void write_every_byte(const void* data, size_t n, const std::filesystem::path& target, WriteOnce write_once) {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
        const ssize_t w = write_once(bytes + done, n - done, done);
        if (w < 0 && errno == EINTR) continue;
        if (w == 0) errno = EIO;
        if (w <= 0) raise_errno("Cannot write " + printable_path(target));
        done += static_cast<size_t>(w);
    }
}

}  // namespace

InPlaceBuffer::InPlaceBuffer(size_t capacity)
    : _capacity(capacity), _allocated((capacity + 2 * BLOCK_BYTES - 1) / BLOCK_BYTES * BLOCK_BYTES) {
    // Large ones are huge-page mappings (aligned to a page), whose first touch costs one
    // fault per 2 MiB.
    if (_allocated >= static_cast<size_t>(LARGE_ALLOC_BYTES)) {
        _base = LargeAllocator<uint8_t>().allocate(_allocated);
    } else {
        _base = static_cast<uint8_t*>(std::aligned_alloc(BLOCK_BYTES, _allocated));
        if (!_base) throw std::bad_alloc();
    }
}

InPlaceBuffer::~InPlaceBuffer() {
    if (_allocated >= static_cast<size_t>(LARGE_ALLOC_BYTES))
        LargeAllocator<uint8_t>().deallocate(_base, _allocated);
    else
        std::free(_base);
}

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, bool sync)
    : _given(std::move(target)), _target(followed_link(_given)), _sync(sync) {
    const std::optional<struct stat> kept = writable_target(_target, _given);
    remove_stale_writer_temporaries(_target.parent_path());
    WriterTemporary temporary = create_writer_temporary(_target.parent_path());
    _fd = temporary.fd;
    _temp = std::move(temporary.path);
    if (kept) {
        // A save as root must not give the user's file to root; where the process may
        // not give it away, the file is the process's own, as any new file would be.
        if (kept->st_uid != ::geteuid() || kept->st_gid != ::getegid()) (void)::fchown(_fd, kept->st_uid, kept->st_gid);
        // After the owner: a change of owner clears the set-id bits.
        if (::fchmod(_fd, kept->st_mode & 07777) != 0) {
            const int error = errno;
            abandon();
            errno = error;
            raise_errno("Cannot set the permissions of " + printable_path(_target));
        }
    }
    if (_sync) {
        const int flags = ::fcntl(_fd, F_GETFL);
        _direct = flags >= 0 && ::fcntl(_fd, F_SETFL, flags | O_DIRECT) == 0;
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!_committed) abandon();
}

void AtomicFileWriter::FreeAligned::operator()(uint8_t* p) const { std::free(p); }

void AtomicFileWriter::write(const void* data, size_t n) {
    throw_if_failed();
    settle_in_place(_batch);
    _size += static_cast<int64_t>(n);
    if (!_direct) {
        write_through(data, n);
        if (_sync) start_writeback();
        return;
    }
    stage_ahead();
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0 && _direct) {
        const size_t take = std::min(n, DIRECT_STAGING_BYTES - _staged);
        std::memcpy(_staging.get() + _staged, p, take);
        _staged += take;
        p += take;
        n -= take;
        if (_staged == DIRECT_STAGING_BYTES && !write_staged_blocks()) end_direct_writes();
    }
    if (n > 0) {  // direct writes were refused on the way: the rest goes buffered
        write_through(p, n);
        if (_sync) start_writeback();
    }
}

void AtomicFileWriter::stage_ahead() {
    if (_staging) return;
    _staging.reset(static_cast<uint8_t*>(std::aligned_alloc(DIRECT_BLOCK_BYTES, DIRECT_STAGING_BYTES)));
    if (!_staging) throw std::bad_alloc();
}

void AtomicFileWriter::write_in_place(InPlaceBuffer& buffer, int64_t offset, size_t n) {
    throw_if_failed();
    if (offset != _size || n > buffer.capacity())
        throw std::logic_error("in-place bytes for offset " + std::to_string(offset) + " of a file at " +
                               std::to_string(_size));
    // Plain writes before these bytes (a header of several blocks: carried metadata,
    // hundreds of cue points) may have staged whole blocks; only the start of the block
    // the bytes begin in fits the room before them, so the whole ones go first.
    if (_direct && _staged >= DIRECT_BLOCK_BYTES) {
        settle_in_place(_batch);
        if (_direct && !write_staged_blocks()) end_direct_writes();
    }
    if (!_direct) {
        write_through(buffer.bytes_for(offset), n);
        _size += static_cast<int64_t>(n);
        if (_sync) start_writeback();
        return;
    }
    // What is staged is the start of the block the bytes begin in: it goes in the room
    // before them, and the part of a block at their end is staged in its place.
    stage_ahead();
    const size_t head = _staged;
    if (head != static_cast<size_t>(offset) % DIRECT_BLOCK_BYTES)
        throw std::logic_error("in-place bytes at " + std::to_string(offset) + " after a block of " +
                               std::to_string(head) + " staged bytes");
    const size_t total = head + n;
    const size_t whole = total / DIRECT_BLOCK_BYTES * DIRECT_BLOCK_BYTES;
    uint8_t* base = buffer.base();
    std::memcpy(base, _staging.get(), head);
    const int64_t at = _size - static_cast<int64_t>(head);
    _size += static_cast<int64_t>(n);
    if (whole > 0) post_direct(base, whole, at);
    std::memcpy(_staging.get(), base + whole, total - whole);
    _staged = total - whole;
    // Nothing posted: no buffer of this call is in flight, so none of the earlier ones may be.
    settle_in_place(whole > 0 ? _batch - 1 : _batch);
}

void AtomicFileWriter::wait_in_place() {
    throw_if_failed();
    settle_in_place(_batch);
}

// Posts `n` bytes (whole blocks) at `offset` as one batch of writes, spread over the
// writes in flight; the descriptor's offset moves past them, where buffered and staged
// writes go on.
void AtomicFileWriter::post_direct(const uint8_t* blocks, size_t n, int64_t offset) {
    if (!_in_flight) _in_flight = std::make_unique<DirectWriteQueue>(_fd, DIRECT_WRITES_AT_ONCE);
    ++_batch;
    const size_t pieces = (n + DIRECT_PIECE_BYTES - 1) / DIRECT_PIECE_BYTES;
    const size_t per_piece = (n / DIRECT_BLOCK_BYTES + pieces - 1) / pieces * DIRECT_BLOCK_BYTES;
    for (size_t done = 0; done < n; done += per_piece)
        _in_flight->post({blocks + done, std::min(per_piece, n - done), offset + static_cast<int64_t>(done)}, _batch);
    if (::lseek(_fd, static_cast<off_t>(offset + static_cast<int64_t>(n)), SEEK_SET) < 0) {
        const int error = errno;
        _in_flight->wait_all();
        fail_write(error);
    }
}

// Waits for the in-place writes of the batches up to `batch`; on a failure or a
// refusal of any write, for all of them, so that no buffer is in flight when it raises
// or goes on through the page cache.
void AtomicFileWriter::settle_in_place(int64_t batch) {
    if (!_in_flight) return;
    _in_flight->wait_through(batch);
    if (_in_flight->error() == 0 && !_in_flight->has_refused()) return;
    _in_flight->wait_all();
    if (const int error = _in_flight->error()) fail_write(error);
    redo_refused_through_cache();
}

void AtomicFileWriter::fail_write(int error) {
    _failed = error;
    errno = error;
    raise_errno("Cannot write " + printable_path(_target));
}

void AtomicFileWriter::throw_if_failed() const {
    if (_failed == 0) return;
    errno = _failed;
    raise_errno("Cannot write " + printable_path(_target));
}

// The file system refused some direct writes: those are redone through the page cache,
// and every write after them goes that way too.
void AtomicFileWriter::redo_refused_through_cache() {
    const std::vector<DirectWriteQueue::Write> refused = _in_flight->take_refused();
    _direct = false;
    const int flags = ::fcntl(_fd, F_GETFL);
    if (flags < 0 || ::fcntl(_fd, F_SETFL, flags & ~O_DIRECT) != 0) raise_errno("Cannot write " + printable_path(_target));
    for (const DirectWriteQueue::Write& w : refused) write_through_at(w.data, w.n, w.offset);
    // The staged bytes follow the last posted block, where the descriptor's offset is.
    if (_staged > 0) write_through(_staging.get(), _staged);
    _staged = 0;
    _staging.reset();
}

// Writes every byte at the current offset (looping on short writes).
void AtomicFileWriter::write_through(const void* data, size_t n) {
    write_every_byte(data, n, _target, [this](const char* p, size_t left, size_t) { return ::write(_fd, p, left); });
}

void AtomicFileWriter::write_through_at(const void* data, size_t n, int64_t offset) {
    write_every_byte(data, n, _target, [this, offset](const char* p, size_t left, size_t done) {
        return ::pwrite(_fd, p, left, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    });
}

// Sends the whole blocks of the staging buffer to the device and keeps the rest;
// false when the file system refuses direct writes (EINVAL), with the refused bytes
// still staged.
bool AtomicFileWriter::write_staged_blocks() {
    const size_t whole = _staged / DIRECT_BLOCK_BYTES * DIRECT_BLOCK_BYTES;
    if (whole == 0) return true;
    // Sent at the descriptor's offset through the same call as the writes in flight.
    const off_t at = ::lseek(_fd, 0, SEEK_CUR);
    if (at < 0) raise_errno("Cannot write " + _target.string());
    const DeviceWrite device = device_write();
    size_t done = 0;
    bool accepted = true;
    while (done < whole) {
        const ssize_t w = device(_fd, _staging.get() + done, whole - done, at + static_cast<off_t>(done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EINVAL) {
            accepted = false;
            break;
        }
        if (w < 0) raise_errno("Cannot write " + printable_path(_target));
        if (w == 0) {
            errno = EIO;
            raise_errno("Cannot write " + printable_path(_target));
        }
        done += static_cast<size_t>(w);
    }
    if (::lseek(_fd, at + static_cast<off_t>(done), SEEK_SET) < 0) raise_errno("Cannot write " + _target.string());
    std::memmove(_staging.get(), _staging.get() + done, _staged - done);
    _staged -= done;
    return accepted;
}

// Writes what is staged and switches the descriptor to buffered writes for good.
void AtomicFileWriter::end_direct_writes() {
    settle_in_place(_batch);
    if (!_direct) return;
    if (_staging) write_staged_blocks();  // refused or not, the rest goes buffered below
    _direct = false;
    const int flags = ::fcntl(_fd, F_GETFL);
    if (flags < 0 || ::fcntl(_fd, F_SETFL, flags & ~O_DIRECT) != 0) raise_errno("Cannot write " + printable_path(_target));
    if (_staged > 0) write_through(_staging.get(), _staged);
    _staged = 0;
    _staging.reset();
}

// Failures here are left to the final fsync, which reports them.
//
// A window already on the device is dropped from the page cache: nothing reads it back
// through this writer, and a long write that kept every window would take fresh memory
// for each one. Taking fresh memory is what costs (a copy into new page-cache pages
// ran several times slower than the same copy into pages just given back), so the
// windows dropped here are the memory the next ones reuse, and the cache the writer
// holds stays at a few windows whatever the file's size.
void AtomicFileWriter::start_writeback() {
    // The offset, not a count of our writes: in-kernel copies move it too.
    const off_t written = ::lseek(_fd, 0, SEEK_CUR);
    if (written < 0) return;
    while (written - _flushed >= WRITEBACK_WINDOW_BYTES) {
        ::sync_file_range(_fd, _flushed, WRITEBACK_WINDOW_BYTES, SYNC_FILE_RANGE_WRITE);
        const int64_t behind = _flushed - WRITEBACK_WINDOWS_AHEAD * WRITEBACK_WINDOW_BYTES;
        if (behind >= 0) {
            ::sync_file_range(_fd, behind, WRITEBACK_WINDOW_BYTES,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
            ::posix_fadvise(_fd, behind, WRITEBACK_WINDOW_BYTES, POSIX_FADV_DONTNEED);
        }
        _flushed += WRITEBACK_WINDOW_BYTES;
    }
}

// Copies a window at a time, so that each one goes to writeback while the next is
// copied and the copy's page cache stays bounded like that of plain writes; a source
// read once gives its copied pages back at once, for the same reason.
int64_t AtomicFileWriter::copy_from_file(int in_fd, int64_t offset, int64_t n, SourceCache source_cache) {
    throw_if_failed();
    end_direct_writes();
    loff_t in_offset = offset;
    int64_t done = 0;
    while (done < n) {
        const auto want = static_cast<size_t>(std::min(n - done, WRITEBACK_WINDOW_BYTES));
        const ssize_t r = ::copy_file_range(in_fd, &in_offset, _fd, nullptr, want, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) break;
            raise_errno("Cannot copy audio into " + printable_path(_target));
        }
        if (r == 0) break;  // the source is shorter than it was: the plain copy reports it
        done += r;
        _size += r;
        if (source_cache == SourceCache::drop) ::posix_fadvise(in_fd, in_offset - r, r, POSIX_FADV_DONTNEED);
        if (_sync) start_writeback();
    }
    return done;
}

void AtomicFileWriter::commit(const std::function<void()>& before_rename) {
    throw_if_failed();
    end_direct_writes();
    _in_flight.reset();
    if (_sync && ::fsync(_fd) != 0) raise_errno("Cannot sync " + printable_path(_target));
    if (_temp.empty()) _temp = name_writer_temporary(_fd, _target.parent_path());
    _hold_fd = ::dup(_fd);
    if (_hold_fd < 0) raise_errno("Cannot close " + printable_path(_target));
    const int fd = _fd;
    _fd = -1;
    if (::close(fd) != 0) raise_errno("Cannot close " + printable_path(_target));
    if (before_rename) before_rename();
    require_target_unchanged();
    if (::rename(_temp.c_str(), _target.c_str()) != 0) raise_errno("Cannot replace " + printable_path(_target));
    _committed = true;
    ::close(_hold_fd);
    _hold_fd = -1;
    if (_sync) sync_folder(_target.parent_path());
}

// The rename replaces whatever stands at the target by then, and the write can take
// minutes: a FIFO or a device node put in the file's place meanwhile, or a link put
// where there was none (or pointed elsewhere), would be replaced by a file. The target
// may be gone (it is made) or another regular file (it is replaced, as a save replaces
// one). A check and a rename cannot be one step; this narrows the window to the rename.
void AtomicFileWriter::require_target_unchanged() const {
    if (followed_link(_given) != _target) throw NotRegularFileError(_given);
    struct stat st {};
    if (::lstat(_target.c_str(), &st) == 0) require_regular_file(st, _given);
}

// The name goes before the descriptors: their close ends the lock that keeps other
// writers from taking the file for stale.
void AtomicFileWriter::abandon() noexcept {
    _in_flight.reset();  // waits for the writes in flight before their descriptor goes
    if (!_committed && !_temp.empty()) ::unlink(_temp.c_str());
    for (int* fd : {&_fd, &_hold_fd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    _committed = true;
}

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes, bool sync) {
    AtomicFileWriter w(target, sync);
    w.write(bytes);
    w.commit();
}

}  // namespace pellisar
