// Opening files in the editor, in-process with the application window offscreen:
//   1. a large WAV file (2 GB of 48 kHz stereo 24-bit by default) opened through the
//      Open dialog, warm in the page cache: how soon its node shows in its loading state,
//      the longest stall of the event loop (gaps between the ticks of a 10 ms timer) while
//      it loads and scans, the scan's throughput against the core's own scan of the same
//      file, and the resident memory growth against the pyramid's size;
//   2. many small files dropped on the canvas at once (one call of its drop path, at the
//      view's centre): how soon every node shows, when every overview is ready (and what
//      each file past the last count added to that), that the scans ran one at a time,
//      and the longest stall.
// Prints the figures against their targets; exits 1 when the benchmark itself failed.
//
// Usage: bench_editor_open [work-dir [large-file]]
//   work-dir                  where the generated files are kept for the next run
//                             (default $PELLISAR_BENCH_DIR, else /tmp/pellisar_bench_editor)
//   large-file                a WAV file to open instead of the generated one
//   PELLISAR_BENCH_BIG_MB     sample data of the generated large file in MiB (default 2048)
//   PELLISAR_BENCH_RUNS       opens of the large file (default 2): timings of the last,
//                             the worst stall of all, memory of the first
//   PELLISAR_BENCH_DROP_FILES files dropped at once (default 100); a list such as
//                             100,300,1000 drops each count in turn and prints them
//                             side by side
//   PELLISAR_BENCH_DROP_RUNS  drops of each count (default 1), in rounds of every count:
//                             the median of each time and the worst stall
//   PELLISAR_BENCH_DROP_AT    "origin": drop at the scene's top-left corner instead, out
//                             of view (as this benchmark did before), to compare with
//                             figures taken that way
//   PELLISAR_BENCH_VERBOSE    when set, every stall over 50 ms with its time in the run
//   PELLISAR_BENCH_STALL_MS   ... over this many ms instead

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/pellisar_application.h"
#include "bench_wav_files.h"
#include "canvas/wave_canvas.h"
#include "editor_bench_window.h"
#include "helpers_dsp/wav_codec/wav_format.h"
#include "loop_watch.h"
#include "main/node_flows.h"
#include "main/node_registry.h"
#include "main/pellisar_tool_probe.h"
#include "main/scan_scheduler.h"
#include "nodes/open_document.h"
#include "nodes_ui/wave_node_item.h"
#include "process_stats.h"
#include "sample_store/peak_pyramid.h"
#include "scan_observer.h"
#include "toolbar/main_toolbar.h"

namespace fs = std::filesystem;
using namespace pellisar;
using namespace pellisar::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double STALL_TARGET_MS = 50.0;
constexpr double SCAN_TARGET_GBPS = 2.0;
constexpr double DROP_SHOWN_TARGET_MS = 1000.0;
constexpr int OPEN_TIMEOUT_MS = 300000;
constexpr int AFTER_SCAN_MS = 200;  // the repaints after a scan's end stay in the watch
constexpr int64_t SMALL_FILE_FRAMES = 24000;
constexpr double MIB = 1024.0 * 1024.0;
constexpr int64_t VIEWS_ALLOWANCE_KB = 1024;

int env_int(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double gbps(double bytes, double ms) { return ms > 0 ? bytes / (ms * 1e6) : 0.0; }

int64_t rss_kb() { return read_process_stats().rss_kb; }

int64_t pyramid_bytes(const PeakPyramid& pyramid) {
    int64_t total = 0;
    for (size_t k = 0; k < pyramid.level_count(); ++k)
        total += pyramid.level_columns(k) * pyramid.channels() * 2 * static_cast<int64_t>(sizeof(float));
    return total;
}

void run_loop_for(int ms) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    run_loop_until([end] { return Clock::now() >= end; }, ms + 1000);
}

