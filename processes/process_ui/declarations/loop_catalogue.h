#pragma once
// The declarations of the loop and transient processes, built once when the program starts
// (read them after that, never from another static initialiser). The Combine Audio declaration
// is built per use by `combine_spec`.

#include "process_ui/declarations/process_declaration.h"

namespace pellisar {

extern const ProcessSpec FIND_LOOP_SPEC;
extern const ProcessSpec CROSS_LOOP_SPEC;
extern const ProcessSpec DETECT_TRANSIENTS_SPEC;

}  // namespace pellisar
