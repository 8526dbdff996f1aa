#pragma once
// A read-only memory map of one byte range of a file (POSIX mmap), with the file's
// descriptor kept open for positional reads of the same bytes. Both keep the file's
// contents also after its path is replaced or removed, but not through a cut or
// rewrite in place by another program: `read` then gives what the file holds now
// (fewer bytes past its new end), while touching a mapped page that a cut removed
// raises SIGBUS. Readers of files that other programs may change use `read`, which
// also copies long passes faster than page faults would and leaves nothing resident;
// the mapped pages are only read when touched.

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace pellisar {

class MappedFile {
public:
    MappedFile() = default;
    // Maps `length` bytes from byte `offset` of `path` (any offset, not only a page
    // boundary). A length of 0 maps nothing and does not open the file. Bytes past
    // the file's end are never mapped: the range is cut to the file's size (see
    // `size`). Raises std::system_error with the system's text when the file cannot
    // be opened or mapped, and NotRegularFileError (regular_file.h) for anything but a
    // regular file. Costs one open, fstat and mmap (no page is read) and holds
    // one descriptor while it lives.
    MappedFile(const std::filesystem::path& path, int64_t offset, int64_t length);
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // First byte of the requested range; null when nothing is mapped.
    const uint8_t* data() const { return _data; }
    // Bytes mapped from the requested offset (the requested length, or less when the
    // file ends sooner).
    int64_t size() const { return _size; }
    // The open descriptor (-1 when nothing is mapped) and the file offset of data().
    int fd() const { return _fd; }
    int64_t file_offset() const { return _file_offset; }

    // Copies up to `n` bytes from byte `offset` of the mapped range into `out` with
    // positional reads of the file; returns the bytes copied (fewer at the range's end
    // or when the file was cut short since). Raises std::system_error on a read error.
    int64_t read(int64_t offset, void* out, int64_t n) const;

private:
    void unmap() noexcept;

    int _fd = -1;
    int64_t _file_offset = 0;    // file offset of data()
    void* _base = nullptr;       // page-aligned start of the mapping
    size_t _mapped_bytes = 0;    // length of the mapping from `_base`
    const uint8_t* _data = nullptr;
    int64_t _size = 0;
};

}  // namespace pellisar
