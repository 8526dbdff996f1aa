// The GUI thread's costs of the transport in the real editor (offscreen), over SDL's disk
// driver, printed as JSON:
//
//   transport_costs record [minutes=10] [delay_ms=1]
//     A take recorded onto a new 48 kHz mono document from the driver's input file of
//     `minutes` of audio (the driver paced at one 1,024-frame buffer per `delay_ms`, so
//     about 21 times real time at 1 ms): whether the document equals the input exactly,
//     each flush's GUI-thread cost (the poll that flushed plus the repaint it caused) as
//     max and median, early and late in the take, and the growth of the resident memory
//     against the take's own size.
//
//   transport_costs play [minutes=60] [ticks=300]
//     A file of `minutes` (16-bit mono, 48 kHz) opened, scanned and played in real time
//     (output to /dev/null): the GUI thread's time per playback tick (the tick plus the
//     repaint it caused) as max, median and 99th percentile.

#include <stdlib.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointF>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/main_app_window.h"
#include "audio_engine/audio_engine.h"
#include "bench_wav_files.h"
#include "main/node_flows.h"
#include "main/node_registry.h"
#include "main/pellisar_tool_probe.h"
#include "main/recorder.h"
#include "main/scan_scheduler.h"
#include "main/transport.h"
#include "nodes/derived_documents.h"

using namespace pellisar;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The result keeps fractions of a millisecond, so a poll or tick shorter than 1 ms does not round
// to zero.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Scans for the VmRSS line and skips its six-character label; stoll passes over the padding and
// stops at the unit. The kernel gives the figure in kB of 1,024 bytes, hence the factor. Returns 0
// when the line is not found.
int64_t resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    }
    return 0;
}

struct Spread {
    double max = 0.0;
    double median = 0.0;
    double p99 = 0.0;
};

// Sorts its own copy, so the caller's values stay in time order, which bench_record needs when it
// later cuts out the first and last tenth. A quantile is the element at the truncated index q * (n
// - 1): of 300 values the median is element 149 and the 99th percentile element 296. The early
// return for an empty set also keeps size() - 1 from wrapping round.
Spread spread_of(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))]; };
    return {values.back(), at(0.5), at(0.99)};
}

// A ramp of 3,001 steps from 1/4096 - 0.25 to 3001/4096 - 0.25. Every value is a multiple of
// 1/4096 that a float holds exactly, so the check of the take can compare with !=. The period is
// not a divisor of the 1,024-frame buffer, so a lost or repeated buffer shifts the ramp and shows
// up as a difference.
float input_sample(int64_t i) { return static_cast<float>(i % 3001 + 1) / 4096.0f - 0.25f; }

