// What the editor's appliers of High-pass, EQ and Compressor add to their hearts on a long
// file: each applier runs through the minimal host (its modal job on a thread of its own
// while a nested event loop turns, as the editor's job runner does) against the heart it
// runs and the push of its edit, as the bench driver times them, in turns. Every run opens
// the file afresh (untimed), so each starts, as a first process in the editor does, with
// an empty scratch store. Prints one JSON line per process: the median seconds of each side and the
// median peak resident growth during a run.
//
// Usage: QT_QPA_PLATFORM=offscreen bench_filter_appliers <input.wav> [runs]   (default 5)
#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "applier_bench_host.h"
#include "commands/filter_processes.h"
#include "common/core_constants.h"
#include "nodes/plans/plan_dynamics.h"
#include "nodes/plans/plan_eq.h"
#include "nodes/plans/plan_filter_pass.h"
#include "operations/filter_process_hearts.h"

using namespace pellisar;
using namespace pellisar::bench;

namespace {

void compare(const char* process, const std::string& path, int runs, Heart heart, const std::string& label,
             const ProcessValues& heart_values, const std::function<void(BenchHost&, int64_t)>& apply) {
    QString line;
    const auto [heart_side, applier_side] = measure_fresh_turns(
        path, runs,
        [&](WaveDocument& doc, BenchHost&) { doc.edits().push(heart(doc, whole(doc, heart_values, label)).edit, doc); },
        [&](WaveDocument& doc, BenchHost& host) {
            apply(host, doc.frames());
            line = host.last_line;
        });
    print_process_line(process, runs, heart_side, applier_side, line);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_filter_appliers <input.wav> [runs]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int id = BenchHost::NODE_ID;

    // The rows of bench/run_bench.sh, in the values each side takes.
    ProcessValues highpass = ProcessValues::object();
    highpass[FILTER_PASS_KEY_FREQ] = 100.0;
    highpass[FILTER_PASS_KEY_POLES] = 2;
    compare("highpass", path, runs, highpass_heart, "High-pass", highpass, [&](BenchHost& host, int64_t frames) {
        _apply_filter_pass(host, id, 0, frames, QStringLiteral("highpass"), highpass);
    });

    ProcessValues eq = ProcessValues::object();
    for (const auto& [slot, gain] : {std::pair{0, 3.0}, {1, -2.0}, {2, 4.0}}) eq[eq_gain_key(slot)] = gain;
    ProcessValues eq_card = eq;
    eq_card[EQ_KEY_TYPE] = std::string(EQ_TYPE_LABELS[0]);
    eq[EQ_KEY_TYPE] = 0;
    compare("eq", path, runs, eq_heart, "EQ", eq,
            [&](BenchHost& host, int64_t frames) { _apply_eq(host, id, 0, frames, eq_card); });

    ProcessValues compressor = ProcessValues::object();
    compressor[DYNAMICS_KEY_THRESHOLD_DB] = -12.0;
    compressor[DYNAMICS_KEY_RATIO] = 4.0;
    compressor[DYNAMICS_KEY_ATTACK_MS] = 10.0;
    compressor[DYNAMICS_KEY_RELEASE_MS] = 100.0;
    compare("compressor", path, runs, compressor_heart, "Compressor", compressor, [&](BenchHost& host, int64_t frames) {
        _apply_dynamics(host, id, 0, frames, QStringLiteral("compressor"), compressor);
    });
    return 0;
}
