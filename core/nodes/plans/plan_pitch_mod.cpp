/*
 * Chains up to four pitch and modulation stages over a range and splices the result in as one run.
 * StageOne serves either the resampled audio held in memory or the document itself, and the unison
 * voices are rendered from it in full before the chunk loop begins. Each chunk then passes through
 * the shifter, the ring modulator and the unison mix in that order. Chunks must be taken in
 * ascending order without gaps, because the first two carry state. A position map finally carries
 * any change of length over to loops and markers.
 */
#include "nodes/plans/plan_pitch_mod.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>
#include <utility>

#include "helpers_dsp/freq_shift.h"
#include "helpers_dsp/levels.h"
#include "helpers_dsp/pitch_ratios.h"
#include "helpers_dsp/resample_ratio.h"
#include "helpers_dsp/ring_mod.h"
#include "helpers_dsp/rows64.h"
#include "helpers_dsp/unison.h"
#include "nodes/channel_confine.h"
#include "nodes/plan_support/phased_progress.h"
#include "nodes/plan_support/plan_values.h"
#include "nodes/plan_support/position_map.h"
#include "nodes/plan_support/streamed_resample.h"
#include "nodes/wave_document.h"
#include "sample_store/materialise.h"

namespace pellisar {
namespace {

// Frames by which the shifter's output lags its input: the centre of its odd-length FIRs.
constexpr int64_t FREQ_SHIFT_DELAY = ((FREQ_SHIFT_TAPS | 1) - 1) / 2;
constexpr double PITCH_RATIO_SCALE = 1000000.0;  // pitch ratios are resampled in millionths

// The stages that run, with their amounts.
struct Stages {
    // An empty amount means the stage is off; read_stages never stores one that would leave the
    // sound unchanged.
    std::optional<double> semitones;
    std::optional<double> shift_hz;
    std::optional<double> ring_hz;
    std::optional<double> detune_cents;
    // Has meaning only while detune_cents is set.
    double spread_pct = 0.0;

    bool any() const { return semitones || shift_hz || ring_hz || detune_cents; }
};

// The five amounts are parsed before any flag is looked at, so a malformed amount raises even when
// its stage is switched off.
Stages read_stages(const ProcessValues& values, const std::string& label) {
    const double semitones = value_number(values, PITCH_MOD_KEY_SEMITONES, 0.0, label);
    const double shift_hz = value_number(values, PITCH_MOD_KEY_SHIFT_HZ, 0.0, label);
    const double ring_hz = value_number(values, PITCH_MOD_KEY_RING_HZ, RING_MOD_DEFAULT_HZ, label);
    const double detune = value_number(values, PITCH_MOD_KEY_DETUNE_CENTS, UNISON_DETUNE_DEFAULT, label);
    const double spread = value_number(values, PITCH_MOD_KEY_SPREAD_PCT, UNISON_SPREAD_DEFAULT, label);
    Stages s;
    // Semitones, shift and detune may be negative, so they are tested against 0, while ring
    // frequency and spread must be above it.
    if (value_flag(values, PITCH_MOD_KEY_TAPE_PITCH, false, label) && semitones != 0.0) s.semitones = semitones;
    if (value_flag(values, PITCH_MOD_KEY_FREQ_SHIFT, false, label) && shift_hz != 0.0) s.shift_hz = shift_hz;
    if (value_flag(values, PITCH_MOD_KEY_RING_MOD, false, label) && ring_hz > 0.0) s.ring_hz = ring_hz;
    if (value_flag(values, PITCH_MOD_KEY_UNISON, false, label) && detune != 0.0 && spread > 0.0) {
        s.detune_cents = detune;
        s.spread_pct = spread;
    }
    return s;
}

// A length ratio expressed in millionths, reduced as a rate change.
ResampleRatio pitch_ratio(double length_ratio, const std::string& label) {
    // A length ratio of 0.5 becomes 500000, and the rate change from 1000000 to 500000 then yields
    // half as many frames.
    const double millionths = std::nearbyint(length_ratio * PITCH_RATIO_SCALE);
    const std::string refusal = label + ": the pitch change is too large to resample";
    // Written as a negated range test so that NaN is refused too; the cast to int64_t below would
    // be undefined for NaN or a huge value.
    if (!(millionths >= 1.0 && millionths <= 1e15)) throw std::invalid_argument(refusal);
    try {
        return resample_ratio(static_cast<int64_t>(PITCH_RATIO_SCALE), static_cast<int64_t>(millionths));
    } catch (const std::invalid_argument&) {
        // Replaces the resampler's own message with one that names the command and the cause.
        throw std::invalid_argument(refusal);
    }
}

// Narrows the stages' double rows to float. The copy follows each row's own length, so no row may
// hold more than `frames` samples.
Block float_block_of(const Rows64& rows, int64_t frames) {
    Block out(static_cast<int64_t>(rows.size()), frames);
    for (size_t c = 0; c < rows.size(); ++c)
        std::transform(rows[c].begin(), rows[c].end(), out.row(static_cast<int64_t>(c)),
                       [](double v) { return static_cast<float>(v); });
    return out;
}

// The stage-1 audio: the Tape Pitch result held whole, or the document's range read as
// needed; beyond its end come the document's frames after the range, then silence.
class StageOne {
public:
    StageOne(SegmentListPtr content, int64_t start, int64_t end, std::optional<Block> whole)
        : _content(std::move(content)), _start(start), _end(end), _whole(std::move(whole)) {}

