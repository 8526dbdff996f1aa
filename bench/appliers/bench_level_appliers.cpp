// What the editor's appliers of Gain, Normalize and Kill DC add to their planners: each
// applier runs through a minimal host (its modal job on a thread of its own while a nested
// event loop turns, as the editor's job runner does), against the heart the applier runs
// and the push of its edit, on the same document. Every edit is undone, untimed, before
// the next run. Prints one JSON line per process with the medians.
//
// Usage: QT_QPA_PLATFORM=offscreen bench_level_appliers <input.wav> [runs]   (default 5)
#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "applier_bench_host.h"
#include "commands/level_processes.h"
#include "nodes/open_document.h"
#include "operations/level_hearts.h"
#include "operations/normalize_heart.h"
#include "process_ui/declarations/level_constants.h"

using namespace pellisar;
using namespace pellisar::bench;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_level_appliers <input.wav> [runs]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const WaveDocumentPtr doc = open_document(argv[1]);
    BenchHost host(doc);
    const int64_t frames = doc->frames();
    const int id = BenchHost::NODE_ID;

    ProcessValues gain_values = ProcessValues::object();
    gain_values[std::string(GAIN_KEY_DB)] = -3.0;
    const SideFigures gain_heart_figures = measure_runs(*doc, runs, [&] {
        doc->edits().push(gain_heart(*doc, whole(*doc, gain_values, "Gain")).edit, *doc);
    });
    const SideFigures gain_applier = measure_runs(*doc, runs, [&] { _apply_gain(host, id, 0, frames, gain_values); });
    print_process_line("gain", runs, gain_heart_figures, gain_applier, host.last_line);

    // The card's default target for both.
    ProcessValues normalize_values = ProcessValues::object();
    normalize_values[std::string(NORMALIZE_KEY_TARGET_DB)] = NORMALIZE_TARGET_DB_DEFAULT;
    const SideFigures normalize_heart_figures = measure_runs(*doc, runs, [&] {
        doc->edits().push(normalize_heart(*doc, whole(*doc, normalize_values, "Normalize")).edit, *doc);
    });
    const SideFigures normalize_applier =
        measure_runs(*doc, runs, [&] { _apply_normalize(host, id, 0, frames, normalize_values); });
    print_process_line("normalize", runs, normalize_heart_figures, normalize_applier, host.last_line);

    const SideFigures kill_dc_heart_figures = measure_runs(*doc, runs, [&] {
        if (EditCommandPtr edit = kill_dc_heart(*doc, whole(*doc, ProcessValues::object(), "Kill DC")).edit)
            doc->edits().push(std::move(edit), *doc);
    });
    const SideFigures kill_dc_applier = measure_runs(*doc, runs, [&] { _apply_kill_dc(host, id, 0, frames); });
    print_process_line("kill_dc", runs, kill_dc_heart_figures, kill_dc_applier, host.last_line);
    return 0;
}
