#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
