// The settings store: registry defaults and order, load, the coalesced flush, the file
// format, and the handling of unreadable files (every copy kept, a link kept a link,
// values nested past the reader's bound), wrong types and unwritable folders, the sync of
// every write, and its writer thread: a slow sync never holds the GUI thread, the quit
// waits for its write, but not longer than its bound for a disk that does not answer, and
// a burst during a slow write ends with the newest copy.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <chrono>
#include <condition_variable>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "settings/settings_manager.h"
#include "bad_json_files.h"
#include "file_bytes.h"
#include "json_nesting.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using pellisar::SettingsManager;
using Json = nlohmann::ordered_json;

namespace {

// The files (device and inode) this process has synced, and the thread each sync ran on:
// every fsync of the program's own code lands in the wrapper below, which records the
// file and syncs it.
struct SettingsTestSync {
    dev_t dev;
    ino_t ino;
    std::thread::id thread;
};
std::mutex settings_test_synced_mutex;
std::vector<SettingsTestSync> settings_test_synced;

// The threads that synced `file` (as it stands now), in order.
std::vector<std::thread::id> settings_test_syncing_threads(const fs::path& file) {
    std::vector<std::thread::id> threads;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return threads;
    const std::lock_guard<std::mutex> lock(settings_test_synced_mutex);
    for (const SettingsTestSync& sync : settings_test_synced) {
        if (sync.dev == st.st_dev && sync.ino == st.st_ino) threads.push_back(sync.thread);
    }
    return threads;
}

bool settings_test_was_synced(const fs::path& file) { return !settings_test_syncing_threads(file).empty(); }

}  // namespace

extern "C" int fsync(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        const std::lock_guard<std::mutex> lock(settings_test_synced_mutex);
        settings_test_synced.push_back({st.st_dev, st.st_ino, std::this_thread::get_id()});
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

struct LogLine {
    std::string message;
    std::string level;
};

class SettingsTest : public ::testing::Test {
protected:
    fs::path path() const { return dir.path() / "Talvenmark - Pellisar.json"; }

    std::unique_ptr<SettingsManager> make_store(const fs::path& settings_path) {
        return std::make_unique<SettingsManager>(
            settings_path, [this](const std::string& m, const std::string& l) { lines.push_back({m, l}); });
    }
    std::unique_ptr<SettingsManager> make_store() { return make_store(path()); }

    std::vector<std::string> warnings() const {
        std::vector<std::string> result;
        for (const LogLine& line : lines) {
            if (line.level == "WARN") result.push_back(line.message);
        }
        return result;
    }

    TempDir dir;
    std::vector<LogLine> lines;
};

const std::vector<std::string> REGISTERED_KEYS = {
    "window_geometry",   "window_is_maximized", "window_is_fullscreen", "current_theme",
    "tooltips_enabled",  "check_updates_on_launch", "log_view_pinned", "log_view_visible",
    "log_window_geometry", "log_color_enabled", "log_show_info",       "log_show_warn",
    "log_show_error",    "recent_projects",     "recent_audio",        "last_open_dir",
    "last_save_dir",     "last_ir_dir",         "last_export_dir",     "audio_device_name",
    "audio_buffer_size", "master_volume",       "process_params",      "audio_input_name",
    "tool_state"};

TEST_F(SettingsTest, FirstLaunchWritesEveryDefaultInRegistryOrder) {
    auto store = make_store();
    store->load();

    const std::string text = read_all(path());
    const Json file = Json::parse(text);
    std::vector<std::string> keys;
    for (const auto& item : file.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, REGISTERED_KEYS);
    EXPECT_EQ(text.rfind("{\n  \"window_geometry\": null,\n  \"window_is_maximized\": false,\n", 0), 0u);
    EXPECT_NE(text.find("\n  \"recent_projects\": [],\n"), std::string::npos);
    EXPECT_NE(text.find("\n  \"current_theme\": \"Talvenmark Default\",\n"), std::string::npos);
    EXPECT_NE(text.find("\n  \"audio_buffer_size\": 1024,\n  \"master_volume\": 80,\n"), std::string::npos);
    EXPECT_EQ(text.back(), '}');
    EXPECT_EQ(folder_entries(path().parent_path()), (std::set<std::string>{path().filename().string()}));
    EXPECT_TRUE(lines.empty());
}

struct UnreadableCase {
    const char* name;
    std::string content;
    std::string reason_start;
};

class UnreadableSettingsTest : public SettingsTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableSettingsTest, KeepsTheFileAsBadAndFallsBackToDefaults) {
    const UnreadableCase& c = GetParam();
    write_all(path(), c.content);
    auto store = make_store();
    store->load();

