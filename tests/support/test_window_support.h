#pragma once
// Shared by the window and editor tests: a recording editor behind the hosted-tool
// interface, and a harness that starts MainAppWindow over a fresh documents folder of its
// own, reads the log records and the files the window writes, and closes it through the
// event loop.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <nlohmann/json.hpp>

#include "app/app_context.h"
#include "app/hosted_tool.h"
#include "app/main_app_window.h"
#include "logger/log_manager.h"
#include "temp_dir.h"

namespace window_test {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using pellisar::AppContext;
using pellisar::HostedTool;
using pellisar::MainAppWindow;

// What the recording editor does and what happened to it.
struct ToolScript {
    bool throw_in_constructor = false;
    bool throw_in_on_load = false;
    bool throw_in_on_unload = false;
    bool throw_in_confirm = false;
    HostedTool::UnloadEnd unload_end = HostedTool::UnloadEnd::settled;
    bool hold_confirmation = false;  // keep on_ok / on_cancel for the test to call
    bool hold_job_end = false;       // keep cancel_job_then's `then`, as for a job still ending

    std::vector<std::string> calls;
    bool host_was_maximized_at_construction = false;
    QString host_title_at_construction;
    HostedTool::Callback held_ok;
    HostedTool::Callback held_cancel;
    HostedTool::Callback held_job_end;
};

class RecordingTool : public HostedTool {
public:
    RecordingTool(AppContext& context, QWidget* parent, ToolScript& script)
        : HostedTool(parent), _context(context), _script(script) {
        if (_script.throw_in_constructor) throw std::runtime_error("the canvas could not be built");
        _script.calls.push_back("constructed");
        if (QWidget* host = window()) {
            _script.host_was_maximized_at_construction = host->isMaximized();
            _script.host_title_at_construction = host->windowTitle();
        }
        _context.log(std::string("tool constructed"));
    }
    void on_load() override {
        _script.calls.push_back("on_load");
        if (_script.throw_in_on_load) throw std::runtime_error("tool state unreadable");
        _context.log(std::string("tool loaded"));
    }
    UnloadEnd on_unload() override {
        _script.calls.push_back("on_unload");
        _context.log(std::string("tool unloaded"));
        if (_script.throw_in_on_unload) throw std::runtime_error("audio engine stuck");
        return _script.unload_end;
    }
    void confirm_unload(Callback on_ok, Callback on_cancel) override {
        _script.calls.push_back("confirm_unload");
        if (_script.throw_in_confirm) throw std::runtime_error("document list corrupt");
        if (_script.hold_confirmation) {
            _script.held_ok = std::move(on_ok);
            _script.held_cancel = std::move(on_cancel);
            return;
        }
        on_ok();
    }
    void close_requested_again() override { _script.calls.push_back("close_requested_again"); }
    void cancel_job_then(Callback then) override {
        _script.calls.push_back("cancel_job_then");
        if (_script.hold_job_end) {
            _script.held_job_end = std::move(then);
            return;
        }
        then();
    }

private:
    AppContext& _context;
    ToolScript& _script;
};

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Queued log lines (and the view's update they queue in turn) and deferred deletions,
// delivered now.
inline void deliver() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class WindowHarness {
public:
    WindowHarness() {
        fs::create_directories(app_root());
        fs::create_directories(documents());
    }
    ~WindowHarness() {
        window.reset();
        deliver();
    }

    fs::path documents() const { return dir.path() / "Documents"; }
    fs::path app_root() const { return dir.path() / "app"; }
    fs::path user_folder() const { return documents() / "Talvenmark - Pellisar"; }
    fs::path settings_file() const { return user_folder() / "Talvenmark - Pellisar.json"; }
    fs::path log_file() const { return user_folder() / "Talvenmark - Pellisar.log"; }

    // Settings as a previous run would have left them.
    void write_settings(const Json& settings) const { write_text(settings_file(), settings.dump(2)); }
    Json saved_settings() const { return Json::parse(read_text(settings_file())); }

    // Starts the window with the recording editor (the window's own stand-in when
    // `use_stub`).
    MainAppWindow& open(bool use_stub = false) {
        if (use_stub) return open_with({});
        return open_with([this](AppContext& context, QWidget* parent) -> HostedTool* {
            return new RecordingTool(context, parent, script);
        });
    }
    // Starts the window hosting what `make_tool` builds (empty: the window's stand-in).
    MainAppWindow& open_with(pellisar::ToolFactory make_tool) {
        pellisar::WindowSetup setup;
        setup.documents_dir = documents();
        setup.app_root = app_root();
        setup.make_tool = std::move(make_tool);
        window = std::make_unique<MainAppWindow>(std::move(setup));
        deliver();
        return *window;
    }

    // The messages of the records so far, in order.
    std::vector<std::string> messages() const {
        deliver();
        std::vector<std::string> out;
        for (const auto& record : window->log_manager().records()) out.push_back(record.message.toStdString());
        return out;
    }
    // "LEVEL message" of the records so far.
    std::vector<std::string> lines() const {
        deliver();
        std::vector<std::string> out;
        for (const auto& record : window->log_manager().records()) {
            out.push_back(record.level.toStdString() + " " + record.message.toStdString());
        }
        return out;
    }
    // Index of the first message that starts with `prefix`, or -1.
    int index_of(const std::string& prefix) const {
        const std::vector<std::string> all = messages();
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        }
        return -1;
    }

    // Asks the window to close and runs the event loop's next turns.
    void close_window() {
        window->close();
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
        deliver();
    }

    TempDir dir;
    ToolScript script;
    std::unique_ptr<MainAppWindow> window;
};

}  // namespace window_test
