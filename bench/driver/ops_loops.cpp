// Driver operations of the loop finder.
#include "driver_common.h"

#include <string>

#include "common/core_constants.h"
#include "helpers_dsp/loop_finder.h"
#include "nodes/plans/plan_loops.h"

namespace pellisar::bench {
namespace {

FindLoopOptions find_loop_options(const RunArgs& args) {
    FindLoopOptions options;
    const auto quality = args.params.find("quality");
    if (quality != args.params.end()) options.quality = quality->second;
    options.min_loop_ms = args.number("min_ms", FIND_LOOP_MIN_MS_DEFAULT);
    options.ignore_start_pct = args.number("start_pct", FIND_LOOP_IGNORE_START_DEFAULT);
    options.ignore_tail_pct = args.number("tail_pct", FIND_LOOP_IGNORE_TAIL_DEFAULT);
    return options;
}

// The found loop rides in the timings as a zero-second entry, so the JSON line shows it
// without changing the total.
std::string loop_entry(const FoundLoop& loop) {
    return "loop " + std::to_string(loop.start) + ".." + std::to_string(loop.end) + " (window " +
           std::to_string(loop.info.window) + ", hop " + std::to_string(loop.info.hop) +
           (loop.info.trimmed ? ", trimmed)" : ")");
}

// Find Loop over the whole file through the document's read (`quality=`, `min_ms=`,
// `start_pct=`, `tail_pct=`), committed with a seam crossfade of `xf=` frames.
void find_loop(const RunArgs& args, Timings& t) {
    const auto doc = open_input(args, t);
    const FoundLoop loop = timed(t, "find_loop", [&] {
        return find_loop_points([&](int64_t start, int64_t end) { return doc->read(start, end); }, doc->frames(),
                                doc->sample_rate(), find_loop_options(args));
    });
    const auto crossfade = static_cast<int64_t>(args.number("xf", 0));
    timed(t, "edit", [&] { doc->edits().push(plan_find_loop(*doc, loop.start, loop.end, crossfade), *doc); });
    t.emplace_back(loop_entry(loop), 0.0);
    save_output(*doc, args, t);
}

}  // namespace

std::map<std::string, Operation> loop_operations() {
    return {{"findloop", {find_loop, keys_of({Keys{"quality", "min_ms", "start_pct", "tail_pct", "xf"}, SAVE_KEYS})}}};
}

}  // namespace pellisar::bench
