/*
 * Applies a fade as a gain curve, one chunk at a time. fade_heart wraps fade_chunk in a transform
 * that the planner calls with each chunk's place in the range, so a chunk needs nothing from its
 * neighbours and the curve runs on across their borders.
 */
#include "operations/fade_heart.h"

#include <algorithm>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/fades.h"
#include "nodes/plans/plan_materialise.h"

namespace pellisar {

Block fade_chunk(ConstBlockView chunk, int64_t offset, int64_t length, FadeDirection direction,
                 const std::string& shape) {
    const int64_t count = chunk.frames;
    // A fade out is the rising curve read backwards: position p takes the value of n − 1 − p.
    const int64_t first = direction == FadeDirection::In ? offset : length - offset - count;
    std::vector<float> curve = fade_curve_part(length, first, count, shape);
    if (direction == FadeDirection::Out) std::reverse(curve.begin(), curve.end());
    // The loop below reads `count` gains. Should the curve come back shorter, the frames left over
    // are multiplied by 1 and pass unchanged.
    curve.resize(static_cast<size_t>(count), 1.0f);
    Block out(chunk.channels, count);
    for (int64_t c = 0; c < chunk.channels; ++c) {
        const float* in = chunk.row(c);
        float* row = out.row(c);
        for (int64_t f = 0; f < count; ++f) row[f] = in[f] * curve[static_cast<size_t>(f)];
    }
    return out;
}

HeartResult fade_heart(const WaveDocument& doc, const HeartCall& call, FadeDirection direction) {
    const std::string shape = call.values.value(FADE_HEART_KEY_SHAPE, std::string(FADE_SHAPE_DEFAULT));
    const RangeTransform transform = [direction, shape](ConstBlockView chunk, int64_t offset, int64_t length) {
        return fade_chunk(chunk, offset, length, direction, shape);
    };
    return {plan_materialise(doc, call.range.start, call.range.end, transform, call.label, call.run)};
}

HeartResult fade_in_heart(const WaveDocument& doc, const HeartCall& call) {
    return fade_heart(doc, call, FadeDirection::In);
}

HeartResult fade_out_heart(const WaveDocument& doc, const HeartCall& call) {
    return fade_heart(doc, call, FadeDirection::Out);
}

}  // namespace pellisar
