// Portable paths: relative storage inside the project folder, resolution, tail recovery.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "helpers_app/portable_paths.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using pellisar::recover_portable_path;
using pellisar::relativize_path;
using pellisar::resolve_portable_path;
using pellisar::tail_recovery_candidates;

namespace {

class PortablePathTest : public ::testing::Test {
protected:
    PortablePathTest() { base = fs::canonical(dir.path()) / "proj"; fs::create_directories(base); }
    std::string touch(const fs::path& relative) {
        const fs::path full = base / relative;
        fs::create_directories(full.parent_path());
        std::ofstream(full) << "RIFF";
        return full.string();
    }
    TempDir dir;
    fs::path base;
};

TEST_F(PortablePathTest, RelativizeStoresPathsInsideTheBaseWithForwardSlashes) {
    EXPECT_EQ(relativize_path((base / "a" / "b.wav").string(), base.string()), "a/b.wav");
    const std::string sibling = (base.parent_path() / "pro").string();
    EXPECT_EQ(relativize_path((base / "a" / "b.wav").string(), sibling), (base / "a" / "b.wav").string());
    EXPECT_EQ(relativize_path("/p/proj/a/b.wav", "/p/pro"), "/p/proj/a/b.wav");
    EXPECT_EQ(relativize_path("/p/proj/a/b.wav", "/p/proj"), "a/b.wav");
    EXPECT_EQ(relativize_path("/p/proj/a/b.wav", ""), "/p/proj/a/b.wav");
    EXPECT_EQ(relativize_path("/p/projx/b.wav", "/p/proj"), "/p/projx/b.wav");
}

TEST_F(PortablePathTest, RelativizeResolvesLinksOnBothSides) {
    const std::string kick = touch("Drums/kick.wav");
    const fs::path link = dir.path() / "link_to_proj";
    fs::create_directory_symlink(base, link);
    EXPECT_EQ(relativize_path(kick, link.string()), "Drums/kick.wav");
    EXPECT_EQ(relativize_path((link / "Drums" / "kick.wav").string(), base.string()), "Drums/kick.wav");
}

TEST_F(PortablePathTest, ResolveJoinsRelativePathsToTheBase) {
    const std::string kick = touch("Drums/kick.wav");
    EXPECT_EQ(resolve_portable_path("Drums/kick.wav", base.string()), kick);
    EXPECT_EQ(resolve_portable_path("Drums/../Drums/kick.wav", base.string()), kick);
    EXPECT_EQ(resolve_portable_path(kick, base.string()), kick);
    EXPECT_EQ(resolve_portable_path(kick, ""), kick);
}

TEST_F(PortablePathTest, ResolveWithoutBaseOrTextGivesTheTextBack) {
    EXPECT_EQ(resolve_portable_path("Drums/kick.wav", ""), "Drums/kick.wav");
    EXPECT_EQ(resolve_portable_path("", base.string()), "");
}

TEST_F(PortablePathTest, ResolveRecoversAWindowsPathBelowTheBase) {
    const std::string kick = touch("Samples/kick.wav");
    EXPECT_EQ(resolve_portable_path("C:\\Users\\ann\\Samples\\kick.wav", base.string()), kick);
}

TEST_F(PortablePathTest, ResolveOfAMissingFileGivesTheJoinedCandidate) {
    EXPECT_EQ(resolve_portable_path("Gone/kick.wav", base.string()), (base / "Gone" / "kick.wav").string());
    EXPECT_EQ(resolve_portable_path("/nowhere/kick.wav", base.string()), "/nowhere/kick.wav");
}

TEST_F(PortablePathTest, RecoveryTriesTheLongestTailFirstAndOnlyRegularFiles) {
    const std::string deep = touch("ann/Samples/kick.wav");
    touch("Samples/kick.wav");
    EXPECT_EQ(recover_portable_path("/home/ann/Samples/kick.wav", base.string()), deep);

    fs::create_directories(base / "Loops" / "take.wav");
    const std::string take = touch("take.wav");
    EXPECT_EQ(recover_portable_path("D:\\Loops\\take.wav", base.string()), take);
}

TEST_F(PortablePathTest, RecoveryWithoutHitOrInputIsEmpty) {
    EXPECT_EQ(recover_portable_path("/elsewhere/missing.wav", base.string()), "");
    EXPECT_EQ(recover_portable_path("", base.string()), "");
    EXPECT_EQ(recover_portable_path("kick.wav", ""), "");
    EXPECT_EQ(recover_portable_path("/./", base.string()), "");
}

TEST_F(PortablePathTest, TailCandidatesListEveryMatchOnceLongestFirst) {
    const std::string deep = touch("Samples/kick.wav");
    const std::string flat = touch("kick.wav");
    EXPECT_EQ(tail_recovery_candidates("/home/ann/Samples/kick.wav", base.string()),
              (std::vector<std::string>{deep, flat}));
    EXPECT_EQ(tail_recovery_candidates("C:\\Loops\\Samples\\kick.wav", base.string()),
              (std::vector<std::string>{deep, flat}));
    // One file reached through a link counts once.
    fs::create_directories(base / "ann");
    fs::create_symlink(base / "Samples", base / "ann" / "Samples");
    EXPECT_EQ(tail_recovery_candidates("ann/Samples/kick.wav", base.string()).size(), 2u);
    EXPECT_TRUE(tail_recovery_candidates("/old/snare.wav", base.string()).empty());
    EXPECT_TRUE(tail_recovery_candidates("", base.string()).empty());
    EXPECT_TRUE(tail_recovery_candidates("kick.wav", "").empty());
}

}  // namespace
