// The load, scan and job bridges with their runnables: results reach the GUI thread
// through queued signals, failures become error texts, progress is throttled at the
// source, and a report after the bridge is gone is dropped.

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QThreadPool>

#include <any>
#include <atomic>
#include <memory>

#include "bridge_test_support.h"
#include "engine_test_support.h"
#include "helpers_dsp/wav_codec/wav_format.h"
#include "main/editor_constants.h"
#include "main/job_bridge.h"
#include "main/load_bridge.h"
#include "main/progress_throttle.h"
#include "main/scan_bridge.h"
#include "main/worker_pools.h"
#include "nodes/derived_documents.h"
#include "nodes/open_document.h"
#include "temp_dir.h"

using namespace pellisar;
using namespace bridge_fixture;

namespace {

// Runs the runnables on a pool with two threads, so the load and the scan of the dropped-reports
// test can both block at once. The destructor waits for the pool, so no worker started on it runs
// on into the next test.
class Bridges : public ::testing::Test {
protected:
    Bridges() { _pool.setMaxThreadCount(2); }
    ~Bridges() override { _pool.waitForDone(); }
    QThreadPool _pool;
};

}  // namespace

#ifdef PELLISAR_TESTS_ON_GLIB_DISPATCHER
// Under ThreadSanitizer the queued calls below are seen in order only on the glib
// dispatcher (support/qt_gtest_main.cpp), not on the Unix one the application picks.
TEST(BridgesUnderThreadSanitizer, TheGuiThreadRunsOnTheGlibDispatcher) {
    const QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher();
    ASSERT_NE(dispatcher, nullptr);
    EXPECT_TRUE(dispatcher->inherits("QEventDispatcherGlib")) << dispatcher->metaObject()->className();
}
#endif

// The loader runs on a pool thread, while the slot is queued to the thread of its context object,
// the bridge, which was made here on the GUI thread. The slot therefore runs only when
// process_until handles events. The id 7 comes back with the result, so a receiver can tell which
// load has ended.
TEST_F(Bridges, LoadDeliversTheDocumentOnTheGuiThread) {
    LoadBridge bridge;
    WaveDocumentPtr received;
    QString error = QStringLiteral("unset");
    int node = -1;
    QThread* thread = nullptr;
    QObject::connect(&bridge, &LoadBridge::finished, &bridge,
                     [&](int id, WaveDocumentPtr doc, QString text) {
                         node = id;
                         received = std::move(doc);
                         error = std::move(text);
                         thread = QThread::currentThread();
                     },
                     Qt::QueuedConnection);
    bridge.start(&_pool, 7, [] { return blank_document(48000, 2, 24, false, "Untitled 1"); });
    ASSERT_TRUE(process_until([&] { return node != -1; }));
    EXPECT_EQ(node, 7);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->sample_rate(), 48000);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

TEST_F(Bridges, LoadFailureGivesNullAndTheMessageWithATrace) {
    const struct {
        const char* name;
        LoadBridge::Loader loader;
        const char* first_line;
        bool raised;
    } cases[] = {
        {"wav error", [] () -> WaveDocumentPtr { throw WavError("broken.wav is not a RIFF/WAVE file"); },
         "broken.wav is not a RIFF/WAVE file", true},
        {"real file", [] { return open_document("/nonexistent/pellisar/none.wav"); }, nullptr, true},
        // Nothing raised, but no document either: still a failure, never a success.
        {"null document", [] { return WaveDocumentPtr(); }, "The loader returned no document.", false},
    };
    for (const auto& c : cases) {
        LoadBridge bridge;
        auto spy = record(&bridge, &LoadBridge::finished);
        bridge.start(&_pool, 3, c.loader);
        ASSERT_TRUE(process_until([&] { return static_cast<int>(spy->size()) == 1; })) << c.name;
        EXPECT_FALSE(std::get<1>((*spy)[0])) << c.name;
        // The first line is the message and the rest is the trace: section('\n', 0, 0) cuts out
        // the former, section('\n', 1) the latter.
        const QString text = std::get<2>((*spy)[0]);
        EXPECT_FALSE(text.isEmpty()) << c.name;
        if (c.first_line) {
            EXPECT_EQ(text.section('\n', 0, 0), QString::fromUtf8(c.first_line)) << c.name;
        }
        if (c.raised) {
            EXPECT_FALSE(text.section('\n', 1).isEmpty()) << c.name << ": the trace follows the message";
        }
    }
}

