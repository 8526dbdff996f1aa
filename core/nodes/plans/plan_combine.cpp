/*
 * Joins incoming segments to a document at a given frame, either pushing later audio back or
 * combining with the audio already there. plan_combine reads the settings, clamps the position,
 * validates the source and hands over to the insert or the overlay plan. Both draw pieces from
 * IncomingAudio, which resamples and then routes them, and feed them in order to a RunMaterialiser
 * whose segments are spliced in. An insert in the document's own format skips that path and
 * splices the source segments directly.
 */
#include "nodes/plans/plan_combine.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

#include "common/core_constants.h"
#include "helpers_dsp/channel_routing.h"
#include "helpers_dsp/combine.h"
#include "helpers_dsp/decibels.h"
#include "helpers_dsp/levels.h"
#include "helpers_dsp/resample_ratio.h"
#include "helpers_dsp/resample_stream.h"
#include "helpers_dsp/seam_crossfade.h"
#include "nodes/marker_loop_rules.h"
#include "nodes/plan_support/plan_values.h"
#include "nodes/wave_document.h"
#include "sample_store/materialise.h"

namespace pellisar {
namespace {

// The settings in usable form, with gains already linear. The insert plan uses only the mapping;
// gains and shape act in the overlay.
struct CombineRequest {
    std::string mode;
    // Indexed by source channel, each entry holding a destination channel; absent means automatic
    // layout.
    std::optional<std::vector<int>> mapping;
    double dst_gain = 1.0;
    double src_gain = 1.0;
    std::string shape;
};

CombineRequest read_combine_request(const ProcessValues& values, const std::string& label) {
    CombineRequest r;
    r.mode = value_text(values, COMBINE_KEY_MODE, COMBINE_MIX, label);
    r.mapping = value_index_list(values, COMBINE_KEY_MAPPING, label);
    r.dst_gain = db_to_lin(value_number(values, COMBINE_KEY_DST_GAIN_DB, 0.0, label));
    r.src_gain = db_to_lin(value_number(values, COMBINE_KEY_SRC_GAIN_DB, 0.0, label));
    r.shape = value_text(values, COMBINE_KEY_SHAPE, "linear", label);
    return r;
}

// Must pass before IncomingAudio or mapped_destinations is used: the latter casts channel counts
// to size_t, where a negative count would become a huge size.
void check_source(const std::vector<Segment>& segments, int64_t source_rate, int source_channels, int doc_channels,
                  const std::string& label) {
    if (source_rate < 1) throw std::invalid_argument(label + ": the incoming audio has no sample rate");
    if (source_channels < 1) throw std::invalid_argument(label + ": the incoming audio has no channels");
    if (doc_channels < 1) throw std::invalid_argument(label + ": the document has no channels");
    // Segments of zero length contribute no audio, so their channel count is not compared.
    for (const Segment& s : segments)
        if (s.length > 0 && s.channels() != source_channels)
            throw std::invalid_argument(label + ": incoming audio of " + std::to_string(s.channels()) +
                                        " channels in a source of " + std::to_string(source_channels));
}

// The destination channels a mapping writes: valid indices named by existing source
// channels, each once. Entries past the source's channels route nothing, so they
// name nothing either.
std::vector<bool> mapped_destinations(const std::vector<int>& mapping, int source_channels, int doc_channels) {
    std::vector<bool> named(static_cast<size_t>(doc_channels), false);
    // With mapping {1, -1, 0}, two source channels and two document channels, only the first two
    // entries count: 1 marks the second destination, -1 marks nothing, and the trailing 0 is
    // ignored, giving {false, true}.
    const size_t used = std::min(mapping.size(), static_cast<size_t>(source_channels));
    for (size_t s = 0; s < used; ++s)
        if (mapping[s] >= 0 && mapping[s] < doc_channels) named[static_cast<size_t>(mapping[s])] = true;
    return named;
}

// The incoming audio, resampled to the document's rate and laid out on its channels,
// handed out in consecutive pieces of about EDIT_CHUNK_FRAMES.
class IncomingAudio {
public:
    // The mapping is kept for next(), which routes after resampling, so the resampler works on the
    // source's channels rather than the document's.
    IncomingAudio(const std::vector<Segment>& segments, int source_channels, int64_t source_rate, int64_t doc_rate,
                  int doc_channels, std::optional<std::vector<int>> mapping)
        : _source(segments, source_channels), _doc_channels(doc_channels), _mapping(std::move(mapping)) {
        // Fewer than 2 frames are taken as they are, as the whole-block resampler does.
        if (source_rate != doc_rate && _source.frames() >= 2) {
            const ResampleRatio ratio = resample_ratio(source_rate, doc_rate);
            _stream.emplace(ratio.up, ratio.down, _source.frames(), EDIT_CHUNK_FRAMES);
        }
    }