// The core's own scan of the file, as the editor's scan job makes it: the file store of
// a freshly opened document.
struct CoreScan {
    double ms = 0.0;
    int64_t pyramid_bytes = 0;
    int64_t rss_growth_kb = 0;
    int64_t frames = 0;
    int64_t data_bytes = 0;
    std::string format;
};

CoreScan scan_in_core(const fs::path& file) {
    const int64_t before = rss_kb();
    const WaveDocumentPtr doc = open_document(file);
    const std::shared_ptr<const Store> store = doc->content()->segments()->at(0).store;
    const Clock::time_point start = Clock::now();
    store->scan_pyramid();
    CoreScan out;
    out.ms = ms_between(start, Clock::now());
    out.rss_growth_kb = rss_kb() - before;
    out.pyramid_bytes = pyramid_bytes(*store->pyramid());
    out.frames = doc->frames();
    out.data_bytes = doc->frames() * bytes_per_frame(doc->fmt());
    char text[96];
    std::snprintf(text, sizeof text, "%lld Hz, %d ch, %d-bit", static_cast<long long>(doc->sample_rate()),
                  doc->channels(), doc->fmt().bit_depth);
    out.format = text;
    return out;
}

// Accepts the next modal Open dialog with `file`, calling `on_accept` just before.
void accept_open_dialog_with(const fs::path& file, std::function<void()> on_accept) {
    auto* poll = new QTimer();
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, file, on_accept] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll->stop();
        poll->deleteLater();
        dialog->setDirectory(QString::fromStdString(file.parent_path().string()));
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(QString::fromStdString(file.filename().string()));
        on_accept();
        static_cast<QDialog*>(dialog)->accept();
    });
    poll->start();
}

void print_stalls(const char* what, const LoopWatch& watch, Clock::time_point origin) {
    if (!std::getenv("PELLISAR_BENCH_VERBOSE")) return;
    const char* shown_from = std::getenv("PELLISAR_BENCH_STALL_MS");
    const double over_ms = shown_from && *shown_from ? std::atof(shown_from) : STALL_TARGET_MS;
    for (const LoopWatch::Gap& gap : watch.gaps_over(over_ms))
        std::printf("  %s: stall of %.1f ms ending %.1f ms after the start\n", what, gap.ms,
                    ms_between(origin, gap.end));
}

struct OpenFigures {
    bool ok = false;
    std::string failure;
    double node_shown_ms = 0.0;  // from accepting the dialog to the node in the registry
    double loop_back_ms = 0.0;   // ... to the event loop's next turn
    double load_ms = 0.0;        // ... to the editor's load handler (scan queued)
    double scan_ms = 0.0;        // load handled to the scan's end
    double steady_gbps = 0.0;    // from the scan's first report to its end
    double longest_gap_ms = 0.0;
    int64_t rss_growth_kb = 0;       // after the scan, against before the open
    int64_t rss_peak_growth_kb = 0;  // the largest seen during open and scan
    int64_t pyramid_bytes = 0;
};

