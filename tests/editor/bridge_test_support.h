#pragma once
// Helpers of the bridge and modal job tests: a one-thread pool per test, waiting for
// queued signals on the GUI thread, a latch workers wait on, and a store whose scan
// the test scripts.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <memory>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "sample_store/store.h"

namespace bridge_fixture {

// Runs the GUI thread's events until `done` holds or `ms` passed; true when it held.
inline bool process_until(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Records every emission of `signal` on the GUI thread (a queued connection; a signal
// spy would record on the emitting worker thread, racing the test's reads).
template <class Sender, class... Args>
auto record(Sender* sender, void (Sender::*signal)(Args...)) {
    using Call = std::tuple<std::decay_t<Args>...>;
    auto calls = std::make_shared<std::vector<Call>>();
    QObject::connect(sender, signal, sender, [calls](Args... args) { calls->emplace_back(args...); },
                     Qt::QueuedConnection);
    return calls;
}

class Latch {
public:
    void open() { _open.store(true); }
    // Waits until opened; false after `ms` (so a failing test never hangs a worker).
    bool wait(int ms = 60000) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!_open.load()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    std::atomic<bool> _open{false};
};

// A store without samples whose scan runs a scripted function.
class ScriptedStore final : public pellisar::Store {
public:
    using Script = std::function<bool(const pellisar::CancelToken*, const pellisar::ScanProgress&)>;
    explicit ScriptedStore(Script script) : pellisar::Store(1, 0), _script(std::move(script)) {}
    std::string_view kind() const override { return "memory"; }
    int64_t read_into(int64_t, pellisar::BlockView) const override { return 0; }
    bool scan_pyramid(const pellisar::CancelToken* token, const pellisar::ScanProgress& progress) const override {
        return _script(token, progress);
    }

private:
    Script _script;
};

}  // namespace bridge_fixture
