// The modal job runner behind its overlay card, and the busy guard. The runner's nested
// event loop runs while the test acts through timers on the GUI thread, as a user would.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bridge_test_support.h"
#include "common/regular_file.h"
#include "engine_test_support.h"
#include "main/busy_guard.h"
#include "main/modal_job_runner.h"
#include "nodes/open_document.h"
#include "overlay_ui/overlay_prompt.h"
#include "temp_dir.h"

using namespace pellisar;
using namespace bridge_fixture;

namespace {

using LogLine = std::pair<std::string, std::string>;  // (level, message)

// Each test queues its GUI-side action with `during_job`, then calls `run_modal_job`, which blocks
// the test body in a nested event loop. The action fires inside that loop, records what it sees in
// locals, and releases or cancels the job so the call can return. The outcome, `_log` and
// `_refreshes` are checked afterwards.
class ModalJobs : public ::testing::Test {
protected:
    // The runner gets pointers to the window and the pool, and callbacks that write to `_log` and
    // `_refreshes` through `this`. All of these are therefore declared before `_runner`.
    ModalJobs()
        : _runner(&_window, &_pool,
                  [this](const std::string& message, const std::string& level) { _log.push_back({level, message}); },
                  [this] { return &_view; }, [this] { ++_refreshes; }) {
        // With one thread, a job held on its latch occupies the whole pool, and no second work
        // function can run beside it.
        _pool.setMaxThreadCount(1);
        // Qt scales the blurred backdrop on its global pool. With one thread there, no two
        // of its threads join the pool's list of idle threads, which Qt guards with a lock
        // the sanitizer cannot see.
        _global_threads = QThreadPool::globalInstance()->maxThreadCount();
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        _window.resize(240, 160);
        // The view is a member as well as a child of the window. Being declared after `_window`,
        // it is destroyed first and leaves the parent's child list; in the other order the window
        // would delete an object that was never on the heap.
        _view.setParent(&_window);
        _view.resize(240, 160);
        _window.show();
    }
    ~ModalJobs() override {
        // The destructor body runs before any member is destroyed, so the work has finished while
        // the runner and the widgets still exist.
        _pool.waitForDone();
        // The global pool belongs to the whole process, so its thread count is put back for the
        // tests that follow.
        QThreadPool::globalInstance()->setMaxThreadCount(_global_threads);
    }

    // Runs `action` on the GUI thread once the job is under way (inside the nested loop).
    void during_job(std::function<void()> action, int delay_ms = 0) {
        // Call this before `run_modal_job`, which blocks the test body. A zero delay means the
        // next pass of an event loop, and that is the runner's nested one. With `_window` as
        // context, the action is dropped if the window goes first.
        QTimer::singleShot(delay_ms, &_window, std::move(action));
    }
    // Finds the button by its visible text, ignoring case. Returns null when the runner has no
    // overlay or no button carries that text.
    QPushButton* cancel_button() const {
        if (!_runner.overlay()) return nullptr;
        for (QPushButton* b : _runner.overlay()->findChildren<QPushButton*>())
            if (b->text().compare(QStringLiteral("Cancel"), Qt::CaseInsensitive) == 0) return b;
        return nullptr;
    }
    // Counts only the prompts on screen, so a card that was hidden but not yet deleted does not
    // count.
    int overlays_shown() const {
        int n = 0;
        for (auto* o : _window.findChildren<OverlayPrompt*>())
            if (o->is_shown()) ++n;
        return n;
    }

    QWidget _window;
    QWidget _view;
    QThreadPool _pool;
    int _global_threads = 0;
    // Stored as (level, message), the reverse of the order in which the runner's callback receives
    // them.
    std::vector<LogLine> _log;
    // One run counts two refreshes: 1 while the job is held, 2 once the call has returned.
    int _refreshes = 0;
    ModalJobRunner _runner;
};

// A work function that waits for the latch, checking its token every millisecond.
JobWorkFn waits_for(Latch& latch, bool checks_token = true) {
    return [&latch, checks_token](const CancelToken& token, const JobProgressFn&) -> std::any {
        while (!latch.wait(1)) {
            // On a latch that is never opened, the exception this throws after a cancel is the
            // only way out of the loop. Without the check the work ignores a cancel and ends when
            // the latch opens.
            if (checks_token) token.check("Job");
        }
        return std::any(std::string("done"));
    };
}

}  // namespace

