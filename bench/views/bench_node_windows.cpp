// The node window's cost at the size of a sample library, offscreen: N windows (1,000 by
// default) are built one after another on one canvas scene, cascaded as a drop places
// them, each attached to a scanned document and shown at once (the view follows the new
// window and paints). For each window it times:
//   build        the constructor (plot, footer controls and their proxies, chrome);
//   attach       adding it to the scene and attaching the document;
//   first paint  the view, centred on it, painting its viewport;
// and prints the 1st window's figures beside the medians of the first ten, of ten once
// the view is full (from the 100th) and of the last ten, with the windows the viewport
// showed: a paint costs what shows, so it grows over the first windows of the cascade
// until the view is full, and stays the same from there when no per-window cost grows
// with the windows already open. Past the scene's edge (the 667th window on the canvas)
// the view stops at the corner and shows more of the cascade's pile.
// Then the resident memory per open window (one shared document, so the figure is the
// window's own: items, widgets, proxies, caches and raster) against its bound: a fixed
// part per window plus its share of the two budgets all windows share, the plots'
// rasters and the pixmap cache that holds the items' device-coordinate caches (its
// limit as the canvas sets it).
//
// Usage: bench_node_windows [windows] [work-dir] [view|canvas]
//   view      a plain graphics view stands in for the canvas (the default)
//   canvas    the canvas itself (no watermark): its scene, view settings and repaint,
//             which leaves out covered windows and clips each to the part that shows
//   PELLISAR_BENCH_NODE_KB    the fixed part of the bound per window in KiB (default 288)

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPixmapCache>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/pellisar_application.h"
#include "bench_wav_files.h"
#include "canvas/canvas_constants.h"
#include "canvas/wave_canvas.h"
#include "nodes/open_document.h"
#include "nodes/wave_document.h"
#include "nodes_ui/node_constants.h"
#include "nodes_ui/node_signals.h"
#include "nodes_ui/wave_node_item.h"
#include "process_stats.h"
#include "waveform/waveform_constants.h"
#include "waveform/waveform_signals.h"

namespace fs = std::filesystem;
using namespace pellisar;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int64_t SMALL_FILE_FRAMES = 24000;
constexpr int GROUP = 10;
constexpr size_t FULL_VIEW_FROM = 99;  // the 100th window: the cascade fills the view well before

int node_windows_in(const QGraphicsView& view) {
    int shown = 0;
    for (QGraphicsItem* item : view.items(view.viewport()->rect())) shown += qgraphicsitem_cast<WaveNodeItem*>(item) != nullptr;
    return shown;
}

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct NodeCost {
    double build_ms = 0.0;
    double attach_ms = 0.0;
    double paint_ms = 0.0;
    double in_view = 0.0;  // node windows the painted viewport showed
};

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

NodeCost median_of(const std::vector<NodeCost>& costs, size_t from, size_t count) {
    std::vector<double> build, attach, paint, in_view;
    for (size_t i = from; i < std::min(costs.size(), from + count); ++i) {
        build.push_back(costs[i].build_ms);
        attach.push_back(costs[i].attach_ms);
        paint.push_back(costs[i].paint_ms);
        in_view.push_back(costs[i].in_view);
    }
    return NodeCost{median(build), median(attach), median(paint), median(in_view)};
}

void print_row(const char* which, const NodeCost& cost) {
    std::printf("%-28s %10.3f ms %10.3f ms %12.3f ms %8.0f\n", which, cost.build_ms, cost.attach_ms, cost.paint_ms,
                cost.in_view);
}

}  // namespace

