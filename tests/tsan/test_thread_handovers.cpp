// The ThreadSanitizer suppressions (tests/editor/tsan.supp) against races no timing can
// hide. Each case orders its two threads by nothing the sanitizer sees (a relaxed atomic,
// or Qt's futex-based locks: the pool's count of busy threads, the event queue), and the
// GUI thread takes its posted calls with sendPostedEvents, which reads no descriptor; so
// every access is judged as in the rare run where Qt's wakeup did not order it.
//
// - The bridges' reports reach the GUI thread raising nothing the suppressions do not
//   name: Qt's values and plain ones (texts, progress, a result held inside std::any), and
//   heap data of ours made on the worker (a document, a job's result), which no
//   suppression may take (see the file's header): the bridge's gate orders it before the
//   bridge hands the report on as `finished`.
// - A race whose accesses lie in our code (a queued slot, a pooled job, a copy between two
//   threads, a text grown in place) is still reported under the suppressions, in a child
//   process that halts on it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <any>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bridge_test_support.h"
#include "helpers_dsp/wav_codec/wav_format.h"
#include "main/editor_constants.h"
#include "main/job_bridge.h"
#include "main/load_bridge.h"
#include "main/scan_bridge.h"
#include "nodes/derived_documents.h"

using namespace pellisar;
using namespace bridge_fixture;

namespace {

// Returns once `pool` has run all it was given, ordered only by Qt's pool lock.
void handover_wait_until_idle(const QThreadPool& pool) {
    while (pool.activeThreadCount() > 0) std::this_thread::yield();
}

// The calls queued for `receiver`, delivered on this thread straight from its queue; twice,
// since a bridge hands a worker's report on as a call of its own, which a delivery running
// already leaves for the next one.
void handover_deliver_posted_calls(QObject* receiver) {
    for (int pass = 0; pass < 2; ++pass) QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);
}

void handover_wait_relaxed_for(const std::atomic<bool>& flag) {
    while (!flag.load(std::memory_order_relaxed)) std::this_thread::yield();
}

// The text's characters, read by our own code (not through Qt's library).
std::u16string handover_characters(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.constData()), static_cast<size_t>(text.size())};
}

std::u16string handover_text(const char* text) { return QString::fromUtf8(text).toStdU16String(); }

}  // namespace

