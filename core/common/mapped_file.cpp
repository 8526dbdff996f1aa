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

// Closes the descriptor on every path out of the constructor: the mapping does
// not need it once made.
struct FdGuard {
    int fd;
    ~FdGuard() {
        if (fd >= 0) ::close(fd);
    }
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
    size_ = length < available ? length : available;
    if (size_ == 0) return;

    const int64_t aligned = offset - offset % page_size();
    const int64_t lead = offset - aligned;
    mapped_bytes_ = static_cast<size_t>(size_ + lead);
    void* p = ::mmap(nullptr, mapped_bytes_, PROT_READ, MAP_SHARED, fd.fd, static_cast<off_t>(aligned));
    if (p == MAP_FAILED) {
        const int err = errno;
        mapped_bytes_ = 0;
        size_ = 0;
        raise_errno(err, path);
    }
    base_ = p;
    data_ = static_cast<const uint8_t*>(p) + lead;
}

MappedFile::~MappedFile() { unmap(); }

MappedFile::MappedFile(MappedFile&& other) noexcept { *this = std::move(other); }

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        unmap();
        base_ = std::exchange(other.base_, nullptr);
        mapped_bytes_ = std::exchange(other.mapped_bytes_, 0);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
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
    base_ = nullptr;
    mapped_bytes_ = 0;
    data_ = nullptr;
    size_ = 0;
}

}  // namespace pellisar