OpenFigures open_large_file(EditorBenchWindow& bench, ScanObserver& observer, LoopWatch& watch, const fs::path& file,
                            int64_t data_bytes) {
    PellisarTool& tool = bench.tool();
    OpenFigures out;
    observer.reset();
    const int64_t before_kb = rss_kb();
    std::optional<Clock::time_point> accepted;
    accept_open_dialog_with(file, [&] {
        watch.start();
        accepted = Clock::now();
    });
    emit probe(tool).toolbar()->audio_open_requested();
    const Clock::time_point spawned = Clock::now();
    if (!accepted || probe(tool).registry().nodes().empty()) {
        out.failure = "the Open dialog opened no node";
        return out;
    }
    const int node_id = probe(tool).registry().nodes().rbegin()->first;
    const NodeRecord& record = probe(tool).registry().nodes().at(node_id);
    if (!record.item->is_loading()) out.failure = "the node was not in its loading state when it showed";
    out.node_shown_ms = ms_between(*accepted, spawned);

    const bool ended = run_loop_until(
        [&] {
            const auto times = observer.times_of(node_id);
            return times && times->scan_end && !probe(tool).scans().has_scan_token(node_id);
        },
        OPEN_TIMEOUT_MS);
    run_loop_for(AFTER_SCAN_MS);
    watch.stop();
    const auto times = observer.times_of(node_id);
    if (!ended || !times || !times->load_handled) {
        out.failure = "the file did not load and scan in time";
        return out;
    }
    if (!times->scan_ok) out.failure = "the scan failed";
    if (const auto back = watch.first_tick_after(spawned)) out.loop_back_ms = ms_between(*accepted, *back);
    out.load_ms = ms_between(*accepted, *times->load_handled);
    out.scan_ms = ms_between(*times->load_handled, *times->scan_end);
    if (times->first_progress && times->first_progress_fraction < 1.0) {
        out.steady_gbps = gbps((1.0 - times->first_progress_fraction) * static_cast<double>(data_bytes),
                               ms_between(*times->first_progress, *times->scan_end));
    }
    out.longest_gap_ms = watch.longest_gap_ms();
    out.rss_growth_kb = rss_kb() - before_kb;
    out.rss_peak_growth_kb = watch.peak_rss_kb() - before_kb;
    if (const WaveDocumentPtr& doc = probe(tool).registry().nodes().at(node_id).doc) {
        for (const Segment& segment : *doc->content()->segments())
            if (segment.store && segment.store->pyramid()) out.pyramid_bytes += pyramid_bytes(*segment.store->pyramid());
    }
    print_stalls("open", watch, *accepted);
    out.ok = out.failure.empty();
    return out;
}

void close_every_node(EditorBenchWindow& bench) {
    probe(bench.tool()).nodes()._close_all_nodes();
    run_loop_for(AFTER_SCAN_MS);
}

struct DropFigures {
    bool ok = false;
    std::string failure;
    int files = 0;
    int shown_loading = 0;       // nodes in their loading state when the last one showed
    double all_shown_ms = 0.0;   // from the drop call to every node in the registry
    double shown_cpu_ms = 0.0;   // the GUI thread's own CPU time over the same span
    double loop_back_ms = 0.0;   // ... to the event loop's first tick after the drop call
    double all_scanned_ms = 0.0;
    size_t scan_threads = 0;
    int interleaved = 0;
    double longest_gap_ms = 0.0;
};

// This thread's CPU time so far.
double gui_thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::vector<fs::path> small_files(const fs::path& folder, int count) {
    fs::create_directories(folder);
    const PcmShape shape;
    std::vector<fs::path> out;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "drop_%03d.wav", i);
        out.push_back(folder / name);
        ensure_pattern_wav(out.back(), shape, SMALL_FILE_FRAMES * shape.bytes_per_frame());
    }
    return out;
}

