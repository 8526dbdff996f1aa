#include "helpers_dsp/wav_codec/byte_source.h"

#include "common/regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "common/printable_name.h"

namespace pellisar {
namespace {

[[noreturn]] void raise_short_read(int64_t offset, size_t n, int64_t size) {
    throw std::runtime_error("Cannot read " + std::to_string(n) + " bytes at offset " + std::to_string(offset) +
                             ": the source holds " + std::to_string(size) + " bytes");
}

bool in_range(int64_t offset, size_t n, int64_t size) {
    return offset >= 0 && offset <= size && static_cast<uint64_t>(n) <= static_cast<uint64_t>(size - offset);
}

void check_range(int64_t offset, size_t n, int64_t size) {
    if (!in_range(offset, n, size)) raise_short_read(offset, n, size);
}

}  // namespace

std::shared_ptr<const FileSource> FileSource::open(const std::filesystem::path& path) {
    const int fd = open_regular_file(path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw std::system_error(err, std::generic_category(), "Cannot measure " + printable_path(path));
    }
    return std::shared_ptr<const FileSource>(new FileSource(fd, st, path));
}

FileSource::FileSource(int fd, const struct stat& st, std::filesystem::path path)
    : _fd(fd), _size(static_cast<int64_t>(st.st_size)), _modified(st.st_mtim), _path(std::move(path)) {}

FileSource::~FileSource() { ::close(_fd); }

int64_t FileSource::size_now() const {
    struct stat st {};
    return ::fstat(_fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : _size;
}

void FileSource::raise_cut_short(int64_t offset, int64_t n) const {
    // Past the length at open is past this source's bytes, whatever the file holds now.
    const int64_t end = std::min(size_now(), _size);
    const int64_t missing = n - std::clamp<int64_t>(end - offset, 0, n);
    throw std::runtime_error(printable_name(_path) + " changed on disk: it now ends at byte " +
                             std::to_string(end) + ", and " + std::to_string(missing) + " of the " + std::to_string(n) +
                             " bytes to be read from byte " + std::to_string(offset) + " on are missing");
}

bool FileSource::rewritten_since_open(int64_t end) const {
    struct stat st {};
    if (::fstat(_fd, &st) != 0) return false;
    const auto size = static_cast<int64_t>(st.st_size);
    if (size < end) return false;
    return size != _size || st.st_mtim.tv_sec != _modified.tv_sec || st.st_mtim.tv_nsec != _modified.tv_nsec;
}

std::string FileSource::rewritten_message() const {
    return printable_name(_path) +
           " changed on disk: it was rewritten in place after it was opened, and what it holds now is not what was "
           "opened";
}

void FileSource::read_at(int64_t offset, void* dst, size_t n) const {
    if (offset < 0) check_range(offset, n, _size);
    const auto wanted = static_cast<int64_t>(n);
    if (!in_range(offset, n, _size) || read_up_to(offset, dst, wanted) < wanted) raise_cut_short(offset, wanted);
}

int64_t FileSource::read_up_to(int64_t offset, void* dst, int64_t n) const {
    if (offset < 0 || offset >= _size || n <= 0) return 0;
    n = std::min(n, _size - offset);
    char* p = static_cast<char*>(dst);
    int64_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(_fd, p + done, static_cast<size_t>(n - done), static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "Cannot read " + printable_path(_path));
        }
        if (r == 0) break;
        done += r;
    }
    return done;
}

void MemorySource::read_at(int64_t offset, void* dst, size_t n) const {
    check_range(offset, n, size());
    if (n > 0) std::memcpy(dst, _bytes.data() + offset, n);
}

std::vector<uint8_t> ByteRange::load() const {
    std::vector<uint8_t> out(static_cast<size_t>(size));
    if (size > 0) source->read_at(offset, out.data(), out.size());
    return out;
}

void raise_if_cut_short(const ByteRange& range) {
    const auto* file = dynamic_cast<const FileSource*>(range.source.get());
    if (file && file->size_now() < range.offset + range.size) file->raise_cut_short(range.offset, range.size);
}

void raise_if_rewritten(const ByteRange& range) {
    const auto* file = dynamic_cast<const FileSource*>(range.source.get());
    if (file && file->rewritten_since_open(range.offset + range.size))
        throw std::runtime_error(file->rewritten_message());
}

}  // namespace pellisar
