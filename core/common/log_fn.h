#pragma once
// The system's log callable: log(message, level) with the levels "INFO", "WARN" and
// "ERROR" (any other level is recorded as "INFO"). Callable from any thread when it
// forwards to LogManager::log. Services take it as an optional argument; an empty one
// drops their messages.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace pellisar {

using LogFn = std::function<void(const std::string& message, const std::string& level)>;

// Calls `log` when it is set; a helper for services whose log callable is optional.
inline void log_if(const LogFn& log, const std::string& message, const std::string& level) {
    if (log) log(message, level);
}

// A log callable for what may outlive the log it forwards to (a file store held by an
// undo step or a clipboard, read on any thread): `fn` hands out callables that reach
// the log until `close`, and nothing afterwards.
class LogLatch {
public:
    explicit LogLatch(LogFn log) : _state(std::make_shared<State>()) { _state->log = std::move(log); }
    ~LogLatch() { close(); }
    LogLatch(const LogLatch&) = delete;
    LogLatch& operator=(const LogLatch&) = delete;

    LogFn fn() const {
        return [state = _state](const std::string& message, const std::string& level) {
            // Recursive: a log that leads to another message on the same thread.
            const std::scoped_lock lock(state->mutex);
            log_if(state->log, message, level);
        };
    }
    // Waits for a message being passed on, then drops the log.
    void close() {
        const std::scoped_lock lock(_state->mutex);
        _state->log = {};
    }

private:
    struct State {
        std::recursive_mutex mutex;
        LogFn log;
    };
    std::shared_ptr<State> _state;
};

}  // namespace pellisar