// The workers stop at the latch until all three bridges are destroyed, so each report they make
// comes after that point and must find no receiver instead of reaching a deleted object.
TEST_F(Bridges, ReportsAfterTheBridgeIsGoneAreDropped) {
    Latch latch;
    auto load = std::make_unique<LoadBridge>();
    auto scan = std::make_unique<ScanBridge>();
    auto job = std::make_unique<JobBridge>();
    load->start(&_pool, 1, [&] {
        latch.wait();
        return blank_document(44100, 1, 16, false, "Late");
    });
    auto store = std::make_shared<ScriptedStore>([&](const CancelToken*, const ScanProgress& progress) {
        latch.wait();
        progress(1, 2);
        return true;
    });
    scan->start(&_pool, 2, store, std::make_shared<CancelToken>());
    // The two threads of _pool are taken by the blocked load and scan, so a job put there would
    // wait in the queue; a pool of its own lets it reach the latch as well.
    QThreadPool job_pool;
    job->start(&job_pool, [&](const CancelToken&, const JobProgressFn& progress) {
        latch.wait();
        progress(0.5);
        return std::any(1);
    }, std::make_shared<CancelToken>());
    // The editor is gone (its 5 s waits timed out) while the workers still run.
    load.reset();
    scan.reset();
    job.reset();
    latch.open();
    EXPECT_TRUE(_pool.waitForDone(20000));
    EXPECT_TRUE(job_pool.waitForDone(20000));
    // Delivers what may still be queued, so a call meant for a destroyed bridge would show itself
    // here and not in a later test.
    QCoreApplication::processEvents();
}

// A scan reports no progress before an interval has passed since it began, then at most
// one per interval: one that ends sooner shows only its end.
TEST_F(Bridges, ScanReportsOkAndThrottledProgress) {
    const struct {
        const char* name;
        // With 0 the script's loop does not run, leaving just the first and the last report within
        // moments of the start. With 3.5 intervals about three reports can pass.
        double run_s;  // how long the scan keeps reporting
    } cases[] = {{"shorter than the interval", 0.0}, {"several intervals", 3.5 * SCAN_PROGRESS_MIN_INTERVAL_S}};
    for (const auto& c : cases) {
        ScanBridge bridge;
        auto progress = record(&bridge, &ScanBridge::progress);
        auto finished = record(&bridge, &ScanBridge::finished);
        QElapsedTimer timer;
        timer.start();
        auto store = std::make_shared<ScriptedStore>([&](const CancelToken*, const ScanProgress& report) {
            QElapsedTimer running;
            running.start();
            const int64_t total = 1000;
            report(1, total);
            while (running.nsecsElapsed() < static_cast<qint64>(c.run_s * 1e9)) report(2, total);
            report(total, total);
            return true;
        });
        bridge.start(&_pool, 5, store, std::make_shared<CancelToken>());
        ASSERT_TRUE(process_until([&] { return static_cast<int>(finished->size()) == 1; })) << c.name;
        // Timed from before the start, so it covers at least the whole scan and bounds the reports
        // from above: 3.7 intervals allow 3, as none passes during the first.
        const double elapsed_s = timer.elapsed() / 1000.0;
        EXPECT_EQ(std::get<0>((*finished)[0]), 5) << c.name;
        EXPECT_TRUE(std::get<1>((*finished)[0])) << c.name;
        if (c.run_s == 0.0) {
            EXPECT_TRUE(progress->empty()) << c.name;
            continue;
        }
        ASSERT_GE(static_cast<int>(progress->size()), 1) << c.name;
        // The report at the start would carry 1/1000; the first one let through is 2/1000 or more.
        EXPECT_GT(std::get<1>((*progress)[0]), 1.0 / 1000) << c.name << ": the report at the start was held";
        EXPECT_LE(static_cast<int>(progress->size()), static_cast<int>(elapsed_s / SCAN_PROGRESS_MIN_INTERVAL_S))
            << c.name;
    }
}

// Neither an exception on the pool thread nor a store that gives up may keep finished from being
// sent, or the receiver would wait for good. In both rows the signal arrives with its flag false.
TEST_F(Bridges, ScanThatRaisesOrIsStoppedReportsNotOk) {
    const struct {
        const char* name;
        ScriptedStore::Script script;
        bool cancel_first;
    } cases[] = {
        {"raises", [](const CancelToken*, const ScanProgress&) -> bool { throw std::runtime_error("read failed"); },
         false},
        {"stopped", [](const CancelToken* token, const ScanProgress&) { return !(token && token->cancelled()); },
         true},
    };
    for (const auto& c : cases) {
        ScanBridge bridge;
        auto finished = record(&bridge, &ScanBridge::finished);
        auto token = std::make_shared<CancelToken>();
        if (c.cancel_first) token->cancel();
        bridge.start(&_pool, 9, std::make_shared<ScriptedStore>(c.script), token);
        ASSERT_TRUE(process_until([&] { return static_cast<int>(finished->size()) == 1; })) << c.name;
        EXPECT_FALSE(std::get<1>((*finished)[0])) << c.name;
    }
}

