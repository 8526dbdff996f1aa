#pragma once
// An anonymous read-write temporary file: created owner-only and exclusively in the
// system temporary folder under a unique name with a given prefix, and unlinked at
// once, so its data lives exactly as long as the descriptor and never survives the
// process. Reads and writes are positional, so several threads may read while one
// writes elsewhere in the file.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pellisar {

class ScratchFile {
public:
    // Creates the file in std::filesystem::temp_directory_path() (TMPDIR when set).
    // Raises std::system_error with the system's text when it cannot be created.
    explicit ScratchFile(std::string_view prefix);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // The open descriptor, or -1 after `close`.
    int fd() const { return _fd; }
    bool is_open() const { return _fd >= 0; }
    // Closes the descriptor once (the data goes with it); errors are ignored and a
    // second call does nothing.
    void close() noexcept;

private:
    int _fd = -1;
};

// Writes all `n` bytes at byte `offset`, repeating positional writes of the rest
// until done. Raises std::runtime_error "short write to the scratch store" when a
// write makes no progress, std::system_error with the system's text on other errors.
void _pwrite_all(int fd, const void* data, size_t n, int64_t offset);

// Reads up to `n` bytes at byte `offset` into `out`, repeating positional reads until
// `n` bytes are read or the file ends; returns the bytes read (fewer at the end of
// the file). Raises std::system_error with the system's text on a read error.
size_t _pread_all(int fd, void* out, size_t n, int64_t offset);

}  // namespace pellisar