int main(int argc, char** argv) {
    const int windows = argc > 1 ? std::max(GROUP, std::atoi(argv[1])) : 1000;
    const fs::path work = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "pellisar_bench_node_windows";
    const bool on_canvas = argc > 3 && std::string(argv[3]) == "canvas";
    const char* bound_text = std::getenv("PELLISAR_BENCH_NODE_KB");
    const int64_t fixed_kb = bound_text && *bound_text ? std::atoll(bound_text) : 288;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    fs::create_directories(work);
    const fs::path file = work / "node_window.wav";
    bench::ensure_pattern_wav(file, bench::PcmShape{}, SMALL_FILE_FRAMES * bench::PcmShape{}.bytes_per_frame());

    PellisarApplication app(argc, argv);
    const WaveDocumentPtr doc = open_document(file);
    doc->content()->segments()->at(0).store->scan_pyramid();

    // As the canvas sets it: the view stands in for the canvas.
    QPixmapCache::setCacheLimit(std::max(QPixmapCache::cacheLimit(), CANVAS_PIXMAP_CACHE_KB));
    NodeSignals node_signals;
    WaveformSignals wave_signals;
    QGraphicsScene plain_scene;
    std::unique_ptr<QGraphicsView> shown_view;
    if (on_canvas) {
        shown_view = std::make_unique<WaveCanvas>(QString());
    } else {
        shown_view = std::make_unique<QGraphicsView>(&plain_scene);
    }
    QGraphicsView& view = *shown_view;
    QGraphicsScene& scene = *view.scene();
    view.resize(1600, 1000);
    view.show();
    QApplication::processEvents();
    if (on_canvas) static_cast<WaveCanvas&>(view).reset_zoom();  // after its launch framing: scale 1, as the view

    const int64_t rss_before_kb = bench::read_process_stats().rss_kb;
    std::vector<NodeCost> costs;
    costs.reserve(size_t(windows));
    for (int i = 0; i < windows; ++i) {
        const Clock::time_point start = Clock::now();
        auto* item = new WaveNodeItem(i + 1, QStringLiteral("node"), node_signals, &wave_signals, NODE_DEFAULT_W,
                                      NODE_DEFAULT_H);
        const Clock::time_point built = Clock::now();
        scene.addItem(item);
        item->setPos(QPointF(NODE_DROP_CASCADE_PX * i, NODE_DROP_CASCADE_PX * i));
        item->set_document(*doc);
        const Clock::time_point attached = Clock::now();
        view.centerOn(item);
        view.viewport()->repaint();
        const Clock::time_point painted = Clock::now();
        costs.push_back(NodeCost{ms_between(start, built), ms_between(built, attached), ms_between(attached, painted),
                                 double(node_windows_in(view))});
        QApplication::processEvents();
    }
    const int64_t rss_after_kb = bench::read_process_stats().rss_kb;
    const double per_window_kb = double(rss_after_kb - rss_before_kb) / windows;
    const double shared_kb = double(WF_RASTER_BUDGET_BYTES) / 1024.0 + double(CANVAS_PIXMAP_CACHE_KB);
    const double bound_kb = double(fixed_kb) + shared_kb / windows;

    std::printf("%d node windows, cascaded %.0f px apart, %s 1600 x 1000, one shared %lld-frame document\n\n", windows,
                NODE_DROP_CASCADE_PX, on_canvas ? "canvas" : "view", static_cast<long long>(SMALL_FILE_FRAMES));
    std::printf("%-28s %13s %13s %15s %8s\n", "window", "build", "attach", "first paint", "in view");
    print_row("1st", costs.front());
    print_row("first ten (median)", median_of(costs, 0, GROUP));
    if (costs.size() >= FULL_VIEW_FROM + 2 * GROUP) {
        print_row("100th to 109th (median)", median_of(costs, FULL_VIEW_FROM, GROUP));
    }
    print_row("last ten (median)", median_of(costs, costs.size() - GROUP, GROUP));
    char last[32];
    std::snprintf(last, sizeof last, "%dth", windows);
    print_row(last, costs.back());
    std::printf(
        "\nresident memory per open window: %.1f KiB (bound %lld KiB + (%lld MiB of rasters + %d MiB of pixmap "
        "cache) / %d = %.1f KiB) %s\n",
        per_window_kb, static_cast<long long>(fixed_kb), static_cast<long long>(WF_RASTER_BUDGET_BYTES / 1024 / 1024),
        CANVAS_PIXMAP_CACHE_KB / 1024, windows, bound_kb, per_window_kb <= bound_kb ? "met" : "MISSED");
    return per_window_kb <= bound_kb ? 0 : 1;
}
