// Driver operation "levels": the lazy level processes on one document, through the
// hearts the editor's appliers run. Phases:
//   read              the document read once in the scans' chunks (the store's read speed)
//   gain_apply        Gain's heart and the push of its edit
//   normalize_scan    Normalize's heart up to the last chunk of its peak scan
//   normalize_apply   the rest of the heart (gains, the lazy edit) and the push
//   kill_dc_scan      Kill DC's heart up to the last chunk of its mean scan
//   kill_dc_apply     the rest of the heart and the push (0 when the file has no offset)
// Each edit is undone, untimed, before the next process, so every scan reads the file as
// opened. The memory of each phase is printed on a line of its own before the timings:
// the peak resident size during the phase beyond the resident size when it started, in
// MB (the peak is reset through /proc/self/clear_refs before each phase).
#include "driver_common.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>

#include "common/core_constants.h"
#include "operations/level_hearts.h"
#include "operations/normalize_heart.h"
#include "process_stats.h"
#include "process_ui/declarations/level_constants.h"

namespace pellisar::bench {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void read_through(const WaveDocument& doc) {
    for (int64_t pos = 0; pos < doc.frames(); pos += EDIT_CHUNK_FRAMES)
        (void)doc.read(pos, std::min(doc.frames(), pos + EDIT_CHUNK_FRAMES));
}

struct ScanRun {
    double peak_growth_mb = 0.0;  // while the heart ran
    bool pushed = false;          // false: the heart planned no edit
};

// Runs a scanning heart over the whole document and pushes its edit; the scan ends at the
// heart's last progress report (the fraction 1 after the last chunk).
ScanRun scan_then_apply(WaveDocument& doc, Heart heart, HeartCall call, const std::string& name, Timings& t) {
    const ProcessStats at_start = restart_peak();
    Clock::time_point scan_end{};
    call.run.progress = [&](double fraction) {
        if (fraction >= 1.0) scan_end = Clock::now();
    };
    const Clock::time_point start = Clock::now();
    const HeartResult result = heart(doc, call);
    if (result.edit) doc.edits().push(result.edit, doc);
    const Clock::time_point done = Clock::now();
    if (scan_end == Clock::time_point{}) scan_end = start;
    t.emplace_back(name + "_scan", seconds_between(start, scan_end));
    t.emplace_back(name + "_apply", seconds_between(scan_end, done));
    const double growth = peak_growth_mb(at_start);
    if (result.edit) doc.edits().undo(doc);
    return {growth, result.edit != nullptr};
}

void run_levels(const RunArgs& args, Timings& t) {
    const auto doc = open_input(args, t);
    const ProcessStats before_read = restart_peak();
    timed(t, "read", [&] { read_through(*doc); });
    const double read_growth = peak_growth_mb(before_read);

    HeartCall gain;
    gain.range = {0, doc->frames()};
    gain.values[std::string(GAIN_KEY_DB)] = args.number("db", -3.0);
    gain.label = "Gain";
    timed(t, "gain_apply", [&] { doc->edits().push(gain_heart(*doc, gain).edit, *doc); });
    doc->edits().undo(*doc);

    HeartCall normalize;
    normalize.range = {0, doc->frames()};
    normalize.values[NORMALIZE_HEART_KEY_TARGET_DB] = 0.0;
    normalize.label = "Normalize";
    const ScanRun normalized = scan_then_apply(*doc, normalize_heart, normalize, "normalize", t);

    HeartCall kill_dc;
    kill_dc.range = {0, doc->frames()};
    kill_dc.label = "Kill DC";
    const ScanRun killed = scan_then_apply(*doc, kill_dc_heart, kill_dc, "kill_dc", t);
    std::cout << "{\"op\": \"levels\", \"peak_rss_growth_mb\": {\"read\": " << read_growth
              << ", \"normalize\": " << normalized.peak_growth_mb << ", \"kill_dc\": " << killed.peak_growth_mb
              << "}, \"kill_dc_edit\": " << (killed.pushed ? "true" : "false") << "}" << std::endl;
}

}  // namespace

std::map<std::string, Operation> level_operations() { return {{"levels", {run_levels, {"db"}}}}; }

}  // namespace pellisar::bench
