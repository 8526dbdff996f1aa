#include "helpers_dsp/noise_reduce.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/core_constants.h"
#include "common/parallel_channels.h"
#include "helpers_dsp/fft.h"
#include "helpers_dsp/stationary_gate.h"

namespace pellisar {

namespace {

int64_t whole(double v) {
    return std::isfinite(v) ? static_cast<int64_t>(v) : 0;
}

int64_t profile_row_for(int64_t channel, int64_t profile_rows) {
    return profile_rows == 1 ? 0 : channel;
}

// A part needs the frames around its ends analysed once more; parts of at least this many
// samples keep that below a percent of the work.
constexpr int64_t MIN_PART_SAMPLES = int64_t{1} << 19;
// Parts per core, so that cores slowed by other work take fewer of them.
constexpr int64_t PARTS_PER_CORE = 4;

int64_t parts_per_channel(int64_t channels, int64_t frames) {
    const int64_t cores = std::max<int64_t>(1, std::thread::hardware_concurrency());
    const int64_t wanted = (PARTS_PER_CORE * cores + channels - 1) / std::max<int64_t>(1, channels);
    return std::clamp<int64_t>(frames / MIN_PART_SAMPLES, 1, wanted);
}

}  // namespace

std::pair<bool, std::string> noise_reduce_available() {
    try {
        RealFft<float> probe(64);
        probe.forward();
        return {true, ""};
    } catch (const std::exception& e) {
        return {false, std::string("The spectral noise gate cannot run: ") + e.what()};
    }
}

std::pair<int64_t, double> estimate_noise_reduction_cost(int64_t frames, int64_t channels, double sample_rate) {
    const double audio = static_cast<double>(frames) * static_cast<double>(channels) * 4.0;
    // Summed before truncation, so the base's exact bytes absorb the multiplier's rounding.
    const auto peak = static_cast<int64_t>(static_cast<double>(NR_BASE_BYTES) + NR_RAM_MULTIPLIER * audio);
    const double seconds = static_cast<double>(frames) / std::max(1.0, sample_rate) * NR_SECONDS_PER_AUDIO_SECOND;
    return {peak, seconds};
}

Block noise_reduce(ConstBlockView block, ConstBlockView profile, double rate, double proportion,
                   double freq_smooth_hz, double time_smooth_ms, double threshold, const GatePartDone& part_done) {
    const bool has_profile = profile.channels > 0 && profile.frames > 0;
    if (has_profile && profile.channels != 1 && profile.channels < block.channels)
        throw std::invalid_argument("The noise profile has " + std::to_string(profile.channels) +
                                    " channels but the audio has " + std::to_string(block.channels) +
                                    ": capture the profile from this audio, or use a mono profile.");

    SpectralGateParams params;
    params.sample_rate = whole(rate);
    params.prop_decrease = proportion;
    params.freq_mask_smooth_hz = whole(freq_smooth_hz);
    params.time_mask_smooth_ms = whole(time_smooth_ms);
    params.n_std_thresh = threshold;

    // Every channel is cut into parts that are gated on their own, spread over the cores:
    // a part comes out as it would in one run over its channel.
    std::vector<std::unique_ptr<const SpectralGate>> gates;
    for (int64_t c = 0; c < block.channels; ++c) {
        std::span<const float> noise;
        if (has_profile)
            noise = std::span<const float>(profile.row(profile_row_for(c, profile.channels)),
                                           static_cast<size_t>(profile.frames));
        gates.push_back(std::make_unique<const SpectralGate>(noise, block.frames, params));
    }
    Block out(block.channels, block.frames);
    const int64_t parts = parts_per_channel(block.channels, block.frames);
    std::atomic<int64_t> finished{0};
    for_each_index_in_parallel(block.channels * parts, [&](int64_t task) {
        const int64_t c = task / parts;
        const int64_t part = task % parts;
        const std::span<const float> signal(block.row(c), static_cast<size_t>(block.frames));
        gates[static_cast<size_t>(c)]->gate_range(signal, block.frames * part / parts,
                                                 block.frames * (part + 1) / parts,
                                                 std::span<float>(out.row(c), static_cast<size_t>(block.frames)));
        if (part_done) part_done(++finished, block.channels * parts);
    });
    return out;
}

}  // namespace pellisar