    const std::vector<std::string> warns = warnings();
    ASSERT_EQ(warns.size(), 2u);
    EXPECT_EQ(warns[0].rfind("Settings file read error; falling back to defaults: " + c.reason_start, 0), 0u)
        << warns[0];
    EXPECT_NE(warns[1].find(".json.bad"), std::string::npos);
    EXPECT_EQ(read_all(path().string() + ".bad"), c.content);
    EXPECT_EQ(Json::parse(read_all(path())).size(), REGISTERED_KEYS.size());
    EXPECT_EQ(store->get("master_volume"), 80);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableSettingsTest,
    ::testing::Values(UnreadableCase{"ListRoot", "[]", "Settings JSON root must be an object"},
                      UnreadableCase{"TextRoot", "\"hello\"", "Settings JSON root must be an object"},
                      UnreadableCase{"Truncated", "{\"master_volume\": ", "'Talvenmark - Pellisar.json' ends too early"},
                      UnreadableCase{"Empty", "", "'Talvenmark - Pellisar.json' is empty"},
                      UnreadableCase{"NotUtf8", "{\"last_open_dir\": \"\xff\"}",
                                     "'Talvenmark - Pellisar.json' is not valid JSON at line 1, column 20"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, AFileThatIsNoJsonIsToldInPlainWordsNamingIt) {
    for (const BadJsonFile& bad : bad_json_files()) {
        write_all(path(), bad.text);
        lines.clear();
        auto store = make_store();
        store->load();

        const std::vector<std::string> warns = warnings();
        ASSERT_EQ(warns.size(), 2u) << bad.name;
        EXPECT_EQ(warns[0],
                  "Settings file read error; falling back to defaults: 'Talvenmark - Pellisar.json' " + bad.problem)
            << bad.name;
        for (const LogLine& line : lines) {
            EXPECT_EQ(parser_words_in(line.message), "") << bad.name << ": " << line.message;
        }
        EXPECT_EQ(store->get("master_volume"), 80) << bad.name;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path() != path()) fs::remove(entry.path());
        }
    }
}

TEST_F(SettingsTest, UnregisteredKeysAreDroppedAtLoadAndLeaveTheFileAtTheNextWrite) {
    write_all(path(), R"({"focus_mode": true, "master_volume": 42})");
    auto store = make_store();
    store->load();

    EXPECT_EQ(store->get("focus_mode", "caller default"), "caller default");
    EXPECT_EQ(store->get("master_volume"), 42);
    EXPECT_EQ(read_all(path()), R"({"focus_mode": true, "master_volume": 42})") << "a good load writes nothing";
    store->save();
    EXPECT_FALSE(Json::parse(read_all(path())).contains("focus_mode"));
}

TEST_F(SettingsTest, StoredNullIsReturnedInsteadOfTheCallersDefault) {
    auto store = make_store();
    store->load();
    EXPECT_TRUE(store->get("window_geometry", "x").is_null());
    EXPECT_EQ(store->get("never_set", "x"), "x");
}

struct StoredValueCase {
    const char* name;
    const char* key;
    Json stored;
    Json read_as;
    bool warns;
};

class StoredValueTest : public SettingsTest, public ::testing::WithParamInterface<StoredValueCase> {};

