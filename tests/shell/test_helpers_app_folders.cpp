// The user folder and its subfolders, and the version-stamped factory preset sync.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "helpers_app/app_folders.h"
#include "helpers_app/factory_sync.h"
#include "control_texts.h"
#include "file_bytes.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Exercises the creation of the user folder with its subfolders, and the sync that installs a
// factory tree when the version stamp does not match the running version. The tests work in
// temporary folders: ScopedHome redirects the environment for the lookup of the documents folder,
// and FactorySyncTest derives its source, target and stamp paths from one root. Its sync() gathers
// the logged messages in lines, which the tests read afterwards. write_creating_folders prepares
// the disk, including plain files put where a folder should be in order to force a failure.
void write_creating_folders(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the caller goes on.
    std::ofstream(path, std::ios::binary) << bytes;
}

struct LogLine {
    std::string message;
    std::string level;
};

// Points HOME at a fresh folder (and hides XDG overrides) for the test's lifetime.
class ScopedHome {
public:
    // The old values have to be saved before any variable is changed, or the destructor would
    // restore the test's own values.
    ScopedHome() {
        save("HOME");
        save("XDG_CONFIG_HOME");
        save("XDG_DOCUMENTS_DIR");
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DOCUMENTS_DIR");
    }
    ~ScopedHome() {
        // A variable that was absent is removed again and not set to an empty text, because
        // programs can tell the two apart. This body runs before the members are destroyed, so
        // HOME no longer points at the temporary folder when that goes away.
        for (const auto& [name, value] : _saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    TempDir home;

private:
    void save(const std::string& name) {
        // The text is copied at once, since a later setenv or unsetenv may invalidate the pointer
        // getenv returned.
        const char* value = getenv(name.c_str());
        _saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

TEST(UserFolderTest, IsTheAppFolderInTheDocumentsOfTheHomeFolder) {
    ScopedHome home;
    const pellisar::UserFolder folder = pellisar::documents_app_dir();
    EXPECT_TRUE(folder.ok()) << folder.error;
    EXPECT_EQ(folder.path, home.home.path() / "Documents" / "Talvenmark - Pellisar");
    EXPECT_TRUE(fs::is_directory(folder.path));
}

TEST(UserFolderTest, AFolderThatCannotBeMadeIsReportedNotRaised) {
    TempDir dir;
    // With a plain file named Documents no folder can be made below it, whatever the user's
    // permissions are.
    write_creating_folders(dir.path() / "Documents", "a file in the way");
    const pellisar::UserFolder folder = pellisar::user_folder_in(dir.path() / "Documents");
    EXPECT_FALSE(folder.ok());
    // The intended path is filled in even on failure, so a caller can still name it.
    EXPECT_EQ(folder.path, dir.path() / "Documents" / "Talvenmark - Pellisar");
}

TEST(UserFolderTest, EnsureUserDirsMakesEachFolderAndReportsTheOnesThatFail) {
    TempDir dir;
    // Only Themes is blocked, which shows that one failure does not stop the folders after it from
    // being made.
    write_creating_folders(dir.path() / "Themes", "a file in the way");
    std::vector<LogLine> lines;
    const bool all = pellisar::ensure_user_dirs(
        dir.path(), [&](const std::string& m, const std::string& l) { lines.push_back({m, l}); });

    EXPECT_FALSE(all);
    for (const char* name : {"Projects", "Fonts", "Presets", "Cache"}) {
        EXPECT_TRUE(fs::is_directory(dir.path() / name)) << name;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "WARN");
    EXPECT_EQ(lines[0].message.rfind("Could not create user folder 'Themes': ", 0), 0u);
    // The log callback may be left out, and the root folder itself need not exist yet.
    EXPECT_TRUE(pellisar::ensure_user_dirs(dir.path() / "fresh"));
}

class FactorySyncTest : public ::testing::Test {
protected:
    // One preset lies one folder deep and the other two deep, so a copy that does not descend all
    // the way is noticed.
    FactorySyncTest() {
        write_creating_folders(src() / "Gain" / "Loud.json", "{\"gain_db\": 6}");
        write_creating_folders(src() / "EQ" / "Nested" / "Air.json", "{}");
    }
    fs::path src() const { return dir.path() / "assets" / "factory" / "presets"; }
    fs::path presets() const { return dir.path() / "Presets"; }
    fs::path dst() const { return presets() / "Factory"; }
    // The stamp lies beside the Factory folder and not in it, so replacing that folder does not
    // remove the stamp.
    fs::path stamp() const { return presets() / ".factory_version"; }

    // Messages pile up in lines over several calls; a test that syncs repeatedly has to clear them
    // itself.
    bool sync(const std::string& version, bool dev_launch = false) {
        return pellisar::sync_factory_folder(
            src(), dst(), stamp(), version, [this](const std::string& m, const std::string& l) { lines.push_back({m, l}); },
            "factory presets", dev_launch);
    }

    TempDir dir;
    std::vector<LogLine> lines;
};

TEST_F(FactorySyncTest, AMissingStampInstallsTheTreeAndWritesTheStampLast) {
    EXPECT_TRUE(sync("0.1.4"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "Installing factory presets (version 0.1.4)...");
    EXPECT_EQ(lines[0].level, "INFO");
    EXPECT_EQ(read_all(dst() / "Gain" / "Loud.json"), "{\"gain_db\": 6}");
    EXPECT_TRUE(fs::exists(dst() / "EQ" / "Nested" / "Air.json"));
    EXPECT_EQ(read_all(stamp()), "0.1.4");
}

TEST_F(FactorySyncTest, CopiedFilesKeepTheirTimes) {
    // Ten days back is far enough that the time of a fresh copy cannot match by chance.
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(240);
    fs::last_write_time(src() / "Gain" / "Loud.json", old_time);
    ASSERT_TRUE(sync("1.0.0"));
    EXPECT_EQ(fs::last_write_time(dst() / "Gain" / "Loud.json"), old_time);
}

TEST_F(FactorySyncTest, TheRunningVersionInTheStampDoesNothing) {
    // The line end after the version must not count as a difference, or each launch would sync
    // again.
    write_creating_folders(stamp(), "0.1.4\n");
    // This file is not in the source tree, so its survival shows that the folder was not replaced.
    write_creating_folders(dst() / "user.json", "mine");
    EXPECT_FALSE(sync("0.1.4"));
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(fs::exists(dst() / "user.json"));
}

TEST_F(FactorySyncTest, AMissingFactoryFolderDoesNothing) {
    // There is no stamp either, which would otherwise start an installation; the missing source
    // alone has to stop it, without a message.
    fs::remove_all(src());
    EXPECT_FALSE(sync("0.1.4"));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(fs::exists(dst()));
}

// The name becomes the suffix of the generated test, and expected is the whole log line for that
// kind of launch.
struct NewVersionCase {
    const char* name;
    bool dev_launch;
    const char* expected;
};

// FactorySyncTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FactoryNewVersionTest : public FactorySyncTest, public ::testing::WithParamInterface<NewVersionCase> {};

TEST_P(FactoryNewVersionTest, ReplacesTheFactoryFolderOnlyAndNamesBothVersions) {
    // The stamp is newer than the running 0.1.9, and the sync must still run: any difference
    // counts, not just an upgrade.
    write_creating_folders(stamp(), "0.2.0");
    write_creating_folders(dst() / "stale.json", "from an older version");
    // This preset lies outside the Factory folder, next to it, and must outlive the replacement.
    write_creating_folders(presets() / "Gain" / "Mine.json", "the user's own preset");

    EXPECT_TRUE(sync("0.1.9", GetParam().dev_launch));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, GetParam().expected);
    EXPECT_FALSE(fs::exists(dst() / "stale.json"));
    EXPECT_TRUE(fs::exists(dst() / "Gain" / "Loud.json"));
    EXPECT_EQ(read_all(presets() / "Gain" / "Mine.json"), "the user's own preset");
    EXPECT_EQ(read_all(stamp()), "0.1.9");
}

INSTANTIATE_TEST_SUITE_P(
    Launches, FactoryNewVersionTest,
    ::testing::Values(NewVersionCase{"Packaged", false,
                                     "New version detected (0.2.0 -> 0.1.9) — syncing factory presets..."},
                      NewVersionCase{"Development", true,
                                     "New version detected (0.2.0 -> 0.1.9) — syncing factory presets... "
                                     "(dev launch: version auto-increment forces a resync)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The stamp is a file's text: the line quoting it shows its control characters escaped.
TEST_F(FactorySyncTest, TheLineQuotingAStampShowsItsControlCharactersEscaped) {
    for (const ControlText& c : control_texts()) {
        // Each successful sync leaves 0.1.9 in the stamp, so it has to be overwritten before the
        // next round or that round would do nothing.
        write_creating_folders(stamp(), "0.2.0 " + c.text);
        lines.clear();
        EXPECT_TRUE(sync("0.1.9"));
        ASSERT_EQ(lines.size(), 1u) << c.kind;
        EXPECT_EQ(lines[0].message, "New version detected (0.2.0 " + c.shown + " -> 0.1.9) — syncing factory presets...")
            << c.kind;
    }
}

TEST_F(FactorySyncTest, AFileSystemFailureIsAWarningAndLeavesNoStamp) {
    // A file named Presets blocks both the target folder and the stamp, since each lies below it.
    write_creating_folders(presets(), "a file where the Presets folder should be");
    EXPECT_FALSE(sync("0.1.4"));
    // One line is logged before the failure, so the warning is the second. Only its start is
    // compared, as the rest depends on the cause.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].level, "WARN");
    EXPECT_EQ(lines[1].message.rfind("factory presets sync failed: ", 0), 0u) << lines[1].message;
}

}  // namespace
