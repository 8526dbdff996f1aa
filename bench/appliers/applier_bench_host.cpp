/*
 * Times runs of an edit and reduces them to medians that print as one JSON line. Control passes
 * from measure_runs or measure_fresh_turns through measure_one, which adds one entry to both the
 * seconds and the growth list per run. The first works on one document and undoes its edits; the
 * second opens the file again for each turn. An applier under test calls back into BenchHost,
 * whose modal job hands the work to one shared thread and turns a local event loop until it ends.
 */
#include "applier_bench_host.h"

#include <QEventLoop>
#include <QMetaObject>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <future>
#include <vector>

#include "common/serial_worker.h"
#include "nodes/open_document.h"
#include "process_stats.h"

namespace pellisar::bench {
namespace {

// The thread jobs run on, kept for the program's life as the editor's job pool keeps its
// threads, so a job does not pay for a new thread and its fresh heap arena.
SerialWorker& job_thread() {
    static SerialWorker thread;
    return thread;
}

}  // namespace

std::optional<CommandNode> BenchHost::_find_node(int node_id) const {
    if (node_id != NODE_ID) return std::nullopt;
    return CommandNode{NODE_ID, _doc, QStringLiteral("bench.wav"), 0};
}

BenchHost::JobOutcome BenchHost::_run_modal_job(const QString&, const QString&, JobWork work) {
    JobOutcome outcome;
    QEventLoop loop;
    CancelToken token;
    // The job borrows this function's locals by reference, so the function must not return before
    // the job has ended.
    std::future<void> done = job_thread().submit([&] {
        try {
            outcome.result = work(token, [](double) {});
            outcome.ok = true;
        } catch (const std::exception& error) {
            outcome.reason = error.what();
        }
        // Queued, so the quit is an event that waits for the loop: a job that finishes before
        // exec() starts still ends it, where a direct quit() would be lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The quit is posted from inside the job, which may still be returning when the loop ends;
    // this waits for it before the locals go.
    done.get();
    return outcome;
}

nlohmann::ordered_json BenchHost::_get_setting(const std::string& key, const nlohmann::ordered_json& fallback) const {
    const auto found = _settings.find(key);
    return found == _settings.end() ? fallback : found->second;
}

namespace {

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // Needs at least one value, so callers must ask for one run or more. An even count gives the
    // upper middle: of 4 values, index 2, the third smallest.
    return values[values.size() / 2];
}

// Seconds and peak resident growth of one call of `run`. The heap first hands back what
// earlier runs freed, so a run that reuses it still counts the memory it needs.
void measure_one(const std::function<void()>& run, std::vector<double>& seconds, std::vector<double>& growth) {
    malloc_trim(0);
    const ProcessStats at_start = restart_peak();
    // The clock starts after the trim and the memory baseline, so neither counts as run time.
    const auto start = std::chrono::steady_clock::now();
    run();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    growth.push_back(peak_growth_mb(at_start));
}

}  // namespace

SideFigures measure_runs(WaveDocument& doc, int runs, const std::function<void()>& run) {
    std::vector<double> seconds, growth;
    for (int i = 0; i < runs; ++i) {
        // Undoing back to a remembered depth also suits a run that pushes no edit or several.
        const int64_t depth_before = doc.edits().depth();
        measure_one(run, seconds, growth);
        while (doc.edits().depth() > depth_before) doc.edits().undo(doc);
    }
    return {median_of(seconds), median_of(growth)};
}

std::pair<SideFigures, SideFigures> measure_fresh_turns(const std::string& path, int runs, const FreshRun& first,
                                                        const FreshRun& second) {
    std::vector<double> seconds[2], growth[2];
    const FreshRun* sides[2] = {&first, &second};
    for (int i = 0; i < runs; ++i) {
        for (int turn = 0; turn < 2; ++turn) {
            // Run 0 goes side 0 then 1, run 1 goes 1 then 0; results are filed by side, not by
            // turn.
            const int side = (i + turn) % 2;
            const WaveDocumentPtr doc = open_document(path);
            BenchHost host(doc);
            measure_one([&] { (*sides[side])(*doc, host); }, seconds[side], growth[side]);
        }
    }
    return {{median_of(seconds[0]), median_of(growth[0])}, {median_of(seconds[1]), median_of(growth[1])}};
}

void print_process_line(const char* process, int runs, const SideFigures& heart, const SideFigures& applier,
                        const QString& log_line) {
    std::printf("{\"process\": \"%s\", \"runs\": %d, \"heart_and_push_s\": %.6f, \"applier_s\": %.6f, "
                "\"applier_over_heart\": %.4f, \"heart_peak_rss_growth_mb\": %.1f, "
                "\"applier_peak_rss_growth_mb\": %.1f, \"log\": \"%s\"}\n",
                process, runs, heart.seconds, applier.seconds, heart.seconds > 0 ? applier.seconds / heart.seconds : 0.0,
                heart.peak_growth_mb, applier.peak_growth_mb, log_line.toUtf8().constData());
    // Piped output is block buffered, so the flush delivers each line before the next process is
    // measured.
    std::fflush(stdout);
}

HeartCall whole(const WaveDocument& doc, ProcessValues values, std::string label) {
    HeartCall call;
    call.range = {0, doc.frames()};
    call.values = std::move(values);
    call.label = std::move(label);
    return call;
}

}  // namespace pellisar::bench
