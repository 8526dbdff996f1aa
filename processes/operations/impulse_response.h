#pragma once
// The impulse response of a Convolution, read in two steps: its header alone (cheap on a
// file of any size, so a wrong or too long response is refused before any sample is
// read), then its samples decoded and brought to the document's rate.

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/block.h"
#include "common/cancel_token.h"
#include "nodes/plan_support/plan_types.h"

namespace pellisar {

struct ImpulseHeader {
    int channels = 0;
    int64_t sample_rate = 0;
    int64_t frames = 0;

    // The length at the response's own rate (0 for a rate below 1).
    double seconds() const { return sample_rate > 0 ? static_cast<double>(frames) / static_cast<double>(sample_rate) : 0.0; }
    // The frames the response has once brought to `rate` (what read_impulse_response
    // returns), from the header alone; raises std::invalid_argument for a rate the
    // resampler refuses.
    int64_t frames_at(int64_t rate) const;
};

// The response's format and length from its chunks, without reading its samples. Raises
// WavError or std::system_error as scan_wav does.
ImpulseHeader scan_impulse_response(const std::filesystem::path& path);

// The response's samples, resampled to `rate` when its own rate differs, in two phases
// (the read, then the resampling), each reported through `progress` when it ends and
// followed by a check of `token`, which raises `Cancelled` with `label`. Raises as
// read_wav does. Memory: the whole response as float (twice while resampling).
struct ImpulseReadRun {
    const CancelToken* token = nullptr;
    PlanProgress progress;
    std::string label;
};
Block read_impulse_response(const std::filesystem::path& path, int64_t rate, const ImpulseReadRun& run = {});

}  // namespace pellisar
