// Driver operations of rate and depth conversion and of pitch and modulation, run
// through their planners (Pitch & Mod through its row's heart) and the undo stack as
// the editor runs them.
#include "driver_common.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "nodes/plans/plan_convert.h"
#include "nodes/plans/plan_pitch_mod.h"
#include "operations/operation_table.h"

namespace pellisar::bench {
namespace {

// `rate=`, `bits=` (32 is float) and `dither=` go to the undoable planner, the one
// path Convert takes in the editor; the converted document is then saved in its own
// new format, so the save must not reformat it again.
void convert(const RunArgs& args, Timings& t) {
    if (args.params.count("channels") || args.params.count("float"))
        throw std::invalid_argument("convert: channels= and float= are not conversions; use bits=32 for float");
    RunArgs save_args = args;
    for (const char* key : {"rate", "bits", "dither", "float"}) save_args.params.erase(key);
    run_edit(save_args, t, [&](const WaveDocument& doc) {
        const std::optional<int64_t> rate =
            args.params.count("rate") ? std::optional(static_cast<int64_t>(args.number("rate", 0.0))) : std::nullopt;
        const std::optional<int> bits =
            args.params.count("bits") ? std::optional(static_cast<int>(args.number("bits", 0.0))) : std::nullopt;
        auto edit = plan_convert(doc, rate, bits, args.flag("dither", true));
        if (!edit) throw std::invalid_argument("convert: the document already has that rate and depth");
        return edit;
    });
}

// Each of `semitones=`, `shift_hz=`, `ring_hz=` and `detune_cents=` given turns its
// stage on; `spread_pct=` sets the unison voices' level. The range is `start=` … `end=`
// (by default the middle third).
void pitch_mod(const RunArgs& args, Timings& t) {
    run_edit(args, t, [&](const WaveDocument& doc) {
        ProcessValues values = ProcessValues::object();
        const auto stage = [&](const char* flag, const char* key) {
            if (!args.params.count(key)) return;
            values[flag] = true;
            values[key] = args.number(key, 0.0);
        };
        stage(PITCH_MOD_KEY_TAPE_PITCH, PITCH_MOD_KEY_SEMITONES);
        stage(PITCH_MOD_KEY_FREQ_SHIFT, PITCH_MOD_KEY_SHIFT_HZ);
        stage(PITCH_MOD_KEY_RING_MOD, PITCH_MOD_KEY_RING_HZ);
        stage(PITCH_MOD_KEY_UNISON, PITCH_MOD_KEY_DETUNE_CENTS);
        if (args.params.count(PITCH_MOD_KEY_SPREAD_PCT))
            values[PITCH_MOD_KEY_SPREAD_PCT] = args.number(PITCH_MOD_KEY_SPREAD_PCT, 0.0);
        const auto [start, end] = edit_range(doc, args);
        const OperationRow* row = find_operation("pitch_mod");
        HeartCall call;
        call.range = {start, end};
        call.values = std::move(values);
        call.label = std::string(row->title);
        return row->heart(doc, call).edit;
    });
}

}  // namespace

std::map<std::string, Operation> conversion_operations() {
    // "channels" is known so that Convert says why it refuses it (as it does "float").
    const Operation converting{convert, keys_of({Keys{"rate", "channels"}, EDIT_KEYS})};
    const Keys pitch_keys = {PITCH_MOD_KEY_SEMITONES, PITCH_MOD_KEY_SHIFT_HZ, PITCH_MOD_KEY_RING_HZ,
                             PITCH_MOD_KEY_DETUNE_CENTS, PITCH_MOD_KEY_SPREAD_PCT};
    // "resample" is the same operation under the name older scripts use.
    return {{"convert", converting},
            {"resample", converting},
            {"pitchmod", {pitch_mod, keys_of({RANGE_KEYS, pitch_keys, EDIT_KEYS})}}};
}

}  // namespace pellisar::bench
