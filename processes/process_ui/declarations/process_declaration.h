#pragma once
// The declaration of a process and its parameters (each one a ParamSpec, param_declaration.h):
// the card builds its form from it, stored values (last-used values, presets) are read
// back through `coerce`, and the appliers read the collected values by key. Plain data,
// no GUI; declarations are immutable once built and may be shared.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nodes/plan_support/plan_types.h"
#include "process_ui/declarations/param_declaration.h"

namespace pellisar {

inline constexpr std::string_view APPLY_LABEL_DEFAULT = "Apply";

// Curve of values in 0..1 that a card draws under its form for the current values.
using PreviewFn = std::function<std::vector<float>(const ProcessValues& values)>;
// Rewrites stored values of an older layout before they are coerced; may throw.
using MigrateFn = std::function<ProcessValues(ProcessValues values)>;

// One process card.
struct ProcessSpec {
    std::string key{};    // key of the last-used values and the "process" of its presets
    std::string title{};  // card title, log line prefix and preset folder name
    std::string description{};
    std::vector<ParamSpec> params{};  // rows in display order
    std::string apply_label = std::string(APPLY_LABEL_DEFAULT);
    PreviewFn preview{};
    // Name of the widget factory the card places under the form and hands the values
    // on every change; empty for none. A card with a visual shows no preview.
    std::string visual{};
    int visual_height = 0;  // pixels the card reserves for the visual
    MigrateFn migrate{};

    // The parameter declared under `key`, or null.
    const ParamSpec* param(std::string_view key) const;
    // Every key with its default, in declaration order; a dependent takes the default
    // of its variant for the controller's default label.
    ProcessValues defaults() const;
    // A complete, valid values map (exactly the declaration's keys) from any stored value: an
    // unusable value leaves its parameter's default, a failing migration is ignored,
    // and anything but a map gives the defaults. Never throws.
    ProcessValues coerce(const ProcessValues& stored) const;
};

}  // namespace pellisar