    // Stage-1 length: differs from the range's length once Tape Pitch has run.
    int64_t frames() const { return _whole ? _whole->frames() : _end - _start; }
    int channels() const { return _content->channels(); }

    // Frames [a, b), 0 ≤ a ≤ b ≤ frames().
    Block read(int64_t a, int64_t b) const {
        // Positions are relative to stage 1, so the held block takes them as they are, while the
        // document needs `_start` added.
        if (_whole) return Block::copy_of(_whole->view().sub(a, b - a));
        return _content->read_whole(_start + a, _start + b);
    }

    // Frames [a, b) that may run past frames() into what follows the range.
    Block read_on(int64_t a, int64_t b) const {
        // Splits the request at the end of stage 1: up to `own_end` it is the stage's own audio,
        // from there on the document's.
        const int64_t own_end = std::max(a, std::min(b, frames()));
        if (own_end == b) return read(a, b);
        Block out = Block::zeros(channels(), b - a);
        copy_into(out, 0, read(a, own_end));
        // What follows stage 1 is the document from `_end` on, whatever length the resampling
        // gave. For a range of [1000, 2000) held as 500 frames, read_on(400, 600) takes 100 frames
        // from the block and then document frames 2000 to 2100.
        const int64_t after = _end + (own_end - frames());
        const int64_t after_end = std::min(_content->frames(), _end + (b - frames()));
        // Where the file ends first, the rest of `out` keeps the zeros it was created with.
        if (after_end > after) copy_into(out, own_end - a, _content->read_whole(after, after_end));
        return out;
    }

private:
    // The caller ensures that `at` plus the piece's frames stays within `out`.
    static void copy_into(Block& out, int64_t at, const Block& piece) {
        for (int64_t c = 0; c < piece.channels(); ++c) std::copy_n(piece.row(c), piece.frames(), out.row(c) + at);
    }

    SegmentListPtr _content;
    int64_t _start;
    int64_t _end;
    std::optional<Block> _whole;
};

// The frequency shifter with its delay taken out: primed on the document frames
// before the range and fed FREQ_SHIFT_DELAY frames ahead of what it returns, so each
// output frame sits at its input's position and the range's last frames come out.
class AlignedShifter {
public:
    AlignedShifter(const StageOne& audio, ConstBlockView before, double shift_hz, double rate)
        : _audio(audio), _shift_hz(shift_hz), _rate(rate) {
        // The output of both calls in this constructor is dropped and only the state is kept. The
        // order matters: first the frames before the range, then the first FREQ_SHIFT_DELAY frames
        // of stage 1, whose output still belongs to the time before the range.
        freq_shift_block(before, _shift_hz, _rate, _state);
        feed(FREQ_SHIFT_DELAY);
    }

    // The shifted stage-1 frames [pos, pos + n) following those returned before.
    Rows64 next(int64_t n) { return feed(n); }

private:
    Rows64 feed(int64_t n) {
        // After priming, a request for the frames at `pos` feeds those at `pos` +
        // FREQ_SHIFT_DELAY, so the last chunks ask for audio beyond the end of stage 1 and need
        // read_on.
        const Block input = _audio.read_on(_fed, _fed + n);
        _fed += n;
        return freq_shift_block(input, _shift_hz, _rate, _state);
    }

