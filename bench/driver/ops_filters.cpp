// Driver operations of EQ, filters, dynamics, saturation, normalize and fades. Each
// plans over the whole file (or `start=` … `end=`), pushes the edit and saves. Those
// with a row and a heart in the operation table run that heart, as the editor does.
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

// A planner over the document's range from the command line.
template <class Plan>
Operation ranged(Plan plan) {
    return [plan](const RunArgs& args, Timings& t) {
        run_edit(args, t, [&](const WaveDocument& doc) {
            const auto [start, end] = whole_or_range(doc, args);
            return plan(doc, start, end, args);
        });
    };
}

Operation filter_pass(std::string kind, std::string label) {
    return ranged([kind, label](const WaveDocument& doc, int64_t s, int64_t e, const RunArgs& args) {
        return plan_filter_pass(doc, s, e, kind, values_from(args, FILTER_PASS_KEYS), label);
    });
}

// The kind's keys come from its planner; "detect" is text, the others numbers.
Operation dynamics(std::string kind, std::string label, std::span<const char* const> keys) {
    std::vector<const char*> numbers;
    for (const char* key : keys)
        if (std::string_view(key) != DYNAMICS_KEY_DETECT) numbers.push_back(key);
    return ranged([kind, label, numbers](const WaveDocument& doc, int64_t s, int64_t e, const RunArgs& args) {
        ProcessValues values = values_from(args, {}, {DYNAMICS_KEY_DETECT});
        for (const char* key : numbers)
            if (args.params.count(key)) values[key] = args.number(key, 0.0);
        return plan_dynamics(doc, s, e, kind, values, label);
    });
}

std::shared_ptr<ContentEdit> plan_eq_from(const WaveDocument& doc, int64_t s, int64_t e, const RunArgs& args) {
    ProcessValues values = ProcessValues::object();
    for (int slot = 0; slot < EQ_GAIN_SLOTS; ++slot)
        if (const std::string key = eq_gain_key(slot); args.params.count(key)) values[key] = args.number(key, 0.0);
    values.update(values_from(args, EQ_KEYS));
    values[EQ_KEY_TYPE] = args.number("type", 0.0);
    return plan_eq(doc, s, e, values);
}

// The heart of the operation table's row `key` over the range, with the values that
// `values_of` takes from the command line and the row's title as the edit's label.
Operation through_heart(std::string_view key, ProcessValues (*values_of)(const RunArgs&)) {
    const OperationRow* row = find_operation(key);
    if (!row || !row->heart) throw std::logic_error("no heart for " + std::string(key));
    return ranged([row, values_of](const WaveDocument& doc, int64_t s, int64_t e, const RunArgs& args) {
        HeartCall call;
        call.range = {s, e};
        call.values = values_of(args);
        call.label = std::string(row->title);
        return row->heart(doc, call).edit;
    });
}

ProcessValues no_values(const RunArgs&) { return ProcessValues::object(); }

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
        {"highpass", filter_pass(FILTER_PASS_HIGHPASS, "Highpass")},
        {"lowpass", filter_pass(FILTER_PASS_LOWPASS, "Lowpass")},
        {"eq", ranged(plan_eq_from)},
        {"compressor", dynamics(DYNAMICS_COMPRESSOR, "Compressor", COMPRESSOR_KEYS)},
        {"limiter", dynamics(DYNAMICS_LIMITER, "Limiter", LIMITER_KEYS)},
        {"gate", dynamics(DYNAMICS_NOISE_GATE, "Noise Gate", NOISE_GATE_KEYS)},
        {"transient", dynamics(DYNAMICS_TRANSIENT, "Transient Shaper", TRANSIENT_KEYS)},
        {"saturate", ranged([](const WaveDocument& doc, int64_t s, int64_t e, const RunArgs& args) {
             return plan_saturate(doc, s, e, values_from(args, SATURATE_KEYS));
         })},
        {"killhiss", through_heart("kill_hiss", no_values)},
        {"symmetrize", through_heart("symmetrize", no_values)},
        {"fadein", through_heart("quick_fade_in", fade_values)},
        {"fadeout", through_heart("quick_fade_out", fade_values)},
        {"normalize", through_heart("normalize", normalize_values)},
    };
}

}  // namespace pellisar::bench
