/*
 * Converts a document's sample rate and bit depth and packs the outcome into one edit. The targets
 * are checked and resolved against the current format, and a request that changes nothing returns
 * null. Audio is streamed and rewritten only if the rate changes or the depth drops; otherwise the
 * existing content list is reused under the new format. Loops, markers, selection, cursor and view
 * are then mapped with the same ratio and clamped to the resulting length.
 */
#include "nodes/plans/plan_convert.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "helpers_dsp/resample_ratio.h"
#include "helpers_dsp/wav_codec/dither.h"
#include "helpers_dsp/wav_codec/quantize.h"
#include "nodes/plan_support/position_map.h"
#include "nodes/plan_support/streamed_resample.h"
#include "nodes/wave_document.h"
#include "sample_store/materialise.h"

namespace pellisar {
namespace {

const std::string CONVERT_LABEL = "Convert";

// The resolved goal, with absent values already filled in from the document; `is_float` is true
// exactly when `bits` is 32.
struct Target {
    int64_t rate;
    int bits;
    bool is_float;
};

void check_targets(std::optional<int64_t> rate, std::optional<int> bits) {
    if (rate && *rate < 1)
        throw std::invalid_argument(CONVERT_LABEL + ": the sample rate must be positive, got " + std::to_string(*rate));
    if (bits && *bits != 8 && *bits != 16 && *bits != 24 && *bits != 32)
        throw std::invalid_argument(CONVERT_LABEL + ": the bit depth must be 8, 16, 24 or 32, got " +
                                    std::to_string(*bits));
}

// A float format counts as 32 bits whatever its `bit_depth` field holds.
int current_bits(const WavFormat& fmt) { return fmt.is_float ? 32 : fmt.bit_depth; }

// Names only what changes, for example "Convert: 44100 → 48000 Hz, 16-bit". The caller has already
// returned when nothing changes, so there is at least one part.
std::string convert_label(int64_t src_rate, const WavFormat& src, const Target& to) {
    std::vector<std::string> parts;
    if (to.rate != src_rate) parts.push_back(std::to_string(src_rate) + " → " + std::to_string(to.rate) + " Hz");
    if (to.bits != current_bits(src) || to.is_float != src.is_float)
        parts.push_back(to.is_float ? "32-bit float" : std::to_string(to.bits) + "-bit");
    std::string label = CONVERT_LABEL + ": ";
    for (size_t i = 0; i < parts.size(); ++i) label += (i ? ", " : "") + parts[i];
    return label;
}

// The whole content resampled and/or quantised block by block, as one run.
SegmentListPtr converted_content(const WaveDocument& doc, ResampleRatio ratio, std::optional<int> quantise_bits,
                                 bool dither, int64_t chunk, const CancelToken* token, const PlanProgress& progress) {
    const SegmentListPtr content = doc.content();
    const int64_t frames = content->frames();
    // The reader captures `content` by reference, so `content` has to outlive the stream.
    StreamedResample stream(ratio, frames, chunk,
                            [&](int64_t start, int64_t end) { return content->read_whole(start, end); });
    RunMaterialiser run(doc.scratch_factory(), content->channels(), stream.output_frames());
    // One generator serves every block, so its noise sequence carries on across block borders
    // instead of starting again.
    std::optional<DitherRng> rng;
    if (quantise_bits && dither) rng.emplace(DitherRng::unpredictable());
    while (!stream.done()) {
        if (token) token->check(CONVERT_LABEL);
        Block piece = stream.next();
        // Quantising follows resampling because interpolated samples would not stay on the target
        // depth's steps.
        if (quantise_bits && !piece.empty())
            piece = quantize_to_depth(piece, *quantise_bits, dither, rng ? &*rng : nullptr);
        if (!piece.empty()) run.add(std::move(piece));
        // Measured in source frames, as the output length differs from `frames` when the rate
        // changes.
        if (progress) progress(static_cast<double>(stream.consumed_frames()) / static_cast<double>(frames));
    }
    // An empty document has no fraction to report, so completion is signalled directly.
    if (progress && frames == 0) progress(1.0);
    return std::make_shared<SegmentList>(run.take(), content->channels());
}

}  // namespace

std::shared_ptr<ConvertEdit> plan_convert(const WaveDocument& doc, std::optional<int64_t> target_rate,
                                          std::optional<int> target_bits, bool dither, int64_t chunk,
                                          const CancelToken* token, const PlanProgress& progress) {
    check_targets(target_rate, target_bits);
    const WavFormat& fmt = doc.fmt();
    const int64_t src_rate = doc.sample_rate();
    const int bits = target_bits.value_or(current_bits(fmt));
    const Target to{target_rate.value_or(src_rate), bits, bits == 32};
    const bool rate_changes = to.rate != src_rate;
    // 24 to 16 bits reduces, and so does float to 24 since float counts as 32; 16 to 24 does not
    // and needs no new samples.
    const bool reduces = !to.is_float && to.bits < current_bits(fmt);
    // The float flag is compared separately because 32-bit integer and 32-bit float have equal bit
    // counts.
    if (!rate_changes && to.bits == current_bits(fmt) && to.is_float == fmt.is_float) return nullptr;

    const ResampleRatio ratio = rate_changes ? resample_ratio(src_rate, to.rate) : ResampleRatio{};
    SegmentListPtr content = doc.content();
    if (rate_changes || reduces)
        content = converted_content(doc, ratio, reduces ? std::optional<int>(to.bits) : std::nullopt, dither, chunk,
                                    token, progress);
    else if (progress)
        progress(1.0);

    const int64_t new_frames = content->frames();
    // Multiplies before dividing and rounds once. Going from 48000 to 24000 Hz, frame 1001 lands
    // on 500.5 and becomes 500 under the default rounding mode. The clamp keeps a rounded position
    // within the new length.
    const PositionMap map = [&](int64_t v) {
        const int64_t moved =
            rate_changes ? static_cast<int64_t>(std::nearbyint(static_cast<double>(v) * static_cast<double>(ratio.up) /
                                                               static_cast<double>(ratio.down)))
                         : v;
        return std::clamp<int64_t>(moved, 0, new_frames);
    };
    const FrameRange sel = doc.selection();
    const FrameRange view = doc.view();
    const int64_t view_start = map(view.start);

    ConvertSide after;
    after.content = content;
    after.rate = to.rate;
    // The channel mask carries over unchanged because the channel count does.
    after.fmt = {to.rate, doc.channels(), to.bits, to.is_float, fmt.channel_mask, fmt.extensible};
    after.loops = map_loop_ends(doc.loops(), map);
    after.markers = map_marker_frames(doc.markers(), map);
    after.sel = {map(sel.start), map(sel.end)};
    after.cursor = map(doc.cursor());
    // Keeps the view at least one frame wide: at half the rate, [0, 1) maps to 0 and 0, which is
    // widened back to [0, 1).
    after.view = {view_start, std::max(view_start + 1, map(view.end))};
    return std::make_shared<ConvertEdit>(doc, std::move(after), convert_label(src_rate, fmt, to), reduces);
}

}  // namespace pellisar
