#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/atomic_file.h"
#include "common/direct_write_queue.h"
#include "common/writer_temporary.h"
#include "file_bytes.h"
#include "temp_dir.h"

using namespace pellisar;
namespace fs = std::filesystem;

namespace {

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

// Reads `p` until most of it is in the page cache, a few times at most: on a machine
// short of memory the kernel may evict what was read before the read ended.
bool read_until_cached(const fs::path& p) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        read_through(p);
        if (cached_share(p) > 0.9) return true;
    }
    return false;
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

size_t writer_temporaries_in(const fs::path& folder) {
    size_t n = 0;
    for (const std::string& name : folder_entries(folder)) n += is_writer_temporary(name) ? 1 : 0;
    return n;
}

void write_plain(const fs::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Runs `body` in a forked child until it calls the `ready` it is given, then kills the
// child outright; true when it was killed there.
bool kill_child_when_ready(const std::function<void(const std::function<void()>&)>& body) {
    int ready_pipe[2];
    if (::pipe(ready_pipe) != 0) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready_pipe[0]);
        const std::function<void()> ready = [fd = ready_pipe[1]] {
            if (::write(fd, "r", 1) != 1) ::_exit(3);
        };
        try {
            body(ready);
        } catch (...) {
        }
        ::_exit(4);
    }
    ::close(ready_pipe[1]);
    char byte = 0;
    const bool started = pid > 0 && ::read(ready_pipe[0], &byte, 1) == 1;
    ::close(ready_pipe[0]);
    if (pid <= 0) return false;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return started && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Writes `piece` over and over, saying ready after the first few MiB, until killed.
void write_until_killed(AtomicFileWriter& w, const std::function<void()>& ready) {
    const std::string piece(size_t{1} << 20, 'k');
    for (int i = 0;; ++i) {
        w.write(piece);
        if (i == 8) ready();
        if (i > 8) ::usleep(1000);
    }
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
        EXPECT_EQ(read_all(target), "old");
        w.commit();
    }
    EXPECT_EQ(read_all(target), "new contents");
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"out.bin"}));
}

TEST(AtomicFile, AbandonedWriteLeavesTargetAndNoTemporary) {
    TempDir dir;
    const fs::path target = dir.path() / "out.bin";
    write_file_atomically(target, "old");
    for (const bool named : {false, true}) {
        use_named_writer_temporaries_only(named);
        { AtomicFileWriter w(target, false); w.write("half"); }
        // Cancelled at the last moment, when the temporary file already has a name.
        {
            AtomicFileWriter w(target, false);
            w.write("late");
            EXPECT_THROW(w.commit([] { throw std::runtime_error("cancelled"); }), std::runtime_error);
        }
        EXPECT_EQ(read_all(target), "old") << "named " << named;
        EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"out.bin"})) << "named " << named;
    }
    use_named_writer_temporaries_only(false);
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
    EXPECT_TRUE(read_all(target) == expected);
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
    write_file_atomically(source, bytes, false);
    const int64_t offset = 44;
    const int64_t length = static_cast<int64_t>(bytes.size()) - offset - 999;

    for (const bool sync : {true, false}) {
        const fs::path target = dir.path() / (sync ? "synced.bin" : "unsynced.bin");
        {
            AtomicFileWriter w(target, sync);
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
        EXPECT_TRUE(read_all(target) == expected) << "sync " << sync;
    }
}

