// Guarded slots: an exception in the handler becomes the tool-error report and the next
// call works; results and arguments pass through; Qt connects them to signals that carry
// more arguments than the handler takes.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QPushButton>

#include "helpers_app/guarded_slot.h"
#include "test_window_support.h"

using namespace window_test;

namespace {

// Runs handlers wrapped by guarded and guarded_call against a window opened by the harness, and
// checks both what comes back to the caller and what is added to the log. Counter::add counts the
// call before it may throw, so calls shows that a handler ran and total shows that it finished.
// The GuardedSlot fixture opens the window and notes the log's length first, so the tests compare
// only the lines their own handlers caused. Each caught exception is expected to add two lines: a
// report naming the handler, then a traceback.
struct Counter {
    int calls = 0;
    int total = 0;
    void add(int amount) {
        ++calls;
        if (amount < 0) throw std::invalid_argument("negative amount");
        total += amount;
    }
    int half(int value) {
        if (value % 2 != 0) throw std::domain_error("odd value");
        return value / 2;
    }
    std::string describe(const std::string& prefix) const { return prefix + std::to_string(total); }
    void bump() { ++calls; }
};

class GuardedSlot : public ::testing::Test {
protected:
    void SetUp() override {
        window = &harness.open();
        // Opening the window may log lines of its own, so their number is the offset from which
        // new_lines() starts.
        before = window->log_manager().records().size();
    }
    // "LEVEL message" of the lines logged since the test began.
    std::vector<std::string> new_lines() const {
        // One named copy supplies both iterators; taken from two separate calls they could belong
        // to different vectors.
        const std::vector<std::string> all = harness.lines();
        return {all.begin() + static_cast<long>(before), all.end()};
    }
    WindowHarness harness;
    MainAppWindow* window = nullptr;
    size_t before = 0;
};

TEST_F(GuardedSlot, AnExceptionIsReportedWithTheHandlersNameAndTheNextCallWorks) {
    Counter counter;
    auto add = pellisar::guarded(window->context(), &counter, &Counter::add, "_add");
    add(3);
    add(-1);
    add(4);
    // add(-1) is counted before it throws but never reaches the sum, so three calls leave 3 + 4 =
    // 7.
    EXPECT_EQ(counter.calls, 3);
    EXPECT_EQ(counter.total, 7);
    EXPECT_EQ(new_lines(), (std::vector<std::string>{"ERROR Tool error in _add: negative amount",
                                                     "ERROR Traceback:\n  std::invalid_argument: negative amount"}));
}

TEST_F(GuardedSlot, ResultsComeBackAndARaisingHandlerReturnsNothing) {
    Counter counter;
    counter.total = 5;
    auto half = pellisar::guarded(window->context(), &counter, &Counter::half, "_half");
    EXPECT_EQ(half(8), std::optional<int>(4));
    EXPECT_EQ(half(7), std::nullopt);
    // The const pointer checks that a const member function can be wrapped through an object that
    // is itself const.
    auto describe = pellisar::guarded(window->context(), &std::as_const(counter), &Counter::describe, "_describe");
    EXPECT_EQ(describe("total "), std::optional<std::string>("total 5"));
    // Only half(7) threw, which gives the two lines. The check is fatal because front() on an
    // empty list is undefined.
    ASSERT_EQ(new_lines().size(), 2u);
    EXPECT_EQ(new_lines().front(), "ERROR Tool error in _half: odd value");
}

TEST_F(GuardedSlot, ACallableTakesTheParametersItIsGiven) {
    int seen = 0;
    auto store = pellisar::guarded_call<int>(window->context(), "_store", [&seen](int value) {
        if (value == 0) throw std::runtime_error("zero");
        seen = value;
    });
    store(9);
    store(0);
    EXPECT_EQ(seen, 9);
    EXPECT_EQ(new_lines().front(), "ERROR Tool error in _store: zero");
    // A handler that throws something that is no std::exception is still caught.
    auto odd = pellisar::guarded_call<>(window->context(), "_odd", [] { throw 42; });
    odd();
    EXPECT_EQ(new_lines().size(), 4u);
    // Two exceptions give four lines, so index 2 is the second report. Searching backwards from
    // position 0 tests the start alone; the text after the colon stays open, since an int carries
    // no message.
    EXPECT_EQ(new_lines()[2].rfind("ERROR Tool error in _odd: ", 0), 0u);
}

TEST_F(GuardedSlot, QtConnectsItToASignalCarryingMoreArguments) {
    Counter counter;
    QPushButton button;
    // A button that is not checkable ignores toggle() and would emit no toggled signal.
    button.setCheckable(true);
    QObject::connect(&button, &QPushButton::toggled, &button,
                     pellisar::guarded(window->context(), &counter, &Counter::bump, "_bump"));
    QObject::connect(&button, &QPushButton::toggled, &button,
                     pellisar::guarded_call<bool>(window->context(), "_toggled", [](bool checked) {
                         if (checked) throw std::runtime_error("checked");
                     }));
    button.toggle();
    button.toggle();
    // The toggles send true and then false. bump drops the argument and runs both times, while the
    // other handler throws on true only, so a single exception is logged.
    EXPECT_EQ(counter.calls, 2);
    const std::vector<std::string> lines = new_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "ERROR Tool error in _toggled: checked");
}

}  // namespace
