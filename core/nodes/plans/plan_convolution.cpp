#include "nodes/plans/plan_convolution.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/convolve_ir_stream.h"
#include "helpers_dsp/decibels.h"
#include "helpers_dsp/levels.h"
#include "nodes/plan_support/plan_values.h"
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
    return {value_number(values, CONVOLUTION_KEY_MIX, 100.0, label) / 100.0,
            db_to_lin(value_number(values, CONVOLUTION_KEY_WET_GAIN_DB, 0.0, label)),
            value_flag(values, CONVOLUTION_KEY_KEEP_TAIL, true, label)};
}

void check_response(ConstBlockView response, int channels, const std::string& label) {
    if (response.channels == channels) return;
    throw std::invalid_argument(label + ": the impulse response has " + channel_count_text(response.channels) +
                                " but the file has " + channel_count_text(channels) +
                                "; fit the response to the file's channels first.");
}

}  // namespace

std::shared_ptr<ContentEdit> plan_convolution(const WaveDocument& doc, ConstBlockView response,
                                              const ProcessValues& values, std::string label,
                                              const CancelToken* token, const PlanProgress& progress,
                                              PlanStats* stats) {
    const ConvolutionRequest request = read_request(values, label);
    const SegmentListPtr content = doc.content();
    const int64_t length = content->frames();
    if (length <= 0 || response.frames <= 0 || response.channels <= 0) return _edit(doc, content, std::move(label));
    check_response(response, content->channels(), label);

    // The document streams through the convolution twice (peaks, then output); each
    // output chunk goes to scratch as it comes, so nothing of the file's length is held.
    // An output small enough for memory is gathered into one block instead.
    const int channels = content->channels();
    const int64_t out_frames = convolve_ir_frames(length, response.frames, request.keep_tail);
    const bool in_memory = block_bytes(channels, out_frames) <= MATERIALIZE_RAM_BYTES;
    Block gathered(channels, in_memory ? out_frames : 0);
    int64_t gathered_frames = 0;
    RunMaterialiser run(doc.scratch_factory(), channels, out_frames);
    double out_peak = 0.0;
    const AudioReader read = [&content](int64_t start, BlockView into) { content->read_into(start, into); };
    const OutputSink store = [&](ConstBlockView chunk) {
        out_peak = std::max(out_peak, block_peak(chunk));
        if (!in_memory) {
            run.add(chunk);
            return;
        }
        for (int64_t c = 0; c < channels; ++c)
            std::copy_n(chunk.row(c), chunk.frames, gathered.row(c) + gathered_frames);
        gathered_frames += chunk.frames;
    };
    const auto after_peak_pass = [&] {
        report_progress(progress, 0.2);
        if (token) token->check(label);
    };
    convolve_ir_streamed(channels, length, read, response, {request.mix, request.wet_gain, true, request.keep_tail},
                         store, after_peak_pass);
    std::vector<Segment> segments =
        in_memory ? std::vector<Segment>{materialise(std::move(gathered), doc.scratch_factory())} : run.take();
    if (token) token->check(label);
    report_progress(progress, 0.9);

    if (stats) {
        (*stats)["frames"] = out_frames;
        (*stats)["grew"] = std::max<int64_t>(0, out_frames - length);
        (*stats)["peak"] = out_peak;
    }
    return _edit(doc, content->splice(0, length, std::move(segments)), std::move(label),
                 {.sel = FrameRange{0, out_frames}});
}

}  // namespace pellisar