TEST_P(StoredValueTest, ReadsAsItsDefaultOrWithinRange) {
    const StoredValueCase& c = GetParam();
    Json file = Json::object();
    file[c.key] = c.stored;
    write_all(path(), file.dump());
    auto store = make_store();
    store->load();

    EXPECT_EQ(store->get(c.key), c.read_as);
    EXPECT_EQ(warnings().size(), c.warns ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Values, StoredValueTest,
    ::testing::Values(
        StoredValueCase{"VolumeAboveRange", "master_volume", 1000, 100, true},
        StoredValueCase{"VolumeBelowRange", "master_volume", -5, 0, true},
        StoredValueCase{"VolumeWholeReal", "master_volume", 55.0, 55, false},
        StoredValueCase{"VolumeRealRoundsHalfEven", "master_volume", 60.5, 60, false},
        StoredValueCase{"VolumeText", "master_volume", "loud", 80, true},
        StoredValueCase{"BufferZero", "audio_buffer_size", 0, 16, true},
        StoredValueCase{"FlagAsNumber", "tooltips_enabled", 0, true, true},
        StoredValueCase{"GeometryNumber", "window_geometry", 5, nullptr, true},
        StoredValueCase{"GeometryText", "window_geometry", "01d9", "01d9", false},
        StoredValueCase{"ThemeNull", "current_theme", nullptr, "Talvenmark Default", true},
        StoredValueCase{"RecentWithNonText", "recent_audio", Json::array({"a.wav", 3, "b.wav"}),
                        Json::array({"a.wav", "b.wav"}), true},
        StoredValueCase{"RecentNotAList", "recent_projects", "p.kzwave", Json::array(), true},
        StoredValueCase{"ParamsNotAnObject", "process_params", Json::array(), Json::object(), true},
        StoredValueCase{"ToolStateKept", "tool_state", Json{{"time_format", "samples"}},
                        Json{{"time_format", "samples"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, SetRefusesAWrongTypeAndClampsARange) {
    auto store = make_store();
    store->load();

    store->set("master_volume", "very loud");
    EXPECT_EQ(store->get("master_volume"), 80);
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_EQ(warnings()[0], "Settings: refused a value of the wrong type for 'master_volume'.");

    store->set("master_volume", 250);
    EXPECT_EQ(store->get("master_volume"), 100);

    store->set("last_open_dir", std::string("/tmp/\xff"));
    EXPECT_EQ(store->get("last_open_dir"), "");
    EXPECT_EQ(warnings().size(), 2u);
}

TEST_F(SettingsTest, ABurstOfChangesIsWrittenOnceByOneFlush) {
    auto store = make_store();
    store->load();
    const std::string before = read_all(path());

    // The burst's events are delivered between the changes, so a write made by a change
    // itself (or by an event it posted) would show at once.
    store->set("log_show_info", false);
    QCoreApplication::processEvents();
    EXPECT_EQ(read_all(path()), before) << "nothing is written before the flush";
    store->set("log_show_warn", false);
    QCoreApplication::processEvents();
    store->set("log_show_error", false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(store->flush_pending());
    EXPECT_EQ(read_all(path()), before) << "nothing is written before the flush";

    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->write_pending(); }, 60000));
    const Json file = Json::parse(read_all(path()));
    EXPECT_EQ(file["log_show_info"], false);
    EXPECT_EQ(file["log_show_warn"], false);
    EXPECT_EQ(file["log_show_error"], false);
}

TEST_F(SettingsTest, UnregisteredKeysSetDuringTheRunFollowTheRegistryInFirstSetOrder) {
    auto store = make_store();
    store->load();
    store->set("zeta", 1);
    store->set("alpha", 2);
    store->set("zeta", 3);
    store->save();

    const Json file = Json::parse(read_all(path()));
    std::vector<std::string> keys;
    for (const auto& item : file.items()) keys.push_back(item.key());
    std::vector<std::string> expected = REGISTERED_KEYS;
    expected.insert(expected.end(), {"zeta", "alpha"});
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(file["zeta"], 3);
}

TEST_F(SettingsTest, QuitWritesTheFileAgainOnceASettingWasSet) {
    auto store = make_store();
    store->load();
    store->set("log_color_enabled", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->write_pending(); }, 60000));
    fs::remove(path());

    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    ASSERT_TRUE(fs::exists(path()));
    EXPECT_EQ(Json::parse(read_all(path()))["log_color_enabled"], true);
}

TEST_F(SettingsTest, TextOutsideAsciiIsEscapedAndReadsBack) {
    auto store = make_store();
    store->load();
    store->set("recent_audio", Json::array({"/samples/caf\u00e9.wav"}));
    store->set("unregistered_level", std::nan(""));
    store->save();

    const std::string text = read_all(path());
    EXPECT_NE(text.find("\"/samples/caf\\u00e9.wav\""), std::string::npos);
    EXPECT_NE(text.find("\"unregistered_level\": null"), std::string::npos) << "NaN is written readably";
    auto reread = make_store();
    reread->load();
    EXPECT_EQ(reread->get("recent_audio")[0], "/samples/caf\u00e9.wav");
}

TEST_F(SettingsTest, AnUnwritableFolderKeepsSettingsInMemoryWithOneWarning) {
    write_all(dir.path() / "blocker", "a file where the user folder should be");
    auto store = make_store(dir.path() / "blocker" / "Talvenmark - Pellisar.json");

    ASSERT_NO_THROW(store->load());
    EXPECT_TRUE(store->save_error().has_value());
    EXPECT_EQ(store->get("master_volume"), 80);

    store->set("master_volume", 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->write_pending(); }, 60000));
    EXPECT_EQ(store->get("master_volume"), 30);
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_EQ(warnings()[0].rfind("Settings could not be saved to ", 0), 0u);
    EXPECT_THROW(store->save(), std::exception) << "an explicit save still reports to its caller";
}