// A long synced copy holds only its last few writeback windows in the page cache, and
// a source read once leaves it as it is copied; a source kept stays cached. The kernel
// evicts clean pages of its own accord when other work needs the memory, so the source
// is read until it is cached before each copy, and "kept" is at least half of it while
// "left" is almost none: a fault drops all of it, or keeps all of a written window.
// A kept source is weighed against a control file of the same size read the same way
// just before it and never copied: what the machine's memory pressure evicts during the
// copy it evicts from both (the control, read first, goes first), so only pages the
// writer itself dropped make the source fall behind the control.
TEST(AtomicFile, LongSyncedCopyHoldsLittlePageCache) {
    TempDir dir;
    const fs::path source = dir.path() / "source.bin";
    const fs::path control = dir.path() / "control.bin";
    for (const auto& [path, seed] : {std::pair{source, 11u}, std::pair{control, 23u}}) {
        std::string bytes(size_t{96} << 20, '\0');
        uint32_t x = seed;
        for (char& b : bytes) b = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
        write_file_atomically(path, bytes);  // synced: its pages are clean, so they may be dropped
    }

    for (const SourceCache source_cache : {SourceCache::keep, SourceCache::drop}) {
        const bool kept = source_cache == SourceCache::keep;
        ASSERT_TRUE(read_until_cached(control)) << "the control is cached before the copy";
        ASSERT_TRUE(read_until_cached(source)) << "the source is cached before the copy";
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
        const double source_share = cached_share(source);
        const double control_share = cached_share(control);
        EXPECT_LT(cached_share(target), 0.5) << "written windows leave the cache (source kept: " << kept << ")";
        if (kept)
            EXPECT_GE(source_share, 0.9 * control_share)
                << "a kept source stays as cached as the control beside it: " << source_share << " against "
                << control_share;
        else
            EXPECT_LT(source_share, 0.05);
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
        EXPECT_EQ(read_all(target), "new");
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
            return clear && folder_entries(target.parent_path()) == std::set<std::string>{"protected.bin"} ? 0 : 2;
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
    EXPECT_EQ(read_all(target), "old");
}

// With SIGXFSZ ignored a write past the file-size limit is an error the writer reports
// ("File too large"), and it removes its temporary file; the process lives on. Run in
// a child, whose limit ends with it: 0 when refused clearly with nothing left beside
// the target, 1 when written anyway, 2 for another error or a temporary left, 3 when
// no limit could be set.
int save_past_the_file_size_limit(const fs::path& target) {
    return exit_status_of_child([&target]() {
        ignore_file_size_signal();
        const rlimit limit{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        try {
            write_file_atomically(target, std::string(1 << 20, 'x'));
        } catch (const std::system_error& e) {
            const bool clear = std::string_view(e.what()).find("File too large") != std::string_view::npos;
            const std::set<std::string> alone = {target.filename().string()};
            return clear && folder_entries(target.parent_path()) == alone ? 0 : 2;
        }
        return 1;
    });
}

TEST(AtomicFile, FileSizeLimitGivesClearErrorAndNoTemporary) {
    TempDir dir;
    const fs::path target = dir.path() / "big.bin";
    write_file_atomically(target, "old");
    EXPECT_EQ(save_past_the_file_size_limit(target), 0)
        << "1: no error, 2: unclear message or a temporary left, 3: no limit";
    EXPECT_EQ(read_all(target), "old");
}

// The writer's cases, each in a fresh folder, with the temporary file unnamed until the
// rename (where the file system allows it) and named from the start (where it does
// not): what each case leaves in its folder, and what it checks on the way.
struct WriterCase {
    const char* name;
    std::function<void(const fs::path& folder, bool named)> run;
    std::set<std::string> left;
};

const std::vector<WriterCase>& writer_cases() {
    static const std::vector<WriterCase> cases = {
        {"a user's <target>.tmp survives a save",
         [](const fs::path& folder, bool) {
             write_plain(folder / "song.wav", "old");
             write_plain(folder / "song.wav.tmp", "mine");
             write_plain(folder / "song.wav.nkstmp", "mine too");
             write_file_atomically(folder / "song.wav", "new");
             EXPECT_EQ(read_all(folder / "song.wav"), "new");
             EXPECT_EQ(read_all(folder / "song.wav.tmp"), "mine");
             EXPECT_EQ(read_all(folder / "song.wav.nkstmp"), "mine too");
         },
         {"song.wav", "song.wav.tmp", "song.wav.nkstmp"}},
        {"two writers of one target: each commit puts its own whole file in place",
         [](const fs::path& folder, bool) {
             const fs::path target = folder / "song.wav";
             write_plain(target, "old");
             const std::string first((size_t{5} << 20) + 3, 'a');  // long enough for direct writes
             const std::string second((size_t{3} << 20) + 7, 'b');
             AtomicFileWriter early(target);
             early.write(first.substr(0, first.size() / 2));
             {
                 AtomicFileWriter late(target);
                 late.write(second);
                 late.commit();
             }
             EXPECT_TRUE(read_all(target) == second);
             early.write(first.substr(first.size() / 2));
             early.commit();
             EXPECT_TRUE(read_all(target) == first) << "the last complete save wins, whole";
         },
         {"song.wav"}},
        {"a writer killed mid-write beside a live one: the old file, then the live one's",
         [](const fs::path& folder, bool named) {
             const fs::path target = folder / "song.wav";
             write_plain(target, "old");
             AtomicFileWriter live(target);
             live.write("live, ");
             ASSERT_TRUE(kill_child_when_ready([&target](const std::function<void()>& ready) {
                 AtomicFileWriter doomed(target);
                 write_until_killed(doomed, ready);
             }));
             EXPECT_EQ(read_all(target), "old");
             EXPECT_EQ(writer_temporaries_in(folder), named ? 2u : 0u) << "the dead writer's and the live one's";
             write_file_atomically(target, "third");  // removes the dead writer's file, not the live one's
             EXPECT_EQ(read_all(target), "third");
             EXPECT_EQ(writer_temporaries_in(folder), named ? 1u : 0u);
             live.write("whole");
             live.commit();
             EXPECT_EQ(read_all(target), "live, whole");
         },
         {"song.wav"}},
        {"a writer killed between naming its file and the rename: the old file, cleaned after",
         [](const fs::path& folder, bool) {
             const fs::path target = folder / "song.wav";
             write_plain(target, "old");
             ASSERT_TRUE(kill_child_when_ready([&target](const std::function<void()>& ready) {
                 AtomicFileWriter doomed(target);
                 doomed.write("never");
                 doomed.commit([&ready] {
                     ready();
                     for (;;) ::pause();
                 });
             }));
             EXPECT_EQ(read_all(target), "old");
             EXPECT_EQ(writer_temporaries_in(folder), 1u);
             write_file_atomically(target, "next");
             EXPECT_EQ(read_all(target), "next");
         },
         {"song.wav"}},
        {"a writer killed right after its commit: the new file, whole",
         [](const fs::path& folder, bool) {
             const fs::path target = folder / "song.wav";
             write_plain(target, "old");
             const std::string whole((size_t{9} << 20) + 1, 'w');
             ASSERT_TRUE(kill_child_when_ready([&](const std::function<void()>& ready) {
                 write_file_atomically(target, whole);
                 ready();
                 for (;;) ::pause();
             }));
             EXPECT_TRUE(read_all(target) == whole);
         },
         {"song.wav"}},
        {"a linked target: the link stays a link and its file changes",
         [](const fs::path& folder, bool) {
             fs::create_directory(folder / "real");
             write_plain(folder / "real" / "song.wav", "old");
             fs::create_symlink("real/song.wav", folder / "link.wav");
             write_file_atomically(folder / "link.wav", "through the link");
             EXPECT_TRUE(fs::is_symlink(folder / "link.wav"));
             EXPECT_EQ(fs::read_symlink(folder / "link.wav"), "real/song.wav");
             EXPECT_EQ(read_all(folder / "real" / "song.wav"), "through the link");
             // A chain of links, and a link whose file is not there yet.
             fs::create_symlink("link.wav", folder / "chain.wav");
             write_file_atomically(folder / "chain.wav", "through the chain");
             EXPECT_TRUE(fs::is_symlink(folder / "chain.wav") && fs::is_symlink(folder / "link.wav"));
             EXPECT_EQ(read_all(folder / "real" / "song.wav"), "through the chain");
             fs::create_symlink("real/fresh.wav", folder / "ahead.wav");
             write_file_atomically(folder / "ahead.wav", "made");
             EXPECT_TRUE(fs::is_symlink(folder / "ahead.wav"));
             EXPECT_EQ(read_all(folder / "real" / "fresh.wav"), "made");
             EXPECT_EQ(folder_entries(folder / "real"), (std::set<std::string>{"song.wav", "fresh.wav"}));
         },
         {"real", "link.wav", "chain.wav", "ahead.wav"}},
        {"a name of 255 bytes is written and replaced",
         [](const fs::path& folder, bool) {
             const fs::path target = folder / (std::string(251, 'n') + ".wav");
             write_file_atomically(target, "first");
             write_file_atomically(target, "second");
             EXPECT_EQ(read_all(target), "second");
         },
         {std::string(251, 'n') + ".wav"}},
        {"a full file system: a clear refusal, the old file, nothing left",
         [](const fs::path& folder, bool) {
             const fs::path target = folder / "song.wav";
             write_plain(target, "old");
             const int status = save_past_the_file_size_limit(target);
             EXPECT_EQ(status, 0) << "1: no error, 2: unclear message or a temporary left, 3: no limit";
             EXPECT_EQ(read_all(target), "old");
         },
         {"song.wav"}},
        {"a read-only folder: a clear refusal, the old file, nothing left",
         [](const fs::path& folder, bool) {
             const fs::path target = folder / "song.wav";
             write_plain(target, "old");
             ASSERT_EQ(::chmod(target.c_str(), 0666), 0);  // the file may be written, its folder not
             ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
             // As root every folder is writable, so a child drops to nobody.
             const int status = exit_status_of_child([&target]() {
                 if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
                 try {
                     write_file_atomically(target, "new");
                 } catch (const std::system_error& e) {
                     return std::string_view(e.what()).find("Permission denied") != std::string_view::npos ? 0 : 2;
                 }
                 return 1;
             });
             ::chmod(folder.c_str(), 0755);
             EXPECT_EQ(status, 0) << "1: written anyway, 2: unclear message, 3: no setuid";
             EXPECT_EQ(read_all(target), "old");
         },
         {"song.wav"}},
        {"the replaced file's owner, group and permission bits are kept",
         [](const fs::path& folder, bool) {
             const fs::path target = folder / "song.wav";
             write_plain(target, "old");
             // As root the file is given to nobody first; a user can only keep their own.
             const uid_t owner = ::geteuid() == 0 ? 65534 : ::geteuid();
             const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
             ASSERT_EQ(::chown(target.c_str(), owner, group), 0);
             ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
             write_file_atomically(target, "new");
             struct stat st {};
             ASSERT_EQ(::stat(target.c_str(), &st), 0);
             EXPECT_EQ(st.st_uid, owner);
             EXPECT_EQ(st.st_gid, group);
             EXPECT_EQ(st.st_mode & 07777, 0640u);
             EXPECT_EQ(read_all(target), "new");
         },
         {"song.wav"}},
    };
    return cases;
}

class AtomicFileCases : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { use_named_writer_temporaries_only(GetParam()); }
    void TearDown() override { use_named_writer_temporaries_only(false); }
};

TEST_P(AtomicFileCases, EachCaseLeavesItsFolderAsExpected) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // for a child that drops to nobody
    for (const WriterCase& c : writer_cases()) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir.path() / std::to_string(&c - writer_cases().data());
        fs::create_directory(folder);
        try {
            c.run(folder, GetParam());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "raised: " << e.what();
        }
        EXPECT_EQ(folder_entries(folder), c.left);
    }
}

INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicFileCases, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Named" : "Unnamed"; });

namespace {

// Bytes of a pattern that differs at every offset and with the seed.
std::string patterned(size_t n, uint32_t seed) {
    std::string bytes(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& b : bytes) b = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    return bytes;
}

// Writes a head of `head_bytes` in plain writes (the first of them 12 bytes, as a RIFF
// header is, the rest in one), then each of `sizes` in place through two buffers in
// turn (a buffer is filled again only once the write after it has returned), then
// "tail!", and commits. Returns what the file should hold.
std::string write_head_in_place_and_tail(AtomicFileWriter& w, const std::vector<size_t>& sizes,
                                         size_t head_bytes = 44) {
    const size_t largest = *std::max_element(sizes.begin(), sizes.end());
    InPlaceBuffer buffers[2] = {InPlaceBuffer(largest), InPlaceBuffer(largest)};
    std::string expected = patterned(head_bytes, 0);
    const size_t first = std::min<size_t>(12, head_bytes);
    w.write(std::string_view(expected).substr(0, first));
    w.write(std::string_view(expected).substr(first));
    for (size_t i = 0; i < sizes.size(); ++i) {
        InPlaceBuffer& buffer = buffers[i % 2];
        const std::string bytes = patterned(sizes[i], static_cast<uint32_t>(i + 1));
        std::memcpy(buffer.bytes_for(w.size()), bytes.data(), bytes.size());
        w.write_in_place(buffer, w.size(), bytes.size());
        expected += bytes;
    }
    w.wait_in_place();
    w.write("tail!");
    w.commit();
    return expected + "tail!";
}

// Pieces starting mid-block and ending mid-block, one within a single block, one of
// exactly a block from a block's start, and ones longer than a device write, so one
// buffer goes out as several writes at once.
const std::vector<size_t> IN_PLACE_SIZES = {1,    4095, 4096, (size_t{3} << 20) + 17, (size_t{9} << 20) + 5,
                                            100,  8192, (size_t{6} << 20) + 4093};

}  // namespace

