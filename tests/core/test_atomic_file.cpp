#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "common/atomic_file.h"
#include "temp_dir.h"

using namespace pellisar;
namespace fs = std::filesystem;

namespace {
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The share of the file's pages that are in the page cache, from 0 to 1.
double cached_share(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const auto size = static_cast<size_t>(fs::file_size(p));
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return -1;
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    const bool known = ::mincore(map, size, resident.data()) == 0;
    ::munmap(map, size);
    if (!known) return -1;
    const auto cached = std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });
    return static_cast<double>(cached) / static_cast<double>(resident.size());
}

// Reads the whole file, which puts it in the page cache.
void read_through(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<char> block(1 << 20);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    }
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Runs `body` in a forked child and gives its exit status (-1 when it did not exit).
template <typename Body>
int exit_status_of_child(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
}  // namespace

TEST(AtomicFile, ReplacesTargetOnlyOnCommit) {
    TempDir dir;
    const fs::path target = dir.path() / "out.bin";
    write_file_atomically(target, "old");
    {
        AtomicFileWriter w(target);
        w.write("new contents");
        EXPECT_EQ(slurp(target), "old");
        EXPECT_TRUE(fs::exists(w.temp_path()));
        w.commit();
    }
    EXPECT_EQ(slurp(target), "new contents");
    EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
}

TEST(AtomicFile, AbandonedWriteLeavesTargetAndNoTemporary) {
    TempDir dir;
    const fs::path target = dir.path() / "out.bin";
    write_file_atomically(target, "old");
    { AtomicFileWriter w(target, ".json.tmp", false); w.write("half"); }
    EXPECT_EQ(slurp(target), "old");
    EXPECT_FALSE(fs::exists(target.string() + ".json.tmp"));
}

TEST(AtomicFile, StaleTemporaryIsReplaced) {
    TempDir dir;
    const fs::path target = dir.path() / "out.bin";
    { std::ofstream(target.string() + ".tmp") << "stale"; }
    write_file_atomically(target, "fresh");
    EXPECT_EQ(slurp(target), "fresh");
}

TEST(AtomicFile, MissingFolderRaises) {
    TempDir dir;
    EXPECT_THROW(write_file_atomically(dir.path() / "nope" / "x.bin", "x"), std::system_error);
}