TEST_F(SettingsTest, APendingChangeIsWrittenWhenTheStoreGoesAway) {
    auto store = make_store();
    store->load();
    store->set("last_save_dir", "/mnt/out");
    store.reset();
    EXPECT_EQ(Json::parse(read_all(path()))["last_save_dir"], "/mnt/out");
}

// The temporary file is synced before it is renamed over the settings file: the file
// that stands there afterwards is the one that was synced.
TEST_F(SettingsTest, EveryWriteOfTheFileIsSyncedBeforeItReplacesTheOldOne) {
    auto store = make_store();
    store->load();
    EXPECT_TRUE(settings_test_was_synced(path())) << "the first launch's defaults";
    store->set("master_volume", 31);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->write_pending(); }, 60000));
    EXPECT_EQ(Json::parse(read_all(path()))["master_volume"], 31);
    const std::vector<std::thread::id> flush_syncs = settings_test_syncing_threads(path());
    ASSERT_FALSE(flush_syncs.empty()) << "a flush";
    for (const std::thread::id thread : flush_syncs)
        EXPECT_NE(thread, std::this_thread::get_id()) << "the flush synced on the GUI thread";
    store->save();
    EXPECT_TRUE(settings_test_was_synced(path())) << "a save";
}

// Each start that finds the file unreadable keeps it under the next free name, so the
// copies of earlier starts stay as they were.
TEST_F(SettingsTest, EveryUnreadableFileIsKeptBesideTheEarlierCopies) {
    const std::vector<std::string> contents = {"{\"master_volume\": ", "[]", "not json at all"};
    const std::vector<std::string> kept = {".bad", ".bad.1", ".bad.2"};
    for (size_t start = 0; start < contents.size(); ++start) {
        write_all(path(), contents[start]);
        lines.clear();
        auto store = make_store();
        store->load();
        const std::vector<std::string> warns = warnings();
        ASSERT_EQ(warns.size(), 2u) << start;
        EXPECT_EQ(warns[1], "Settings: the unreadable file was kept as '" + path().string() + kept[start] + "'.");
        EXPECT_EQ(store->get("master_volume"), 80);
        EXPECT_EQ(Json::parse(read_all(path())).size(), REGISTERED_KEYS.size());
    }
    for (size_t copy = 0; copy < contents.size(); ++copy) {
        EXPECT_EQ(read_all(path().string() + kept[copy]), contents[copy]) << kept[copy];
    }
    std::set<std::string> expected = {path().filename().string()};
    for (const std::string& suffix : kept) expected.insert(path().filename().string() + suffix);
    EXPECT_EQ(folder_entries(dir.path()), expected);
}

