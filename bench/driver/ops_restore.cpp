// Driver operations of noise reduction, convolution and transient detection; the first
// two run the hearts the editor runs.
#include <cmath>
#include <iostream>
#include <random>

#include "driver_common.h"
#include "helpers_dsp/channel_routing.h"
#include "helpers_dsp/resample.h"
#include "nodes/open_document.h"
#include "nodes/plans/plan_convolution.h"
#include "nodes/plans/plan_noise_reduce.h"
#include "nodes/plans/plan_transients.h"
#include "operations/filter_process_hearts.h"

namespace pellisar::bench {
namespace {

// `start=` / `end=` when given, else the whole file.
std::pair<int64_t, int64_t> range_or_whole(const WaveDocument& doc, const RunArgs& args) {
    // Either key alone is enough to leave the whole-file default and hand the choice to
    // edit_range.
    if (!args.params.count("start") && !args.params.count("end")) return {0, doc.frames()};
    return edit_range(doc, args);
}

// Audio of another file fitted to the document's rate and channel count.
Block fitted_file_audio(const std::filesystem::path& path, const WaveDocument& doc) {
    // The rate is matched first, on the file's own channels, and the channel count last. One
    // second of a 44100 Hz mono file becomes about 48000 frames for a 48000 Hz stereo document,
    // then two rows.
    const auto other = open_document(path);
    Block audio = other->read(0, other->frames());
    if (other->sample_rate() != doc.sample_rate())
        audio = resample_quality(audio, other->sample_rate(), doc.sample_rate());
    // The move keeps the matching case from copying the whole block, since the conditional would
    // otherwise build its result from an lvalue.
    return audio.channels() == doc.channels() ? std::move(audio) : convert_channels(audio, doc.channels());
}

// `profile=` file, else the first `profile_ms=` (default 500) of the document.
Block noise_profile(const WaveDocument& doc, const RunArgs& args) {
    if (args.params.count("profile")) return fitted_file_audio(args.params.at("profile"), doc);
    // With the default 500 ms at 48000 Hz this is 500 * 48000 / 1000 = 24000 frames; a fraction of
    // a frame is dropped. The min below gives a shorter document's whole audio.
    const auto frames = static_cast<int64_t>(args.number("profile_ms", 500.0) * static_cast<double>(doc.sample_rate()) / 1000.0);
    return doc.read(0, std::min(frames, doc.frames()));
}

// Two seconds of white noise under an exponential decay of 60 dB, one row per channel.
Block decaying_noise_ir(int64_t rate, int channels) {
    const int64_t frames = 2 * rate;
    Block ir(channels, frames);
    // A fixed seed gives repeated runs the same response, so their timings compare like with like.
    // One generator serves all channels in turn, so the rows hold different noise.
    std::mt19937 rng(20240601);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    // The gain is 10^(-3f/frames): 1 at the first frame, about 0.032 halfway and just over 0.001
    // at the last.
    for (int c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f)
            ir.at(c, f) = noise(rng) * static_cast<float>(std::pow(10.0, -3.0 * static_cast<double>(f) / static_cast<double>(frames)));
    return ir;
}

// Copies only the keys given on the command line. An absent key stays out of the values instead of
// being set to 0, so the 0.0 fallback is never what gets stored.
ProcessValues numbers_from(const RunArgs& args, std::initializer_list<const char*> keys) {
    ProcessValues values = ProcessValues::object();
    for (const char* key : keys)
        if (args.params.count(key)) values[key] = args.number(key, 0.0);
    return values;
}

void run_noise_reduce(const RunArgs& args, Timings& t) {
    run_edit(args, t, [&](const WaveDocument& doc) {
        // Without `profile=` the noise is taken from the head of the document, even when `start=`
        // puts the reduced range later.
        const Block profile = timed(t, "profile", [&] { return noise_profile(doc, args); });
        const auto [start, end] = range_or_whole(doc, args);
        const ProcessValues values =
            numbers_from(args, {NOISE_REDUCE_KEY_AMOUNT, NOISE_REDUCE_KEY_FREQ_SMOOTH_HZ, NOISE_REDUCE_KEY_TIME_SMOOTH_MS,
                                NOISE_REDUCE_KEY_THRESHOLD});
        HeartCall call;
        call.range = {start, end};
        call.values = values;
        call.label = "Noise Reduction";
        return noise_reduction_heart(doc, call, profile).edit;
    });
}

void run_convolve(const RunArgs& args, Timings& t) {
    run_edit(args, t, [&](const WaveDocument& doc) {
        const Block ir = timed(t, "ir", [&] {
            return args.params.count("ir") ? fitted_file_audio(args.params.at("ir"), doc)
                                           : decaying_noise_ir(doc.sample_rate(), doc.channels());
        });
        ProcessValues values = numbers_from(args, {CONVOLUTION_KEY_MIX, CONVOLUTION_KEY_WET_GAIN_DB});
        // Unlike the mix and the wet gain, this value is set on every run, and is true when the
        // key is absent.
        values[CONVOLUTION_KEY_KEEP_TAIL] = args.flag(CONVOLUTION_KEY_KEEP_TAIL, true);
        HeartCall call;
        call.range = {0, doc.frames()};
        call.values = std::move(values);
        call.label = "Convolution";
        return convolution_heart(doc, call, ir).edit;
    });
}

void run_transients(const RunArgs& args, Timings& t) {
    // Detection plans no edit, so the document is opened here and not through run_edit.
    const auto doc = open_input(args, t);
    // A pair rather than structured bindings, which clang 14 lets no lambda capture.
    const std::pair<int64_t, int64_t> range = range_or_whole(*doc, args);
    ProcessValues values = numbers_from(args, {TRANSIENTS_KEY_ATTACK_PCT, TRANSIENTS_KEY_RELEASE_PCT,
                                               TRANSIENTS_KEY_MIN_LEVEL_PCT, TRANSIENTS_KEY_MIN_DURATION_MS});
    values[TRANSIENTS_KEY_MARK_ENDS] = args.flag(TRANSIENTS_KEY_MARK_ENDS, false);
    const auto frames =
        timed(t, "detect", [&] { return detect_transient_frames(*doc, range.first, range.second, values); });
    std::cerr << "transients: " << frames.size() << "\n";  // stdout keeps the JSON line alone
}

}  // namespace

// Each key list mirrors what its function reads: convolve has no range keys because it covers the
// whole file, and transients has no edit keys.
std::map<std::string, Operation> restore_operations() {
    const Keys noise_keys = keys_of(NOISE_REDUCE_KEYS);
    const Keys convolution_keys = keys_of(CONVOLUTION_KEYS);
    return {{"noisered", {run_noise_reduce, keys_of({RANGE_KEYS, Keys{"profile", "profile_ms"}, noise_keys, EDIT_KEYS})}},
            {"convolve", {run_convolve, keys_of({Keys{"ir"}, convolution_keys, EDIT_KEYS})}},
            {"transients", {run_transients, keys_of({RANGE_KEYS, keys_of(TRANSIENTS_KEYS)})}}};
}

}  // namespace pellisar::bench
