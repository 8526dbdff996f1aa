#include "common/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace pellisar {
namespace {

// Writeback is started for each window of this many bytes once it is written, and
// waited for when the writer is this many windows further on.
constexpr int64_t WRITEBACK_WINDOW_BYTES = int64_t{8} << 20;
constexpr int64_t WRITEBACK_WINDOWS_AHEAD = 4;

[[noreturn]] void raise_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void sync_folder(const std::filesystem::path& folder) {
    const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;  // best effort: the rename itself already happened
    ::fsync(dfd);
    ::close(dfd);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target, std::string suffix, bool sync)
    : target_(std::move(target)), sync_(sync) {
    temp_ = target_;
    temp_ += suffix;
    ::unlink(temp_.c_str());  // a stale temporary file from an earlier crash
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) raise_errno("Cannot create " + temp_.string());
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed_) abandon();
}

void AtomicFileWriter::write(const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            raise_errno("Cannot write " + temp_.string());
        }
        if (w == 0) {
            errno = EIO;
            raise_errno("Cannot write " + temp_.string());
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    if (sync_) start_writeback();
}

// Failures here are left to the final fsync, which reports them.
void AtomicFileWriter::start_writeback() {
    // The offset, not a count of our writes: in-kernel copies move it too.
    const off_t written = ::lseek(fd_, 0, SEEK_CUR);
    if (written < 0) return;
    while (written - flushed_ >= WRITEBACK_WINDOW_BYTES) {
        ::sync_file_range(fd_, flushed_, WRITEBACK_WINDOW_BYTES, SYNC_FILE_RANGE_WRITE);
        const int64_t behind = flushed_ - WRITEBACK_WINDOWS_AHEAD * WRITEBACK_WINDOW_BYTES;
        if (behind >= 0)
            ::sync_file_range(fd_, behind, WRITEBACK_WINDOW_BYTES,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        flushed_ += WRITEBACK_WINDOW_BYTES;
    }
}

void AtomicFileWriter::commit() {
    if (sync_ && ::fsync(fd_) != 0) raise_errno("Cannot sync " + temp_.string());
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) raise_errno("Cannot close " + temp_.string());
    if (::rename(temp_.c_str(), target_.c_str()) != 0) raise_errno("Cannot replace " + target_.string());
    committed_ = true;
    if (sync_) sync_folder(target_.parent_path());
}

void AtomicFileWriter::abandon() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!committed_) ::unlink(temp_.c_str());
    committed_ = true;
}

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes, std::string suffix,
                           bool sync) {
    AtomicFileWriter w(target, std::move(suffix), sync);
    w.write(bytes);
    w.commit();
}

}  // namespace pellisar
