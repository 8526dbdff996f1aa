#pragma once
// The editor's executables started as a user starts them, for the tests that watch them
// from outside: a child process, offscreen, its HOME a temporary folder, SDL on its disk
// driver, GoogleTest's variables and the test application's own ones left out
// (helpers_app/user_environment.h). Killed when the object goes, if still running.
// The deadlines only turn a hang into a failure.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>
#include <sys/types.h>

#include "file_bytes.h"
#include "helpers_app/user_environment.h"

namespace launched_editor {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr int START_DEADLINE_MS = 120000;  // the sanitised editor's start, with room to spare
constexpr int END_DEADLINE_MS = 60000;

class LaunchedEditor {
public:
    // `extra` is added to the environment last (an empty value sets the variable empty).
    LaunchedEditor(const QString& program, const fs::path& home, const QString& edit_file = {},
                   const std::map<QString, QString>& extra = {})
        : _home(home) {
        fs::create_directories(home);
        QProcessEnvironment env = pellisar::user_environment();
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
        for (const auto& [key, value] : extra) env.insert(key, value);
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
    const std::string& printed_text() const { return _stdout; }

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

}  // namespace launched_editor
