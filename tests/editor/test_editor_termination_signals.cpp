// SIGTERM, SIGINT and SIGHUP sent to the editor from outside, as `kill`, Ctrl+C in a
// terminal, that terminal closing or a session manager sends them: the application runs
// as a child process (offscreen, its HOME a temporary folder, SDL on its disk driver).
// With nothing unsaved one signal ends it with its settings stored; with an unsaved edit
// it asks first, and a second signal ends it without touching the file. The deadlines
// only turn a hang into a failure. And the audio engine's start leaves the signals to the
// application.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/types.h>

#include "audio_engine/audio_engine.h"
#include "editor_e2e_support.h"
#include "engine_test_support.h"
#include "file_bytes.h"
#include "launched_editor.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using launched_editor::LaunchedEditor;

bool stored_geometry(const Json& settings) {
    return settings.is_object() && settings.contains("window_geometry") && settings["window_geometry"].is_string() &&
           !settings["window_geometry"].get<std::string>().empty();
}

TEST(EditorTerminationSignals, StartingTheAudioSubsystemLeavesTheTerminationSignalsAsTheyWere) {
    engine_fixture::ScopedEnv env;
    env.set("SDL_AUDIODRIVER", "dummy");
    const int numbers[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction before[3] {};
    for (int i = 0; i < 3; ++i) ::sigaction(numbers[i], nullptr, &before[i]);
    pellisar::AudioEngine engine;
    ASSERT_TRUE(engine.is_available());
    engine.list_output_devices();  // starts the subsystem
    ASSERT_TRUE(engine.last_error().isEmpty()) << engine.last_error().toStdString();
    for (int i = 0; i < 3; ++i) {
        struct sigaction now {};
        ::sigaction(numbers[i], nullptr, &now);
        EXPECT_EQ(now.sa_handler, before[i].sa_handler) << "signal " << numbers[i] << " was taken over";
    }
    engine.shutdown();
}

TEST(EditorTerminationSignals, OneSignalWithNothingUnsavedEndsTheEditorWithItsSettingsStored) {
    struct Case {
        const char* name;
        int signal_number;
    };
    for (const Case& c : {Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT}, Case{"SIGHUP", SIGHUP}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        LaunchedEditor editor(QStringLiteral(PELLISAR_EXECUTABLE), dir.path() / "home");
        ASSERT_TRUE(editor.wait_running_until([&] { return editor.logged("Pellisar ready."); }));
        editor.send(c.signal_number);
        ASSERT_TRUE(editor.ended()) << "still running after " << c.name;
        EXPECT_EQ(editor.exit_status(), QProcess::NormalExit);
        EXPECT_EQ(editor.exit_code(), 0);
        EXPECT_TRUE(editor.logged(std::string("[INFO] ") + c.name + " received: closing Pellisar."));
        EXPECT_TRUE(stored_geometry(editor.settings())) << "the close's settings were not stored";
    }
}

TEST(EditorTerminationSignals, WithAnUnsavedEditTheFirstSignalAsksAndTheSecondEndsWithoutTouchingTheFile) {
    struct Case {
        const char* name;
        int signal_number;
    };
    for (const Case& c : {Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path files = dir.path() / "files";
        fs::create_directories(files);
        editor_e2e::write_wav(files / "kick.wav", 48000);
        const std::string original = read_all(files / "kick.wav");

        LaunchedEditor editor(QStringLiteral(PELLISAR_EDITED_EXECUTABLE), dir.path() / "home",
                              QString::fromStdString((files / "kick.wav").string()));
        ASSERT_TRUE(editor.wait_running_until([&] { return editor.printed("edited"); }));
        editor.send(c.signal_number);
        ASSERT_TRUE(editor.wait_running_until([&] {
            return editor.logged(std::string("Unsaved changes wait for an answer; another ") + c.name +
                                 " ends Pellisar without saving them.");
        })) << "did not ask";
        EXPECT_EQ(editor.state(), QProcess::Running);

        editor.send(c.signal_number);
        ASSERT_TRUE(editor.ended()) << "still running after the second " << c.name;
        EXPECT_EQ(editor.exit_status(), QProcess::NormalExit);
        EXPECT_EQ(editor.exit_code(), 0);
        EXPECT_TRUE(editor.logged(std::string("[WARN] ") + c.name +
                                  " received again: ending Pellisar without saving the documents."));
        EXPECT_TRUE(stored_geometry(editor.settings())) << "the settings were not stored";
        EXPECT_EQ(read_all(files / "kick.wav"), original);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(files)) names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"kick.wav"});
    }
}

}  // namespace
