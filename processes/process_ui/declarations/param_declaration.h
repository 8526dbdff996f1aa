#pragma once
// One parameter of a process declaration: its kind, range, choices and the overrides a
// controlling choice selects. Plain data, no GUI; the declaration of a whole process
// (process_declaration.h) is made of these, and stored values are read back into them
// one by one (param_coercion.h).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodes/plan_support/plan_types.h"

namespace pellisar {

// Parameter kinds.
inline constexpr std::string_view KIND_FLOAT = "float";    // a decimal number
inline constexpr std::string_view KIND_INT = "int";        // a whole number
inline constexpr std::string_view KIND_CHOICE = "choice";  // one label out of `choices`
inline constexpr std::string_view KIND_BOOL = "bool";      // a flag

// Fields of a parameter that one label of its controller replaces; an empty field
// keeps the parameter's own.
struct ParamOverride {
    std::optional<std::string> label{};
    std::optional<std::string> kind{};
    std::optional<ProcessValues> default_value{};
    std::optional<double> minimum{};
    std::optional<double> maximum{};
    std::optional<double> step{};
    std::optional<int> decimals{};
    std::optional<std::string> suffix{};
    std::optional<std::vector<std::string>> choices{};
    std::optional<std::string> tooltip{};
    std::optional<bool> as_knob{};
    std::optional<bool> is_log{};
};

// One parameter. A parameter with a `depends_on` is dependent: its controller (a choice
// declared before it in the same declaration) selects the overrides in `variants`, and, with
// `show_for`, the labels for which its row is shown (`visible_on` names another choice
// that decides visibility instead).
struct ParamSpec {
    std::string key{};
    std::string label{};
    std::string kind{};
    ProcessValues default_value{};  // a number, a label of `choices` or a flag
    double minimum = 0.0;
    double maximum = 1.0;
    double step = 1.0;
    int decimals = 1;
    std::string suffix{};  // with its own leading blank where it has one (" ms", ":1")
    std::vector<std::string> choices{};
    std::string tooltip{};  // may hold line breaks
    std::string depends_on{};
    std::map<std::string, ParamOverride> variants{};  // controller label → overrides
    std::vector<std::string> show_for{};
    std::string visible_on{};
    bool as_knob = false;
    bool is_log = false;

    bool is_dependent() const { return !depends_on.empty(); }
    // The key of the choice that decides whether the row is shown: `visible_on` when
    // set, else `depends_on`.
    const std::string& visibility_controller() const { return visible_on.empty() ? depends_on : visible_on; }
    // True when `show_for` is empty or holds `controlling`.
    bool visible_for(std::string_view controlling) const;
    // This record with the overrides of `variants` under `controlling` applied; the
    // record itself for a label without a variant.
    ParamSpec resolved(std::string_view controlling) const;
};

// The text by which a stored value selects a label: a string as it is, a whole number
// as its decimal digits; anything else gives an empty text.
std::string label_text(const ProcessValues& value);

}  // namespace pellisar
