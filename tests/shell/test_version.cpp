// The version text from the version file, the development increment and the cache.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "helpers_app/app_folders.h"
#include "bad_json_files.h"
#include "file_bytes.h"
#include "json_nesting.h"
#include "temp_dir.h"
#include "version/app_version.h"
#include "version/version_constants.h"

namespace fs = std::filesystem;
using pellisar::AppVersion;
using Json = nlohmann::ordered_json;

namespace {

// Version files whose extra member is nested up to the reader's bound and past it (the
// root object is one level).
const std::string VERSION_TEST_AT_THE_BOUND =
    R"({"major": 1, "minor": 2, "notes": )" + deep_value(DeepValue::at_the_bound, 1) + "}";
// Both strings live at namespace scope because the case table keeps bare c_str() pointers into
// them for the whole run.
const std::string VERSION_TEST_PAST_THE_BOUND =
    R"({"major": 1, "minor": 2, "notes": )" + deep_value(DeepValue::one_past_the_bound, 1) + "}";

// One version file with the two texts expected from it. The development text is the packaged one
// with micro raised by one as a number, so 2.0.9 becomes 2.0.10.
struct VersionCase {
    const char* name;
    const char* content;  // null: no file
    const char* packaged_text;
    const char* dev_text;
};

// Each case gets its own temporary folder, so a file written back by one cannot reach another.
class VersionFileTest : public ::testing::TestWithParam<VersionCase> {
protected:
    fs::path file() const { return dir.path() / "version.json"; }
    void write_case() {
        if (GetParam().content) write_all(file(), GetParam().content);
    }
    TempDir dir;
};

TEST_P(VersionFileTest, PackagedBuildReadsWithoutWriting) {
    write_case();
    const std::string before = fs::exists(file()) ? read_all(file()) : "";
    // The shipped and the raised path are the same file here, so a write to either would show in
    // the checks below.
    AppVersion version(file(), file(), false);
    EXPECT_EQ(version.get(true), GetParam().packaged_text);
    // A missing file must stay missing: reading falls back without creating it.
    EXPECT_EQ(fs::exists(file()), GetParam().content != nullptr);
    if (GetParam().content) {
        EXPECT_EQ(read_all(file()), before);
    }
}

TEST_P(VersionFileTest, DevelopmentLaunchRaisesMicroAndWritesTheFileBack) {
    write_case();
    AppVersion version(file(), file(), true);
    EXPECT_EQ(version.get(true), GetParam().dev_text);
    // Parsing what was written shows that a missing or broken file has been replaced by a valid
    // one holding the raised version.
    const Json written = Json::parse(read_all(file()));
    EXPECT_EQ(pellisar::version_text(written), GetParam().dev_text);
}

// Damage to one part and damage to the whole file differ. A micro that is missing or text counts
// as 0 and the other parts stand, giving 1.2.0. A file that does not parse, has no object at its
// root or nests too deep gives 0.1.0 as a whole, and so does 1e999, although its major and minor
// are readable. Whole reals such as 3.0 are taken as integers.
INSTANTIATE_TEST_SUITE_P(
    Files, VersionFileTest,
    ::testing::Values(VersionCase{"NoMicro", R"({"major": 1, "minor": 4})", "1.4.0", "1.4.1"},
                      VersionCase{"Full", R"({"major": 2, "minor": 0, "micro": 9})", "2.0.9", "2.0.10"},
                      VersionCase{"Missing", nullptr, "0.1.0", "0.1.1"},
                      VersionCase{"NotJson", "{major", "0.1.0", "0.1.1"},
                      VersionCase{"ListRoot", "[1, 2, 3]", "0.1.0", "0.1.1"},
                      VersionCase{"MicroText", R"({"major": 1, "minor": 2, "micro": "x"})", "1.2.0", "1.2.1"},
                      VersionCase{"WholeReal", R"({"major": 3.0, "minor": 1, "micro": 4.0})", "3.1.4", "3.1.5"},
                      VersionCase{"NestedAtTheBound", VERSION_TEST_AT_THE_BOUND.c_str(), "1.2.0", "1.2.1"},
                      VersionCase{"NestedPastTheBound", VERSION_TEST_PAST_THE_BOUND.c_str(), "0.1.0", "0.1.1"},
                      VersionCase{"NumberOverflow", R"({"major": 1, "minor": 2, "micro": 1e999})", "0.1.0", "0.1.1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The version file has no refusal line: whatever the parser finds wrong, the version
// falls back, and the file is left as it is.
TEST(AppVersionTest, AFileThatIsNoJsonGivesTheFallbackVersion) {
    TempDir dir;
    const fs::path file = dir.path() / "version.json";
    for (const BadJsonFile& bad : bad_json_files()) {
        write_all(file, bad.text);
        // A new object for each text, since an AppVersion caches what it has read.
        AppVersion version(file, file, false);
        EXPECT_EQ(version.get(true), "0.1.0") << bad.name;
        EXPECT_EQ(read_all(file), bad.text) << bad.name;
    }
}

// The absent micro counts as 0, is raised to 1 and is added after the existing keys. The
// comparison is byte for byte, so key order, indent and the lack of a final newline all matter.
TEST(AppVersionTest, RewriteKeepsOtherKeysIndentedByFour) {
    TempDir dir;
    const fs::path file = dir.path() / "version.json";
    write_all(file, R"({"major": 1, "minor": 4, "channel": "beta"})");
    AppVersion version(file, file, true);
    version.get(true);
    EXPECT_EQ(read_all(file), "{\n    \"major\": 1,\n    \"minor\": 4,\n    \"channel\": \"beta\",\n    \"micro\": 1\n}");
}

TEST(AppVersionTest, LaterCallsGetTheCachedTextWithoutReadingTheFile) {
    TempDir dir;
    const fs::path file = dir.path() / "version.json";
    write_all(file, R"({"major": 5, "minor": 6, "micro": 7})");
    AppVersion version(file, file, true);
    EXPECT_EQ(version.get(true), "5.6.8");
    // With the file gone, a second read could give only the fallback, so 5.6.8 must come from the
    // cache. The raise also happens once: 7 became 8 and stays 8.
    fs::remove(file);
    EXPECT_EQ(version.get(false), "5.6.8");
    EXPECT_EQ(version.get(), "5.6.8");
    EXPECT_FALSE(fs::exists(file));
}

TEST(AppVersionTest, AnUnwritableFolderStillGivesTheRaisedVersion) {
    TempDir dir;
    // A regular file stands where the target path needs a folder, so the write must fail.
    write_all(dir.path() / "blocker", "");
    // The shipped file is missing too, so the fallback 0.1.0 is raised to 0.1.1 even though it
    // cannot be saved.
    AppVersion version(dir.path() / "version.json", dir.path() / "blocker" / "version.json", true);
    EXPECT_EQ(version.get(true), "0.1.1");
}

TEST(AppVersionTest, TheShippedVersionFileLiesWhereTheResourceFolderHasIt) {
    const fs::path shipped = pellisar::resource_path(pellisar::VERSION_FILENAME);
    ASSERT_TRUE(fs::is_regular_file(shipped)) << shipped;
    const Json version = Json::parse(read_all(shipped));
    for (const char* key : {"major", "minor", "micro"}) {
        // Stricter than the reader, which puts up with missing parts. The contains test has to
        // come first, because looking up an absent key in a const document is undefined.
        EXPECT_TRUE(version.contains(key) && version[key].is_number_integer()) << key;
    }
    EXPECT_TRUE(fs::is_directory(pellisar::resource_path("assets")));
}

}  // namespace
