#pragma once
// The rule by which a write's steps are encoded: each step is cut into parts of a fixed
// length, each encoded into its own byte range of the output; with dither, every part
// draws from a generator forked, in part order, from the caller's. So the bytes depend
// on the generator's seed and the step, never on how many threads ran or which
// finished first. The save's pipeline (step_pipeline.h) encodes part by part on its
// workers; ParallelEncoder encodes one whole step in one call, the plain form of it.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/block.h"
#include "common/serial_worker.h"
#include "helpers_dsp/wav_codec/dither.h"

namespace pellisar {

// Frames per part: long enough that a hand-over costs nothing against encoding it.
inline constexpr int64_t ENCODE_PART_FRAMES = 131072;

// A step of a write cut into parts of ENCODE_PART_FRAMES: how many, and with dither the
// seed of each part's generator, drawn from the write's generator in part order. Every
// encoder of a write's steps follows this rule, so the bytes depend on the seed and the
// step length only.
struct StepParts {
    int64_t count = 0;
    std::vector<uint64_t> seeds;  // empty without dither
};
StepParts plan_step_parts(int64_t frames, bool dither, DitherRng* rng);

// Encodes part `part` of a step (`samples`: that part's frames) to `dst` with the
// part's own generator (encode_pcm_to's rules otherwise).
void encode_step_part(ConstBlockView samples, int bits, bool is_float, const StepParts& parts, int64_t part,
                      uint8_t* dst);

class ParallelEncoder {
public:
    static constexpr int64_t PART_FRAMES = ENCODE_PART_FRAMES;

    // Up to `helpers` threads besides the caller's (0: encode on the caller only),
    // started when a step first has parts for them, so a short write starts none.
    explicit ParallelEncoder(int helpers) : _most_helpers(helpers) {}

    // As encode_pcm_into, with `rng` (never null with dither) forked once per part.
    // The first failure of any part is passed on once every part has ended.
    void encode(ConstBlockView samples, int bits, bool is_float, bool dither, DitherRng* rng,
                std::vector<uint8_t>& out);

private:
    int _most_helpers;
    std::vector<std::unique_ptr<SerialWorker>> _helpers;
};

}  // namespace pellisar
