// The scratch cap's check, which the editor runs on the GUI thread after every edit that
// may have written audio: a history of 100 undo steps over a content of 40,000 segments
// (a long take cut and touched up many times), each step a small edit of it.
//   - WithinTheCap: the scratch is well under the cap and mostly live: nothing to do.
//   - OverTheCapNothingFrees: the content alone is over the cap and the steps hold
//     nothing it does not, so no step goes: nothing to do either.
//   - OverTheCapDrops: every step also wrote an output the next one replaced, so the
//     oldest steps go until the live scratch is under the cap (the history is rebuilt,
//     untimed, before every run).
//   - WithinTheCapBesideAnotherDocument: the first case with the holders the editor
//     passes: the clipboard (a frame of the take) and a second document of the same
//     size whose history also views the take.
// Segments view a store whose frames are never read, so only the check is timed.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include "nodes/edit_commands.h"
#include "nodes/wave_document.h"

using namespace pellisar;

namespace {

constexpr int64_t SEGMENTS = 40000;
constexpr int STEPS = 100;
constexpr int64_t PIECE = 100;  // store frames per segment of the content, 90 of them viewed
constexpr int64_t MIB = 1024 * 1024;

// Scratch the accounting sees and nothing reads: stands for a long take's scratch file.
class UnreadScratch final : public Store {
public:
    UnreadScratch(int channels, int64_t frames) : Store(channels, frames) {}
    std::string_view kind() const override { return "scratch"; }
    int64_t read_into(int64_t, BlockView out) const override {
        for (int64_t c = 0; c < out.channels; ++c)
            for (int64_t f = 0; f < out.frames; ++f) out.at(c, f) = 0.0f;
        return out.frames;
    }
};

// A stereo document whose content is SEGMENTS pieces of one scratch store, a tenth of
// each piece cut away, then STEPS edits: a gain on a short range at a random place, and,
// with `outputs`, an output of `output_bytes` in a store of its own that replaces the
// previous step's output (or a short range near the start).
std::shared_ptr<WaveDocument> long_history(bool outputs, int64_t output_bytes = 0,
                                           std::shared_ptr<const Store> take = nullptr) {
    if (!take) take = std::make_shared<UnreadScratch>(2, SEGMENTS * PIECE);
    std::vector<Segment> pieces;
    pieces.reserve(SEGMENTS);
    for (int64_t i = 0; i < SEGMENTS; ++i) pieces.push_back(Segment{take, i * PIECE, PIECE - PIECE / 10});
    auto doc = std::make_shared<WaveDocument>(std::make_shared<const SegmentList>(std::move(pieces), 2), 48000);
    std::mt19937 rng(11);
    int64_t replaced = 1000;  // the previous output's frames, once there is one
    for (int step = 0; step < STEPS; ++step) {
        const SegmentListPtr content = doc->content();
        const int64_t at = std::uniform_int_distribution<int64_t>(0, content->frames() - 1000)(rng);
        SegmentListPtr after = content->with_gain(at, at + 500, 0.9);
        if (outputs) {
            const int64_t frames = output_bytes / 8;
            const Segment output{std::make_shared<UnreadScratch>(2, frames), 0, frames};
            after = after->splice(1000, 1000 + replaced, {output});
            replaced = frames;
        }
        doc->edits().push(_edit(*doc, std::move(after), "Edit"), *doc);
    }
    return doc;
}

void report(benchmark::State& state, const WaveDocument& doc) {
    state.counters["undo_steps"] = static_cast<double>(doc.edits().undo_count());
    state.counters["live_MiB"] = static_cast<double>(doc.scratch_usage().live) / MIB;
}

void BM_ScratchCapWithinTheCap(benchmark::State& state) {
    const auto doc = long_history(false);
    for (auto _ : state) benchmark::DoNotOptimize(doc->enforce_scratch_cap({}, SCRATCH_CAP_BYTES));
    report(state, *doc);
}

void BM_ScratchCapOverTheCapNothingFrees(benchmark::State& state) {
    const auto doc = long_history(false);
    const int64_t cap = doc->scratch_usage().live / 2;
    for (auto _ : state) benchmark::DoNotOptimize(doc->enforce_scratch_cap({}, cap));
    report(state, *doc);
}

// 100 outputs of 40 MiB under a cap of 1 GiB: about three quarters of the steps go.
void BM_ScratchCapOverTheCapDrops(benchmark::State& state) {
    std::shared_ptr<WaveDocument> doc;
    for (auto _ : state) {
        state.PauseTiming();
        doc = long_history(true, 40 * MIB);
        state.ResumeTiming();
        benchmark::DoNotOptimize(doc->enforce_scratch_cap({}, 1024 * MIB));
    }
    report(state, *doc);
}

void BM_ScratchCapWithinTheCapBesideAnotherDocument(benchmark::State& state) {
    const auto doc = long_history(false);
    const std::shared_ptr<const Store> take = (*doc->content()->segments())[0].store;
    const auto other = long_history(false, 0, take);
    std::vector<SegmentListPtr> holders{
        std::make_shared<const SegmentList>(std::vector<Segment>{Segment{take, 5, 1}}, 2)};
    for (SegmentListPtr& list : other->segment_lists()) holders.push_back(std::move(list));
    for (auto _ : state) benchmark::DoNotOptimize(doc->enforce_scratch_cap({}, SCRATCH_CAP_BYTES, holders));
    report(state, *doc);
}

}  // namespace

BENCHMARK(BM_ScratchCapWithinTheCap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScratchCapOverTheCapNothingFrees)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScratchCapOverTheCapDrops)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScratchCapWithinTheCapBesideAnotherDocument)->Unit(benchmark::kMillisecond);
