#include "common/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace pellisar {
namespace {

[[noreturn]] void raise_errno(int err, const std::filesystem::path& path) {
    throw std::system_error(err, std::generic_category(), path.string());
}

int64_t page_size() {
    static const int64_t size = [] {
        const long s = ::sysconf(_SC_PAGESIZE);
        return s > 0 ? static_cast<int64_t>(s) : int64_t{4096};
    }();
    return size;
}

// Closes the descriptor when the constructor fails part-way.
struct FdGuard {
    int fd;
    ~FdGuard() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& path, int64_t offset, int64_t length) {
    if (offset < 0 || length < 0) throw std::invalid_argument("negative mapping range");
    if (length == 0) return;

    FdGuard fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (fd.fd < 0) raise_errno(errno, path);
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0) raise_errno(errno, path);

    // Touching a mapped page past the end of the file raises SIGBUS, so the range
    // is cut to what the file holds now.
    const int64_t file_size = static_cast<int64_t>(st.st_size);
    const int64_t available = offset < file_size ? file_size - offset : 0;
    const int64_t size = length < available ? length : available;
    if (size == 0) return;

    const int64_t aligned = offset - offset % page_size();
    const int64_t lead = offset - aligned;
    const size_t mapped_bytes = static_cast<size_t>(size + lead);
    void* p = ::mmap(nullptr, mapped_bytes, PROT_READ, MAP_SHARED, fd.fd, static_cast<off_t>(aligned));
    if (p == MAP_FAILED) raise_errno(errno, path);
    fd_ = fd.release();
    file_offset_ = offset;
    base_ = p;
    mapped_bytes_ = mapped_bytes;
    data_ = static_cast<const uint8_t*>(p) + lead;
    size_ = size;
}

MappedFile::~MappedFile() { unmap(); }

MappedFile::MappedFile(MappedFile&& other) noexcept { *this = std::move(other); }

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        unmap();
        fd_ = std::exchange(other.fd_, -1);
        file_offset_ = std::exchange(other.file_offset_, 0);
        base_ = std::exchange(other.base_, nullptr);
        mapped_bytes_ = std::exchange(other.mapped_bytes_, 0);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

int64_t MappedFile::read(int64_t offset, void* out, int64_t n) const {
    if (fd_ < 0 || offset < 0 || n <= 0 || offset >= size_) return 0;
    if (n > size_ - offset) n = size_ - offset;
    char* dst = static_cast<char*>(out);
    int64_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd_, dst + done, static_cast<size_t>(n - done),
                                  static_cast<off_t>(file_offset_ + offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "mapped file");
        }
        if (r == 0) break;
        done += r;
    }
    return done;
}

void MappedFile::release(int64_t offset, int64_t n) const {
    if (!base_ || n <= 0 || offset >= size_) return;
    if (offset < 0) {
        n += offset;
        offset = 0;
    }
    if (n > size_ - offset) n = size_ - offset;
    const int64_t lead = data_ - static_cast<const uint8_t*>(base_);
    const int64_t page = page_size();
    // Only whole pages inside the range: a page shared with a neighbouring range
    // stays mapped for whoever reads it next.
    const int64_t first = ((lead + offset + page - 1) / page) * page;
    const int64_t last = ((lead + offset + n) / page) * page;
    if (last <= first) return;
    // On a read-only shared file mapping this only zaps page table entries; the
    // data stays in the page cache and a later touch maps it again.
    ::madvise(static_cast<uint8_t*>(base_) + first, static_cast<size_t>(last - first), MADV_DONTNEED);
}

void MappedFile::unmap() noexcept {
    if (base_) ::munmap(base_, mapped_bytes_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    file_offset_ = 0;
    base_ = nullptr;
    mapped_bytes_ = 0;
    data_ = nullptr;
    size_ = 0;
}

}  // namespace pellisar
