#pragma once
// The system's log callable: log(message, level) with the levels "INFO", "WARN" and
// "ERROR" (any other level is recorded as "INFO"). Callable from any thread when it
// forwards to LogManager::log. Services take it as an optional argument; an empty one
// drops their messages.

#include <functional>
#include <string>

namespace pellisar {

using LogFn = std::function<void(const std::string& message, const std::string& level)>;

// Calls `log` when it is set; a helper for services whose log callable is optional.
inline void log_if(const LogFn& log, const std::string& message, const std::string& level) {
    if (log) log(message, level);
}

}  // namespace pellisar