TEST_F(Bridges, ScanOfARealFileFillsItsPyramid) {
    TempDir dir;
    engine_fixture::write_float_wav(dir.path() / "scan.wav", 2, 50000, 44100);
    const WaveDocumentPtr doc = open_document(dir.path() / "scan.wav");
    // Opening returns with the pyramid still unfilled, so a scan has to run on one of the
    // document's stores; filling the first is enough here for the document to stop reporting a
    // scan.
    ASSERT_TRUE(doc->is_scanning());
    ScanBridge bridge;
    auto finished = record(&bridge, &ScanBridge::finished);
    bridge.start(&_pool, 1, doc->scanning_stores().front(), std::make_shared<CancelToken>());
    ASSERT_TRUE(process_until([&] { return static_cast<int>(finished->size()) == 1; }));
    EXPECT_TRUE(std::get<1>((*finished)[0]));
    EXPECT_FALSE(doc->is_scanning());
}

// Success is a filled result with an empty error; failure is an empty result with a text. A cancel
// carries the bare word "cancelled" without a trace, so a receiver can tell it from a real fault.
// A thrown value that is no exception, here an int, is reported by the name of its type.
TEST_F(Bridges, JobOutcomes) {
    const struct {
        const char* name;
        JobWorkFn work;
        bool has_result;
        const char* first_line;  // of the error; empty for success
    } cases[] = {
        {"returns", [](const CancelToken&, const JobProgressFn&) { return std::any(42); }, true, ""},
        {"cancelled",
         [](const CancelToken& token, const JobProgressFn&) -> std::any {
             token.check("Gain");
             return std::any(1);
         },
         false, "cancelled"},
        {"raises", [](const CancelToken&, const JobProgressFn&) -> std::any { throw std::runtime_error("boom"); },
         false, "boom"},
        {"not an exception", [](const CancelToken&, const JobProgressFn&) -> std::any { throw 42; }, false,
         "int: not an ordinary exception"},
    };
    for (const auto& c : cases) {
        JobBridge bridge;
        auto finished = record(&bridge, &JobBridge::finished);
        auto token = std::make_shared<CancelToken>();
        if (std::string(c.name) == "cancelled") token->cancel();
        bridge.start(&_pool, c.work, token);
        ASSERT_TRUE(process_until([&] { return static_cast<int>(finished->size()) == 1; })) << c.name;
        const auto result = std::get<0>((*finished)[0]);
        const QString error = std::get<1>((*finished)[0]);
        EXPECT_EQ(result.has_value(), c.has_result) << c.name;
        if (c.has_result) {
            EXPECT_EQ(std::any_cast<int>(result), 42);
        }
        EXPECT_EQ(error.section('\n', 0, 0), QString::fromUtf8(c.first_line)) << c.name;
        const bool traced = error != QLatin1String("cancelled") && !error.isEmpty();
        if (traced) {
            EXPECT_FALSE(error.section('\n', 1).isEmpty()) << c.name;
        }
    }
}

TEST_F(Bridges, JobProgressInATightLoopIsThrottled) {
    JobBridge bridge;
    auto progress = record(&bridge, &JobBridge::progress);
    auto finished = record(&bridge, &JobBridge::finished);
    QElapsedTimer timer;
    timer.start();
    // Far more reports than intervals, so without the throttle each of them would be queued to the
    // GUI thread.
    const int reports = 300000;
    bridge.start(&_pool, [&](const CancelToken&, const JobProgressFn& report) {
        for (int i = 0; i < reports; ++i) report(static_cast<double>(i) / reports);
        return std::any();
    }, std::make_shared<CancelToken>());
    ASSERT_TRUE(process_until([&] { return static_cast<int>(finished->size()) == 1; }));
    const double elapsed_s = timer.elapsed() / 1000.0;
    ASSERT_GE(static_cast<int>(progress->size()), 1);
    // Unlike a scan, a job is not held at its start, so 0 / 300000 = 0.0 gets through.
    EXPECT_EQ(std::get<0>((*progress)[0]), 0.0) << "the first report always passes";
    // One for the first report, one for each full interval and one to spare: over 2.5 intervals at
    // most 1 + 2 + 1 = 4.
    EXPECT_LE(static_cast<int>(progress->size()), 1 + static_cast<int>(elapsed_s / JOB_PROGRESS_MIN_INTERVAL_S) + 1);
}