// A settings file that is a link into another folder (kept with the user's other
// configuration, say) stays that link: the file it names is kept aside and then holds
// the defaults, and later writes go through the link as well.
TEST_F(SettingsTest, AnUnreadableLinkedFileIsKeptBesideItsTargetAndTheLinkStays) {
    const fs::path elsewhere = dir.path() / "dotfiles";
    fs::create_directories(elsewhere);
    const fs::path target = elsewhere / "pellisar.json";
    write_all(target, "{\"master_volume\": ");
    fs::create_symlink(target, path());

    auto store = make_store();
    store->load();
    const std::vector<std::string> warns = warnings();
    ASSERT_EQ(warns.size(), 2u);
    EXPECT_EQ(warns[1], "Settings: the unreadable file was kept as '" + target.string() + ".bad'.");
    ASSERT_TRUE(fs::is_symlink(path()));
    EXPECT_EQ(fs::read_symlink(path()), target);
    EXPECT_EQ(read_all(target.string() + ".bad"), "{\"master_volume\": ");
    EXPECT_EQ(Json::parse(read_all(target)).size(), REGISTERED_KEYS.size());
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"dotfiles", path().filename().string()}));

    store->set("master_volume", 12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->write_pending(); }, 60000));
    ASSERT_TRUE(fs::is_symlink(path()));
    EXPECT_EQ(Json::parse(read_all(target))["master_volume"], 12);
    EXPECT_EQ(folder_entries(elsewhere), (std::set<std::string>{"pellisar.json", "pellisar.json.bad"}));
}

// A stored value nested past the reader's bound, or a number no double holds, is the
// reader's own refusal: the whole file is unreadable, kept aside, and the defaults apply.
class DeepSettingsValueTest : public SettingsTest, public ::testing::WithParamInterface<DeepValue> {};

TEST_P(DeepSettingsValueTest, IsReadUpToTheBoundAndRefusedPastIt) {
    // The root object and "process_params" are two levels.
    const std::string text = R"({"master_volume": 42, "process_params": {"eq": )" + deep_value(GetParam(), 2) + "}}";
    write_all(path(), text);
    auto store = make_store();
    store->load();

    if (GetParam() == DeepValue::at_the_bound) {
        EXPECT_TRUE(lines.empty()) << lines.front().message;
        EXPECT_EQ(store->get("master_volume"), 42);
        EXPECT_EQ(store->get("process_params")["eq"], Json::parse(deep_value(GetParam(), 2)));
        EXPECT_EQ(read_all(path()), text) << "a good load writes nothing";
        return;
    }
    const std::string reason = GetParam() == DeepValue::number_1e999 ? NUMBER_1E999_REASON : too_deep_reason();
    const std::vector<std::string> warns = warnings();
    ASSERT_EQ(warns.size(), 2u);
    EXPECT_EQ(warns[0], "Settings file read error; falling back to defaults: 'Talvenmark - Pellisar.json' " + reason);
    EXPECT_EQ(read_all(path().string() + ".bad"), text);
    EXPECT_EQ(store->get("master_volume"), 80);
    EXPECT_EQ(store->get("process_params"), Json::object());
}

INSTANTIATE_TEST_SUITE_P(Values, DeepSettingsValueTest, ::testing::ValuesIn(ALL_DEEP_VALUES),
                         [](const auto& info) { return std::string(deep_value_name(info.param)); });

// The store's file writer with a sync that can be held: a held write waits until it is
// released (at most HOLD_BOUND, so a regressed store that waits on the GUI thread fails
// instead of hanging), then writes the file as the store would. It records the
// "master_volume" of every copy it was given, in order.
class SettingsWriteGate {
public:
    static constexpr std::chrono::seconds HOLD_BOUND{5};

