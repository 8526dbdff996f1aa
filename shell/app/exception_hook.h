#pragma once
// The last-resort exception handler: one process-wide hook that receives every exception
// escaping a handler run by the event loop (see PellisarApplication::notify), and the
// texts that describe an exception: its message and a traceback-like report.
//
// Threads: any thread may report (worker threads deliver events too); installing and
// removing a hook is for the GUI thread. The hook itself runs on the reporting thread.

#include <exception>
#include <functional>
#include <string>

namespace pellisar {

// Receives the exception and a line saying where it escaped (may be empty).
using UnhandledExceptionHandler = std::function<void(const std::exception_ptr& exc, const std::string& where)>;

// The message of an exception: what() of a std::exception, the text of a thrown
// string, else "unknown exception of type {type}". Never raises.
std::string exception_message(const std::exception_ptr& exc);

// A multi-line report of what C++ can tell about an exception: "Traceback:", then
// "{type}: {message}" of the exception and of every exception nested inside it
// (std::throw_with_nested), innermost last, then `where` when it is not empty.
// C++ keeps no call stack with an exception, so none is shown. Never raises.
std::string exception_trace(const std::exception_ptr& exc, const std::string& where = {});
// The same for an exception at hand (its dynamic type is named).
std::string exception_trace(const std::exception& exc, const std::string& where = {});

// The platform's default: writes the message and the trace to standard error.
void print_unhandled_exception(const std::exception_ptr& exc, const std::string& where);

// Hands an escaped exception to the installed hook, or to print_unhandled_exception when
// none is installed. An exception from the hook itself is printed, never raised.
void report_unhandled_exception(const std::exception_ptr& exc, const std::string& where);

// Installs a hook for its lifetime on top of the ones installed before. Destruction
// removes exactly this hook, wherever it sits, so a window that goes away leaves no
// dangling handler and the hooks below it stay as they were.
class UnhandledExceptionHook {
public:
    explicit UnhandledExceptionHook(UnhandledExceptionHandler handler);
    ~UnhandledExceptionHook();
    UnhandledExceptionHook(const UnhandledExceptionHook&) = delete;
    UnhandledExceptionHook& operator=(const UnhandledExceptionHook&) = delete;

    // Calls the hook installed before this one, ignoring its errors; false (nothing
    // called) when there is none, that is when the platform's default is below, which
    // would only print the exception a second time.
    bool call_previous(const std::exception_ptr& exc, const std::string& where) const;
};

}  // namespace pellisar
