/*
 * Convolves a document's whole audio with an impulse response in memory and returns the result as
 * one edit. Settings are read first, empty inputs then give an edit on the unchanged content, and
 * only after the channel check is audio read, convolved, measured, materialised and spliced over
 * the full length. The output may have another length than the document, so the selection and the
 * stats use the output's own frame count.
 */
#include "nodes/plans/convolution_plan.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "helpers_dsp/convolve_ir.h"
#include "helpers_dsp/levels.h"
#include "nodes/plans/plan_values.h"
#include "nodes/wave_document.h"
#include "sample_store/materialise.h"

namespace pellisar {
namespace {

struct ConvolutionRequest {
    double mix;
    double wet_gain;
    bool keep_tail;
};

ConvolutionRequest read_request(const ProcessValues& values, const std::string& label) {
    // The mix arrives as a percentage and leaves as a fraction, 50 giving 0.5; the gain leaves as
    // a linear factor, −6 dB giving about 0.501.
    return {value_number(values, "mix", 100.0, label) / 100.0,
            std::pow(10.0, value_number(values, "wet_gain_db", 0.0, label) / 20.0),
            value_flag(values, "keep_tail", true, label)};
}

void check_response(ConstBlockView response, int channels, const std::string& label) {
    if (response.channels == channels) return;
    throw std::invalid_argument(label + ": the impulse response has " + channel_count_text(response.channels) +
                                " but the file has " + channel_count_text(channels) +
                                "; fit the response to the file's channels first.");
}

}  // namespace

std::shared_ptr<ContentEdit> plan_convolution(WaveDocument& doc, ConstBlockView response,
                                              const ProcessValues& values, std::string label,
                                              const CancelToken* token, const PlanProgress& progress,
                                              PlanStats* stats) {
    const ConvolutionRequest request = read_request(values, label);
    const SegmentListPtr content = doc.content();
    const int64_t length = content->frames();
    // Tested before the channel check, so an empty response changes nothing instead of being
    // rejected for its channel count.
    if (length <= 0 || response.frames <= 0 || response.channels <= 0) return _edit(doc, content, std::move(label));
    check_response(response, content->channels(), label);

    Block output;
    {
        // Scoped so that the input's memory is released before the output is materialised.
        const Block input = content->read(0, length);
        report_progress(progress, 0.2);
        output = convolve_ir(input, response, request.mix, request.wet_gain, true, request.keep_tail);
    }
    if (token) token->check(label);
    report_progress(progress, 0.9);

    // Taken now because the block is moved into the store below.
    const int64_t out_frames = output.frames();
    // For 1000 frames in and 1200 out, "grew" is 200; it stays 0 when the output is no longer than
    // the document.
    if (stats) {
        (*stats)["frames"] = out_frames;
        (*stats)["grew"] = std::max<int64_t>(0, out_frames - length);
        (*stats)["peak"] = block_peak(output);
    }
    std::vector<Segment> segments{materialise(std::move(output), doc.scratch_provider())};
    return _edit(doc, content->splice(0, length, std::move(segments)), std::move(label),
                 {.sel = FrameRange{0, out_frames}});
}

}  // namespace pellisar