TEST_F(ModalJobs, SuccessReturnsTheResultBehindTheCard) {
    Latch latch;
    bool shown = false, running = false;
    QString title_text;
    during_job([&] {
        shown = _runner.overlay() && _runner.overlay()->is_shown();
        running = _runner.job_running() && _runner.job_token();
        // An EXPECT with an `if`, not an ASSERT: an early return from this callback would skip
        // `latch.open()` and leave the runner waiting for a job that cannot end.
        EXPECT_TRUE(_runner.progress_bar());
        if (_runner.progress_bar()) {
            EXPECT_EQ(_runner.progress_bar()->maximum(), 1000);
            EXPECT_EQ(_runner.progress_bar()->value(), 0);
            EXPECT_TRUE(_runner.progress_bar()->isTextVisible());
        }
        EXPECT_EQ(_refreshes, 1) << "the edit row was refreshed as the job started";
        EXPECT_NE(_view.graphicsEffect(), nullptr) << "the view on screen is blurred";
        // Opened last, so everything above is read while the job is certainly still held.
        latch.open();
    });
    const ModalJobOutcome outcome = _runner.run_modal_job("Normalize", "Working…", waits_for(latch));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(running);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(std::any_cast<std::string>(outcome.result), "done");
    EXPECT_TRUE(outcome.reason.isEmpty());
    EXPECT_TRUE(_log.empty()) << "the caller logs its own success";
    EXPECT_FALSE(_runner.job_running());
    EXPECT_FALSE(_runner.job_token());
    EXPECT_EQ(_refreshes, 2);
    EXPECT_EQ(overlays_shown(), 0);
}

TEST_F(ModalJobs, SecondJobWhileOneRunsIsBusy) {
    Latch latch;
    ModalJobOutcome second;
    // Starts at a count that cannot occur, so a callback that never ran fails the check for 1.
    int overlays_during = -1;
    during_job([&] {
        // A re-entrant call from inside the first job's nested loop. It has to return at once: the
        // pool's only thread is held by the first job, whose latch opens two lines further down.
        second = _runner.run_modal_job("Second", "", [](const CancelToken&, const JobProgressFn&) { return std::any(); });
        overlays_during = overlays_shown();
        latch.open();
    });
    const ModalJobOutcome first = _runner.run_modal_job("First", "", waits_for(latch));
    EXPECT_TRUE(first.ok);
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.reason, "busy");
    EXPECT_EQ(overlays_during, 1) << "no second card";
    EXPECT_TRUE(_log.empty());
}

TEST_F(ModalJobs, CancelAndEscapeCancelTheJob) {
    for (const bool escape : {false, true}) {
        _log.clear();
        // Never opened, so the job can end only by noticing the cancel through its token.
        Latch never;
        bool gone_at_once = false, still_running = false, refused = false;
        // The lookup gives no document, so a refusal can come only from the running job and not
        // from a scan.
        BusyGuard guard([this] { return _runner.job_running(); }, [](int) { return nullptr; }, {});
        during_job([&] {
            if (escape) {
                // `sendEvent` delivers before it returns and does not take ownership, so the event
                // can live on the stack.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(_runner.overlay(), &press);
            } else {
                ASSERT_TRUE(cancel_button());
                cancel_button()->click();
            }
            // Read in the same callback as the cancel: the card has to disappear within the click
            // or key press itself, while the job still counts as running.
            gone_at_once = overlays_shown() == 0;
            still_running = _runner.job_running();
            refused = guard.block_if_busy(1, "Gain");
        });
        const ModalJobOutcome outcome = _runner.run_modal_job("Gain", "", waits_for(never));
        EXPECT_TRUE(gone_at_once) << escape;
        EXPECT_TRUE(still_running) << "the runner waits for the job to report";
        EXPECT_TRUE(refused) << "editing commands are refused silently meanwhile";
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.reason, "cancelled");
        ASSERT_EQ(_log.size(), 1u);
        EXPECT_EQ(_log[0], (LogLine{"INFO", "Gain: cancelled."}));
        EXPECT_FALSE(_runner.job_running());
    }
}

TEST_F(ModalJobs, ResultArrivingAfterCancelIsACancellationUnlessItStands) {
    // The work function never looks at its token and finishes after the user cancelled:
    // the edit it returns must not be pushed, so the runner reports a cancellation. Work
    // whose effect stands once done (a file in place) is a success, without a line.
    for (const auto late : {ModalJobRunner::LateResult::cancelled, ModalJobRunner::LateResult::kept}) {
        const bool kept = late == ModalJobRunner::LateResult::kept;
        SCOPED_TRACE(kept ? "kept" : "cancelled");
        _log.clear();
        Latch latch;
        during_job([&] {
            ASSERT_TRUE(cancel_button());
            cancel_button()->click();
            // Opened after the click, so the result always arrives later than the cancel.
            latch.open();
        });
        const ModalJobOutcome outcome = _runner.run_modal_job("Save", "", waits_for(latch, false), late);
        EXPECT_FALSE(_runner.job_running());
        if (kept) {
            ASSERT_TRUE(outcome.ok);
            EXPECT_EQ(std::any_cast<std::string>(outcome.result), "done");
            EXPECT_TRUE(_log.empty());
            continue;
        }
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.reason, "cancelled");
        // The work did return "done"; the runner drops it, so a caller cannot apply it by mistake.
        EXPECT_FALSE(outcome.result.has_value());
        ASSERT_EQ(_log.size(), 1u);
        EXPECT_EQ(_log[0], (LogLine{"INFO", "Save: cancelled."}));
    }
}

