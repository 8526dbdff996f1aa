#pragma once
// Files of gigabytes that take almost no disk space: a few pieces written where they
// belong, the rest a hole that reads as zeros. For the recordings past the 4 GiB a
// 32-bit size counts.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// Some bytes of a sparse file and where they lie.
struct SparsePiece {
    int64_t offset;
    std::string bytes;
};

// Creates (or replaces) the file at `path` with `length` bytes: `pieces` where they
// lie, a hole everywhere else.
inline void write_sparse_file(const std::filesystem::path& path, const std::vector<SparsePiece>& pieces,
                              int64_t length) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open");
    for (const SparsePiece& piece : pieces) {
        const ssize_t n = ::pwrite(fd, piece.bytes.data(), piece.bytes.size(), static_cast<off_t>(piece.offset));
        if (n != static_cast<ssize_t>(piece.bytes.size())) {
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), "pwrite");
        }
    }
    const int truncated = ::ftruncate(fd, static_cast<off_t>(length));
    const int error = errno;
    ::close(fd);
    if (truncated != 0) throw std::system_error(error, std::generic_category(), "ftruncate");
}

// The disk space the file takes, in bytes; -1 when it cannot be measured.
inline int64_t disk_bytes(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_blocks) * 512 : -1;
}
