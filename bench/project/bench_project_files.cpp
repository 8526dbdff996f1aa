// Project files at scale, measured in the real editor (offscreen, its window shown, so
// the canvas paints as it would on screen): a project of N nodes (50 by default) is
// written several times, closed by New Project, then opened again while a 10 ms timer
// ticks until every node has loaded, taken its stored view and finished its scan. Prints
// one JSON object: the write times, New Project's time, and the longest gap between two
// ticks during the re-open.
//
//   bench_project_files [nodes] [frames per file] [grid|stacked]
//   grid     rows of ten windows 40 units apart, rows 300 units apart (the default)
//   stacked  every window one unit right of and below the last, a pile in one place
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main_app_window.h"
#include "app/pellisar_application.h"
#include "bench_wav_files.h"
#include "main/node_flows.h"
#include "main/node_registry.h"
#include "main/pellisar_tool_probe.h"
#include "main/project_flows.h"
#include "main/scan_scheduler.h"
#include "nodes_ui/wave_node_item.h"

namespace fs = std::filesystem;

namespace {

bool settled(pellisar::PellisarTool& tool, size_t nodes) {
    if (probe(tool).registry().nodes().size() != nodes) return false;
    for (const auto& [id, record] : probe(tool).registry().nodes()) {
        if (!record.doc || probe(tool).session().has_pending_restore(id) || probe(tool).scans().has_scan_token(id))
            return false;
    }
    return true;
}

bool spin_until(const std::function<bool()>& done, int limit_ms = 120000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double ms_since(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    const int nodes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int64_t frames = argc > 2 ? std::max<int64_t>(1, std::atoll(argv[2])) : 480000;
    const bool stacked = argc > 3 && std::string(argv[3]) == "stacked";
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("SDL_AUDIODRIVER").isEmpty()) qputenv("SDL_AUDIODRIVER", "dummy");

    std::string tmpl = (fs::temp_directory_path() / "pellisar_bench_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    const fs::path root = tmpl;
    fs::create_directories(root / "home");
    fs::create_directories(root / "Documents");
    fs::create_directories(root / "app");
    fs::create_directories(root / "Session" / "Audio");
    setenv("HOME", (root / "home").c_str(), 1);

    pellisar::PellisarApplication app(argc, argv);
    int status = 0;
    {
        pellisar::WindowSetup setup;
        setup.documents_dir = root / "Documents";
        setup.app_root = root / "app";
        setup.make_tool = pellisar::make_pellisar_tool;
        pellisar::MainAppWindow window(std::move(setup));
        auto* tool = qobject_cast<pellisar::PellisarTool*>(window.tool());
        if (!tool) return 1;
        window.show();

        for (int i = 0; i < nodes; ++i) {
            const fs::path file = root / "Session" / "Audio" / ("take" + std::to_string(i) + ".wav");
            pellisar::bench::write_pattern_wav(file, {48000, 1, 16}, frames);
            const QPointF at = stacked ? QPointF(9000 + i, 9000 + i) : QPointF(9000 + 40 * (i % 10), 9000 + 300 * (i / 10));
            probe(tool).nodes()._spawn_node(QString::fromStdString(file.string()), at);
        }
        if (!spin_until([&] { return settled(*tool, static_cast<size_t>(nodes)); })) return 2;
        for (const auto& [id, record] : probe(tool).registry().nodes()) {
            record.doc->set_view(frames / 4, frames / 2);
            record.doc->set_selection(frames / 3, frames / 3 + 100);
        }

        const QString project = QString::fromStdString((root / "Session" / "set.kzwave").string());
        std::vector<double> writes;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer clock;
            clock.start();
            if (!probe(tool).session()._write_project(project)) return 3;
            writes.push_back(ms_since(clock));
        }
        QElapsedTimer closing;
        closing.start();
        probe(tool).projects()._new_project();
        const double new_project_ms = ms_since(closing);  // every node closed
        spin_until([] { return false; }, 200);  // let the closed nodes' late reports drain

        QElapsedTimer since_tick;
        QElapsedTimer whole;
        double longest_gap = 0.0;
        std::vector<std::pair<double, double>> gaps;  // (end of the gap since the open, its length)
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double gap = ms_since(since_tick);
            longest_gap = std::max(longest_gap, gap);
            if (whole.isValid()) gaps.emplace_back(ms_since(whole), gap);
            since_tick.restart();
        });
        ticker.start();
        spin_until([] { return false; }, 50);
        whole.start();
        since_tick.restart();
        QElapsedTimer open_call;
        open_call.start();
        probe(tool).projects()._open_project(project);
        const double open_ms = ms_since(open_call);
        const bool restored = spin_until([&] { return settled(*tool, static_cast<size_t>(nodes)); });
        const double reopen_ms = ms_since(whole);
        longest_gap = std::max(longest_gap, ms_since(since_tick));
        ticker.stop();
        if (!restored) status = 4;

        std::sort(writes.begin(), writes.end());
        std::sort(gaps.begin(), gaps.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        std::string top = "[";
        for (size_t i = 0; i < std::min<size_t>(3, gaps.size()); ++i) {
            char item[64];
            std::snprintf(item, sizeof item, "%s[%.1f, %.1f]", i ? ", " : "", gaps[i].first, gaps[i].second);
            top += item;
        }
        top += "]";
        std::printf(
            "{\"nodes\": %d, \"layout\": \"%s\", \"frames_per_file\": %lld, \"write_ms_min\": %.3f, \"write_ms_median\": %.3f, "
            "\"write_ms_max\": %.3f, \"new_project_ms\": %.3f, \"open_call_ms\": %.3f, \"reopen_until_restored_ms\": %.3f, "
            "\"longest_tick_gap_ms\": %.3f, \"longest_gaps_ending_at_ms_and_lasting_ms\": %s}\n",
            nodes, stacked ? "stacked" : "grid", static_cast<long long>(frames), writes.front(), writes[writes.size() / 2], writes.back(), new_project_ms, open_ms,
            reopen_ms, longest_gap, top.c_str());
        tool->on_unload();
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return status;
}