    // Held by reference, so the StageOne must outlive the shifter; plan_pitch_mod declares it
    // first for that.
    const StageOne& _audio;
    double _shift_hz;
    double _rate;
    FreqShiftState _state;
    int64_t _fed = 0;  // stage-1 frames fed so far
};

// The two unison voices, each exactly `frames` long.
struct Voices {
    std::vector<float> up;
    std::vector<float> down;
};

// Averages the channels instead of summing them, so two channels at 0.5 give 0.5 and not 1.0. The
// result is held whole because each voice is resampled from all of it.
Block mono_mix(const StageOne& audio, int64_t chunk, const CancelToken* token, const std::string& label,
               const PlanProgress& progress) {
    const int64_t frames = audio.frames();
    Block mono(1, frames);
    const double scale = 1.0 / static_cast<double>(std::max(1, audio.channels()));
    for (int64_t pos = 0; pos < frames; pos += chunk) {
        if (token) token->check(label);
        const int64_t n = std::min(chunk, frames - pos);
        const Block part = audio.read(pos, pos + n);
        for (int64_t i = 0; i < n; ++i) {
            double sum = 0.0;
            for (int64_t c = 0; c < part.channels(); ++c) sum += part.at(c, i);
            mono.at(0, pos + i) = static_cast<float>(sum * scale);
        }
        // The loop body runs only when `frames` is above 0, so this never divides by zero.
        report_progress(progress, static_cast<double>(pos + n) / static_cast<double>(frames));
    }
    return mono;
}

// Resampling changes the length, so the result is cut or padded with silence to match the mono
// mix. With 100,000 frames, a ratio of 0.99 leaves about the last 1000 silent, and 1.01 loses
// about 1000 at the end.
std::vector<float> voice(const Block& mono, double length_ratio, int64_t chunk, const CancelToken* token,
                         const std::string& label, const PlanProgress& progress) {
    const Block resampled = resample_streamed(mono, pitch_ratio(length_ratio, label), chunk, token, label, progress);
    std::vector<float> out(static_cast<size_t>(mono.frames()), 0.0f);
    std::copy_n(resampled.row(0), std::min(resampled.frames(), mono.frames()), out.begin());
    return out;
}

// The run's phases in order, each weighed by its estimated cost so that progress moves
// over the whole run: a resampling costs about RESAMPLE_WEIGHT times a pass of the
// chunk loop over the same samples.
enum Phase : size_t { TAPE_PHASE, MONO_PHASE, VOICE_UP_PHASE, VOICE_DOWN_PHASE, LOOP_PHASE };
constexpr double RESAMPLE_WEIGHT = 8.0;

PhasedProgress phases_of(const Stages& stages, int64_t total, int64_t length, int channels,
                         const PlanProgress& progress) {
    const auto samples = [&](int64_t frames, int rows) { return static_cast<double>(frames) * rows; };
    const bool unison = stages.detune_cents.has_value();
    // The weights must stand in the order of Phase, and a stage that is off weighs 0. For 1000
    // stereo frames with unison alone they are 0, 2000, 8000, 8000 and 2000, so the chunk loop
    // covers the last tenth.
    return PhasedProgress(progress, {stages.semitones ? RESAMPLE_WEIGHT * samples(total, channels) : 0.0,
                                     unison ? samples(length, channels) : 0.0,
                                     unison ? RESAMPLE_WEIGHT * samples(length, 1) : 0.0,
                                     unison ? RESAMPLE_WEIGHT * samples(length, 1) : 0.0,
                                     samples(length, channels)});
}

// Mixes down once and resamples that mix twice, once for each voice.
Voices unison_voices(const StageOne& audio, double cents, int64_t chunk, const CancelToken* token,
                     const std::string& label, const PhasedProgress& phases) {
    const Block mono = mono_mix(audio, chunk, token, label, phases.phase(MONO_PHASE));
    const auto [up_ratio, down_ratio] = unison_ratios(cents);
    Voices v;
    v.up = voice(mono, up_ratio, chunk, token, label, phases.phase(VOICE_UP_PHASE));
    v.down = voice(mono, down_ratio, chunk, token, label, phases.phase(VOICE_DOWN_PHASE));
    return v;
}

}  // namespace

// Uses the same reading of the values as plan_pitch_mod, so the two cannot disagree on whether a
// stage runs.
bool pitch_mod_changes_anything(const ProcessValues& values, const std::string& label) {
    return read_stages(values, label).any();
}

std::shared_ptr<ContentEdit> plan_pitch_mod(const WaveDocument& doc, int64_t start, int64_t end, const ProcessValues& values,
                                            std::string label, int64_t chunk, const CancelToken* token,
                                            const PlanProgress& progress, PlanStats* stats,
                                            const std::optional<std::vector<int>>& channels) {
    // Tested before the clamping, which could otherwise turn an inverted range beyond the file
    // into an empty one and hide the mistake.
    if (start > end)
        throw std::invalid_argument(label + ": the range starts at " + std::to_string(start) + ", after its end " +
                                    std::to_string(end));
    const Stages stages = read_stages(values, label);
    const SegmentListPtr content = doc.content();
    start = std::clamp<int64_t>(start, 0, content->frames());
    end = std::clamp<int64_t>(end, 0, content->frames());
    const int64_t total = end - start;
    if (total <= 0 || !stages.any()) return _edit(doc, content, std::move(label));
    // Worked out before any audio is read, so a tape pitch that is too large is refused at once.
    const std::optional<ResampleRatio> tape =
        stages.semitones ? std::optional(pitch_ratio(tape_ratio(*stages.semitones), label)) : std::nullopt;
    // A chunk size of 0 or less would keep the loops below from ever advancing.
    const int64_t step = std::max<int64_t>(1, chunk);
    const auto rate = static_cast<double>(doc.sample_rate());

    // The stage-1 length is known before the resampling: ⌊total × up ÷ down⌋.
    const int64_t expected_length =
        tape ? static_cast<int64_t>(static_cast<__int128>(total) * tape->up / tape->down) : total;
    // The expected length serves only to weigh the phases; the loop below takes its length from
    // the audio actually produced.
    const PhasedProgress phases = phases_of(stages, total, expected_length, content->channels(), progress);
    std::optional<Block> tape_audio;
    if (tape) {
        // The resampler asks for positions relative to the range, which are shifted here to
        // document frames.
        const FrameReader read = [&](int64_t a, int64_t b) { return content->read_whole(start + a, start + b); };
        tape_audio =
            resample_streamed(content->channels(), total, read, *tape, step, token, label, phases.phase(TAPE_PHASE));
    }
    const StageOne audio(content, start, end, std::move(tape_audio));
    const int64_t length = audio.frames();
    // Empty without a detune stage (held by value: GCC 12 misreads an optional of it
    // as possibly uninitialised at -O3).
    const Voices voices =
        stages.detune_cents ? unison_voices(audio, *stages.detune_cents, step, token, label, phases) : Voices{};
    // Filled only when the stage runs, since constructing a shifter already reads and filters
    // audio.
    std::optional<AlignedShifter> shifter;
    if (stages.shift_hz)
        shifter.emplace(audio, content->read_whole(std::max<int64_t>(0, start - FREQ_SHIFT_DELAY), start), *stages.shift_hz,
                        rate);
    // Lives outside the loop so the modulator continues from chunk to chunk; a fresh state for
    // each chunk would restart it at every boundary.
    RingModState ring_state;

    const PlanProgress loop_progress = phases.phase(LOOP_PHASE);
    RunMaterialiser run(doc.scratch_factory(), content->channels(), length);
    float peak = 0.0f;
    // Set before the loop so that the entry exists even if the resampling leaves no frames at all.
    if (stats) (*stats)["out_peak"] = 0.0;
    for (int64_t pos = 0; pos < length; pos += step) {
        if (token) token->check(label);
        const int64_t n = std::min(step, length - pos);
        // Stage 1 without the later stages. Channels outside `channels` keep this, so they still
        // get the tape pitch and stay as long as the others.
        const Block dry = audio.read(pos, pos + n);
        // The shifter reads stage 1 itself, ahead of `pos`, and so does not take `dry`. It must be
        // asked for each chunk exactly once.
        Block wet = shifter ? float_block_of(shifter->next(n), n) : dry;
        if (stages.ring_hz) wet = float_block_of(ring_mod_block(wet, *stages.ring_hz, rate, ring_state), n);
        if (stages.detune_cents) {
            // Both voices are as long as stage 1, so the slice for any chunk of this loop lies
            // inside them.
            const auto slice = [&](const std::vector<float>& v) {
                return std::span<const float>(v).subspan(static_cast<size_t>(pos), static_cast<size_t>(n));
            };
            // The voices were made from stage 1, so they carry neither the frequency shift nor the
            // ring modulation that `wet` may have by now.
            wet = float_block_of(unison_mix(wet, slice(voices.up), slice(voices.down), stages.spread_pct), n);
        }
        Block out = merge_channels(dry, std::move(wet), channels);
        // Taken before the block is moved into the run.
        peak = std::max(peak, static_cast<float>(confined_peak(channel_peaks(out), channels)));
        if (stats) (*stats)["out_peak"] = static_cast<double>(peak);
        run.add(std::move(out));
        report_progress(loop_progress, static_cast<double>(pos + n) / static_cast<double>(length));
    }
    // A last chance to cancel after the final chunk, before the edit is built.
    if (token) token->check(label);

    // Maps old frames to new ones. If [1000, 2000) shrinks to 500 frames, a marker at 1500 goes to
    // 1250 and one at 3000 to 2500.
    const StretchMap map{start, end, length};
    return _edit(doc, content->splice(start, end, run.take()), std::move(label),
                 {.loops = map_loop_ends(doc.loops(), map),
                  .sel = FrameRange{start, start + length},
                  .cursor = start,
                  .markers = map_marker_frames(doc.markers(), map)});
}

}  // namespace pellisar
