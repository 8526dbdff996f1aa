#pragma once
// The sample format a New Audio File card's values make. Qt-free.

#include <cstdint>

#include "nodes/plan_support/plan_types.h"
#include "process_ui/declarations/level_constants.h"

namespace pellisar {

struct NewAudioFormat {
    int64_t sample_rate = 0;
    int channels = 0;
    int bit_depth = 0;
    bool is_float = false;
    bool operator==(const NewAudioFormat&) const = default;
};

// The New Audio File card's defaults: every key of NEW_AUDIO_SPEC with its default label.
ProcessValues new_audio_defaults();

// The rate label read as a whole number (the default rate when it is not a positive
// one); the depth label looked up in CONVERT_DEPTH_LABELS ("Keep" and any unlisted
// label give 24); one channel for exactly "Mono", else two; float when the depth label
// ends with "float". A missing or non-text value counts as its default label.
NewAudioFormat new_audio_format(const ProcessValues& values);

}  // namespace pellisar