DropFigures drop_small_files(EditorBenchWindow& bench, ScanObserver& observer, LoopWatch& watch,
                             const std::vector<fs::path>& files) {
    PellisarTool& tool = bench.tool();
    DropFigures out;
    out.files = static_cast<int>(files.size());
    QList<QUrl> urls;
    for (const fs::path& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
    for (const fs::path& file : files) read_through(file);
    const size_t nodes_before = probe(tool).registry().nodes().size();
    observer.reset();
    watch.start();
    const Clock::time_point dropped = Clock::now();
    const double cpu_at_drop = gui_thread_cpu_ms();
    // A share of the windows is made per turn: the drop shows when the last one is made,
    // which the registry says as it happens.
    std::optional<Clock::time_point> all_made_at;
    const auto count_loading = [&] {
        out.shown_loading = 0;
        for (const auto& [id, record] : probe(tool).registry().nodes())
            if (record.item && record.item->is_loading()) ++out.shown_loading;
    };
    const QMetaObject::Connection watch_added = QObject::connect(&probe(tool).registry(), &NodeRegistry::added, [&] {
        if (all_made_at || probe(tool).registry().nodes().size() - nodes_before < files.size()) return;
        all_made_at = Clock::now();
        out.shown_cpu_ms = gui_thread_cpu_ms() - cpu_at_drop;
        count_loading();
    });
    // Where a person drops: under the pointer, in the view. Every count then has the same
    // windows in view (the cascade's first ones), which cost a repaint each step of the way.
    WaveCanvas& canvas = *probe(tool).canvas();
    const char* drop_at = std::getenv("PELLISAR_BENCH_DROP_AT");
    const bool at_origin = drop_at && std::string(drop_at) == "origin";
    canvas.handle_dropped_urls(urls, at_origin ? QPointF(0.0, 0.0) : canvas.mapToScene(canvas.viewport()->rect().center()));
    const Clock::time_point returned = Clock::now();
    run_loop_until([&] { return all_made_at.has_value(); }, OPEN_TIMEOUT_MS);
    QObject::disconnect(watch_added);
    out.all_shown_ms = ms_between(dropped, all_made_at.value_or(Clock::now()));
    if (probe(tool).registry().nodes().size() - nodes_before != files.size())
        out.failure = "not every dropped file made a node";

    // Counted as they end (the editor logs "overview ready" in the same call): a count
    // over the drop's log at every poll would itself grow with the drop, and the log keeps
    // only its last lines.
    ScanScheduler& scans = probe(tool).scans();
    std::set<int> overview_ready;
    const QMetaObject::Connection watch_scans = QObject::connect(&scans, &ScanScheduler::scanning_changed, [&](int node_id) {
        if (!scans.has_scan_token(node_id) && !scans._is_scanning(node_id)) overview_ready.insert(node_id);
    });
    const bool ended = run_loop_until(
        [&] { return static_cast<int>(overview_ready.size()) >= out.files; }, OPEN_TIMEOUT_MS);
    QObject::disconnect(watch_scans);
    const Clock::time_point all_ready = Clock::now();
    run_loop_for(AFTER_SCAN_MS);
    watch.stop();
    if (!ended) out.failure = "not every dropped file was scanned in time";
    if (const auto back = watch.first_tick_after(returned)) out.loop_back_ms = ms_between(dropped, *back);
    out.all_scanned_ms = ms_between(dropped, all_ready);
    out.scan_threads = observer.scan_thread_count();
    out.interleaved = observer.interleaved_reports();
    out.longest_gap_ms = watch.longest_gap_ms();
    print_stalls("drop", watch, dropped);
    out.ok = out.failure.empty();
    return out;
}

void row(const char* figure, const std::string& value, const std::string& target, std::optional<bool> met) {
    std::printf("%-46s %18s  %-26s %s\n", figure, value.c_str(), target.c_str(),
                met ? (*met ? "met" : "MISSED") : "");
}

std::string text_of(const char* fmt, double value) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, value);
    return text;
}

// "100,300,1000" → {100, 300, 1000}; absent or unreadable → {100}.
std::vector<int> drop_counts_of(const char* text) {
    std::vector<int> out;
    for (const char* at = text; at && *at;) {
        char* end = nullptr;
        const long count = std::strtol(at, &end, 10);
        if (end == at) break;
        if (count > 0) out.push_back(static_cast<int>(count));
        at = *end == ',' ? end + 1 : end;
    }
    if (out.empty()) out.push_back(100);
    return out;
}

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The drops of one count as one: the median of each time, the worst stall, the first
// failure.
DropFigures median_drop(const std::vector<DropFigures>& runs) {
    DropFigures out = runs.front();
    std::vector<double> shown, shown_cpu, back, scanned;
    for (const DropFigures& run : runs) {
        shown.push_back(run.all_shown_ms);
        shown_cpu.push_back(run.shown_cpu_ms);
        back.push_back(run.loop_back_ms);
        scanned.push_back(run.all_scanned_ms);
        out.longest_gap_ms = std::max(out.longest_gap_ms, run.longest_gap_ms);
        out.shown_loading = std::min(out.shown_loading, run.shown_loading);
        out.scan_threads = std::max(out.scan_threads, run.scan_threads);
        out.interleaved = std::max(out.interleaved, run.interleaved);
        if (out.ok && !run.ok) {
            out.ok = false;
            out.failure = run.failure;
        }
    }
    out.all_shown_ms = median_of(shown);
    out.shown_cpu_ms = median_of(shown_cpu);
    out.loop_back_ms = median_of(back);
    out.all_scanned_ms = median_of(scanned);
    return out;
}

