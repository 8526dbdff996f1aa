#pragma once
// The declarations of the level, fade, trim and format processes and of the New Audio File
// card, built once when the program starts (read them after that, never from another
// static initialiser). The exact Trim declaration is built per file by `trim_spec`.

#include "process_ui/declarations/process_declaration.h"

namespace pellisar {

extern const ProcessSpec GAIN_SPEC;
extern const ProcessSpec NORMALIZE_SPEC;
extern const ProcessSpec FADE_IN_SPEC;
extern const ProcessSpec FADE_OUT_SPEC;
extern const ProcessSpec TRIM_SILENCE_SPEC;
extern const ProcessSpec CONVERT_SPEC;
extern const ProcessSpec NEW_AUDIO_SPEC;

}  // namespace pellisar
