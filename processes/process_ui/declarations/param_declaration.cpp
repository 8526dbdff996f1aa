/*
 * Resolves a parameter against the label its controller holds: label_text turns a stored value
 * into that label, and the label picks the variant laid over a copy of the record.
 */
#include "process_ui/declarations/param_declaration.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace pellisar {
namespace {

// Presence decides, not the value: an override of 0.0, false or an empty text still replaces the
// field.
template <typename T>
void override_field(T& field, const std::optional<T>& replacement) {
    if (replacement) field = *replacement;
}

}  // namespace

bool ParamSpec::visible_for(std::string_view controlling) const {
    return show_for.empty() || std::find(show_for.begin(), show_for.end(), controlling) != show_for.end();
}

ParamSpec ParamSpec::resolved(std::string_view controlling) const {
    const auto found = variants.find(std::string(controlling));
    if (found == variants.end()) return *this;
    const ParamOverride& fields = found->second;
    // The key, depends_on, show_for and visible_on stay the parameter's own, so a variant cannot
    // move it to another controller.
    ParamSpec out = *this;
    override_field(out.label, fields.label);
    override_field(out.kind, fields.kind);
    override_field(out.default_value, fields.default_value);
    override_field(out.minimum, fields.minimum);
    override_field(out.maximum, fields.maximum);
    override_field(out.step, fields.step);
    override_field(out.decimals, fields.decimals);
    override_field(out.suffix, fields.suffix);
    override_field(out.choices, fields.choices);
    override_field(out.tooltip, fields.tooltip);
    override_field(out.as_knob, fields.as_knob);
    override_field(out.is_log, fields.is_log);
    return out;
}

std::string label_text(const ProcessValues& value) {
    if (value.is_string()) return value.get<std::string>();
    // Tested before the signed case because is_number_integer also holds for unsigned values, and
    // one beyond the int64_t range would come out wrong.
    if (value.is_number_unsigned()) return std::to_string(value.get<uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
    return {};
}

}  // namespace pellisar