// One row per figure, one column per drop, each column's target met or not.
void print_drops(const std::vector<DropFigures>& drops) {
    for (const DropFigures& drop : drops)
        if (!drop.ok) std::printf("drop of %d files: %s\n", drop.files, drop.failure.c_str());
    const auto line = [&](const char* figure, const char* target, auto value, auto met) {
        std::printf("%-40s", figure);
        for (const DropFigures& drop : drops) {
            const std::optional<bool> ok = met(drop);
            std::printf(" %14s%s", value(drop).c_str(), ok ? (*ok ? "  " : " !") : "  ");
        }
        std::printf("  %s\n", target);
    };
    const auto none = [](const DropFigures&) { return std::optional<bool>(); };
    std::printf("%-40s", "drop (! = target missed)");
    for (const DropFigures& drop : drops) std::printf(" %10d files  ", drop.files);
    std::printf("  target\n");
    line("every node shown", "<= 1000 ms", [](const DropFigures& d) { return text_of("%.1f ms", d.all_shown_ms); },
         [](const DropFigures& d) { return std::optional<bool>(d.all_shown_ms <= DROP_SHOWN_TARGET_MS); });
    // The share of that time the GUI thread spent working: on a busy machine the wall
    // time also holds the turns the thread waited for a core.
    line("every node shown: GUI thread CPU", "", [](const DropFigures& d) { return text_of("%.1f ms", d.shown_cpu_ms); },
         none);
    line("nodes in loading state when shown", "every file",
         [](const DropFigures& d) { return std::to_string(d.shown_loading); },
         [](const DropFigures& d) { return std::optional<bool>(d.shown_loading == d.files); });
    line("event loop back after the drop", "<= 1000 ms",
         [](const DropFigures& d) { return text_of("%.1f ms", d.loop_back_ms); },
         [](const DropFigures& d) { return std::optional<bool>(d.loop_back_ms <= DROP_SHOWN_TARGET_MS); });
    line("every overview ready", "", [](const DropFigures& d) { return text_of("%.1f ms", d.all_scanned_ms); }, none);
    line("every overview ready, per file", "",
         [](const DropFigures& d) { return text_of("%.3f ms", d.files ? d.all_scanned_ms / d.files : 0.0); }, none);
    // Linear in the files: each file past the last count adds what each before it did.
    std::map<int, double> per_added_file;
    for (size_t i = 1; i < drops.size(); ++i) {
        const int added = drops[i].files - drops[i - 1].files;
        if (added > 0) per_added_file[drops[i].files] = (drops[i].all_scanned_ms - drops[i - 1].all_scanned_ms) / added;
    }
    line("every overview ready, per added file", "the same for every count",
         [&](const DropFigures& d) {
             const auto found = per_added_file.find(d.files);
             return found == per_added_file.end() ? std::string("-") : text_of("%.3f ms", found->second);
         },
         none);
    line("threads that ran scans", "1", [](const DropFigures& d) { return std::to_string(d.scan_threads); },
         [](const DropFigures& d) { return std::optional<bool>(d.scan_threads == 1); });
    line("scan reports interleaved", "0", [](const DropFigures& d) { return std::to_string(d.interleaved); },
         [](const DropFigures& d) { return std::optional<bool>(d.interleaved == 0); });
    line("longest event-loop stall", "<= 50 ms", [](const DropFigures& d) { return text_of("%.1f ms", d.longest_gap_ms); },
         [](const DropFigures& d) { return std::optional<bool>(d.longest_gap_ms <= STALL_TARGET_MS); });
}

}  // namespace