TEST(ThreadHandovers, BridgeReportsReachTheGuiThreadByValueWithNoRaceLeftToReport) {
    const struct {
        const char* name;
        std::function<void(QThreadPool&)> run;
    } cases[] = {
        {"a load that raised",
         [](QThreadPool& pool) {
             LoadBridge bridge;
             auto finished = record(&bridge, &LoadBridge::finished);
             bridge.start(&pool, 3, []() -> WaveDocumentPtr { throw WavError("broken.wav is not a RIFF/WAVE file"); });
             handover_wait_until_idle(pool);
             handover_deliver_posted_calls(&bridge);
             ASSERT_EQ(finished->size(), 1u);
             EXPECT_FALSE(std::get<1>(finished->front()));
             const std::u16string error = handover_characters(std::get<2>(finished->front()));
             EXPECT_EQ(error.substr(0, error.find(u'\n')), handover_text("broken.wav is not a RIFF/WAVE file"));
         }},
        {"a load that delivered a document",
         [](QThreadPool& pool) {
             LoadBridge bridge;
             auto finished = record(&bridge, &LoadBridge::finished);
             bridge.start(&pool, 4, [] { return blank_document(44100, 2, 24, false, "Untitled 1"); });
             handover_wait_until_idle(pool);
             handover_deliver_posted_calls(&bridge);
             ASSERT_EQ(finished->size(), 1u);
             const WaveDocumentPtr& document = std::get<1>(finished->front());
             ASSERT_TRUE(document);
             EXPECT_EQ(document->sample_rate(), 44100);
             EXPECT_EQ(document->frames(), 0);
         }},
        {"a job whose result holds data of ours",
         [](QThreadPool& pool) {
             JobBridge bridge;
             auto finished = record(&bridge, &JobBridge::finished);
             bridge.start(&pool, [](const CancelToken&, const JobProgressFn&) {
                 return std::any(std::make_shared<std::vector<int>>(64, 7));
             }, std::make_shared<CancelToken>());
             handover_wait_until_idle(pool);
             handover_deliver_posted_calls(&bridge);
             ASSERT_EQ(finished->size(), 1u);
             const auto values = std::any_cast<std::shared_ptr<std::vector<int>>>(std::get<0>(finished->front()));
             ASSERT_TRUE(values);
             EXPECT_EQ(std::accumulate(values->begin(), values->end(), 0), 64 * 7);
         }},
        {"a job's result and progress",
         [](QThreadPool& pool) {
             JobBridge bridge;
             auto progress = record(&bridge, &JobBridge::progress);
             auto finished = record(&bridge, &JobBridge::finished);
             bridge.start(&pool, [](const CancelToken&, const JobProgressFn& report) {
                 report(0.25);
                 return std::any(42);
             }, std::make_shared<CancelToken>());
             handover_wait_until_idle(pool);
             handover_deliver_posted_calls(&bridge);
             ASSERT_EQ(progress->size(), 1u);
             EXPECT_EQ(std::get<0>(progress->front()), 0.25);
             ASSERT_EQ(finished->size(), 1u);
             EXPECT_EQ(std::any_cast<int>(std::get<0>(finished->front())), 42);
             EXPECT_TRUE(std::get<1>(finished->front()).isEmpty());
         }},
        {"a job that raised",
         [](QThreadPool& pool) {
             JobBridge bridge;
             auto finished = record(&bridge, &JobBridge::finished);
             bridge.start(&pool, [](const CancelToken&, const JobProgressFn&) -> std::any {
                 throw std::runtime_error("no memory left");
             }, std::make_shared<CancelToken>());
             handover_wait_until_idle(pool);
             handover_deliver_posted_calls(&bridge);
             ASSERT_EQ(finished->size(), 1u);
             EXPECT_FALSE(std::get<0>(finished->front()).has_value());
             const std::u16string error = handover_characters(std::get<1>(finished->front()));
             EXPECT_EQ(error.substr(0, error.find(u'\n')), handover_text("no memory left"));
         }},
        {"a scan's progress and end",
         [](QThreadPool& pool) {
             ScanBridge bridge;
             auto progress = record(&bridge, &ScanBridge::progress);
             auto finished = record(&bridge, &ScanBridge::finished);
             auto store = std::make_shared<ScriptedStore>([](const CancelToken*, const ScanProgress& report) {
                 // The scan reports nothing before an interval has passed since it began.
                 std::this_thread::sleep_for(std::chrono::duration<double>(2 * SCAN_PROGRESS_MIN_INTERVAL_S));
                 report(1, 4);
                 return true;
             });
             bridge.start(&pool, 5, store, std::make_shared<CancelToken>());
             handover_wait_until_idle(pool);
             handover_deliver_posted_calls(&bridge);
             ASSERT_EQ(progress->size(), 1u);
             EXPECT_EQ(progress->front(), std::make_tuple(5, 0.25));
             ASSERT_EQ(finished->size(), 1u);
             EXPECT_EQ(finished->front(), std::make_tuple(5, true));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        c.run(pool);
    }
}

namespace {

// The sum of the text's characters, read here (so a race on them is reported in this file).
__attribute__((noinline)) int handover_character_sum(const QString& text) {
    const auto* characters = reinterpret_cast<const char16_t*>(text.constData());
    int sum = 0;
    for (qsizetype i = 0; i < text.size(); ++i) sum += characters[i];
    return sum;
}

__attribute__((noinline)) int handover_read(const int* value) { return *value; }

// A queued slot of ours reads what the emitting thread wrote just before its emit.
void slot_reads_what_the_emitting_thread_wrote() {
    JobBridge bridge;
    auto value = std::make_unique<int>(0);
    int seen = 0;
    QObject::connect(&bridge, &JobBridge::progress, &bridge, [&](double) { seen = handover_read(value.get()); },
                     Qt::QueuedConnection);
    std::atomic<bool> emitted{false};
    std::thread worker([&] {
        *value = 7;
        emit bridge.progress(0.5);
        emitted.store(true, std::memory_order_relaxed);
    });
    handover_wait_relaxed_for(emitted);
    handover_deliver_posted_calls(&bridge);
    worker.join();
    std::exit(seen == 7 ? 0 : 1);
}

// The GUI thread reads what a pooled job of ours wrote, once the pool counts no busy thread.
void gui_thread_reads_what_a_pooled_job_wrote() {
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    JobBridge bridge;
    auto value = std::make_unique<int>(0);
    bridge.start(&pool, [written = value.get()](const CancelToken&, const JobProgressFn&) {
        *written = 7;
        return std::any();
    }, std::make_shared<CancelToken>());
    handover_wait_until_idle(pool);
    const int seen = handover_read(value.get());
    std::exit(seen == 7 ? 0 : 1);
}

// Two threads of ours copy the same bytes, one in and then one out.
void two_threads_copy_the_same_bytes() {
    std::vector<char> source(256, 'a'), shared(256), target(256);
    std::atomic<bool> copied{false};
    std::thread writer([&] {
        std::memcpy(shared.data(), source.data(), shared.size());
        copied.store(true, std::memory_order_relaxed);
    });
    handover_wait_relaxed_for(copied);
    std::memcpy(target.data(), shared.data(), target.size());
    writer.join();
    std::exit(target == source ? 0 : 1);
}

// One thread grows a QString in place while another reads its characters.
void one_thread_grows_a_text_another_reads() {
    QString shared;
    std::atomic<bool> grown{false};
    std::thread writer([&] {
        for (int i = 0; i < 64; ++i) shared.append(QStringLiteral("grow"));
        grown.store(true, std::memory_order_relaxed);
    });
    handover_wait_relaxed_for(grown);
    const int sum = handover_character_sum(shared);
    writer.join();
    std::exit(sum > 0 ? 0 : 1);
}

}  // namespace

// Each race runs in a child process of this executable that halts on its first report,
// under the suppressions this run was given; the report must name this file's access.
TEST(ThreadHandovers, RacesOfOurOwnCodeAreReportedUnderTheSuppressions) {
    const char* options = std::getenv("TSAN_OPTIONS");
    ASSERT_TRUE(options && std::string(options).find("suppressions=") != std::string::npos)
        << "run with the project's suppressions (scripts/test.sh)";
    const std::string run_options = options;
    const std::string child_options = run_options + " halt_on_error=1 exitcode=66";
    const struct {
        const char* name;
        void (*race)();
    } cases[] = {
        {"a queued slot reading what the emitting thread wrote", slot_reads_what_the_emitting_thread_wrote},
        {"the GUI thread reading what a pooled job wrote", gui_thread_reads_what_a_pooled_job_wrote},
        {"two threads copying the same bytes", two_threads_copy_the_same_bytes},
        {"a text grown by one thread and read by another", one_thread_grows_a_text_another_reads},
    };
    // The child starts afresh (re-run, not forked) so that it reads the options set here.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("TSAN_OPTIONS", child_options.c_str(), 1);
    for (const auto& c : cases) {
        EXPECT_EXIT(c.race(), ::testing::ExitedWithCode(66),
                    "SUMMARY: ThreadSanitizer: data race [^ ]*test_thread_handovers\\.cpp")
            << c.name;
    }
    setenv("TSAN_OPTIONS", run_options.c_str(), 1);
    GTEST_FLAG_SET(death_test_style, style);
}
