// Saving from the editor against the driver's save of the same edited document: the
// editor writes through its "Saving" modal job (overlay, nested event loop, throttled
// progress), the driver calls the core's save_document directly. Both save the same
// document (the input with its middle third cut, as the driver's `cut` does) to a new
// file, interleaved, the side that goes first alternating, after one untimed save each.
// Prints one JSON line: the median and the fastest run of each side with their ratios,
// and each side's median peak growth of anonymous memory while saving.
//
// Usage: bench_editor_save <input.wav> <work-dir> [runs=5]
// (offscreen unless QT_QPA_PLATFORM says otherwise)

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/main_app_window.h"
#include "main/audio_saving.h"
#include "main/node_flows.h"
#include "main/node_registry.h"
#include "main/pellisar_tool_probe.h"
#include "main/scan_scheduler.h"
#include "nodes/plans/plan_structural.h"
#include "nodes/save_document.h"

namespace fs = std::filesystem;
using namespace pellisar;

namespace {

// RssAnon of this process in kB: the memory a save allocates, without the source file's pages.
int64_t anon_kb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "RssAnon:") {
            int64_t kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

struct Run {
    double seconds = 0;
    double peak_growth_mb = 0;
};

// Times `save` while a sampler follows the anonymous memory every 2 ms.
template <class Fn>
Run measure(Fn&& save) {
    const int64_t base = anon_kb();
    std::atomic<bool> done{false};
    std::atomic<int64_t> peak{base};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak.load(), anon_kb());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const auto t0 = std::chrono::steady_clock::now();
    save();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    done = true;
    sampler.join();
    return {seconds, static_cast<double>(peak.load() - base) / 1024.0};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void fresh_target(const fs::path& path) {
    fs::remove(path);
    ::sync();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: bench_editor_save <input.wav> <work-dir> [runs=5]\n";
        return 2;
    }
    const fs::path input = fs::absolute(argv[1]);
    const fs::path work = fs::absolute(argv[2]);
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    fs::create_directories(work / "home");
    setenv("HOME", (work / "home").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    QApplication app(argc, argv);
    WindowSetup setup;
    setup.documents_dir = work / "home";
    setup.app_root = work / "home";
    setup.make_tool = make_pellisar_tool;
    MainAppWindow window(std::move(setup));
    auto* tool = qobject_cast<PellisarTool*>(window.tool());
    if (!tool) return 1;

    const int id = probe(tool).nodes()._spawn_node(QString::fromStdString(input.string()), QPointF(0, 0));
    QElapsedTimer clock;
    clock.start();
    while (!(probe(tool).registry().nodes().count(id) && probe(tool).registry().nodes().at(id).doc)) {
        if (clock.elapsed() > 60000) return 1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const WaveDocumentPtr doc = probe(tool).registry().nodes().at(id).doc;
    // The overview scan reads the whole file: it must not run under the timed saves.
    while (doc->is_scanning() || probe(tool).scans().has_scan_token(id)) {
        if (clock.elapsed() > 600000) return 1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const int64_t frames = doc->frames();
    doc->edits().push(plan_replace(*doc, frames / 3, 2 * frames / 3, {}, "Cut"), *doc);

    const fs::path editor_out = work / "editor_out.wav";
    const fs::path driver_out = work / "driver_out.wav";
    const QString editor_target = QString::fromStdString(editor_out.string());
    std::vector<double> editor_s, driver_s, editor_mb, driver_mb;
    // One untimed save of each side first: the page cache and the allocators settle.
    for (int i = -1; i < runs; ++i) {
        const auto editor_run = [&] {
            fresh_target(editor_out);
            const Run r = measure([&] {
                if (!probe(tool).saving()._save_node_to(id, editor_target)) std::exit(1);
            });
            if (i < 0) return;
            editor_s.push_back(r.seconds);
            editor_mb.push_back(r.peak_growth_mb);
        };
        const auto driver_run = [&] {
            fresh_target(driver_out);
            const Run r = measure([&] { save_document(*doc, driver_out); });
            if (i < 0) return;
            driver_s.push_back(r.seconds);
            driver_mb.push_back(r.peak_growth_mb);
        };
        if (i % 2 != 0) {
            editor_run();
            driver_run();
        } else {
            driver_run();
            editor_run();
        }
    }
    const double editor = median(editor_s);
    const double driver = median(driver_s);
    std::printf(
        "{\"frames_saved\": %lld, \"runs\": %d, \"editor_save_s\": %.4f, \"driver_save_s\": %.4f, "
        "\"ratio\": %.3f, \"editor_fastest_s\": %.4f, \"driver_fastest_s\": %.4f, \"fastest_ratio\": %.3f, "
        "\"editor_peak_anon_growth_mb\": %.1f, \"driver_peak_anon_growth_mb\": %.1f}\n",
        static_cast<long long>(doc->frames()), runs, editor, driver, editor / driver, fastest(editor_s),
        fastest(driver_s), fastest(editor_s) / fastest(driver_s), median(editor_mb), median(driver_mb));
    return 0;
}
