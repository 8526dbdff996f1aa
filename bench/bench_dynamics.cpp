// The dynamics gain computers on a stereo noise block, in the chunk size the
// dynamics planner reads with, state carried from chunk to chunk.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "common/block.h"
#include "common/core_constants.h"
#include "helpers_dsp/dynamics.h"

using namespace pellisar;

namespace {

constexpr int64_t SECONDS = 10;
constexpr double RATE = 48000.0;

// Noise at about −10 dBFS RMS, loud enough that a −12 dB compressor works on most frames.
Block stereo_noise(int64_t frames) {
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    Block b(2, frames);
    for (int64_t c = 0; c < 2; ++c)
        for (int64_t f = 0; f < frames; ++f) b.at(c, f) = noise(rng);
    return b;
}

template <class Computer>
void run_in_chunks(benchmark::State& state, Computer&& computer) {
    const Block x = stereo_noise(static_cast<int64_t>(RATE) * SECONDS);
    const ConstBlockView whole = x.view();
    for (auto _ : state) {
        DynamicsState s;
        for (int64_t start = 0; start < whole.frames; start += EQ_CHUNK_FRAMES) {
            const int64_t n = std::min(EQ_CHUNK_FRAMES, whole.frames - start);
            benchmark::DoNotOptimize(computer(whole.sub(start, n), s));
        }
    }
    state.SetItemsProcessed(state.iterations() * whole.frames);
}

void BM_CompressorPeak(benchmark::State& state) {
    run_in_chunks(state, [](ConstBlockView b, DynamicsState& s) {
        return compressor_gain(b, RATE, s, -12.0, 4.0, 10.0, 100.0, false);
    });
}

void BM_CompressorRms(benchmark::State& state) {
    run_in_chunks(state, [](ConstBlockView b, DynamicsState& s) {
        return compressor_gain(b, RATE, s, -12.0, 4.0, 10.0, 100.0, true);
    });
}

void BM_Limiter(benchmark::State& state) {
    run_in_chunks(state, [](ConstBlockView b, DynamicsState& s) { return limiter_gain(b, RATE, s, -6.0, 50.0); });
}

}  // namespace

BENCHMARK(BM_CompressorPeak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressorRms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Limiter)->Unit(benchmark::kMillisecond);

namespace {
// Two seconds of noise, then silence long enough for the envelopes to decay into
// subnormal numbers.
void BM_CompressorLongSilence(benchmark::State& state) {
    const int64_t loud = static_cast<int64_t>(RATE) * 2;
    const int64_t frames = static_cast<int64_t>(RATE) * 200;
    Block x = Block::zeros(2, frames);
    const Block n = stereo_noise(loud);
    for (int64_t c = 0; c < 2; ++c) std::copy(n.view().row(c), n.view().row(c) + loud, x.view().row(c));
    for (auto _ : state) {
        DynamicsState s;
        for (int64_t start = 0; start < frames; start += EQ_CHUNK_FRAMES) {
            const int64_t len = std::min(EQ_CHUNK_FRAMES, frames - start);
            benchmark::DoNotOptimize(compressor_gain(x.view().sub(start, len), RATE, s, -12.0, 4.0, 10.0, 100.0, false));
        }
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
}  // namespace
BENCHMARK(BM_CompressorLongSilence)->Unit(benchmark::kMillisecond);
