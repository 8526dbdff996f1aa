/*
 * Maps a byte range of a regular file and keeps its descriptor, both owned by one object that can
 * be moved. The constructor fills the members only once the mapping has succeeded, so an object
 * holds everything or nothing, and `unmap` brings it back to that empty state. `read` goes through
 * the descriptor and does not touch the mapped pages.
 */
#include "common/mapped_file.h"

#include "common/regular_file.h"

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

[[noreturn]] void raise_path_errno(int err, const std::filesystem::path& path) {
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

    FdGuard fd{open_regular_file(path)};
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0) raise_path_errno(errno, path);

    // Touching a mapped page past the end of the file raises SIGBUS, so the range
    // is cut to what the file holds now.
    const int64_t file_size = static_cast<int64_t>(st.st_size);
    // An offset at or past the end leaves 0 bytes; a 10000-byte file asked for 5000 bytes from
    // 9000 gives 1000.
    const int64_t available = offset < file_size ? file_size - offset : 0;
    const int64_t size = length < available ? length : available;
    // mmap refuses a length of zero; the guard closes the descriptor on this return.
    if (size == 0) return;

    // mmap takes only page-aligned file offsets: with 4096-byte pages, offset 10000 is mapped from
    // 8192 and `_data` starts 1808 bytes in.
    const int64_t aligned = offset - offset % page_size();
    const int64_t lead = offset - aligned;
    const size_t mapped_bytes = static_cast<size_t>(size + lead);
    void* p = ::mmap(nullptr, mapped_bytes, PROT_READ, MAP_SHARED, fd.fd, static_cast<off_t>(aligned));
    if (p == MAP_FAILED) raise_path_errno(errno, path);
    _fd = fd.release();
    _file_offset = offset;
    _base = p;
    _mapped_bytes = mapped_bytes;
    _data = static_cast<const uint8_t*>(p) + lead;
    _size = size;
}

MappedFile::~MappedFile() { unmap(); }

// The member defaults make this an empty object first, so the assignment's `unmap` has nothing to
// release.
MappedFile::MappedFile(MappedFile&& other) noexcept { *this = std::move(other); }

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        unmap();
        _fd = std::exchange(other._fd, -1);
        _file_offset = std::exchange(other._file_offset, 0);
        _base = std::exchange(other._base, nullptr);
        _mapped_bytes = std::exchange(other._mapped_bytes, 0);
        _data = std::exchange(other._data, nullptr);
        _size = std::exchange(other._size, 0);
    }
    return *this;
}

int64_t MappedFile::read(int64_t offset, void* out, int64_t n) const {
    if (_fd < 0 || offset < 0 || n <= 0 || offset >= _size) return 0;
    // Compared by subtraction, since `offset + n` could overflow.
    if (n > _size - offset) n = _size - offset;
    char* dst = static_cast<char*>(out);
    int64_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(_fd, dst + done, static_cast<size_t>(n - done),
                                  static_cast<off_t>(_file_offset + offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "mapped file");
        }
        // The file now ends before the mapped range does: the bytes copied so far are returned,
        // without an error.
        if (r == 0) break;
        done += r;
    }
    return done;
}

void MappedFile::unmap() noexcept {
    // Takes the page-aligned start and full length, not `_data` and `_size`, which leave out the
    // lead.
    if (_base) ::munmap(_base, _mapped_bytes);
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
    _file_offset = 0;
    _base = nullptr;
    _mapped_bytes = 0;
    _data = nullptr;
    _size = 0;
}

}  // namespace pellisar