TEST_F(ModalJobs, FailureLogsTwoErrorLines) {
    const ModalJobOutcome outcome = _runner.run_modal_job(
        "Reverb", "", [](const CancelToken&, const JobProgressFn&) -> std::any { throw std::runtime_error("no memory left"); });
    EXPECT_FALSE(outcome.ok);
    // The reason opens with the exception's `what()` on a line of its own, with more text after
    // it. The short form goes into the first log line, the whole reason into the second.
    EXPECT_TRUE(outcome.reason.startsWith("no memory left\n"));
    ASSERT_EQ(_log.size(), 2u);
    EXPECT_EQ(_log[0], (LogLine{"ERROR", "Reverb failed: no memory left"}));
    EXPECT_EQ(_log[1].first, "ERROR");
    EXPECT_EQ(QString::fromStdString(_log[1].second), outcome.reason);
}

// A path that is not a regular file is bad input, not a fault: one WARN line in the
// refusal's own words, with no trace.
TEST_F(ModalJobs, ARefusalOfAPathThatIsNotARegularFileLogsOneWarnLine) {
    const ModalJobOutcome outcome =
        _runner.run_modal_job("Saving", "", [](const CancelToken&, const JobProgressFn&) -> std::any {
            throw NotRegularFileError("/some/folder/null.wav");
        });
    EXPECT_FALSE(outcome.ok);
    // Only the file name is quoted: "/some/folder/null.wav" becomes 'null.wav'. The reason has no
    // further lines, unlike that of an ordinary failure.
    EXPECT_EQ(outcome.reason, "'null.wav' is not a regular file");
    EXPECT_FALSE(outcome.result.has_value());
    EXPECT_EQ(_log, (std::vector<LogLine>{{"WARN", "Saving failed: 'null.wav' is not a regular file"}}));
}

TEST_F(ModalJobs, CancelBeforeTheFirstCheck) {
    during_job([&] { cancel_button()->click(); });
    Latch never;
    const ModalJobOutcome outcome = _runner.run_modal_job("Fade In", "", waits_for(never));
    EXPECT_EQ(outcome.reason, "cancelled");
    EXPECT_EQ(_log.size(), 1u);
    // The second refresh comes on the cancelled path too; without it the edit row would stay as
    // the job's start left it.
    EXPECT_EQ(_refreshes, 2) << "the edit row is enabled again";
}

TEST_F(ModalJobs, ProgressMovesTheBar) {
    // The bar runs from 0 to 1000 and the fraction is cut, not rounded: 0.9999 gives 999.9 and
    // shows 999, so a full bar means a finished job. Fractions outside 0 to 1 are clamped: 1.7
    // shows 1000 and -3.0 shows 0.
    const struct {
        double fraction;
        int value;
    } cases[] = {{0.25, 250}, {0.9999, 999}, {1.7, 1000}, {-3.0, 0}};
    for (const auto& c : cases) {
        Latch finish;
        int seen = -1;
        // Polled from a timer that returns at once: a callback that waited in place would
        // hold back the queued progress report posted just before it ran.
        QTimer poll;
        QElapsedTimer waited;
        waited.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QProgressBar* bar = _runner.progress_bar();
            // Keeps polling until the expected value shows. After 20 seconds it takes whatever the
            // bar has, so a wrong value fails the comparison instead of hanging the test.
            if (!bar || (bar->value() != c.value && waited.elapsed() < 20000)) return;
            seen = bar->value();
            poll.stop();
            finish.open();
        });
        poll.start(1);
        const auto outcome = _runner.run_modal_job("Job", "", [&](const CancelToken&, const JobProgressFn& progress) {
            progress(c.fraction);
            // Holds the job after its report, so the bar is still there to be read.
            finish.wait();
            return std::any();
        });
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(seen, c.value) << c.fraction;
    }
}

TEST(BusyGuard, RefusesWhileAJobRunsOrTheFileIsScanning) {
    TempDir dir;
    engine_fixture::write_float_wav(dir.path() / "a.wav", 1, 30000, 44100);
    const WaveDocumentPtr doc = open_document(dir.path() / "a.wav");
    bool job_running = false;
    std::vector<LogLine> log;
    BusyGuard guard([&] { return job_running; },
                    [&](int node) { return node == 1 ? std::shared_ptr<const WaveDocument>(doc) : nullptr; },
                    [&](const std::string& m, const std::string& l) { log.push_back({l, m}); });

    job_running = true;
    // The document is still scanning here as well, yet nothing is logged: the running job is
    // checked first and its silent refusal wins.
    EXPECT_TRUE(guard.block_if_busy(1, "Undo"));
    EXPECT_TRUE(log.empty()) << "refused silently while a job runs";

    job_running = false;
    // A precondition: if the scan were already over, the refusal below would have no cause.
    ASSERT_TRUE(doc->is_scanning());
    EXPECT_TRUE(guard.block_if_busy(1, "Record"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], (LogLine{"INFO", "Record: still scanning this file \u2014 try again when the overview is ready."}));
    EXPECT_FALSE(guard.block_if_busy(2, "Record")) << "an unknown or loading node counts as not scanning";

    // Runs the scans to their end on this thread, so the guard's answer changes without waiting
    // for a background scan.
    for (const auto& store : doc->scanning_stores()) store->scan_pyramid();
    EXPECT_FALSE(guard.block_if_busy(1, "Record"));
    EXPECT_EQ(log.size(), 1u);
}
