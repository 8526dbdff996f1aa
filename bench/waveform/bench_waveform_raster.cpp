// Raster and repaint costs of the waveform item over generated 48 kHz stereo 24-bit
// files with their pyramids scanned: the envelope raster at 1600 device pixels wide at
// the whole-file view (1 hour and 1 minute), at 1 and at 0.1 frames per pixel, and a
// repaint of the live layers (cursor moved) over a cached raster.
//
// Usage: bench_waveform_raster [google benchmark flags]
//   PELLISAR_BENCH_DIR  folder for the generated files (default /tmp/pellisar_wave_bench);
//                       files already there are reused.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "helpers_dsp/wav_codec/wav_writer.h"
#include "nodes/open_document.h"
#include "nodes/wave_document.h"
#include "sample_store/store.h"
#include "waveform/waveform_item.h"
#include "waveform/waveform_palette.h"
#include "waveform/waveform_raster.h"
#include "waveform/waveform_signals.h"

namespace {

using namespace pellisar;

constexpr int64_t RATE = 48000;
constexpr int PLOT_PX = 1600;
// An item this wide has a plot of PLOT_PX: padding 8 on each side and the 34-unit gutter.
constexpr double ITEM_W = PLOT_PX + 8 + 8 + 34;
constexpr double ITEM_H = 400;

std::filesystem::path bench_dir() {
    const char* env = std::getenv("PELLISAR_BENCH_DIR");
    std::filesystem::path dir = env && *env ? env : "/tmp/pellisar_wave_bench";
    std::filesystem::create_directories(dir);
    return dir;
}

// A 24-bit stereo file of `minutes` of noise at half scale, written once.
std::filesystem::path bench_file(int minutes) {
    const std::filesystem::path path = bench_dir() / ("wave_" + std::to_string(minutes) + "min.wav");
    if (std::filesystem::exists(path)) return path;
    WavFormat fmt;
    fmt.sample_rate = RATE;
    fmt.channels = 2;
    fmt.bit_depth = 24;
    uint32_t state = 12345;
    write_wav_stream(
        path,
        [&](int64_t, int64_t count) {
            Block b(2, count);
            for (int c = 0; c < 2; ++c)
                for (int64_t i = 0; i < count; ++i) {
                    state = state * 1664525u + 1013904223u;
                    b.at(c, i) = (float(state >> 8) / float(1 << 24) - 0.5f);
                }
            return b;
        },
        int64_t(minutes) * 60 * RATE, fmt);
    return path;
}

// One scanned document per length, and one item showing it, for the whole run.
struct Fixture {
    WaveDocumentPtr doc;
    WaveformSignals hub;
    QGraphicsScene scene;
    WaveformItem* item = nullptr;
};

Fixture& fixture(int minutes) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    std::unique_ptr<Fixture>& f = fixtures[minutes];
    if (!f) {
        f = std::make_unique<Fixture>();
        f->doc = open_document(bench_file(minutes));
        for (const auto& store : f->doc->scanning_stores()) store->scan_pyramid();
        f->item = new WaveformItem(1, &f->hub);
        f->scene.addItem(f->item);
        f->item->set_size(ITEM_W, ITEM_H);
        f->item->set_document(f->doc.get());
    }
    return *f;
}

// The raster of the item's plot over `view`, as the item renders it on a cache miss.
void raster(benchmark::State& state, int minutes, double frames_per_px) {
    Fixture& f = fixture(int(minutes));
    const int64_t frames = f.doc->frames();
    FrameRange view{0, frames};
    if (frames_per_px > 0) {
        const int64_t span = std::max<int64_t>(16, int64_t(frames_per_px * PLOT_PX));
        view = {frames / 2, frames / 2 + span};
    }
    const QRectF plot = f.item->draw_rect();
    if (int(plot.width()) != PLOT_PX) state.SkipWithError("the plot is not 1600 pixels wide");
    const QSize pixels(PLOT_PX, int(plot.height()));
    const WaveformPalette& palette = f.item->palette();
    for (auto _ : state) {
        const SegmentListPtr content = f.doc->content();
        QImage image = render_envelope(*content, view, pixels, 1.0, palette);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["frames_per_px"] = double(view.length()) / PLOT_PX;
}

// A whole paint of the item after a cursor move: the raster comes from the cache.
void live_repaint(benchmark::State& state) {
    Fixture& f = fixture(60);
    f.doc->view_all();
    QImage target(int(ITEM_W), int(ITEM_H), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&target);
        f.item->paint(&p, nullptr, nullptr);  // fills the cache
    }
    int64_t cursor = 0;
    for (auto _ : state) {
        cursor = (cursor + 48000) % f.doc->frames();
        f.doc->set_cursor(cursor);
        QPainter p(&target);
        f.item->paint(&p, nullptr, nullptr);
    }
    if (!f.item->raster_key()) state.SkipWithError("the raster was not cached");
}

void BM_raster_whole_file_60min(benchmark::State& s) { raster(s, 60, 0); }
void BM_raster_whole_file_1min(benchmark::State& s) { raster(s, 1, 0); }
void BM_raster_1_frame_per_px(benchmark::State& s) { raster(s, 60, 1.0); }
void BM_raster_0_1_frame_per_px(benchmark::State& s) { raster(s, 60, 0.1); }
void BM_live_layer_repaint(benchmark::State& s) { live_repaint(s); }

BENCHMARK(BM_raster_whole_file_60min)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_raster_whole_file_1min)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_raster_1_frame_per_px)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_raster_0_1_frame_per_px)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_live_layer_repaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
