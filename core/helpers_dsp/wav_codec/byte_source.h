#pragma once
// Immutable random-access bytes a WAV is read from: an open file or an in-memory
// image. Sources are shared by `std::shared_ptr<const ByteSource>`; chunks carried
// by reference keep their source alive, so a later save over the same path still
// reads the original file through the descriptor opened here.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/block_checksum.h"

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

// What fstat tells of an open file's bytes having been touched.
struct FileStatus {
    int64_t size = 0;
    struct timespec modified {};  // st_mtim
    struct timespec changed {};   // st_ctim: moved by every write, every time set, every link removed
    uint64_t links = 0;           // st_nlink
};

// How far what a pass reads of a file is known to be what the file held when opened.
enum class AsOpened {
    yes,         // nothing moved since it was last known so
    to_compare,  // the file's status moved: its blocks are to be compared with their checksums
    no,          // a block changed, or cannot be told (it has no checksum)
};

struct AsOpenedCheck {
    AsOpened state = AsOpened::yes;
    int64_t bytes_to_compare = 0;  // the blocks' bytes, when `to_compare`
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
    // Byte ranges of the file (offset, length), as a pass reads them.
    using Ranges = std::span<const std::pair<int64_t, int64_t>>;
    // Whether what `ranges` hold now is known to be what the file held when opened,
    // without reading them: one fstat of the descriptor, never of the path. The bytes are
    // taken as opened while the file's status (length, modification and status-change
    // times to the nanosecond) is the one they were last known so at; once it moves
    // (touched, its bytes written back, or rewritten with its modification time put
    // back, which no program can do to the status-change time), each block of
    // SOURCE_CHECK_BLOCK_BYTES read is to be compared with its checksum once before it
    // counts as opened again (compare_as_opened). A move that is only a link fewer (a
    // file renamed over the path, the editor's own save among them, or the path
    // removed) leaves the bytes as they were and needs no compare. `no` when a
    // block was found changed (for good), or has no checksum to compare with (its status
    // moved before the overview scan read it). A file that now ends before the ranges do
    // counts as opened here: the reads that meet its end say so. A change within the file
    // system's timestamp tick of the last check is not seen.
    AsOpenedCheck check_as_opened(Ranges ranges) const;
    // The same, having compared every block that check_as_opened leaves to compare:
    // `yes` when each holds what its checksum says (they count as opened at the file's
    // status now), else `no`, and the file counts as changed from then on; a block the
    // file now ends inside counts as opened, as above. `progress` is
    // called with (bytes compared, bytes to compare) after each block and may throw (a
    // cancellation), which leaves what was compared so far known. Cost: a read of the
    // blocks to compare (nothing when the status has not moved).
    AsOpened compare_as_opened(Ranges ranges,
                               const std::function<void(int64_t done, int64_t total)>& progress = {}) const;
    // What a pass that needs the file as opened says of one whose bytes changed since:
    // "{name} changed on disk: it was rewritten in place after it was opened, and what it
    // holds now is not what was opened. Close it and open it again."
    std::string changed_message() const;

    // The overview scan's pass over the file: it is given every byte the scan reads of
    // the audio, reads the rest of the file itself (the chunks around the audio), and
    // keeps a checksum of each block whose bytes were read while the file's status was
    // still one they were known as opened at. One pass at a time; it may stop and go on
    // later from where it stopped. Not thread-safe itself.
    class ChecksumPass {
    public:
        explicit ChecksumPass(const FileSource& file) : _file(file) {}
        // Bytes the scan read from `offset`, in ascending order of offset: bytes already
        // taken are skipped, a gap before them is read here.
        void feed(int64_t offset, const void* data, int64_t n);
        // Reads and takes the rest of the file, up to its length at open.
        void finish();

    private:
        void take(const unsigned char* data, int64_t n);
        void read_up_to_offset(int64_t offset);

        const FileSource& _file;
        int64_t _next = 0;   // the next byte to take
        bool _ended = false;  // a block could not be kept: the file's status moved, or it ended early
        BlockChecksum _sum;
    };

private:
    struct Checksums;
    FileSource(int fd, const struct stat& st, std::filesystem::path path);
    std::optional<FileStatus> status_now() const;
    // Keeps `sum` as block `block`'s checksum when the file's status now is still one its
    // bytes were known as opened at; false otherwise (the pass then ends).
    bool keep_checksum(int64_t block, uint64_t sum) const;

    int _fd;
    int64_t _size;
    std::filesystem::path _path;
    std::unique_ptr<Checksums> _checksums;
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

}  // namespace pellisar