    pellisar::SettingsWriter::FileWriter writer() {
        return [this](const fs::path& path, const std::string& text) {
            std::unique_lock lock(_mutex);
            _volumes.push_back(Json::parse(text)["master_volume"].get<int>());
            if (_held) {
                ++_waiting;
                _changed.notify_all();
                if (!_changed.wait_for(lock, HOLD_BOUND, [this] { return !_held; })) _timed_out = true;
                --_waiting;
            }
            lock.unlock();
            pellisar::write_settings_file(path, text);
        };
    }
    void hold() {
        const std::scoped_lock lock(_mutex);
        _held = true;
    }
    void release() {
        {
            const std::scoped_lock lock(_mutex);
            _held = false;
        }
        _changed.notify_all();
    }
    // Whether a write waits in the held sync now.
    bool waiting() {
        const std::scoped_lock lock(_mutex);
        return _waiting > 0;
    }
    bool wait_until_waiting() {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, HOLD_BOUND, [this] { return _waiting > 0; });
    }
    // Whether a held write was never released in time.
    bool timed_out() {
        const std::scoped_lock lock(_mutex);
        return _timed_out;
    }
    std::vector<int> volumes() {
        const std::scoped_lock lock(_mutex);
        return _volumes;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _held = false;
    int _waiting = 0;
    bool _timed_out = false;
    std::vector<int> _volumes;
};

class SettingsWriterTest : public SettingsTest {
protected:
    void SetUp() override {
        store = make_store();
        store->set_file_writer(gate.writer());
        store->load();  // the first launch's defaults, written at once
    }
    int volume_on_disk() const { return Json::parse(read_all(path()))["master_volume"].get<int>(); }

    SettingsWriteGate gate;
    std::unique_ptr<SettingsManager> store;
};

// The flush hands its copy over and returns: while the writer's sync is held, the GUI
// thread's loop keeps turning (its timer, not the writer, releases the sync here).
TEST_F(SettingsWriterTest, AFlushDeliversTheFileWhileTheGuiThreadKeepsTurning) {
    gate.hold();
    store->set("master_volume", 31);
    int turns_while_held = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (gate.waiting() && ++turns_while_held == 3) gate.release();
    });
    ticker.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->write_pending(); }, 60000));
    EXPECT_FALSE(gate.timed_out()) << "the GUI thread stood still while the settings file was synced";
    EXPECT_GE(turns_while_held, 3);
    EXPECT_EQ(volume_on_disk(), 31);
}

// The quit's write is waited for: when the quit notification returns, the file holds the
// last change, though the writer's sync was held for a while.
TEST_F(SettingsWriterTest, TheQuitWaitsForTheLastWrite) {
    store->set("master_volume", 44);
    gate.hold();
    std::thread releaser([this] {
        if (gate.wait_until_waiting()) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        gate.release();
    });
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    const int on_disk = volume_on_disk();
    releaser.join();
    EXPECT_EQ(on_disk, 44) << "the quit returned before its write";
    EXPECT_FALSE(store->flush_pending());
}

// Changes made while a write is held queue behind it: only the newest waiting copy is
// written next, and no copy lands after a newer one.
TEST_F(SettingsWriterTest, ABurstDuringASlowWriteEndsWithTheNewestCopyOnDisk) {
    gate.hold();
    store->set("master_volume", 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.waiting(); }, 60000));
    for (const int volume : {2, 3}) {
        store->set("master_volume", volume);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store->flush_pending(); }, 60000)) << volume;
    }
    EXPECT_EQ(volume_on_disk(), 80) << "the held write has not landed yet";
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->write_pending(); }, 60000));
    EXPECT_EQ(volume_on_disk(), 3);
    EXPECT_EQ(gate.volumes(), (std::vector<int>{80, 1, 3})) << "the defaults, the held copy, then the newest";
    EXPECT_FALSE(gate.timed_out());
}

// A sync that does not return while it holds, as a disk that does not answer: a write
// that enters it stays there until the test releases it, at its end. Its state is shared
// with the writer, so a writer thread the store let go may still use it after the store
// is gone. SAFETY_BOUND ends a hold, so a store that waits without a bound fails the
// test instead of hanging it.
class UnansweredSync {
public:
    static constexpr std::chrono::seconds SAFETY_BOUND{60};