    // Counted at the document's rate, so callers can use it for splice ranges and progress: 1000
    // source frames at 24000 Hz come to about 2000 in a 48000 Hz document.
    int64_t frames() const { return _stream ? _stream->output_frames() : _source.frames(); }
    bool done() const { return _stream ? _stream->done() : _position >= _source.frames(); }

    // The next piece (channels of the document); empty once done.
    Block next() {
        // A resampler step that yields no frames is passed over here, so an empty result tells the
        // caller that the audio has ended.
        Block piece;
        while (piece.empty() && !done()) piece = _stream ? next_resampled() : next_direct();
        if (piece.empty()) return piece;
        return route_channels(piece, _doc_channels, _mapping);
    }

private:
    Block next_direct() {
        // The last piece is whatever remains: two and a half chunks of source come out as two full
        // pieces and a half one.
        const int64_t n = std::min(EDIT_CHUNK_FRAMES, _source.frames() - _position);
        Block piece = _source.read_whole(_position, _position + n);
        _position += n;
        return piece;
    }
    Block next_resampled() {
        // Each step names the source range the stream wants next, and exactly that range must go
        // to process() before another step is requested.
        const ResampleStream::Step step = _stream->next();
        return _stream->process(_source.read_whole(step.read_start, step.read_end));
    }

