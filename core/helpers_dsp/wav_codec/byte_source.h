#pragma once
// Immutable random-access bytes a WAV is read from: an open file or an in-memory
// image. Sources are shared by `std::shared_ptr<const ByteSource>`; chunks carried
// by reference keep their source alive, so a later save over the same path still
// reads the original file through the descriptor opened here.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pellisar {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Total bytes, fixed when the source was opened.
    virtual int64_t size() const = 0;
    // Reads exactly `n` bytes at `offset` into `dst`. Raises std::system_error on
    // an I/O failure and std::runtime_error when fewer bytes exist (the file
    // shrank). Safe to call from several threads at once.
    virtual void read_at(int64_t offset, void* dst, size_t n) const = 0;
};

// A read-only descriptor on a file, closed with the last reference.
class FileSource final : public ByteSource {
public:
    // Raises std::system_error when the file cannot be opened or measured, and
    // NotRegularFileError for anything but a regular file (regular_file.h).
    // The descriptor keeps the file it opened also after its path is replaced or removed.
    static std::shared_ptr<const FileSource> open(const std::filesystem::path& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    int64_t size() const override { return _size; }
    void read_at(int64_t offset, void* dst, size_t n) const override;
    // Copies up to `n` bytes from `offset` into `dst` with positional reads, none past
    // the length at open; returns the bytes copied, fewer where the file now ends
    // sooner (cut short since). Raises std::system_error on a read error. Safe to
    // call from several threads at once.
    int64_t read_up_to(int64_t offset, void* dst, int64_t n) const;
    // The descriptor, for copying; owned by this object.
    int fd() const { return _fd; }
    const std::filesystem::path& path() const { return _path; }
    // The file's length as it stands now (one fstat), or the length at open when it
    // cannot be measured.
    int64_t size_now() const;
    // Raises the std::runtime_error of a file cut short since it was opened, for the
    // `n` bytes at `offset` that were to be read: "{name} changed on disk: it now
    // ends at byte {end}, and {missing} of the {n} bytes to be read from byte
    // {offset} on are missing".
    [[noreturn]] void raise_cut_short(int64_t offset, int64_t n) const;
    // Whether the file was rewritten in place since it was opened while it still holds
    // its first `end` bytes (holding fewer, it was cut short, which the reads that meet
    // its end report): its length, or its modification time to the nanosecond, is not
    // what it was at the open. One fstat of the descriptor, never of the path, so a file
    // renamed over the path (our own save) changes nothing; the status-change time is
    // not compared, since removing the path, as that rename does, moves it. A rewrite
    // within the file system's timestamp tick of the open, or one that puts the time
    // back, is not seen. False when the file cannot be measured.
    bool rewritten_since_open(int64_t end) const;
    // The message of a file rewritten in place since it was opened: "{name} changed on
    // disk: it was rewritten in place after it was opened, and what it holds now is not
    // what was opened".
    std::string rewritten_message() const;

private:
    FileSource(int fd, const struct stat& st, std::filesystem::path path);
    int _fd;
    int64_t _size;
    struct timespec _modified;  // st_mtim at the open
    std::filesystem::path _path;
};

// A private copy of some bytes.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : _bytes(bytes.begin(), bytes.end()) {}
    explicit MemorySource(std::vector<uint8_t> bytes) : _bytes(std::move(bytes)) {}
    int64_t size() const override { return static_cast<int64_t>(_bytes.size()); }
    void read_at(int64_t offset, void* dst, size_t n) const override;

private:
    std::vector<uint8_t> _bytes;
};

// `size` bytes at `offset` of a shared source.
struct ByteRange {
    std::shared_ptr<const ByteSource> source;
    int64_t offset = 0;
    int64_t size = 0;

    // The bytes in memory; cost: one read of `size` bytes.
    std::vector<uint8_t> load() const;
};

// When the range lies in a file that now ends before the range does, raises that
// file's raise_cut_short for the whole range; otherwise nothing. Cost: one fstat.
void raise_if_cut_short(const ByteRange& range);

// When the range lies in a file rewritten in place since it was opened (one that still
// holds the range), raises std::runtime_error with that file's rewritten_message;
// otherwise nothing. Cost: one fstat.
void raise_if_rewritten(const ByteRange& range);

}  // namespace pellisar
