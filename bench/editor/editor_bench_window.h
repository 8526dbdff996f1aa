#pragma once
// The application window with the editor in its tool area, for the editor's benchmarks:
// HOME and the user folder in a temporary folder of its own, SDL's disk audio driver
// writing to /dev/null, the window shown (offscreen unless a platform is set) and its
// start-up delivered.

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>

#include "app/main_app_window.h"
#include "main/pellisar_tool.h"

namespace pellisar::bench {

class EditorBenchWindow {
public:
    // `root` must exist and stay while the window lives.
    explicit EditorBenchWindow(const std::filesystem::path& root);
    ~EditorBenchWindow();
    EditorBenchWindow(const EditorBenchWindow&) = delete;
    EditorBenchWindow& operator=(const EditorBenchWindow&) = delete;

    MainAppWindow& window() const { return *_window; }
    PellisarTool& tool() const { return *_tool; }

private:
    std::unique_ptr<MainAppWindow> _window;
    PellisarTool* _tool = nullptr;
};

// Sets HOME, the platform (offscreen unless one is set) and SDL's disk audio driver
// (to /dev/null): called before the application object is made.
void prepare_bench_environment(const std::filesystem::path& home);

// Runs the event loop until `done` or `timeout_ms`; false on timeout.
bool run_loop_until(const std::function<bool()>& done, int timeout_ms);

}  // namespace pellisar::bench
