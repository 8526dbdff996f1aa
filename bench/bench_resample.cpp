// The polyphase resampler on a stereo block, whole and streamed the way the
// rate-conversion plans drive it, plus the one-off filter design.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "common/block.h"
#include "helpers_dsp/polyphase.h"
#include "helpers_dsp/resample.h"
#include "helpers_dsp/resample_ratio.h"
#include "helpers_dsp/resample_stream.h"

using namespace pellisar;

namespace {

constexpr int64_t SECONDS = 10;

Block stereo_tone(int64_t frames) {
    Block b(2, frames);
    for (int64_t f = 0; f < frames; ++f) {
        b.at(0, f) = static_cast<float>(0.5 * std::sin(0.0131 * static_cast<double>(f)));
        b.at(1, f) = static_cast<float>(0.5 * std::sin(0.0173 * static_cast<double>(f)));
    }
    return b;
}

void report(benchmark::State& state, int64_t frames) {
    // Counts samples of the input, not the output: 480000 stereo frames are 960000 items and
    // 3840000 bytes per iteration.
    state.SetItemsProcessed(state.iterations() * frames * 2);
    state.SetBytesProcessed(state.iterations() * frames * 2 * static_cast<int64_t>(sizeof(float)));
}

void BM_ResampleQuality(benchmark::State& state) {
    const int64_t src = state.range(0);
    const int64_t dst = state.range(1);
    // The length follows the source rate, so each case converts ten seconds of audio: 480000
    // frames at 48000, 960000 at 96000.
    const Block x = stereo_tone(src * SECONDS);
    for (auto _ : state) {
        Block y = resample_quality(x, src, dst);
        benchmark::DoNotOptimize(y.data());
    }
    report(state, x.frames());
}
BENCHMARK(BM_ResampleQuality)->Args({48000, 44100})->Args({44100, 48000})->Args({96000, 44100})->Unit(benchmark::kMillisecond);

void BM_ResampleStreamed(benchmark::State& state) {
    const ResampleRatio ratio = resample_ratio(48000, 44100);
    const Block x = stereo_tone(48000 * SECONDS);
    for (auto _ : state) {
        // A stream is used up once done, so each iteration builds its own and the time includes
        // that setup.
        ResampleStream stream(ratio.up, ratio.down, x.frames(), 1000000);
        while (!stream.done()) {
            // next() names the input range that process() must be given, so the two are called in
            // pairs and the slice matches the step exactly.
            const ResampleStream::Step step = stream.next();
            Block piece = stream.process(x.view().sub(step.read_start, step.read_end - step.read_start));
            benchmark::DoNotOptimize(piece.data());
        }
    }
    report(state, x.frames());
}
BENCHMARK(BM_ResampleStreamed)->Unit(benchmark::kMillisecond);

void BM_FilterDesign(benchmark::State& state) {
    for (auto _ : state) {
        // 147/160 is 44100/48000 divided through by 300, the ratio of the 48000 to 44100
        // conversion above.
        PolyphaseResampler resampler(147, 160);
        benchmark::DoNotOptimize(&resampler);
    }
}
BENCHMARK(BM_FilterDesign)->Unit(benchmark::kMicrosecond);

}  // namespace