// A synced writer gathers bytes into whole aligned blocks for the device; what it
// writes must still be every byte in order, whatever the piece sizes, across the
// staging buffer's edges, a switch to an in-kernel copy and a tail of no whole block.
TEST(AtomicFile, SyncedWriteKeepsEveryByteAcrossBlockEdgesAndCopies) {
    TempDir dir;
    const fs::path source = dir.path() / "source.bin";
    std::string copied(100'003, '\0');
    for (size_t i = 0; i < copied.size(); ++i) copied[i] = static_cast<char>(i * 7 + 3);
    write_file_atomically(source, copied);

    std::string expected;
    const fs::path target = dir.path() / "out.bin";
    {
        AtomicFileWriter w(target);
        uint32_t x = 1;
        for (const size_t piece : {size_t{1}, size_t{4095}, size_t{3}, size_t{9} << 20, size_t{12'345}, size_t{5} << 20}) {
            std::string bytes(piece, '\0');
            for (char& b : bytes) b = static_cast<char>(x = x * 1664525u + 1013904223u);
            w.write(bytes);
            expected += bytes;
        }
        const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const int64_t done = w.copy_from_file(fd, 3, 50'000);
        ::close(fd);
        EXPECT_EQ(done, 50'000) << "copy_file_range works between files of one folder";
        expected += copied.substr(3, static_cast<size_t>(done));
        EXPECT_FALSE(w.writes_directly()) << "bytes after an in-kernel copy go through the page cache";
        w.write("tail");
        expected += "tail";
        w.commit();
    }
    EXPECT_EQ(fs::file_size(target), expected.size());
    EXPECT_TRUE(slurp(target) == expected);
}

// An in-kernel copy of a range many writeback windows long goes a window at a time,
// each handed to writeback and dropped from the cache behind it: every byte of the
// range must still land in order, from an offset within a block, stopping at the
// range's end rather than the file's, with plain writes before and after it.
TEST(AtomicFile, CopyOverManyWritebackWindowsKeepsEveryByte) {
    TempDir dir;
    const fs::path source = dir.path() / "source.bin";
    std::string bytes((size_t{45} << 20) + 4321, '\0');
    uint32_t x = 7;
    for (char& b : bytes) b = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    write_file_atomically(source, bytes, ".tmp", false);
    const int64_t offset = 44;
    const int64_t length = static_cast<int64_t>(bytes.size()) - offset - 999;

    for (const bool sync : {true, false}) {
        const fs::path target = dir.path() / (sync ? "synced.bin" : "unsynced.bin");
        {
            AtomicFileWriter w(target, ".tmp", sync);
            w.write(std::string_view(bytes).substr(0, 44));
            const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            const int64_t done = w.copy_from_file(fd, offset, length);
            ::close(fd);
            ASSERT_EQ(done, length) << "sync " << sync;
            w.write("tail");
            w.commit();
        }
        const std::string expected = bytes.substr(0, 44) + bytes.substr(offset, static_cast<size_t>(length)) + "tail";
        EXPECT_EQ(fs::file_size(target), expected.size()) << "sync " << sync;
        EXPECT_TRUE(slurp(target) == expected) << "sync " << sync;
    }
}

// A long synced copy holds only its last few writeback windows in the page cache, and
// a source read once leaves it as it is copied; a source kept stays cached.
TEST(AtomicFile, LongSyncedCopyHoldsLittlePageCache) {
    TempDir dir;
    const fs::path source = dir.path() / "source.bin";
    std::string bytes(size_t{96} << 20, '\0');
    uint32_t x = 11;
    for (char& b : bytes) b = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    write_file_atomically(source, bytes);  // synced: its pages are clean, so they may be dropped
    bytes.clear();

    for (const SourceCache source_cache : {SourceCache::keep, SourceCache::drop}) {
        const bool kept = source_cache == SourceCache::keep;
        read_through(source);
        ASSERT_GT(cached_share(source), 0.99) << "the source is cached before the copy";
        const fs::path target = dir.path() / (kept ? "kept.bin" : "dropped.bin");
        {
            AtomicFileWriter w(target);
            w.write("head");
            const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            const int64_t size = static_cast<int64_t>(fs::file_size(source));
            EXPECT_EQ(w.copy_from_file(fd, 0, size, source_cache), size);
            ::close(fd);
            w.commit();
        }
        EXPECT_LT(cached_share(target), 0.5) << "written windows leave the cache (source kept: " << kept << ")";
        if (kept)
            EXPECT_GT(cached_share(source), 0.99);
        else
            EXPECT_LT(cached_share(source), 0.05);
    }
}

TEST(AtomicFile, ReplacedFileKeepsItsPermissionBits) {
    TempDir dir;
    for (const mode_t mode : {mode_t{0640}, mode_t{0600}, mode_t{0755}, mode_t{0444}}) {
        const fs::path target = dir.path() / ("kept_" + std::to_string(mode) + ".bin");
        write_file_atomically(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        if (::access(target.c_str(), W_OK) != 0) continue;  // a read-only file is refused, tested below
        write_file_atomically(target, "new");
        EXPECT_EQ(slurp(target), "new");
        EXPECT_EQ(mode_of(target), mode) << std::oct << mode;
    }
    const fs::path fresh = dir.path() / "fresh.bin";
    const mode_t mask = ::umask(022);
    ::umask(mask);
    write_file_atomically(fresh, "x");
    EXPECT_EQ(mode_of(fresh), 0666 & ~mask) << "a new file follows the umask";
}

// A file the user may not write is not replaced behind their back by a rename in a
// folder they may write; as root every file is writable, so a child drops to nobody.
TEST(AtomicFile, TargetTheUserMayNotWriteIsRefused) {
    TempDir dir;
    const fs::path target = dir.path() / "protected.bin";
    write_file_atomically(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const auto try_save = [&target]() {
        try {
            write_file_atomically(target, "new");
        } catch (const std::system_error& e) {
            const std::string text = e.what();
            const bool clear = text.find("Cannot replace " + target.string()) != std::string::npos &&
                               text.find("Permission denied") != std::string::npos;
            return clear && !fs::exists(target.string() + ".tmp") ? 0 : 2;
        }
        return 1;
    };
    if (::geteuid() == 0) {
        const int status = exit_status_of_child([&]() {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
            return try_save();
        });
        EXPECT_EQ(status, 0) << "1: replaced anyway, 2: unclear message or a temporary left, 3: no setuid";
    } else {
        EXPECT_EQ(try_save(), 0);
    }
    EXPECT_EQ(slurp(target), "old");
}

// With SIGXFSZ ignored a write past the file-size limit is an error the writer reports
// ("File too large"), and it removes its temporary file; the process lives on.
TEST(AtomicFile, FileSizeLimitGivesClearErrorAndNoTemporary) {
    TempDir dir;
    const fs::path target = dir.path() / "big.bin";
    write_file_atomically(target, "old");
    const int status = exit_status_of_child([&target]() {
        ignore_file_size_signal();
        const rlimit limit{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        try {
            write_file_atomically(target, std::string(1 << 20, 'x'));
        } catch (const std::system_error& e) {
            const bool clear = std::string_view(e.what()).find("File too large") != std::string_view::npos;
            return clear && !fs::exists(target.string() + ".tmp") ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(status, 0) << "1: no error, 2: unclear message or a temporary left, 3: no limit";
    EXPECT_EQ(slurp(target), "old");
}

// A save killed outright leaves its temporary file; the next save of that target must
// not leave it behind.
TEST(AtomicFile, SaveKilledMidWriteLeavesNoTemporaryAfterTheNextSave) {
    TempDir dir;
    const fs::path target = dir.path() / "killed.bin";
    write_file_atomically(target, "old");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(ready[0]);
        try {
            AtomicFileWriter w(target);
            const std::string piece(size_t{1} << 20, 'k');
            for (int i = 0;; ++i) {
                w.write(piece);
                if (i == 8 && ::write(ready[1], "r", 1) != 1) ::_exit(3);
                if (i > 8) ::usleep(1000);
            }
        } catch (...) {
        }
        ::_exit(4);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(started);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(slurp(target), "old") << "a killed save leaves the target as it was";
    ASSERT_TRUE(fs::exists(target.string() + ".tmp")) << "the kill left the temporary file";

    write_file_atomically(target, "next");
    EXPECT_EQ(slurp(target), "next");
    EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
}