    SegmentList _source;
    int _doc_channels;
    std::optional<std::vector<int>> _mapping;
    // Set only when the rate has to change; its presence selects the resampled path in frames(),
    // done() and next().
    std::optional<ResampleStream> _stream;
    // Next source frame to read on the direct path; the resampled path leaves it at 0.
    int64_t _position = 0;
};

void report_fraction(const PlanProgress& progress, int64_t done, int64_t total) {
    // A total of 0 reports completion, which also avoids dividing by zero.
    if (progress) progress(total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0);
}

// Every routed piece materialised as one run.
std::vector<Segment> write_routed(const WaveDocument& doc, IncomingAudio& incoming, const std::string& label,
                                  const CancelToken* token, const PlanProgress& progress) {
    const int64_t total = incoming.frames();
    RunMaterialiser run(doc.scratch_factory(), doc.channels(), total);
    int64_t done = 0;
    while (!incoming.done()) {
        if (token) token->check(label);
        Block piece = incoming.next();
        // Counted before the piece is moved into the run.
        done += piece.frames();
        if (!piece.empty()) run.add(std::move(piece));
        report_fraction(progress, done, total);
    }
    return run.take();
}

std::shared_ptr<ContentEdit> plan_insert(const WaveDocument& doc, int64_t at, const std::vector<Segment>& segments,
                                         int64_t source_rate, int source_channels, const CombineRequest& request,
                                         const std::string& label, const CancelToken* token,
                                         const PlanProgress& progress, PlanStats* stats) {
    std::vector<Segment> inserted;
    // A mapping forces the routed path even when the formats match, since it may swap or drop
    // channels.
    if (source_rate == doc.sample_rate() && source_channels == doc.channels() && !request.mapping) {
        inserted = segments;  // same format: the references themselves, no audio copied
        report_fraction(progress, 1, 1);
    } else {
        IncomingAudio incoming(segments, source_channels, source_rate, doc.sample_rate(), doc.channels(),
                               request.mapping);
        inserted = write_routed(doc, incoming, label, token, progress);
    }
    // Measured on the segments actually inserted, after any resampling, and before they are moved
    // into the splice; loops, markers and selection all depend on this length.
    const int64_t length = total_length(inserted);
    if (stats) (*stats)["frames"] = length;
    // The splice range is empty, so no document audio is removed and everything from `at` on moves
    // back by `length`.
    return _edit(doc, doc.content()->splice(at, at, std::move(inserted)), label,
                 {.loops = shift_loops(doc.loops(), at, at, length),
                  .sel = FrameRange{at, at + length},
                  .markers = shift_markers(doc.markers(), at, at, length)});
}

std::shared_ptr<ContentEdit> plan_overlay(const WaveDocument& doc, int64_t at, const std::vector<Segment>& segments,
                                          int64_t source_rate, int source_channels, const CombineRequest& request,
                                          const std::string& label, const CancelToken* token,
                                          const PlanProgress& progress, PlanStats* stats) {
    const SegmentListPtr content = doc.content();
    const int channels = content->channels();
    const int64_t frames = content->frames();
    IncomingAudio incoming(segments, source_channels, source_rate, doc.sample_rate(), channels, request.mapping);
    const int64_t total = incoming.frames();
    // Worked out once, since the routing is the same for every piece; absent when automatic layout
    // lets all channels change.
    const std::optional<std::vector<bool>> named =
        request.mapping ? std::optional(mapped_destinations(*request.mapping, source_channels, channels))
                        : std::nullopt;

    RunMaterialiser run(doc.scratch_factory(), channels, total);
    float peak = 0.0f;
    int64_t pos = 0;
    while (!incoming.done()) {
        if (token) token->check(label);
        const Block src = incoming.next();
        const int64_t n = src.frames();
        // Nothing to combine, and `pos` must not move.
        if (n == 0) continue;
        // The document's audio under the piece, silent where the document grows.
        Block dst = Block::zeros(channels, n);
        // With 1000 document frames, `at` + `pos` at 900 and a piece of 300, the first 100 frames
        // come from the document and the other 200 are silence.
        content->read_whole_into(at + pos, dst.view());
        // The crossfade spans the whole incoming length, so each piece needs the total and its own
        // offset: with a total of 1000, a piece at 250 starts a quarter of the way through. The
        // other modes do not depend on the offset.
        Block out = request.mode == COMBINE_CROSSFADE
                        ? crossfade_part(dst, request.dst_gain, src, request.src_gain, total, pos, request.shape)
                        : combine_blocks(dst, src, request.mode, request.dst_gain, request.src_gain);
        // Channels the mapping does not name get the document's samples back, undoing both the
        // combination and the destination gain on them.
        if (named)
            for (int c = 0; c < channels; ++c)
                if (!(*named)[static_cast<size_t>(c)]) std::copy_n(dst.row(c), n, out.row(c));
        // Measured after the untouched channels are restored, so the peak is that of the audio
        // really written.
        peak = std::max(peak, static_cast<float>(block_peak(out.view())));
        run.add(std::move(out));
        pos += n;
        report_fraction(progress, pos, total);
    }
    // With 1000 document frames, `at` 900 and a total of 300, the end is 1200 and the document
    // grows by 200.
    const int64_t end = at + total;
    if (stats) {
        (*stats)["frames"] = total;
        (*stats)["peak"] = static_cast<double>(peak);
        (*stats)["grew"] = std::max<int64_t>(0, end - frames);
    }
    report_fraction(progress, 1, 1);
    // The replaced range stops at the document's old end, [900, 1000) in that example, while all
    // 300 new frames go in. Existing frames keep their positions, so loops and markers are not
    // passed.
    return _edit(doc, content->splice(at, std::min(frames, end), run.take()), label,
                 {.sel = FrameRange{at, at + total}});
}

}  // namespace

std::shared_ptr<ContentEdit> plan_combine(const WaveDocument& doc, int64_t at, const std::vector<Segment>& segments,
                                          int64_t source_rate, int source_channels, const ProcessValues& values,
                                          std::string label, const CancelToken* token, const PlanProgress& progress,
                                          PlanStats* stats) {
    // Read before the empty-source test, so a malformed value is reported even when there is
    // nothing to combine.
    const CombineRequest request = read_combine_request(values, label);
    // A position past the end becomes an append, so no gap can arise between the document and the
    // new audio.
    at = std::clamp<int64_t>(at, 0, doc.frames());
    // Comes before the source check: an empty source gives the no-op edit even if it has no valid
    // rate or channel count.
    if (total_length(segments) <= 0) return _edit(doc, doc.content(), std::move(label));
    check_source(segments, source_rate, source_channels, doc.channels(), label);
    if (request.mode == COMBINE_INSERT)
        return plan_insert(doc, at, segments, source_rate, source_channels, request, label, token, progress, stats);
    return plan_overlay(doc, at, segments, source_rate, source_channels, request, label, token, progress, stats);
}

}  // namespace pellisar
