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
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr int START_DEADLINE_MS = 120000;  // the sanitised editor's start, with room to spare
constexpr int END_DEADLINE_MS = 60000;

class LaunchedEditor {
public:
    LaunchedEditor(const QString& program, const fs::path& home, const QString& edit_file = {}) : _home(home) {
        fs::create_directories(home);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& key : env.keys())
            if (key.startsWith(QLatin1String("GTEST_"))) env.remove(key);
        env.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home / ".config").string()));
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((home / ".local" / "share").string()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
        env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), QString::fromStdString((home / "played.raw").string()));
        env.insert(QStringLiteral("SDL_DISKAUDIODELAY"), QStringLiteral("0"));
        if (!edit_file.isEmpty()) env.insert(QStringLiteral("PELLISAR_TEST_EDIT_FILE"), edit_file);
        _process.setProcessEnvironment(env);
        _process.setProcessChannelMode(QProcess::SeparateChannels);
        // A test run started under `nohup` would pass its ignored SIGHUP on, and the
        // editor keeps an ignored SIGHUP ignored.
        _process.setChildProcessModifier([] { ::signal(SIGHUP, SIG_DFL); });
        _process.start(program, {});
    }
    ~LaunchedEditor() {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(END_DEADLINE_MS);
        }
    }

    fs::path user_folder() const { return _home / "Documents" / "Talvenmark - Pellisar"; }
    std::string log_text() const { return read_all(user_folder() / "Talvenmark - Pellisar.log"); }
    Json settings() const {
        return Json::parse(read_all(user_folder() / "Talvenmark - Pellisar.json"), nullptr, false);
    }

    // Waits while the process runs until `done`; false when it ended first or at the deadline.
    bool wait_running_until(const std::function<bool()>& done, int ms = START_DEADLINE_MS) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (_process.state() == QProcess::NotRunning || clock.elapsed() > ms) return false;
            _process.waitForReadyRead(50);
            _stdout += _process.readAllStandardOutput().toStdString();
        }
        return true;
    }
    bool logged(const std::string& text) const { return log_text().find(text) != std::string::npos; }
    bool printed(const std::string& text) const { return _stdout.find(text) != std::string::npos; }

    void send(int signal_number) { ::kill(static_cast<pid_t>(_process.processId()), signal_number); }
    bool ended() { return _process.waitForFinished(END_DEADLINE_MS); }
    int exit_code() const { return _process.exitCode(); }
    QProcess::ExitStatus exit_status() const { return _process.exitStatus(); }
    QProcess::ProcessState state() const { return _process.state(); }

private:
    fs::path _home;
    QProcess _process;
    std::string _stdout;
};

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
