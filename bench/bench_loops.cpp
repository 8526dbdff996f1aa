// The loop and combine processes' costs: the zero-crossing snap on a 1-minute and a
// 1-hour document (it reads only its window, so both cost the same), Find Loop on a
// 10-minute file through the process's heart against the core search it wraps, and
// Combine Insert of a 1-hour selection into a 1-hour file (references only: the time
// and the segment list, no audio written).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "helpers_dsp/loop_finder.h"
#include "helpers_dsp/zero_crossing.h"
#include "nodes/edit_commands.h"
#include "nodes/wave_document.h"
#include "operations/combine_heart.h"
#include "operations/loop_hearts.h"
#include "sample_store/memory_store.h"
#include "sample_store/segment_list.h"

using namespace pellisar;

namespace {

constexpr int64_t RATE = 48000;

// A document of `seconds` seconds made of one second of a tone repeated by reference:
// long documents without the memory of long audio.
WaveDocumentPtr repeated_tone(int64_t seconds, int channels = 1) {
    Block second(channels, RATE);
    for (int c = 0; c < channels; ++c)
        for (int64_t f = 0; f < RATE; ++f)
            second.at(c, f) = static_cast<float>(0.5 * std::sin(0.0131 * static_cast<double>(f) * (c + 1)) +
                                                 0.2 * std::sin(0.00071 * static_cast<double>(f * f % 100003)));
    const std::shared_ptr<const Store> store = std::make_shared<MemoryStore>(std::move(second));
    std::vector<Segment> segments(static_cast<size_t>(seconds), Segment{store, 0, RATE});
    return std::make_shared<WaveDocument>(std::make_shared<SegmentList>(std::move(segments), channels), RATE);
}

void BM_SnapToZeroCrossing(benchmark::State& state) {
    const WaveDocumentPtr doc = repeated_tone(state.range(0));
    const FrameReadFn read = [&doc](int64_t s, int64_t e) { return doc->read(s, e); };
    // Frames spread over the whole file, never at its ends (which return unread).
    const int64_t span = doc->frames() - 2 * RATE;
    int64_t step = 0;
    for (auto _ : state) {
        const int64_t frame = RATE + (step++ * 104729) % span;
        benchmark::DoNotOptimize(find_zero_crossing_read(read, doc->frames(), frame));
    }
}
BENCHMARK(BM_SnapToZeroCrossing)->Arg(60)->Arg(3600)->Unit(benchmark::kMicrosecond);

ProcessValues find_loop_values() {
    return {{"ignore_start_pct", "20%"}, {"ignore_tail_pct", "80%"}, {"min_loop_ms", 500}, {"quality", "High"}};
}

void BM_FindLoopCoreSearch(benchmark::State& state) {
    const WaveDocumentPtr doc = repeated_tone(600);
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_loop_points([&doc](int64_t s, int64_t e) { return doc->read(s, e); },
                                                  doc->frames(), RATE, FindLoopOptions{}));
    }
}
BENCHMARK(BM_FindLoopCoreSearch)->Unit(benchmark::kMillisecond);

void BM_FindLoopHeart(benchmark::State& state) {
    const WaveDocumentPtr doc = repeated_tone(600);
    HeartCall call;
    call.range = {0, doc->frames()};
    call.values = find_loop_values();
    for (auto _ : state) benchmark::DoNotOptimize(find_loop_heart(*doc, call));
}
BENCHMARK(BM_FindLoopHeart)->Unit(benchmark::kMillisecond);

void BM_CombineInsertHourIntoHour(benchmark::State& state) {
    const WaveDocumentPtr target = repeated_tone(3600, 2);
    const WaveDocumentPtr source = repeated_tone(3600, 2);
    const CombineIncoming incoming{source->content()->slice(0, source->frames()), RATE, 2, {}};
    const ProcessValues values = combine_planner_values({{"mode", "Insert"}}, 2, 2);
    const int64_t store_bytes = target->scratch_usage().live;
    size_t segments = 0;
    for (auto _ : state) {
        const HeartResult result = combine_heart(*target, target->frames() / 2, incoming, values, "Insert", {});
        segments = static_cast<const ContentEdit&>(*result.edit).after()->segment_count();
        benchmark::DoNotOptimize(result);
    }
    // The spliced list holds the two files' segments (and one cut): no audio was written,
    // and the document's scratch stays empty.
    state.counters["segments"] = static_cast<double>(segments);
    state.counters["scratch_written"] = static_cast<double>(target->scratch_usage().live - store_bytes);
}
BENCHMARK(BM_CombineInsertHourIntoHour)->Unit(benchmark::kMillisecond);

}  // namespace
