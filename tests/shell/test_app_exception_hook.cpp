// The last-resort exception path: the texts made of an exception, the stack of installed
// hooks, the application's guarded event delivery, and the window's own hook.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "app/exception_hook.h"
#include "test_window_support.h"

using namespace window_test;
using pellisar::exception_message;
using pellisar::exception_trace;
using pellisar::UnhandledExceptionHook;

namespace {

// Throws chosen exceptions and checks how the last-resort path describes, routes and logs them.
// The helper below turns a throwing lambda into an exception_ptr, which the tests hand to the text
// functions, to report_unhandled_exception or straight to a hook. Constructing an
// UnhandledExceptionHook installs it and destroying it takes it out, so the scopes in each test
// decide which hook is current. The recording lambdas capture locals by reference, so each record
// is declared before the hook that fills it. The timer tests throw inside Qt's event delivery
// instead, and the window tests read the resulting log lines.
template <class Thrower>
std::exception_ptr caught(Thrower thrower) {
    try {
        thrower();
    } catch (...) {
        return std::current_exception();
    }
    // Reached only when the thrower returns normally, so a null result means that nothing was
    // thrown.
    return nullptr;
}

// The two lists run in parallel only for hooks that fill both; a hook that ignores the place
// leaves wheres empty.
struct Recorded {
    std::vector<std::string> messages;
    std::vector<std::string> wheres;
};

// Has no what() to read, so its message has to be built from the type's name.
struct NotAStdException {};

TEST(ExceptionText, MessagesOfEveryKindOfThrow) {
    struct Case {
        std::exception_ptr exc;
        std::string message;
        std::string trace;
    };
    // A thrown std::string serves as its own message, while a type with no text gets "unknown
    // exception of type" and its name. That whole message then follows the type name again in the
    // trace, which is why the name appears twice in the last row.
    const std::vector<Case> cases = {
        {caught([] { throw std::runtime_error("disk full"); }), "disk full", "Traceback:\n  std::runtime_error: disk full"},
        {caught([] { throw std::out_of_range("frame 9"); }), "frame 9", "Traceback:\n  std::out_of_range: frame 9"},
        {caught([] { throw std::string("plain text"); }), "plain text", "Traceback:\n  std::string: plain text"},
        {caught([] { throw NotAStdException{}; }), "unknown exception of type (anonymous namespace)::NotAStdException",
         "Traceback:\n  (anonymous namespace)::NotAStdException: unknown exception of type "
         "(anonymous namespace)::NotAStdException"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exception_message(c.exc), c.message);
        EXPECT_EQ(exception_trace(c.exc), c.trace);
    }
}

TEST(ExceptionText, TheTraceFollowsNestedCausesAndEndsWithWhere) {
    const std::exception_ptr exc = caught([] {
        try {
            throw std::invalid_argument("bad chunk size");
        } catch (...) {
            // Must run inside the catch block: throw_with_nested stores the exception being
            // handled as the cause of the new one. The message is then the outer text alone, and
            // the cause shows up only in the trace.
            std::throw_with_nested(std::runtime_error("open failed"));
        }
    });
    EXPECT_EQ(exception_message(exc), "open failed");
    const std::string trace = exception_trace(exc, "while Qt delivered a Timer event to a QTimer");
    // rfind with position 0 can match only at the start, so this is a prefix test. The outer
    // type's name is left unchecked because throw_with_nested throws an unspecified type derived
    // from runtime_error.
    EXPECT_EQ(trace.rfind("Traceback:\n  ", 0), 0u);
    EXPECT_NE(trace.find("open failed\n  caused by std::invalid_argument: bad chunk size\n"
                         "  while Qt delivered a Timer event to a QTimer"),
              std::string::npos)
        << trace;
}

TEST(ExceptionHooks, TheNewestHookReceivesAndCanCallTheOneBefore) {
    Recorded outer;
    Recorded inner;
    {
        UnhandledExceptionHook first([&](const std::exception_ptr& exc, const std::string& where) {
            outer.messages.push_back(exception_message(exc));
            outer.wheres.push_back(where);
        });
        // With no older hook to call, call_previous returns false. It does not run the hook's own
        // handler either: outer still holds just "tick" further down.
        EXPECT_FALSE(first.call_previous(caught([] { throw std::runtime_error("x"); }), ""));  // the default below
        // The handler needs to name the hook it belongs to, which does not exist until the
        // constructor returns. The pointer is therefore filled in afterwards, and must be set
        // before anything is reported.
        UnhandledExceptionHook* second_ptr = nullptr;
        UnhandledExceptionHook second([&](const std::exception_ptr& exc, const std::string& where) {
            inner.messages.push_back(exception_message(exc));
            second_ptr->call_previous(exc, where);
        });
        second_ptr = &second;
        // The report goes to second, which records "tick" and calls the previous hook; first then
        // records the same message along with the place "in a timer".
        pellisar::report_unhandled_exception(caught([] { throw std::runtime_error("tick"); }), "in a timer");
        EXPECT_EQ(inner.messages, std::vector<std::string>{"tick"});
        EXPECT_EQ(outer.messages, std::vector<std::string>{"tick"});
        EXPECT_EQ(outer.wheres, std::vector<std::string>{"in a timer"});
    }
    // Both gone: the default prints and nothing recorded gets more.
    testing::internal::CaptureStderr();
    pellisar::report_unhandled_exception(caught([] { throw std::runtime_error("late"); }), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unhandled exception: late"), std::string::npos);
    // Still the one entry from "tick", so a destroyed hook is no longer called.
    EXPECT_EQ(outer.messages.size(), 1u);
}

TEST(ExceptionHooks, RemovingAnOlderHookKeepsTheNewerOneInstalled) {
    Recorded newer;
    // Held by pointer so that it can be destroyed before the newer hook, against the usual reverse
    // order of scopes.
    auto older = std::make_unique<UnhandledExceptionHook>([](const std::exception_ptr&, const std::string&) {});
    UnhandledExceptionHook newest([&](const std::exception_ptr& exc, const std::string&) {
        newer.messages.push_back(exception_message(exc));
    });
    older.reset();
    // The removed hook has also left the chain, so the newer one finds nothing before it.
    EXPECT_FALSE(newest.call_previous(caught([] { throw 1; }), ""));
    pellisar::report_unhandled_exception(caught([] { throw std::runtime_error("still here"); }), "");
    EXPECT_EQ(newer.messages, std::vector<std::string>{"still here"});
}

TEST(ExceptionHooks, AnExceptionEscapingATimerIsReportedAndTheLoopGoesOn) {
    Recorded seen;
    UnhandledExceptionHook hook([&](const std::exception_ptr& exc, const std::string& where) {
        seen.messages.push_back(exception_message(exc));
        seen.wheres.push_back(where);
    });
    QObject owner;
    bool later_timer_ran = false;
    // The exception leaves the slot while the event is being delivered, so it reaches the hook
    // only if the application catches it there. The second timer shows that delivery continues
    // afterwards.
    QTimer::singleShot(0, &owner, [] { throw std::runtime_error("tick failed"); });
    QTimer::singleShot(0, &owner, [&] { later_timer_ran = true; });
    QCoreApplication::processEvents();
    // A second pass gives a timer that the first one did not deliver another chance to run before
    // the checks.
    QCoreApplication::processEvents();

    ASSERT_EQ(seen.messages, std::vector<std::string>{"tick failed"});
    // Only the start is compared, leaving the event and receiver names open; the full text is
    // printed on failure.
    EXPECT_EQ(seen.wheres.front().rfind("while Qt delivered a ", 0), 0u) << seen.wheres.front();
    EXPECT_TRUE(later_timer_ran);
}

TEST(WindowExceptionHook, UnhandledExceptionsGiveTwoErrorLinesAndReachTheEarlierHook) {
    Recorded earlier;
    // Installed before the window opens, so it sits beneath the window's own hook and is reached
    // only when that one passes the exception on.
    UnhandledExceptionHook installed_before([&](const std::exception_ptr& exc, const std::string&) {
        earlier.messages.push_back(exception_message(exc));
    });
    WindowHarness harness;
    MainAppWindow& window = harness.open();
    // Opening the window may log lines of its own, so the new ones are counted from here.
    const size_t before = window.log_manager().records().size();

    QTimer::singleShot(0, &window, [] { throw std::runtime_error("meter overflow"); });
    QCoreApplication::processEvents();
    const std::vector<std::string> lines = harness.lines();

    // Fatal on a mismatch, because the checks below index into lines.
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_EQ(lines[before], "ERROR Unhandled exception: meter overflow");
    EXPECT_EQ(lines[before + 1].rfind("ERROR Traceback:\n  std::runtime_error: meter overflow\n  while Qt delivered a ",
                                      0),
              0u)
        << lines[before + 1];
    EXPECT_EQ(earlier.messages, std::vector<std::string>{"meter overflow"});
    EXPECT_TRUE(window.isVisible());

    // With the window gone, the hook installed before it is the current one again.
    harness.window.reset();
    pellisar::report_unhandled_exception(caught([] { throw std::runtime_error("after"); }), "");
    EXPECT_EQ(earlier.messages.back(), "after");
}

TEST(WindowExceptionHook, ToolErrorsNameWhereTheyHappened) {
    WindowHarness harness;
    MainAppWindow& window = harness.open();
    const size_t before = window.log_manager().records().size();
    // Given a place, the first line reads "Tool error in" that place. The trace line does not
    // repeat it, unlike the trace of an exception caught during event delivery.
    window.context().handle_exception(caught([] { throw std::runtime_error("no device"); }), "_on_audio_device_selected");
    window.context().handle_exception(std::logic_error("bad state"));
    const std::vector<std::string> lines = harness.lines();
    // Two calls with two lines each, the message and then its trace.
    ASSERT_EQ(lines.size(), before + 4);
    EXPECT_EQ(lines[before], "ERROR Tool error in _on_audio_device_selected: no device");
    EXPECT_EQ(lines[before + 1], "ERROR Traceback:\n  std::runtime_error: no device");
    EXPECT_EQ(lines[before + 2], "ERROR Tool error: bad state");
    EXPECT_EQ(lines[before + 3], "ERROR Traceback:\n  std::logic_error: bad state");
}

}  // namespace
