/*
 * Cuts a step into fixed-length parts and encodes them on the calling thread and its helpers. All
 * seeds are drawn before any part starts, so threads share the plan read-only and write to
 * separate ranges of one buffer sized up front.
 */
#include "helpers_dsp/wav_codec/parallel_encode.h"

#include <algorithm>
#include <exception>
#include <future>
#include <optional>

#include "common/parallel_channels.h"
#include "helpers_dsp/wav_codec/pcm_encode.h"

namespace pellisar {

StepParts plan_step_parts(int64_t frames, bool dither, DitherRng* rng) {
    StepParts parts;
    // Rounds up, so a short tail gets its own part: 300000 frames give 431071 / 131072 = 3 parts,
    // the last of 37856 frames.
    parts.count = frames > 0 ? (frames + ENCODE_PART_FRAMES - 1) / ENCODE_PART_FRAMES : 0;
    if (dither) {
        parts.seeds.reserve(static_cast<size_t>(parts.count));
        for (int64_t p = 0; p < parts.count; ++p) parts.seeds.push_back(rng->next());
    }
    return parts;
}

void encode_step_part(ConstBlockView samples, int bits, bool is_float, const StepParts& parts, int64_t part,
                      uint8_t* dst) {
    const bool dither = !parts.seeds.empty();
    std::optional<DitherRng> rng;
    if (dither) rng.emplace(parts.seeds[static_cast<size_t>(part)]);
    encode_pcm_to(samples, bits, is_float, dither, rng ? &*rng : nullptr, dst);
}

void ParallelEncoder::encode(ConstBlockView samples, int bits, bool is_float, bool dither, DitherRng* rng,
                             std::vector<uint8_t>& out) {
    check_encodable(bits, is_float);
    out.resize(static_cast<size_t>(encoded_bytes(samples, bits)));
    // Returning before the plan leaves `rng` where it was: an empty step draws no seeds.
    if (out.empty()) return;
    const StepParts step = plan_step_parts(samples.frames, dither, rng);
    const int64_t parts = step.count;
    const int64_t frame_bytes = encoded_bytes(samples.sub(0, 1), bits);
    const auto encode_part = [&](int64_t part) {
        const int64_t start = part * PART_FRAMES;
        encode_step_part(samples.sub(start, PART_FRAMES), bits, is_float, step, part, out.data() + start * frame_bytes);
    };

    // Part p goes to thread p mod threads, thread 0 being this one.
    const int64_t threads = std::min<int64_t>(_most_helpers + 1, parts);
    while (static_cast<int64_t>(_helpers.size()) < threads - 1) _helpers.push_back(std::make_unique<SerialWorker>());
    std::vector<std::future<void>> running;
    // With 3 threads and 7 parts, thread 1 takes parts 1 and 4, thread 2 takes 2 and 5, and the
    // caller 0, 3 and 6.
    for (int64_t t = 1; t < threads; ++t)
        running.push_back(_helpers[static_cast<size_t>(t - 1)]->submit([&encode_part, t, threads, parts] {
            for (int64_t part = t; part < parts; part += threads) encode_part(part);
        }));
    // The caller's own failure is held until the join, because helper tasks still refer to
    // `encode_part`, `step` and `out`, which unwinding now would pull from under them.
    std::exception_ptr failure;
    try {
        for (int64_t part = 0; part < parts; part += threads) encode_part(part);
    } catch (...) {
        failure = std::current_exception();
    }
    join_then_rethrow(failure, running);
}

}  // namespace pellisar
