#pragma once
// Writing a file so that its target is either untouched or replaced whole:
// "<target><suffix>" is created exclusively beside the target (a stale one from an
// earlier crash is removed first), written, optionally synced, and renamed over the
// target; the folder is synced after the rename. Destroying an uncommitted writer
// removes the temporary file. A synced writer hands what it has written to the disk
// as it goes, so the final sync only waits for the tail and a long write never piles
// up dirty pages.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace pellisar {

class AtomicFileWriter {
public:
    // Raises std::system_error when the temporary file cannot be created.
    explicit AtomicFileWriter(std::filesystem::path target, std::string suffix = ".tmp",
                              bool sync = true);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Writes every byte (looping on short writes); raises std::system_error.
    void write(const void* data, size_t n);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }

    // Syncs (when asked), closes and renames over the target; raises std::system_error.
    void commit();
    // Closes and removes the temporary file; never raises. Done by the destructor too.
    void abandon() noexcept;

    const std::filesystem::path& temp_path() const { return temp_; }
    // The open temporary file, for in-kernel copies into it (copy_file_range at
    // the current offset); -1 once committed or abandoned.
    int fd() const { return fd_; }
    const std::filesystem::path& target() const { return target_; }

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    void start_writeback();
    bool sync_;
    int fd_ = -1;
    int64_t flushed_ = 0;  // end of the range last handed to writeback
    bool committed_ = false;
};

// Writes `bytes` to `target` through an AtomicFileWriter.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                           std::string suffix = ".tmp", bool sync = true);

}  // namespace pellisar
