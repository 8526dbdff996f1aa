#include "common/atomic_file.h"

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
#include <system_error>

namespace pellisar {
namespace {

// Direct writes go out in whole blocks of this alignment (a multiple of any device's
// logical block), gathered in a staging buffer of this size.
constexpr size_t DIRECT_BLOCK_BYTES = 4096;
constexpr size_t DIRECT_STAGING_BYTES = size_t{4} << 20;

// Writeback is started for each window of this many bytes once it is written, and
// waited for when the writer is this many windows further on; the window is then
// dropped from the page cache.
constexpr int64_t WRITEBACK_WINDOW_BYTES = int64_t{8} << 20;
constexpr int64_t WRITEBACK_WINDOWS_AHEAD = 4;

[[noreturn]] void raise_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// What an existing target is (for the permission bits, owner and group the new file
// keeps), refusing one this process may not write: renaming over it would otherwise
// replace a file the user protected.
std::optional<struct stat> writable_target(const std::filesystem::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return std::nullopt;
    if (::access(target.c_str(), W_OK) != 0) raise_errno("Cannot replace " + target.string());
    return st;
}

}  // namespace

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, bool sync)
    : _target(followed_link(target)), _sync(sync) {
    const std::optional<struct stat> kept = writable_target(_target);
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
            raise_errno("Cannot set the permissions of " + _target.string());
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
    if (!_direct) {
        write_through(data, n);
        if (_sync) start_writeback();
        return;
    }
    if (!_staging) {
        _staging.reset(static_cast<uint8_t*>(std::aligned_alloc(DIRECT_BLOCK_BYTES, DIRECT_STAGING_BYTES)));
        if (!_staging) throw std::bad_alloc();
    }
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0 && _direct) {
        const size_t take = std::min(n, DIRECT_STAGING_BYTES - _staged);
        std::memcpy(_staging.get() + _staged, p, take);
        _staged += take;
        p += take;
        n -= take;
        if (_staged == DIRECT_STAGING_BYTES && !write_staged_blocks()) end_direct_writes();
    }
    if (n > 0) write(p, n);  // direct writes were refused on the way: the rest goes buffered
}

// Writes every byte at the current offset (looping on short writes).
void AtomicFileWriter::write_through(const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(_fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            raise_errno("Cannot write " + _target.string());
        }
        if (w == 0) {
            errno = EIO;
            raise_errno("Cannot write " + _target.string());
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// Sends the whole blocks of the staging buffer to the device and keeps the rest;
// false when the file system refuses direct writes (EINVAL), with the refused bytes
// still staged.
bool AtomicFileWriter::write_staged_blocks() {
    const size_t whole = _staged / DIRECT_BLOCK_BYTES * DIRECT_BLOCK_BYTES;
    size_t done = 0;
    bool accepted = true;
    while (done < whole) {
        const ssize_t w = ::write(_fd, _staging.get() + done, whole - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EINVAL) {
            accepted = false;
            break;
        }
        if (w < 0) raise_errno("Cannot write " + _target.string());
        if (w == 0) {
            errno = EIO;
            raise_errno("Cannot write " + _target.string());
        }
        done += static_cast<size_t>(w);
    }
    std::memmove(_staging.get(), _staging.get() + done, _staged - done);
    _staged -= done;
    return accepted;
}

// Writes what is staged and switches the descriptor to buffered writes for good.
void AtomicFileWriter::end_direct_writes() {
    if (!_direct) return;
    if (_staging) write_staged_blocks();  // refused or not, the rest goes buffered below
    _direct = false;
    const int flags = ::fcntl(_fd, F_GETFL);
    if (flags < 0 || ::fcntl(_fd, F_SETFL, flags & ~O_DIRECT) != 0) raise_errno("Cannot write " + _target.string());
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
    end_direct_writes();
    loff_t in_offset = offset;
    int64_t done = 0;
    while (done < n) {
        const auto want = static_cast<size_t>(std::min(n - done, WRITEBACK_WINDOW_BYTES));
        const ssize_t r = ::copy_file_range(in_fd, &in_offset, _fd, nullptr, want, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) break;
            raise_errno("Cannot copy audio into " + _target.string());
        }
        if (r == 0) break;  // the source is shorter than it was: the plain copy reports it
        done += r;
        if (source_cache == SourceCache::drop) ::posix_fadvise(in_fd, in_offset - r, r, POSIX_FADV_DONTNEED);
        if (_sync) start_writeback();
    }
    return done;
}

void AtomicFileWriter::commit(const std::function<void()>& before_rename) {
    end_direct_writes();
    if (_sync && ::fsync(_fd) != 0) raise_errno("Cannot sync " + _target.string());
    if (_temp.empty()) _temp = name_writer_temporary(_fd, _target.parent_path());
    _hold_fd = ::dup(_fd);
    if (_hold_fd < 0) raise_errno("Cannot close " + _target.string());
    const int fd = _fd;
    _fd = -1;
    if (::close(fd) != 0) raise_errno("Cannot close " + _target.string());
    if (before_rename) before_rename();
    if (::rename(_temp.c_str(), _target.c_str()) != 0) raise_errno("Cannot replace " + _target.string());
    _committed = true;
    ::close(_hold_fd);
    _hold_fd = -1;
    if (_sync) sync_folder(_target.parent_path());
}

// The name goes before the descriptors: their close ends the lock that keeps other
// writers from taking the file for stale.
void AtomicFileWriter::abandon() noexcept {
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
