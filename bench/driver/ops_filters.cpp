// Driver operations of EQ, filters, dynamics, saturation, normalize and fades. Each
// plans over the whole file (or `start=` … `end=`), pushes the edit and saves.
#include "driver_common.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/decibels.h"
#include "helpers_dsp/fades.h"
#include "helpers_dsp/hiss_symmetrize.h"
#include "helpers_dsp/levels.h"
#include "helpers_dsp/normalize.h"
#include "nodes/plans/plan_dynamics.h"
#include "nodes/plans/plan_eq.h"
#include "nodes/plans/plan_filter.h"
#include "nodes/plans/plan_filter_pass.h"
#include "nodes/plans/plan_materialise.h"
#include "nodes/plans/plan_saturate.h"
#include "nodes/plans/plan_structural.h"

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

std::shared_ptr<ContentEdit> plan_kill_hiss(const WaveDocument& doc, int64_t s, int64_t e, const RunArgs&) {
    const auto sos = hiss_filter_sos(doc.sample_rate());
    if (!sos) throw std::invalid_argument("Kill Hiss needs a sample rate above twice its cutoff");
    return plan_filter(doc, s, e, [&](ConstBlockView b) { return apply_sos_zero_phase(b, *sos); }, "Kill Hiss");
}

std::shared_ptr<ContentEdit> plan_symmetrize(const WaveDocument& doc, int64_t s, int64_t e, const RunArgs&) {
    const auto k = symmetrize_coeffs(static_cast<double>(doc.sample_rate()));
    if (!k) throw std::invalid_argument("Symmetrize Phase needs a sample rate above twice its corner");
    return plan_filter(doc, s, e, [&](ConstBlockView b) { return apply_allpass_cascade(b, k->b, k->a); },
                       "Symmetrize Phase", symmetrize_context_frames(static_cast<double>(doc.sample_rate())));
}

// The rising curve over the range, or the falling one, chunk by chunk.
Operation fade(bool rising, std::string label) {
    return ranged([rising, label](const WaveDocument& doc, int64_t s, int64_t e, const RunArgs& args) {
        const auto given = args.params.find("shape");
        const std::string shape = given != args.params.end() ? given->second : std::string(FADE_SHAPE_DEFAULT);
        const RangeTransform transform = [rising, shape](ConstBlockView chunk, int64_t offset, int64_t length) {
            const int64_t n = chunk.frames;
            const std::vector<float> gains =
                fade_curve_part(length, rising ? offset : length - offset - n, n, shape);
            Block out(chunk.channels, n);
            for (int64_t c = 0; c < chunk.channels; ++c) {
                const float* in = chunk.row(c);
                float* o = out.row(c);
                for (int64_t i = 0; i < n; ++i) o[i] = in[i] * gains[static_cast<size_t>(rising ? i : n - 1 - i)];
            }
            return out;
        };
        return plan_materialise(doc, s, e, transform, label);
    });
}

// Peaks of the range read chunk by chunk, then the lazy gain onto `db=` (default 0 dBFS).
std::shared_ptr<ContentEdit> plan_normalize(const WaveDocument& doc, int64_t s, int64_t e, const RunArgs& args) {
    s = std::max<int64_t>(0, s);
    e = std::min(doc.frames(), e);
    std::vector<float> peaks(static_cast<size_t>(doc.channels()), 0.0f);
    for (int64_t pos = s; pos < e; pos += EDIT_CHUNK_FRAMES) {
        const std::vector<float> chunk = channel_peaks(doc.read(pos, std::min(e, pos + EDIT_CHUNK_FRAMES)));
        for (size_t c = 0; c < peaks.size(); ++c) peaks[c] = std::max(peaks[c], chunk[c]);
    }
    const std::vector<double> gains =
        normalize_gains(peaks, db_to_lin(args.number("db", 0.0)), NORMALIZE_MODE_SET, args.flag("per_channel", false));
    return plan_gain(doc, s, e, gains.size() == 1 ? GainT(gains[0]) : GainT(gains), "Normalize");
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
        {"killhiss", ranged(plan_kill_hiss)},
        {"symmetrize", ranged(plan_symmetrize)},
        {"fadein", fade(true, "Fade In")},
        {"fadeout", fade(false, "Fade Out")},
        {"normalize", ranged(plan_normalize)},
    };
}

}  // namespace pellisar::bench