    pellisar::SettingsWriter::FileWriter writer() const {
        return [state = _state](const fs::path& path, const std::string& text) {
            {
                std::unique_lock lock(state->mutex);
                if (state->holding) state->changed.wait_for(lock, SAFETY_BOUND, [&] { return !state->holding; });
            }
            pellisar::write_settings_file(path, text);
        };
    }
    void hold() {
        const std::scoped_lock lock(_state->mutex);
        _state->holding = true;
    }
    void release() {
        {
            const std::scoped_lock lock(_state->mutex);
            _state->holding = false;
        }
        _state->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool holding = false;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
};

// The writes of a quit: the window's save, the quit notification's flush, and the end of
// the store with a change still waiting for its flush.
enum class QuitWrite { window_save, quit_notification, end_of_store };

struct QuitWaitCase {
    const char* name;
    QuitWrite write;
    bool disk_answers;
};

const QuitWaitCase QUIT_WAIT_CASES[] = {
    {"WindowSaveOnAnAnsweringDisk", QuitWrite::window_save, true},
    {"WindowSaveOnADiskThatDoesNotAnswer", QuitWrite::window_save, false},
    {"QuitNotificationOnAnAnsweringDisk", QuitWrite::quit_notification, true},
    {"QuitNotificationOnADiskThatDoesNotAnswer", QuitWrite::quit_notification, false},
    {"EndOfTheStoreOnAnAnsweringDisk", QuitWrite::end_of_store, true},
    {"EndOfTheStoreOnADiskThatDoesNotAnswer", QuitWrite::end_of_store, false},
};

class SettingsQuitWaitTest : public SettingsTest, public ::testing::WithParamInterface<QuitWaitCase> {
protected:
    static constexpr std::chrono::milliseconds QUIT_WAIT{50};
    static constexpr char NOT_SAVED[] = "Settings may not be saved: the disk did not answer within 0.05 s.";

    void SetUp() override {
        store = make_store();
        store->set_file_writer(sync.writer());
        store->set_quit_wait(QUIT_WAIT);
        store->load();  // the first launch's defaults, written at once
    }
    int volume_on_disk() const { return Json::parse(read_all(path()))["master_volume"].get<int>(); }
    long not_saved_lines() const {
        const std::vector<std::string> warns = warnings();
        return std::count(warns.begin(), warns.end(), std::string(NOT_SAVED));
    }
    void run(QuitWrite write) {
        switch (write) {
            case QuitWrite::window_save:
                store->save();
                break;
            case QuitWrite::quit_notification:
                ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit",
                                                      Qt::DirectConnection));
                break;
            case QuitWrite::end_of_store:
                store.reset();
                break;
        }
    }

    UnansweredSync sync;
    std::unique_ptr<SettingsManager> store;
};

// The quit waits for its write on a disk that answers; on one that does not, it returns
// once its bound has passed, with one line that says so, and waits no more: the store
// ends without joining the writer. That writer, let go, writes the newest copy when the
// disk answers at last, using nothing of the store's.
TEST_P(SettingsQuitWaitTest, TheQuitWaitsForTheSettingsAtMostItsBound) {
    const QuitWaitCase& c = GetParam();
    store->set("master_volume", 44);
    if (!c.disk_answers) sync.hold();
    run(c.write);  // returning at all is what a disk that does not answer asks of it
    if (c.disk_answers) {
        EXPECT_EQ(volume_on_disk(), 44);
        EXPECT_EQ(not_saved_lines(), 0);
        sync.release();
        return;
    }
    // The store's end says nothing: the log may be gone by then.
    EXPECT_EQ(not_saved_lines(), c.write == QuitWrite::end_of_store ? 0 : 1);
    int newest = 44;
    if (store) {
        // A quit writes more than once (the notification, then the window's save): a later
        // write is not waited for again, nor reported again.
        store->set("master_volume", newest = 45);
        store->save();
        EXPECT_EQ(not_saved_lines(), 1);
        store.reset();
    }
    EXPECT_EQ(volume_on_disk(), 80) << "the held write landed";
    sync.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return volume_on_disk() == newest; }, 60000))
        << "the writer let go did not write the newest copy when the disk answered";
}

INSTANTIATE_TEST_SUITE_P(Writes, SettingsQuitWaitTest, ::testing::ValuesIn(QUIT_WAIT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