// hold_from(t0) acts as if a report had passed at t0, so the first one passes at 50 ms, the limit
// included. That moves the reference: 60 is 10 ms later and dropped, 100 is a full 50 ms later and
// passes. Times are handed in, so the test needs no sleep.
TEST(ProgressThrottle, HeldFromAStartPassesNothingBeforeAnInterval) {
    using Clock = ProgressThrottle::Clock;
    ProgressThrottle throttle(0.05);
    const Clock::time_point t0 = Clock::now();
    throttle.hold_from(t0);
    auto at = [&](int ms) { return throttle.pass_at(t0 + std::chrono::milliseconds(ms)); };
    EXPECT_FALSE(at(0));
    EXPECT_FALSE(at(49));
    EXPECT_TRUE(at(50));
    EXPECT_FALSE(at(60));
    EXPECT_TRUE(at(100));
}

TEST(ProgressThrottle, PassesTheFirstThenOnePerInterval) {
    using Clock = ProgressThrottle::Clock;
    ProgressThrottle throttle(0.05);
    const Clock::time_point t0 = Clock::now();
    auto at = [&](int ms) { return throttle.pass_at(t0 + std::chrono::milliseconds(ms)); };
    EXPECT_TRUE(at(0));
    EXPECT_FALSE(at(10));
    EXPECT_FALSE(at(49));
    EXPECT_TRUE(at(50));
    EXPECT_FALSE(at(99));  // measured from the last report passed on, not the dropped ones
    EXPECT_TRUE(at(100));
    EXPECT_TRUE(at(400));
}

// Loads share the application's global pool, while jobs and scans have pools of their own; the job
// pool is a child of the QObject passed in. With nothing started, the wait succeeds.
TEST(WorkerPools, OwnPoolsRunOneThreadEach) {
    QObject owner;
    const WorkerPools pools(&owner);
    EXPECT_EQ(pools.load(), QThreadPool::globalInstance());
    EXPECT_EQ(pools.job()->maxThreadCount(), JOB_POOL_THREADS);
    EXPECT_EQ(pools.scan()->maxThreadCount(), SCAN_POOL_THREADS);
    EXPECT_EQ(pools.job()->parent(), &owner);
    EXPECT_TRUE(pools.wait_for_done(1000));
}

// A job that never looks at its token, held by the test: the pools and then their owner
// go without waiting for it (a wait would last until the job's latch gives up), and the
// job, let go, ends later without reaching its bridge, which went before it.
TEST(WorkerPools, GoWithoutWaitingForAJobThatIgnoresItsCancel) {
    // Shared between the test and the job's closure: the job can outlive the pools and the test's
    // own references, so it must not point into the test's stack.
    struct Held {
        Latch started;
        Latch release;
        std::atomic<bool> ended{false};
    };
    auto held = std::make_shared<Held>();
    auto owner = std::make_unique<QObject>();
    auto pools = std::make_unique<WorkerPools>(owner.get());
    auto bridge = std::make_unique<JobBridge>();
    auto finished = record(bridge.get(), &JobBridge::finished);
    // Watches the gate without keeping it alive, so its expiry tells that the last holder is gone.
    const std::weak_ptr<BridgeGate<JobBridge>> gate = bridge->gate();
    auto token = std::make_shared<CancelToken>();
    bridge->start(pools->job(), [held](const CancelToken&, const JobProgressFn&) -> std::any {
        held->started.open();
        held->release.wait(10000);
        held->ended = true;
        return {};
    }, token);
    // The job must be running before the cancel; one still waiting in the queue would not show
    // whether the pools wait for a running thread.
    ASSERT_TRUE(held->started.wait());
    token->cancel();

    // A QThreadPool waits for its threads when destroyed, and a pool can be a child of the owner,
    // so either reset could block here. The job's latch gives up after 10000 ms and ended is then
    // set: finding it false shows that neither reset waited that long.
    pools.reset();
    owner.reset();
    EXPECT_FALSE(held->ended) << "the pools or their owner waited for the job";
    // Comes before the release, so the job ends with its bridge already gone.
    bridge.reset();
    held->release.open();
    // The runnable holds the gate until it is deleted, after its run.
    EXPECT_TRUE(process_until([&] { return gate.expired(); }));
    EXPECT_TRUE(held->ended);
    EXPECT_TRUE(finished->empty());
}
