#pragma once
// An anonymous read-write temporary file: created owner-only and exclusively in the
// system temporary folder under a unique name with a given prefix, and unlinked at
// once, so its data lives exactly as long as the descriptor and never survives the
// process. Reads and writes are positional, so several threads may read while one
// writes elsewhere in the file. Blocks that nothing reads any more can be given back
// to the file system in place (`punch`), where it lets a file have holes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace pellisar {

// A write to a scratch file that found its folder full (no space, or the user's quota
// reached): "the temporary folder {folder} has no space left for scratch audio; free
// some space there and try again", with the system's error as the code. A scratch store's failed append leaves nothing of itself on disk.
class ScratchSpaceFull : public std::system_error {
public:
    ScratchSpaceFull(int error, const std::string& folder);
    const char* what() const noexcept override { return _text.c_str(); }

private:
    std::string _text;
};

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

    // _pwrite_all on this file; a full folder raises ScratchSpaceFull naming it.
    void write_all(const void* data, size_t n, int64_t offset) const;
    // Cuts the file back to `bytes`, freeing what lies past them (a failed write's
    // part). Errors are ignored: the bytes kept are never touched.
    void cut_to(int64_t bytes) const noexcept;

    // The unit the file system allocates in (st_blksize at creation): a hole punched
    // frees whole units only.
    int64_t block_bytes() const { return _block_bytes; }
    // Whether the file system lets this file have holes: asked once at creation, by a
    // punch past the end of the empty file (which frees nothing).
    bool can_punch() const { return _can_punch; }
    enum class Punch { freed, unsupported };
    // Frees the bytes [offset, offset + length) on disk without changing the file's
    // size: they read as zeros afterwards, and no other byte is written. The caller
    // passes whole blocks. `unsupported` when the file system has no holes (nothing
    // changed); other errors raise std::system_error with the system's text. Costs a
    // system call; no data is moved.
    Punch punch(int64_t offset, int64_t length) const;

private:
    int _fd = -1;
    int64_t _block_bytes = 4096;
    bool _can_punch = false;
    std::string _folder;
};

// Writes all `n` bytes at byte `offset`, repeating positional writes of the rest
// until done. Raises std::runtime_error "short write to the scratch store" when a
// write makes no progress, std::system_error with the system's text on other errors.
void _pwrite_all(int fd, const void* data, size_t n, int64_t offset);

// Reads up to `n` bytes at byte `offset` into `out`, repeating positional reads until
// `n` bytes are read or the file ends; returns the bytes read (fewer at the end of
// the file). Raises std::system_error with the system's text on a read error.
size_t _pread_all(int fd, void* out, size_t n, int64_t offset);

// Test seams, process-wide; production code never sets them.
// Told on the writing thread after every write to a scratch file, every hole punched
// in one and every cut, so a test can weigh the files on disk at each step of the work.
class ScratchDiskWatch {
public:
    virtual ~ScratchDiskWatch() = default;
    virtual void changed() = 0;
};
// Installs `watch` (null removes it); the caller keeps it alive while installed.
void _watch_scratch_disk(ScratchDiskWatch* watch);
// While set, files made answer that they cannot punch and every punch answers
// `unsupported`, as on a file system without holes.
void _refuse_hole_punching(bool refuse);

}  // namespace pellisar
