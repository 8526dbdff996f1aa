#pragma once
// A read-only memory map of one byte range of a file (POSIX mmap). The mapping
// keeps the file's contents as they were when it was made, also after the path is
// replaced or removed. Pages are only read when touched; `release` drops our page
// table entries for a range (the page cache keeps the data, a later touch maps it
// again), so a long sequential pass does not leave the whole file resident.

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
    // be opened or mapped. Costs one open, fstat and mmap: no page is read.
    MappedFile(const std::filesystem::path& path, int64_t offset, int64_t length);
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // First byte of the requested range; null when nothing is mapped.
    const uint8_t* data() const { return data_; }
    // Bytes mapped from the requested offset (the requested length, or less when the
    // file ends sooner).
    int64_t size() const { return size_; }

    // Drops the page table entries of the whole pages inside [offset, offset + n) of
    // the mapped range; the bytes stay readable. A hint only: never fails.
    void release(int64_t offset, int64_t n) const;

private:
    void unmap() noexcept;

    void* base_ = nullptr;       // page-aligned start of the mapping
    size_t mapped_bytes_ = 0;    // length of the mapping from `base_`
    const uint8_t* data_ = nullptr;
    int64_t size_ = 0;
};

}  // namespace pellisar