// In-place bytes land where plain ones would, whatever block they start and end in,
// synced (sent to the device from the caller's buffers) or not, with a head before
// them and a tail after them that is not a whole block.
TEST(AtomicFile, InPlaceWritesKeepEveryByteWhateverBlocksTheyStartAndEndIn) {
    TempDir dir;
    for (const bool sync : {true, false}) {
        const fs::path target = dir.path() / (sync ? "synced.bin" : "unsynced.bin");
        std::string expected;
        {
            AtomicFileWriter w(target, sync);
            const bool direct = w.writes_directly();
            expected = write_head_in_place_and_tail(w, IN_PLACE_SIZES);
            EXPECT_EQ(direct, sync) << "the temporary folder's file system takes direct writes";
        }
        EXPECT_NE(expected.size() % InPlaceBuffer::BLOCK_BYTES, 0u);
        EXPECT_EQ(fs::file_size(target), expected.size()) << "sync " << sync;
        EXPECT_TRUE(read_all(target) == expected) << "sync " << sync;
    }
}

// The bytes before the first in-place write are whatever precedes the audio in a file:
// from nothing to a header of kilobytes (bext, iXML, an alignment chunk, hundreds of
// cue points) or megabytes, on either side of a block's end and of the end of the
// writer's 4 MiB staging buffer. Every byte must land in place, synced or not.
TEST(AtomicFile, InPlaceWritesAfterAHeadOfAnySizeKeepEveryByte) {
    constexpr size_t BLOCK = InPlaceBuffer::BLOCK_BYTES;
    constexpr size_t STAGING = size_t{4} << 20;
    const std::vector<size_t> heads = {0,         1,           44,          BLOCK - 1,   BLOCK,
                                       BLOCK + 1, 2 * BLOCK + 1, 5066,      STAGING - BLOCK - 1,
                                       STAGING - 1, STAGING,   STAGING + 1, STAGING + BLOCK + 7};
    const std::vector<size_t> sizes = {(size_t{1} << 20) + 3, 4093, (size_t{5} << 20) + 11};
    TempDir dir;
    for (const bool sync : {true, false}) {
        for (const size_t head : heads) {
            SCOPED_TRACE("head " + std::to_string(head) + (sync ? ", synced" : ", unsynced"));
            const fs::path target = dir.path() / "song.wav";
            std::string expected;
            {
                AtomicFileWriter w(target, sync);
                EXPECT_EQ(w.writes_directly(), sync);
                expected = write_head_in_place_and_tail(w, sizes, head);
            }
            ASSERT_EQ(fs::file_size(target), expected.size());
            EXPECT_TRUE(read_all(target) == expected);
        }
    }
}

