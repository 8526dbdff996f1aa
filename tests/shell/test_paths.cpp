// Portable paths: relative storage inside the project folder, resolution, tail recovery.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "helpers_app/portable_paths.h"
#include "nested_folders.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using pellisar::could_name_a_file;
using pellisar::recover_portable_path;
using pellisar::relativize_path;
using pellisar::resolve_portable_path;
using pellisar::tail_recovery_candidates;

namespace {

// The length of the result is the piece's length multiplied by the count, which the limit tests
// below use to hit PATH_MAX to the byte.
std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// The project folder lies one level below the temporary folder, leaving room beside it for
// siblings and links that are outside the base.
class PortablePathTest : public ::testing::Test {
protected:
    // The temporary folder may itself be reached through a link, and the tests compare exact
    // texts, so it is made canonical first. "proj" is appended afterwards because canonical()
    // fails on a path that does not exist yet.
    PortablePathTest() { base = fs::canonical(dir.path()) / "proj"; fs::create_directories(base); }
    std::string touch(const fs::path& relative) {
        const fs::path full = base / relative;
        fs::create_directories(full.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before its path is returned.
        std::ofstream(full) << "RIFF";
        return full.string();
    }
    TempDir dir;
    fs::path base;
};

TEST_F(PortablePathTest, RelativizeStoresPathsInsideTheBaseWithForwardSlashes) {
    EXPECT_EQ(relativize_path((base / "a" / "b.wav").string(), base.string()), "a/b.wav");
    // "pro" is a prefix of "proj" as text but not as a folder, so the comparison has to go by
    // whole path components. The "/p/projx" case below checks the same from the other side.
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
    // First the base is given through the link, then the file; either way both sides must be
    // resolved before they are compared, or the path would seem to lie outside.
    EXPECT_EQ(relativize_path(kick, link.string()), "Drums/kick.wav");
    EXPECT_EQ(relativize_path((link / "Drums" / "kick.wav").string(), base.string()), "Drums/kick.wav");
}

TEST_F(PortablePathTest, ResolveJoinsRelativePathsToTheBase) {
    const std::string kick = touch("Drums/kick.wav");
    EXPECT_EQ(resolve_portable_path("Drums/kick.wav", base.string()), kick);
    // The dot-dot step is folded away in the result, which is compared as text with the plain
    // path.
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
    // The tails starting at "Users" and "ann" name nothing below the base, so the search shortens
    // the path until "Samples/kick.wav" matches.
    EXPECT_EQ(resolve_portable_path("C:\\Users\\ann\\Samples\\kick.wav", base.string()), kick);
}

TEST_F(PortablePathTest, ResolveOfAMissingFileGivesTheJoinedCandidate) {
    // A missing file is no error here: a relative path comes back joined to the base, an absolute
    // one unchanged.
    EXPECT_EQ(resolve_portable_path("Gone/kick.wav", base.string()), (base / "Gone" / "kick.wav").string());
    EXPECT_EQ(resolve_portable_path("/nowhere/kick.wav", base.string()), "/nowhere/kick.wav");
}

// PATH_MAX bytes (with the closing zero) is the one bound: a real path may be as many
// folders deep as fit in it.
TEST(StoredPathLimits, ATextNoFileCouldHaveIsToldApart) {
    struct Case {
        const char* name;
        std::string text;
        bool could;
    };
    // With PATH_MAX at 4096, as on Linux, "a/" repeated 2047 times is 4094 bytes; "x" makes 4095,
    // the longest that fits beside the closing zero, and "xy" makes 4096, one too many.
    const std::vector<Case> cases = {
        {"a short path", "Drums/kick.wav", true},
        {"one byte under PATH_MAX", std::string(PATH_MAX - 1, 'a'), true},
        {"PATH_MAX bytes", std::string(PATH_MAX, 'a'), false},
        {"1,100 folders deep", repeated("a/", 1100) + "x.wav", true},
        {"as many folders as fit", repeated("a/", PATH_MAX / 2 - 1) + "x", true},
        {"as many, cut by backslashes", repeated("a\\", PATH_MAX / 2 - 1) + "x", true},
        {"one byte more", repeated("a/", PATH_MAX / 2 - 1) + "xy", false},
        {"100 KB of folders", repeated("a/", 50000) + "x.wav", false},
    };
    for (const Case& c : cases) EXPECT_EQ(could_name_a_file(c.text), c.could) << c.name;
}

// A file under the base that a tail of such a text names is still not taken: the text is
// no path the project was saved with.
TEST_F(PortablePathTest, ResolveGivesATextNoFileCouldHaveNoRecovery) {
    // This file matches the last tail of the long texts, so a recovery attempted by mistake would
    // find it and fail the checks.
    touch("x.wav");
    // "folder/" has 7 bytes: for a PATH_MAX of 4096 that is 585 repeats, or 4095 bytes, and
    // "x.wav" brings the text to 4100. The assertion below keeps this true for other limits.
    const std::string long_text = repeated("folder/", PATH_MAX / 7) + "x.wav";
    ASSERT_GE(long_text.size(), size_t{PATH_MAX});
    EXPECT_EQ(resolve_portable_path(long_text, base.string()), (base / long_text).string());
    EXPECT_EQ(resolve_portable_path("/" + long_text, base.string()), "/" + long_text);
    const std::string at_the_bound = repeated("a/", PATH_MAX / 2 - 1) + "xy";
    EXPECT_EQ(resolve_portable_path(at_the_bound, base.string()), (base / at_the_bound).string());
}

// A real file 1,100 folders deep (a path of 2.2 KB) is found where it stands, by its
// relative and by its absolute path, and its tail below a moved project folder too.
TEST_F(PortablePathTest, AFileThousandsOfFoldersDeepIsFound) {
    const std::string deep = repeated("a/", 1100) + "x.wav";
    make_nested_folders(base, "a", 1100);
    const std::string file = touch(deep);
    // The bound applies to the full path, so the length of the temporary folder counts on top of
    // the 2205 bytes of the relative part.
    ASSERT_LT(file.size(), size_t{PATH_MAX});
    EXPECT_EQ(resolve_portable_path(deep, base.string()), file);
    EXPECT_EQ(resolve_portable_path(file, base.string()), file);
    // Nothing exists under the old place, so the file is found by its tail, which here is the
    // entire path below the project folder.
    EXPECT_EQ(resolve_portable_path("/old/place/" + deep, base.string()), file);
    EXPECT_EQ(resolve_portable_path("C:\\old\\" + repeated("a\\", 1100) + "x.wav", base.string()), file);
}

TEST_F(PortablePathTest, RecoveryOfAVeryLongTextTestsTheTailsThatFitAPath) {
    const std::string x = touch("x.wav");
    // Called directly, recovery accepts a text that resolve_portable_path would not try to
    // recover: the tails too long for a path are of no use, but the short last one still names the
    // file.
    EXPECT_EQ(recover_portable_path(repeated("a/", 50000) + "x.wav", base.string()), x);
    EXPECT_EQ(recover_portable_path(repeated("a\\", 50000) + "x.wav", base.string()), x);
}

TEST_F(PortablePathTest, RecoveryPassesOverTailsHoldingAZeroByte) {
    const std::string kick = touch("kick.wav");
    // The system would test only the text before the zero: base/kick.wav.
    EXPECT_EQ(recover_portable_path("kick.wav\0.bak"s, base.string()), "");
    // The zero byte sits in the first component only, so the shorter tail "kick.wav" is free of it
    // and may match. The s suffix matters: a plain literal would be cut at the zero.
    EXPECT_EQ(recover_portable_path("old\0/kick.wav"s, base.string()), kick);
}

TEST_F(PortablePathTest, RecoveryTriesTheLongestTailFirstAndOnlyRegularFiles) {
    const std::string deep = touch("ann/Samples/kick.wav");
    touch("Samples/kick.wav");
    // Both files match a tail of this path; "ann/Samples/kick.wav" wins because it is tried before
    // "Samples/kick.wav".
    EXPECT_EQ(recover_portable_path("/home/ann/Samples/kick.wav", base.string()), deep);
    // A folder of the base reached through a link leads to the file too.
    fs::create_directory_symlink(base / "ann", base / "anna");
    // The result keeps the link's name "anna" rather than the folder it points to.
    EXPECT_EQ(recover_portable_path("/home/anna/Samples/kick.wav", base.string()),
              (base / "anna" / "Samples" / "kick.wav").string());

    // A folder bearing the file's name takes the place of the longer tail "Loops/take.wav"; it
    // must be passed over in favour of the regular file at the top.
    fs::create_directories(base / "Loops" / "take.wav");
    const std::string take = touch("take.wav");
    EXPECT_EQ(recover_portable_path("D:\\Loops\\take.wav", base.string()), take);
}

TEST_F(PortablePathTest, RecoveryWithoutHitOrInputIsEmpty) {
    EXPECT_EQ(recover_portable_path("/elsewhere/missing.wav", base.string()), "");
    EXPECT_EQ(recover_portable_path("", base.string()), "");
    EXPECT_EQ(recover_portable_path("kick.wav", ""), "");
    // Separators and a dot leave no file name to look for.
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
    // Three tails match, but the longest leads through the link to the same file as
    // "Samples/kick.wav", so two distinct files remain.
    EXPECT_EQ(tail_recovery_candidates("ann/Samples/kick.wav", base.string()).size(), 2u);
    // So does one file under two names.
    fs::remove(base / "kick.wav");
    // The old file had to be removed first, since a hard link cannot be created over an existing
    // name. Both names now share one inode, and the longer tail is the one listed.
    fs::create_hard_link(base / "Samples" / "kick.wav", base / "kick.wav");
    EXPECT_EQ(tail_recovery_candidates("C:\\Loops\\Samples\\kick.wav", base.string()),
              (std::vector<std::string>{deep}));
    EXPECT_TRUE(tail_recovery_candidates("/old/snare.wav", base.string()).empty());
    EXPECT_TRUE(tail_recovery_candidates("", base.string()).empty());
    EXPECT_TRUE(tail_recovery_candidates("kick.wav", "").empty());
}

}  // namespace
