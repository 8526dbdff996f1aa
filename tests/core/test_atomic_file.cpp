#include <gtest/gtest.h>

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