// What the writer's direct writes meet on the device: each case's device, and whether
// the write goes through (every byte in place) or fails with the device's error,
// after every write in flight has ended, leaving the target and no temporary.
struct DeviceCase {
    const char* name;
    // Made fresh for each run; `in_flight` counts the device's writes under way.
    std::function<DeviceWrite(const std::shared_ptr<std::atomic<int>>& in_flight)> device;
    std::optional<std::string> error;  // the failure's errno text; none: it goes through
};

ssize_t real_device_write(int fd, const void* data, size_t n, off_t offset) { return ::pwrite(fd, data, n, offset); }

// `ordered` for the writes in flight only: the writer's own writes (whole blocks of a
// header, made on the thread that writes) go to the device as they come, so that a
// device counting its writes counts those of the queue.
DeviceWrite in_flight_only(DeviceWrite ordered) {
    const std::thread::id writer = std::this_thread::get_id();
    return [writer, ordered = std::move(ordered)](int fd, const void* data, size_t n, off_t offset) {
        if (std::this_thread::get_id() == writer) return real_device_write(fd, data, n, offset);
        return ordered(fd, data, n, offset);
    };
}

// Fails the write of the file's first block with `error`, whichever write carries it.
DeviceWrite failing_first_block(int error) {
    return [error](int fd, const void* data, size_t n, off_t offset) -> ssize_t {
        if (offset == 0) {
            errno = error;
            return -1;
        }
        return real_device_write(fd, data, n, offset);
    };
}

