// A development launch keeps its raised version beside the program, never in the
// shipped version file that is tracked with the sources: the checkout stays as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "helpers_app/app_folders.h"
#include "file_bytes.h"
#include "temp_dir.h"
#include "version/app_version.h"
#include "version/version_constants.h"

namespace fs = std::filesystem;
using pellisar::AppVersion;
using Json = nlohmann::ordered_json;

namespace {

// Checks how AppVersion works with two files: a shipped one that is only read and a raised copy
// that development starts write. Each call of start builds a new AppVersion, so nothing cached
// carries over and the files alone link one start to the next. The fixture plays this out in
// temporary folders, beginning with version 1.4.2 and no copy; the last test does it with the real
// files of this build.
class VersionBesideProgram : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.path() / "source");
        fs::create_directories(dir.path() / "build");
        write_all(shipped(), SHIPPED);
    }
    fs::path shipped() const { return dir.path() / "source" / "version.json"; }
    fs::path raised() const { return dir.path() / "build" / "version.json"; }
    // One start of the program.
    std::string start(bool dev_launch) const { return AppVersion(shipped(), raised(), dev_launch).get(true); }

    static constexpr const char* SHIPPED = "{\n    \"major\": 1,\n    \"minor\": 4,\n    \"micro\": 2\n}";
    TempDir dir;
};

TEST_F(VersionBesideProgram, EachDevelopmentStartRaisesTheCopyBesideTheProgramOnly) {
    EXPECT_EQ(start(true), "1.4.3");
    EXPECT_EQ(start(true), "1.4.4");
    EXPECT_EQ(start(true), "1.4.5");
    EXPECT_EQ(read_all(shipped()), SHIPPED);
    EXPECT_EQ(pellisar::version_text(Json::parse(read_all(raised()))), "1.4.5");
}

// Two starts leave 1.4.4 in the copy. The shipped 1.5.0 is newer, so the next start counts from it
// and gives 1.5.1; after that the copy is ahead again and gives 1.5.2.
TEST_F(VersionBesideProgram, AVersionRaisedInTheSourcesTakesOverFromAnOlderCopy) {
    start(true);
    start(true);
    write_all(shipped(), R"({"major": 1, "minor": 5, "micro": 0})");
    EXPECT_EQ(start(true), "1.5.1");
    EXPECT_EQ(start(true), "1.5.2");
}

TEST_F(VersionBesideProgram, AnUnreadableCopyBesideTheProgramStartsAgainFromTheShippedFile) {
    for (const char* copy : {"{major", "[1, 2]", ""}) {
        SCOPED_TRACE(copy);
        // Overwrites the good copy left by the previous round; otherwise the second round would
        // count on to 1.4.4.
        write_all(raised(), copy);
        EXPECT_EQ(start(true), "1.4.3");
        EXPECT_EQ(read_all(shipped()), SHIPPED);
    }
}

TEST_F(VersionBesideProgram, APackagedBuildReadsTheShippedFileAndWritesNothing) {
    // The copy is far ahead of the shipped file, so reading it at all would show as 9.9.9.
    write_all(raised(), R"({"major": 9, "minor": 9, "micro": 9})");
    EXPECT_EQ(start(false), "1.4.2");
    EXPECT_EQ(read_all(shipped()), SHIPPED);
    EXPECT_EQ(read_all(raised()), R"({"major": 9, "minor": 9, "micro": 9})");
}

TEST(VersionOfThisBuild, AStartLeavesTheSourceTreesVersionFileAsItWas) {
    const fs::path source_file = pellisar::resource_path(pellisar::VERSION_FILENAME);
    ASSERT_TRUE(fs::is_regular_file(source_file)) << source_file;
    const std::string before = read_all(source_file);
    // The time is compared as well as the bytes, because a rewrite with the same content would
    // leave only the time changed.
    const fs::file_time_type written = fs::last_write_time(source_file);

    const std::string text = pellisar::get_app_version(true);

    EXPECT_EQ(read_all(source_file), before);
    EXPECT_EQ(fs::last_write_time(source_file), written);
    if (!pellisar::is_dev_launch()) return;  // a packaged build raises nothing
    const fs::path beside = pellisar::executable_dir() / pellisar::VERSION_FILENAME;
    ASSERT_TRUE(fs::is_regular_file(beside)) << beside;
    EXPECT_EQ(pellisar::version_text(Json::parse(read_all(beside))), text);
}

}  // namespace
