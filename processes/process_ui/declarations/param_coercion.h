#pragma once
// Reading one stored value as a parameter of a given record, the per-value step of
// `ProcessSpec::coerce`.

#include "nodes/plan_support/plan_types.h"
#include "process_ui/declarations/param_declaration.h"

namespace pellisar {

// `stored` converted by the kind of `record`:
// - float: a number, a flag (0 or 1) or a text that reads whole as a decimal number,
//   clamped to the record's range; not-a-number gives the default, an infinity the
//   nearer bound. Always a JSON float.
// - int: a number cut toward zero, a flag (0 or 1) or a text of a whole number,
//   clamped to the range; a fraction as text, a non-finite number or one beyond 64
//   bits gives the default. Always a JSON integer.
// - choice: a string, or a whole number as its digits, that is one of `choices`.
// - bool: a JSON boolean.
// Anything else (null, lists, objects, an unknown kind) gives the record's default.
ProcessValues coerce_param_value(const ParamSpec& record, const ProcessValues& stored);

}  // namespace pellisar