int main(int argc, char** argv) {
    const char* env_dir = std::getenv("PELLISAR_BENCH_DIR");
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::path(env_dir && *env_dir ? env_dir : "/tmp/pellisar_bench_editor");
    const int64_t big_bytes = static_cast<int64_t>(env_int("PELLISAR_BENCH_BIG_MB", 2048)) * 1024 * 1024;
    const int runs = std::max(1, env_int("PELLISAR_BENCH_RUNS", 2));
    const std::vector<int> drop_counts = drop_counts_of(std::getenv("PELLISAR_BENCH_DROP_FILES"));
    const int drop_runs = std::max(1, env_int("PELLISAR_BENCH_DROP_RUNS", 1));
    const int drop_count = *std::max_element(drop_counts.begin(), drop_counts.end());
    fs::create_directories(work);

    std::string home_template = (fs::temp_directory_path() / "pellisar_bench_home_XXXXXX").string();
    if (!mkdtemp(home_template.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = home_template;
    prepare_bench_environment(root / "home");
    int status = 0;
    {
        PellisarApplication app(argc, argv);

        const fs::path big = argc > 2 ? fs::path(argv[2])
                                      : work / ("large_" + std::to_string(big_bytes / (1024 * 1024)) + "MiB.wav");
        std::printf("Large file: %s\n", big.c_str());
        if (argc <= 2) ensure_pattern_wav(big, PcmShape{}, big_bytes);
        read_through(big);
        const CoreScan core = scan_in_core(big);
        const int64_t frames = core.frames;
        const int64_t data_bytes = core.data_bytes;
        const std::vector<fs::path> drops = small_files(work / "drops", drop_count);

        EditorBenchWindow bench(root);
        auto* observer = new ScanObserver(bench.tool());
        LoopWatch watch;
        // One small file through the same path first: what the dialog and a node's first
        // paint make once per process is not the large file's cost.
        open_large_file(bench, *observer, watch, drops.front(), 0);
        close_every_node(bench);
        // Timings are the last run's and the stall the worst of all; memory is the first
        // run's, since the allocator keeps what a closed file freed for the next open.
        OpenFigures open;
        OpenFigures first;
        double worst_gap_ms = 0.0;
        for (int run = 0; run < runs; ++run) {
            if (run > 0) close_every_node(bench);
            open = open_large_file(bench, *observer, watch, big, data_bytes);
            if (run == 0) first = open;
            worst_gap_ms = std::max(worst_gap_ms, open.longest_gap_ms);
            if (!open.ok) break;
        }
        open.longest_gap_ms = worst_gap_ms;
        open.rss_growth_kb = first.rss_growth_kb;
        open.rss_peak_growth_kb = first.rss_peak_growth_kb;
        // Rounds of every count in turn, so that a machine slowing down or speeding up
        // weighs on each count alike.
        std::vector<std::vector<DropFigures>> drops_by_count(drop_counts.size());
        for (int round = 0; round < drop_runs; ++round) {
            for (size_t i = 0; i < drop_counts.size(); ++i) {
                close_every_node(bench);
                drops_by_count[i].push_back(drop_small_files(
                    bench, *observer, watch, std::vector<fs::path>(drops.begin(), drops.begin() + drop_counts[i])));
            }
        }
        std::vector<DropFigures> dropped_runs;
        for (const std::vector<DropFigures>& runs_of_count : drops_by_count) dropped_runs.push_back(median_drop(runs_of_count));

        const double data_gb = static_cast<double>(data_bytes) / 1e9;
        const double core_gbps = gbps(static_cast<double>(data_bytes), core.ms);
        const double scan_gbps = gbps(static_cast<double>(data_bytes), open.scan_ms);
        std::printf("\n%.2f GB of sample data (%lld frames, %s), page cache warm; %d open(s); GB = 10^9 bytes\n\n",
                    data_gb, static_cast<long long>(frames), core.format.c_str(), runs);
        row("figure", "value", "target", std::nullopt);
        if (!open.ok) std::printf("large file: %s\n", open.failure.c_str());
        row("open: node shown (loading state)", text_of("%.1f ms", open.node_shown_ms), "at once", std::nullopt);
        row("open: event loop back after the node showed", text_of("%.1f ms", open.loop_back_ms), "at once",
            std::nullopt);
        row("open: load handled (scan queued)", text_of("%.1f ms", open.load_ms), "", std::nullopt);
        row("open+scan: longest event-loop stall (worst run)", text_of("%.1f ms", open.longest_gap_ms), "<= 50 ms",
            open.longest_gap_ms <= STALL_TARGET_MS);
        row("scan in the editor (load handled to end)", text_of("%.2f GB/s", scan_gbps), ">= 2 GB/s",
            scan_gbps >= SCAN_TARGET_GBPS);
        row("scan in the editor, after its first report", text_of("%.2f GB/s", open.steady_gbps), "", std::nullopt);
        row("scan in the core (FileStore, same file)", text_of("%.2f GB/s", core_gbps), "reference", std::nullopt);
        row("editor scan / core scan", text_of("%.2f", core_gbps > 0 ? scan_gbps / core_gbps : 0.0), "~1", std::nullopt);
        row("pyramid size", text_of("%.1f MiB", static_cast<double>(open.pyramid_bytes) / MIB),
            text_of("data/64 = %.1f MiB", static_cast<double>(data_bytes) / 64.0 / MIB), std::nullopt);
        // The core's own scan of the same file is the reference (the pyramid and the little
        // its scan needs besides), with VIEWS_ALLOWANCE_KB for what the views hold of the
        // open file: a node's raster, its log lines.
        const int64_t memory_target_kb = std::max(core.rss_growth_kb, core.pyramid_bytes / 1024) + VIEWS_ALLOWANCE_KB;
        const std::string memory_target = text_of("<= core's + 1 = %.1f MiB", static_cast<double>(memory_target_kb) / 1024.0);
        row("resident growth of the core's scan", text_of("%.1f MiB", static_cast<double>(core.rss_growth_kb) / 1024.0),
            text_of("pyramid %.1f MiB", static_cast<double>(core.pyramid_bytes) / MIB), std::nullopt);
        row("resident growth after the scan (first run)", text_of("%.1f MiB", static_cast<double>(open.rss_growth_kb) / 1024.0),
            memory_target, open.rss_growth_kb <= memory_target_kb);
        row("resident growth, peak during open+scan (1st)",
            text_of("%.1f MiB", static_cast<double>(open.rss_peak_growth_kb) / 1024.0), memory_target,
            open.rss_peak_growth_kb <= memory_target_kb);
        std::printf("\n");
        if (drop_runs > 1) std::printf("%d drops of each count: the median of each time, the worst stall\n", drop_runs);
        print_drops(dropped_runs);
        const bool drops_ok = std::all_of(dropped_runs.begin(), dropped_runs.end(),
                                          [](const DropFigures& drop) { return drop.ok; });
        if (!open.ok || !drops_ok) status = 1;
        const size_t open_nodes = probe(bench.tool()).registry().nodes().size();
        const Clock::time_point closing = Clock::now();
        probe(bench.tool()).nodes()._close_all_nodes();
        std::printf("%-40s %14s    (%zu nodes, the last drop's)\n", "Close All", text_of("%.1f ms", ms_between(closing, Clock::now())).c_str(), open_nodes);
        close_every_node(bench);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return status;
}
