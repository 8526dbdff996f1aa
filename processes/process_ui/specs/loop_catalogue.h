#pragma once
// The specs of the loop and transient processes, built once when the program starts
// (read them after that, never from another static initialiser). The Combine Audio spec
// is built per use by `combine_spec`.

#include "process_ui/specs/process_spec.h"

namespace pellisar {

extern const ProcessSpec FIND_LOOP_SPEC;
extern const ProcessSpec CROSS_LOOP_SPEC;
extern const ProcessSpec DETECT_TRANSIENTS_SPEC;

}  // namespace pellisar
