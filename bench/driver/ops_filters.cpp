// Driver operations of EQ, filters, dynamics, saturation, normalize and fades. Each
// plans over the whole file (or `start=` … `end=`), pushes the edit and saves, running
// its row's heart in the operation table, as the editor does.
#include "driver_common.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "nodes/plans/plan_dynamics.h"
#include "nodes/plans/plan_eq.h"
#include "nodes/plans/plan_filter_pass.h"
#include "nodes/plans/plan_saturate.h"
#include "operations/fade_heart.h"
#include "operations/normalize_heart.h"
#include "operations/operation_table.h"

namespace pellisar::bench {
namespace {

std::pair<int64_t, int64_t> whole_or_range(const WaveDocument& doc, const RunArgs& args) {
    return {static_cast<int64_t>(args.number("start", 0.0)),
            static_cast<int64_t>(args.number("end", static_cast<double>(doc.frames())))};
}

// The listed numeric keys given on the command line, and the listed text keys.
ProcessValues values_from(const RunArgs& args, std::span<const char* const> numbers,
                          std::initializer_list<const char*> texts = {}) {
    ProcessValues values = ProcessValues::object();
    for (const char* key : numbers)
        if (args.params.count(key)) values[key] = args.number(key, 0.0);
    for (const char* key : texts)
        if (const auto it = args.params.find(key); it != args.params.end()) values[key] = it->second;
    return values;
}

// A planner over the document's range from the command line, which also reads `keys`.
template <class Plan>
Operation ranged(Plan plan, const Keys& keys) {
    return {[plan](const RunArgs& args, Timings& t) {
                run_edit(args, t, [&](const WaveDocument& doc) {
                    const auto [start, end] = whole_or_range(doc, args);
                    return plan(doc, start, end, args);
                });
            },
            keys_of({RANGE_KEYS, keys, EDIT_KEYS})};
}

// The heart of the operation table's row `key` over the range, with the values that
// `values_of` takes from the command line (its `keys`) and the row's title as the
// edit's label.
Operation through_heart(std::string_view key, ProcessValues (*values_of)(const RunArgs&), const Keys& keys = {}) {
    const OperationRow* row = find_operation(key);
    if (!row || !row->heart) throw std::logic_error("no heart for " + std::string(key));
    return ranged(
        [row, values_of](const WaveDocument& doc, int64_t s, int64_t e, const RunArgs& args) {
            HeartCall call;
            call.range = {s, e};
            call.values = values_of(args);
            call.label = std::string(row->title);
            return row->heart(doc, call).edit;
        },
        keys);
}

ProcessValues no_values(const RunArgs&) { return ProcessValues::object(); }

ProcessValues filter_pass_values(const RunArgs& args) { return values_from(args, FILTER_PASS_KEYS); }

// `gain_0=` … `gain_7=`, the bracket's keys, and `type=` the EQ type's index (default 0).
Keys eq_keys() {
    Keys keys;
    for (int slot = 0; slot < EQ_GAIN_SLOTS; ++slot) keys.push_back(eq_gain_key(slot));
    // The type travels as `type=`; its own key would be overwritten.
    for (const char* key : EQ_KEYS)
        if (std::string_view(key) != EQ_KEY_TYPE) keys.emplace_back(key);
    keys.emplace_back("type");
    return keys;
}

ProcessValues eq_values(const RunArgs& args) {
    ProcessValues values = ProcessValues::object();
    for (int slot = 0; slot < EQ_GAIN_SLOTS; ++slot)
        if (const std::string key = eq_gain_key(slot); args.params.count(key)) values[key] = args.number(key, 0.0);
    values.update(values_from(args, EQ_KEYS));
    values[EQ_KEY_TYPE] = args.number("type", 0.0);
    return values;
}

// The kind's keys come from its planner; "detect" is text, the others numbers.
template <const auto& Keys>
ProcessValues dynamics_values(const RunArgs& args) {
    ProcessValues values = values_from(args, {}, {DYNAMICS_KEY_DETECT});
    for (const char* key : Keys)
        if (std::string_view(key) != DYNAMICS_KEY_DETECT && args.params.count(key)) values[key] = args.number(key, 0.0);
    return values;
}

// The kind's keys and "detect", which every kind reads.
Keys dynamics_keys(std::span<const char* const> kind) {
    Keys keys = keys_of(kind);
    if (std::find(keys.begin(), keys.end(), DYNAMICS_KEY_DETECT) == keys.end()) keys.emplace_back(DYNAMICS_KEY_DETECT);
    return keys;
}

ProcessValues saturate_values(const RunArgs& args) { return values_from(args, SATURATE_KEYS); }

ProcessValues fade_values(const RunArgs& args) { return values_from(args, {}, {FADE_HEART_KEY_SHAPE}); }

// `db=` is the target (default 0 dBFS), `per_channel=` the flag.
ProcessValues normalize_values(const RunArgs& args) {
    ProcessValues values = ProcessValues::object();
    values[NORMALIZE_HEART_KEY_TARGET_DB] = args.number("db", 0.0);
    values[NORMALIZE_HEART_KEY_PER_CHANNEL] = args.flag("per_channel", false);
    return values;
}

}  // namespace

std::map<std::string, Operation> filter_operations() {
    return {
        {"highpass", through_heart("highpass", filter_pass_values, keys_of(FILTER_PASS_KEYS))},
        {"lowpass", through_heart("lowpass", filter_pass_values, keys_of(FILTER_PASS_KEYS))},
        {"eq", through_heart("eq", eq_values, eq_keys())},
        {"compressor", through_heart("compressor", dynamics_values<COMPRESSOR_KEYS>, dynamics_keys(COMPRESSOR_KEYS))},
        {"limiter", through_heart("limiter", dynamics_values<LIMITER_KEYS>, dynamics_keys(LIMITER_KEYS))},
        {"gate", through_heart("noise_gate", dynamics_values<NOISE_GATE_KEYS>, dynamics_keys(NOISE_GATE_KEYS))},
        {"transient", through_heart("transient", dynamics_values<TRANSIENT_KEYS>, dynamics_keys(TRANSIENT_KEYS))},
        {"saturate", through_heart("saturate", saturate_values, keys_of(SATURATE_KEYS))},
        {"killhiss", through_heart("kill_hiss", no_values)},
        {"symmetrize", through_heart("symmetrize", no_values)},
        {"fadein", through_heart("quick_fade_in", fade_values, {FADE_HEART_KEY_SHAPE})},
        {"fadeout", through_heart("quick_fade_out", fade_values, {FADE_HEART_KEY_SHAPE})},
        {"normalize", through_heart("normalize", normalize_values, {"db", "per_channel"})},
    };
}

}  // namespace pellisar::bench
