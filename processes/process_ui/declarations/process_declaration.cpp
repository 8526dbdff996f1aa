#include "process_ui/declarations/process_declaration.h"

#include <algorithm>
#include <exception>
#include <string>

#include "process_ui/declarations/param_coercion.h"

namespace pellisar {
namespace {

// The record in force for `param` given the values built so far: its variant for the
// controller's current label (an empty label when the controller has no value yet).
ParamSpec effective_record(const ParamSpec& param, const ProcessValues& built) {
    if (!param.is_dependent()) return param;
    const auto found = built.find(param.depends_on);
    return param.resolved(found == built.end() ? std::string() : label_text(*found));
}

// The stored map after the declaration's migration; the map as stored when there is none or
// it fails or returns something that is not a map.
ProcessValues migrated(const ProcessSpec& spec, const ProcessValues& stored) {
    if (!spec.migrate) return stored;
    try {
        ProcessValues rewritten = spec.migrate(stored);
        return rewritten.is_object() ? rewritten : stored;
    } catch (const std::exception&) {
        return stored;
    }
}

}  // namespace

const ParamSpec* ProcessSpec::param(std::string_view wanted) const {
    const auto found = std::find_if(params.begin(), params.end(), [&](const ParamSpec& p) { return p.key == wanted; });
    return found == params.end() ? nullptr : &*found;
}

ProcessValues ProcessSpec::defaults() const {
    ProcessValues values = ProcessValues::object();
    for (const ParamSpec& p : params) {
        const bool controller_known = p.is_dependent() && values.contains(p.depends_on);
        values[p.key] = controller_known ? effective_record(p, values).default_value : p.default_value;
    }
    return values;
}

ProcessValues ProcessSpec::coerce(const ProcessValues& stored) const {
    ProcessValues values = defaults();
    if (!stored.is_object()) return values;
    const ProcessValues source = migrated(*this, stored);
    // Controllers first, so that every dependent reads its controller's final label.
    for (const bool dependents : {false, true}) {
        for (const ParamSpec& p : params) {
            if (p.is_dependent() != dependents) continue;
            const ParamSpec record = effective_record(p, values);
            const auto found = source.find(p.key);
            values[p.key] = found == source.end() ? record.default_value : coerce_param_value(record, *found);
        }
    }
    return values;
}

}  // namespace pellisar