// The second call delivers queued slot calls, for any receiver, that were posted while the first
// was running.
void pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// Runs the event loop between tests, since the awaited state may only change through events on
// this thread. The condition is tested before the time limit, so one that already holds succeeds
// at once; the limit is checked only between turns and a long event can overrun it.
bool wait_for(const std::function<bool()>& done, double seconds) {
    const auto start = Clock::now();
    while (!done()) {
        if (ms_since(start) > seconds * 1000.0) return false;
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct Editor {
    explicit Editor(const fs::path& root) {
        WindowSetup setup;
        setup.documents_dir = root / "Documents";
        setup.app_root = root / "app";
        fs::create_directories(*setup.documents_dir);
        fs::create_directories(*setup.app_root);
        setup.make_tool = make_pellisar_tool;
        window = std::make_unique<MainAppWindow>(std::move(setup));
        window->show();
        pump();
        tool = qobject_cast<PellisarTool*>(window->tool());
    }
    // Looks the node up afresh on each call, so a wait loop sees the document once it arrives.
    // Gives null for an id the registry does not hold.
    WaveDocumentPtr doc(int node_id) const {
        const auto found = probe(tool).registry().nodes().find(node_id);
        return found == probe(tool).registry().nodes().end() ? nullptr : found->second.doc;
    }
    std::unique_ptr<MainAppWindow> window;
    PellisarTool* tool = nullptr;
};

// Returns 0 when the take matches the input, 1 when the node or the recording did not start, and 2
// when the audio differs.
int bench_record(const fs::path& root, double minutes, int delay_ms) {
    const int64_t rate = 48000;
    const int64_t frames = static_cast<int64_t>(minutes * 60.0 * static_cast<double>(rate));
    const fs::path input = root / "input.raw";
    {
        // Headerless 32-bit floats, written a second at a time with a shorter last chunk. The
        // enclosing scope closes the stream, so the whole file is written out before recording
        // starts.
        std::vector<float> chunk;
        std::ofstream out(input, std::ios::binary);
        for (int64_t at = 0; at < frames; at += rate) {
            const int64_t n = std::min(rate, frames - at);
            chunk.resize(static_cast<size_t>(n));
            for (int64_t i = 0; i < n; ++i) chunk[static_cast<size_t>(i)] = input_sample(at + i);
            out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n * 4));
        }
    }
    // Set before the editor exists, so that the disk driver finds both values whenever it opens
    // the input.
    setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", std::to_string(delay_ms).c_str(), 1);

    Editor editor(root);
    PellisarTool* tool = editor.tool;
    const int id = probe(tool).nodes()._spawn_node_with([] { return blank_document(48000, 1, 32, true, "Untitled 1"); },
                                                  QStringLiteral("Untitled 1"), QString(), QPointF(0, 0), true);
    // The record toggle takes no node id, so the new node must be the active one, with its
    // document in place, before it is called.
    if (!wait_for([&] { return editor.doc(id) && probe(tool).registry().active_node_id() == id; }, 30)) return 1;
    const WaveDocumentPtr doc = editor.doc(id);
    pump();
    // Taken once the window and the blank document are up, so their memory does not count as
    // growth of the take.
    const int64_t rss_before = resident_bytes();

    probe(tool).transport().recorder()._on_record_toggled(true);
    if (!probe(tool).transport().recorder().recording_node_id()) return 1;
    probe(tool).transport().recorder().record_timer()->stop();  // polled here, on the same 50 ms cadence, and timed
    std::vector<double> flush_ms;
    std::vector<double> poll_ms;
    std::vector<double> flush_poll_ms;  // the flushing poll alone, before its repaint
    const auto started = Clock::now();
    while (probe(tool).transport().recorder().recording_frames() < frames) {
        // Fixed before the work, so the period stays 50 ms including the poll and repaint; a
        // slower turn goes straight on to the next. At a 1 ms delay, one period brings about 50
        // buffers, or roughly a second of audio.
        const auto next = Clock::now() + std::chrono::milliseconds(50);
        const size_t segments = doc->content()->segment_count();
        const auto t0 = Clock::now();
        probe(tool).transport().recorder()._poll_recording();
        const double polled = ms_since(t0);
        pump();  // the repaint the flush asked for
        const double spent = ms_since(t0);
        // A flush is recognised by the changed segment count; a poll that leaves the count alone
        // goes to the other list.
        const bool flushed = doc->content()->segment_count() != segments;
        (flushed ? flush_ms : poll_ms).push_back(spent);
        if (flushed) flush_poll_ms.push_back(polled);
        std::this_thread::sleep_until(next);
        // Gives up on a stalled driver after twice the take's length plus a minute: 21 minutes for
        // a 10-minute take.
        if (ms_since(started) > minutes * 60'000.0 * 2 + 60'000.0) break;
    }
    const int64_t rss_take = resident_bytes();
    const auto t_stop = Clock::now();
    probe(tool).transport().recorder()._on_record_toggled(false);
    const double stop_ms = ms_since(t_stop);

    // The take may run past the end of the input before it is stopped, so a longer document is
    // accepted and only the first `frames` frames are compared.
    bool exact = doc->frames() >= frames;
    // Reading a second at a time avoids holding the whole take in one block. The break below
    // leaves only the inner loop; `exact` in this condition ends the outer one.
    for (int64_t at = 0; exact && at < frames; at += rate) {
        const int64_t n = std::min(rate, frames - at);
        const Block block = doc->read(at, at + n);
        for (int64_t i = 0; i < n; ++i)
            if (block.at(0, i) != input_sample(at + i)) {
                exact = false;
                std::fprintf(stderr, "first difference at frame %lld\n", static_cast<long long>(at + i));
                break;
            }
    }
    const size_t tenth = std::max<size_t>(1, flush_ms.size() / 10);
    const Spread all = spread_of(flush_ms);
    // Keeps both slices inside the list: 87 flushes give 8 at each end, 5 give 1, and none gives
    // two empty slices.
    const size_t edge = std::min(tenth, flush_ms.size());
    const Spread early = spread_of(std::vector<double>(flush_ms.begin(), flush_ms.begin() + edge));
    const Spread late = spread_of(std::vector<double>(flush_ms.end() - edge, flush_ms.end()));
    const Spread polls = spread_of(poll_ms);
    const Spread flush_alone = spread_of(flush_poll_ms);
    const double take_mb = static_cast<double>(doc->frames()) * 4.0 / 1e6;
    // The wall time is read here, so it also covers the stop and the comparison.
    std::printf(
        "{\"bench\": \"record\", \"input_frames\": %lld, \"document_frames\": %lld, \"exact\": %s, "
        "\"flushes\": %zu, \"flush_ms_max\": %.3f, \"flush_ms_median\": %.3f, \"flush_ms_p99\": %.3f, "
        "\"first_tenth_median_ms\": %.3f, \"last_tenth_median_ms\": %.3f, \"last_tenth_max_ms\": %.3f, "
        "\"flush_without_repaint_ms_max\": %.3f, \"flush_without_repaint_ms_median\": %.3f, "
        "\"other_polls\": %zu, \"other_poll_ms_max\": %.3f, \"stop_ms\": %.3f, \"segments\": %zu, "
        "\"take_mb\": %.1f, \"rss_growth_mb\": %.1f, \"wall_s\": %.1f}\n",
        static_cast<long long>(frames), static_cast<long long>(doc->frames()), exact ? "true" : "false",
        flush_ms.size(), all.max, all.median, all.p99, early.median, late.median, late.max, flush_alone.max,
        flush_alone.median, poll_ms.size(),
        polls.max, stop_ms, doc->content()->segment_count(), take_mb,
        static_cast<double>(rss_take - rss_before) / 1e6, ms_since(started) / 1000.0);
    return exact ? 0 : 2;
}

