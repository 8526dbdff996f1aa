/*
 * Creates a temporary file that loses its name at once, then does positional reads and writes on
 * its descriptor alone. The constructor opens, unlinks, learns the block size and tries a hole
 * punch, in that order. Writes go through a loop that finishes partial transfers, and a full disk
 * is turned into an error naming the folder. Writes, cuts and successful punches notify one
 * process-wide watch, held in an atomic pointer beside the flag that turns punching off.
 */
#include "common/scratch_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace pellisar {

namespace {

// Loaded with acquire to pair with the release store that installs it, so a writing thread sees
// the watch fully built.
std::atomic<ScratchDiskWatch*> disk_watch{nullptr};
std::atomic<bool> punching_refused{false};

void tell_disk_watch() {
    if (ScratchDiskWatch* watch = disk_watch.load(std::memory_order_acquire)) watch->changed();
}

bool folder_is_full(int error) { return error == ENOSPC || error == EDQUOT; }

}  // namespace

// The base class gets only the code; the readable sentence is kept apart and returned by what().
ScratchSpaceFull::ScratchSpaceFull(int error, const std::string& folder)
    : std::system_error(error, std::generic_category()),
      _text("the temporary folder " + folder + " has no space left for scratch audio; free some space there and try again") {}

ScratchFile::ScratchFile(std::string_view prefix) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) throw std::system_error(ec, "temporary folder");
    _folder = folder.string();
    std::string path = (folder / (std::string(prefix) + "XXXXXX")).string();
    // mkostemp creates the name exclusively (O_EXCL) with mode 0600.
    _fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (_fd < 0) throw std::system_error(errno, std::generic_category(), path);
    // From here on only the descriptor keeps the data alive.
    if (::unlink(path.c_str()) != 0) {
        // Saved first because closing may overwrite errno. The close is explicit since a
        // constructor that throws never runs its own destructor.
        const int err = errno;
        close();
        throw std::system_error(err, std::generic_category(), path);
    }
    struct stat st {};
    if (::fstat(_fd, &st) == 0 && st.st_blksize > 0) _block_bytes = static_cast<int64_t>(st.st_blksize);
    try {
        // A failed probe must not fail the construction: the file works without holes, so errors
        // here only leave punching off.
        _can_punch = punch(0, _block_bytes) == Punch::freed;
    } catch (const std::system_error&) {
        _can_punch = false;
    }
}

ScratchFile::~ScratchFile() { close(); }

void ScratchFile::close() noexcept {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
}

void ScratchFile::write_all(const void* data, size_t n, int64_t offset) const {
    try {
        _pwrite_all(_fd, data, n, offset);
    } catch (const std::system_error& e) {
        // Told on failure too, as some bytes may have reached the disk before the error.
        tell_disk_watch();
        if (folder_is_full(e.code().value()) && e.code().category() == std::generic_category())
            throw ScratchSpaceFull(e.code().value(), _folder);
        throw;
    }
    tell_disk_watch();
}

void ScratchFile::cut_to(int64_t bytes) const noexcept {
    if (_fd < 0) return;
    while (::ftruncate(_fd, static_cast<off_t>(bytes)) != 0 && errno == EINTR) {
    }
    tell_disk_watch();
}

ScratchFile::Punch ScratchFile::punch(int64_t offset, int64_t length) const {
    // The kernel rejects a zero length with EINVAL, so an empty range is answered here as already
    // freed.
    if (length <= 0) return Punch::freed;
    if (punching_refused.load(std::memory_order_relaxed)) return Punch::unsupported;
#if defined(__linux__)
    int result = 0;
    do {
        // Linux accepts PUNCH_HOLE only together with KEEP_SIZE.
        result = ::fallocate(_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                             static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EOPNOTSUPP || errno == ENOSYS) return Punch::unsupported;
        throw std::system_error(errno, std::generic_category(), "scratch store");
    }
    tell_disk_watch();
    return Punch::freed;
#else
    (void)offset;
    return Punch::unsupported;
#endif
}

void _pwrite_all(int fd, const void* data, size_t n, int64_t offset) {
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
        // Resumes after a partial write: with n = 10 and 4 bytes taken, the next call sends 6
        // bytes at offset + 4.
        const ssize_t w = ::pwrite(fd, p + done, n - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (w < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "scratch store");
        }
        // Without this, a write that takes nothing would repeat for ever.
        if (w == 0) throw std::runtime_error("short write to the scratch store");
        done += static_cast<size_t>(w);
    }
}

size_t _pread_all(int fd, void* out, size_t n, int64_t offset) {
    char* p = static_cast<char*>(out);
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "scratch store");
        }
        // End of file: asking for 10 bytes where 6 remain returns 6, and the rest of the buffer
        // stays untouched.
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

void _watch_scratch_disk(ScratchDiskWatch* watch) { disk_watch.store(watch, std::memory_order_release); }

void _refuse_hole_punching(bool refuse) { punching_refused.store(refuse, std::memory_order_relaxed); }

}  // namespace pellisar
