/*
 * Sets up the process and the application window for benchmarks that drive the editor without a
 * running exec loop. The environment comes first, then the application object, then the window,
 * whose constructor turns the event loop by hand until start-up has settled. Later waits go
 * through the same kind of hand-turned loop.
 */
#include "editor_bench_window.h"

#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <stdexcept>


namespace pellisar::bench {
namespace {

constexpr int START_UP_SETTLE_MS = 300;

}  // namespace

void prepare_bench_environment(const std::filesystem::path& home) {
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    // Qt reads this when the application object is made; an empty value counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
}

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// timeout. A single long event handler can overrun the limit, as time is checked between turns.
bool run_loop_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

EditorBenchWindow::EditorBenchWindow(const std::filesystem::path& root) {
    WindowSetup setup;
    setup.documents_dir = root / "Documents";
    setup.app_root = root / "app";
    std::filesystem::create_directories(*setup.documents_dir);
    std::filesystem::create_directories(*setup.app_root);
    setup.make_tool = make_pellisar_tool;
    _window = std::make_unique<MainAppWindow>(std::move(setup));
    _tool = qobject_cast<PellisarTool*>(_window->tool());
    if (!_tool) throw std::runtime_error("the window holds no editor");
    if (!_window->isVisible()) _window->show();
    // The start-up's queued calls (on_load, the first layout) before anything is timed.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < START_UP_SETTLE_MS) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

EditorBenchWindow::~EditorBenchWindow() {
    _window.reset();
    // Objects given to deleteLater wait for an event loop, so they are delivered here, after the
    // window's own teardown may have posted more.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace pellisar::bench