int bench_play(const fs::path& root, double minutes, int ticks) {
    const int rate = 48000;
    const fs::path file = root / "long.wav";
    pellisar::bench::write_pattern_wav(file, {rate, 1, 16}, static_cast<int64_t>(minutes * 60.0 * rate));
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    unsetenv("SDL_DISKAUDIODELAY");  // paced like a device

    Editor editor(root);
    PellisarTool* tool = editor.tool;
    const int id = probe(tool).nodes()._spawn_node(QString::fromStdString(file.string()), QPointF(0, 0));
    // Waits for the scan to finish as well as the load, so that scanning work does not add to the
    // tick times.
    if (!wait_for(
            [&] { return editor.doc(id) && !editor.doc(id)->is_scanning() && !probe(tool).scans().has_scan_token(id); },
            600))
        return 1;
    probe(tool).registry()._activate_node(id);
    pump();
    probe(tool).transport()._transport_play_toggled(true);
    if (!probe(tool).transport().playing_node_id()) return 1;
    probe(tool).transport().ui_tick_timer()->stop();  // ticked here, every 33 ms, and timed
    std::vector<double> tick_ms;
    for (int i = 0; i < ticks; ++i) {
        // The default 300 ticks take about 9.9 seconds, so the position printed at the end should
        // be near 475,000 frames.
        const auto next = Clock::now() + std::chrono::milliseconds(33);
        const auto t0 = Clock::now();
        probe(tool).transport()._ui_tick();
        pump();  // the overlay repaint the moved playhead asked for
        tick_ms.push_back(ms_since(t0));
        std::this_thread::sleep_until(next);
    }
    // Read before the stop, while the engine is still at the playhead.
    const int64_t position = probe(tool).transport().engine().position_frames();
    probe(tool).transport()._transport_stop();
    const Spread s = spread_of(tick_ms);
    std::printf(
        "{\"bench\": \"play\", \"file_minutes\": %.1f, \"ticks\": %d, \"tick_ms_max\": %.3f, \"tick_ms_median\": %.3f, "
        "\"tick_ms_p99\": %.3f, \"position_frames\": %lld}\n",
        minutes, ticks, s.max, s.median, s.p99, static_cast<long long>(position));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "record";
    const fs::path root = fs::temp_directory_path() / ("transport_costs_" + std::to_string(getpid()));
    fs::create_directories(root / "home");
    setenv("HOME", (root / "home").c_str(), 1);
    // The final 0 keeps a platform the caller has already chosen, while the other variables are
    // overwritten. All are set before QApplication, which picks its platform when constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    int rc = 1;
    {
        // The scope destroys the application before the folder is removed; each editor is local to
        // its bench function and so is gone earlier still.
        QApplication app(argc, argv);
        // Any mode other than "play" records.
        if (mode == "play") {
            rc = bench_play(root, argc > 2 ? std::atof(argv[2]) : 60.0, argc > 3 ? std::atoi(argv[3]) : 300);
        } else {
            rc = bench_record(root, argc > 2 ? std::atof(argv[2]) : 10.0, argc > 3 ? std::atoi(argv[3]) : 1);
        }
    }
    std::error_code ec;
    // With the error code, a failed removal neither throws nor changes the exit status.
    fs::remove_all(root, ec);
    return rc;
}