const std::vector<DeviceCase>& device_cases() {
    static const std::vector<DeviceCase> cases = {
        {"short writes: each request half done, the rest in the next",
         [](const std::shared_ptr<std::atomic<int>>&) -> DeviceWrite {
             return [](int fd, const void* data, size_t n, off_t offset) {
                 const size_t half = n / 2 / InPlaceBuffer::BLOCK_BYTES * InPlaceBuffer::BLOCK_BYTES;
                 return real_device_write(fd, data, half > 0 ? half : n, offset);
             };
         },
         std::nullopt},
        {"a direct write refused halfway (EINVAL): it and the rest go through the page cache",
         [](const std::shared_ptr<std::atomic<int>>&) -> DeviceWrite {
             auto calls = std::make_shared<std::atomic<int>>(0);
             return [calls](int fd, const void* data, size_t n, off_t offset) -> ssize_t {
                 if (++*calls == 3) {
                     errno = EINVAL;
                     return -1;
                 }
                 return real_device_write(fd, data, n, offset);
             };
         },
         std::nullopt},
        {"the second of two writes in flight fails: the first is waited for, the error raised",
         [](const std::shared_ptr<std::atomic<int>>& in_flight) -> DeviceWrite {
             struct Order {
                 std::mutex mutex;
                 std::condition_variable changed;
                 int calls = 0;
                 bool second_failed = false;
             };
             auto order = std::make_shared<Order>();
             return in_flight_only([order, in_flight](int fd, const void* data, size_t n, off_t offset) -> ssize_t {
                 ++*in_flight;
                 std::unique_lock lock(order->mutex);
                 const int call = order->calls++;
                 ssize_t result = 0;
                 if (call == 1) {
                     order->second_failed = true;
                     order->changed.notify_all();
                     errno = ENOSPC;
                     result = -1;
                 } else {
                     // The first write is still under way when the second fails; then it
                     // ends late, so a writer that did not wait for it raises too early.
                     if (call == 0 &&
                         !order->changed.wait_for(lock, std::chrono::seconds(20), [&] { return order->second_failed; }))
                         ADD_FAILURE() << "the second write never came while the first was in flight";
                     lock.unlock();
                     if (call == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                     result = real_device_write(fd, data, n, offset);
                 }
                 --*in_flight;
                 return result;
             });
         },
         "No space left on device"},
        {"the first of two writes in flight fails: the second, still under way, is waited for",
         [](const std::shared_ptr<std::atomic<int>>& in_flight) -> DeviceWrite {
             struct Order {
                 std::mutex mutex;
                 std::condition_variable changed;
                 int calls = 0;
                 bool second_started = false;
             };
             auto order = std::make_shared<Order>();
             return in_flight_only([order, in_flight](int fd, const void* data, size_t n, off_t offset) -> ssize_t {
                 ++*in_flight;
                 std::unique_lock lock(order->mutex);
                 const int call = order->calls++;
                 ssize_t result = 0;
                 if (call == 0) {
                     if (!order->changed.wait_for(lock, std::chrono::seconds(20), [&] { return order->second_started; }))
                         ADD_FAILURE() << "the second write never came while the first was in flight";
                     errno = EIO;
                     result = -1;
                 } else {
                     if (call == 1) {
                         order->second_started = true;
                         order->changed.notify_all();
                     }
                     lock.unlock();
                     // Ends late, after the first has failed.
                     if (call == 1) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                     result = real_device_write(fd, data, n, offset);
                 }
                 --*in_flight;
                 return result;
             });
         },
         "Input/output error"},
        {"the file's first block fails (EIO)",
         [](const std::shared_ptr<std::atomic<int>>&) { return failing_first_block(EIO); }, "Input/output error"},
        {"no room for the file's first block (ENOSPC)",
         [](const std::shared_ptr<std::atomic<int>>&) { return failing_first_block(ENOSPC); },
         "No space left on device"},
    };
    return cases;
}

class AtomicFileDevice : public testing::Test {
protected:
    void TearDown() override { replace_device_writes({}); }
};

TEST_F(AtomicFileDevice, EachDeviceCaseWritesEveryByteOrFailsWithItsError) {
    TempDir dir;
    // A bare header, and one of several blocks whose whole blocks go out before the
    // first in-place write.
    for (const size_t head : {size_t{44}, size_t{9000}}) {
        for (const DeviceCase& c : device_cases()) {
            SCOPED_TRACE(std::string(c.name) + ", head " + std::to_string(head));
            const fs::path target = dir.path() / "song.wav";
            write_plain(target, "old");
            const auto in_flight = std::make_shared<std::atomic<int>>(0);
            replace_device_writes(c.device(in_flight));
            std::string expected;
            std::optional<std::string> raised;
            {
                AtomicFileWriter w(target);
                ASSERT_TRUE(w.writes_directly());
                try {
                    expected = write_head_in_place_and_tail(w, IN_PLACE_SIZES, head);
                } catch (const std::system_error& e) {
                    raised = e.what();
                    EXPECT_EQ(in_flight->load(), 0) << "raised with a write still under way";
                    EXPECT_THROW(w.commit(), std::system_error) << "a failed writer commits nothing later";
                }
            }
            replace_device_writes({});
            if (c.error) {
                ASSERT_TRUE(raised.has_value()) << "the write went through";
                EXPECT_EQ(*raised, "Cannot write " + target.string() + ": " + *c.error);
                EXPECT_EQ(read_all(target), "old");
            } else {
                ASSERT_FALSE(raised.has_value()) << *raised;
                EXPECT_TRUE(read_all(target) == expected);
            }
            EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"song.wav"}));
        }
    }
}
