#include "nodes/plan_support/chunk_loop.h"

#include <algorithm>
#include <future>
#include <memory>
#include <utility>

#include "common/core_constants.h"
#include "common/serial_worker.h"
#include "helpers_dsp/levels.h"
#include "nodes/channel_confine.h"
#include "nodes/plan_support/chunked_write.h"
#include "nodes/plan_support/phased_progress.h"
#include "nodes/wave_document.h"

namespace pellisar {
namespace {

// The chain over cache-sized pieces of `in`, written to `out` (which may be `in`
// itself). The kernels' 64-bit working copies then stay in cache and reuse heap memory
// instead of touching fresh pages for every chunk. State carries from piece to piece,
// so the audio is the same as one call over the chunk.
void run_in_pieces(const ChunkChain& chain, ConstBlockView in, BlockView out) {
    for (int64_t pos = 0; pos < in.frames; pos += KERNEL_PIECE_FRAMES) {
        const int64_t n = std::min(KERNEL_PIECE_FRAMES, in.frames - pos);
        chain(in.sub(pos, n), out.sub(pos, n));
    }
}

}  // namespace

ChunkLoopSetup loop_setup(const ChunkedRunArgs& run, std::string label, int64_t default_chunk) {
    return {.label = std::move(label),
            .chunk = run.chunk.value_or(default_chunk),
            .token = run.token,
            .progress = run.progress,
            .stats = run.stats,
            .channels = run.channels,
            .scratch = run.scratch};
}

std::optional<FrameRange> clamp_plan_range(const WaveDocument& doc, int64_t start, int64_t end) {
    const FrameRange range{std::max<int64_t>(0, start), std::min(doc.frames(), end)};
    if (range.length() <= 0) return std::nullopt;
    return range;
}

std::shared_ptr<ContentEdit> no_op_edit(const WaveDocument& doc, std::string label) {
    return _edit(doc, doc.content(), std::move(label));
}

void warm_up(const WaveDocument& doc, int64_t start, int64_t warmup_frames, const ChunkChain& chain) {
    const int64_t warm = std::min(warmup_frames, start);
    if (warm <= 0) return;
    Block frames = doc.read(start - warm, start);
    run_in_pieces(chain, frames, frames.view());
}

namespace {

// A chunk as read, and per channel the largest |sample| in it.
struct ReadChunk {
    Block frames;
    std::vector<float> peaks = {};
};

// Reads chunks of one content on a helper thread, one chunk ahead of the caller:
// the loop asks for consecutive chunks of equal length, so while one is processed
// the next is read. A request that is not the one read ahead is read in place.
class ChunkReader {
public:
    explicit ChunkReader(SegmentListPtr content)
        : _content(std::move(content)), _recycler(std::make_shared<BlockRecycler>()) {}
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    ReadChunk read(int64_t pos, int64_t count) {
        ReadChunk chunk;
        if (_ahead.valid()) {
            const bool hit = _ahead_pos == pos && _ahead_count == count;
            ReadChunk ahead = _ahead.get();
            if (hit) chunk = std::move(ahead);
        }
        if (chunk.frames.channels() == 0) chunk = read_now(*_content, *_recycler, pos, count);
        const int64_t next = pos + count;
        const int64_t next_count = std::min(count, _content->frames() - next);
        if (next_count > 0) {
            _ahead_pos = next;
            _ahead_count = next_count;
            _ahead = _worker.submit([content = _content, recycler = _recycler, next, next_count] {
                return read_now(*content, *recycler, next, next_count);
            });
        }
        return chunk;
    }

    const std::shared_ptr<BlockRecycler>& recycler() const { return _recycler; }

private:
    static ReadChunk read_now(const SegmentList& content, BlockRecycler& recycler, int64_t pos, int64_t count) {
        const int64_t n = std::clamp<int64_t>(content.frames() - pos, 0, count);
        ReadChunk chunk{recycler.take(content.channels(), n)};
        content.read_whole_into(pos, chunk.frames.view());
        chunk.peaks = channel_peaks(chunk.frames);
        return chunk;
    }

    SegmentListPtr _content;
    std::shared_ptr<BlockRecycler> _recycler;
    std::future<ReadChunk> _ahead;
    int64_t _ahead_pos = -1;
    int64_t _ahead_count = 0;
    SerialWorker _worker;
};

}  // namespace

ChunkStep chain_step(const WaveDocument& doc, ChunkChain chain) {
    auto reader = std::make_shared<ChunkReader>(doc.content());
    return [reader, chain = std::move(chain)](int64_t pos, int64_t count, bool keep_unprocessed) {
        ReadChunk chunk = reader->read(pos, count);
        ChunkResult result;
        result.output = std::move(chunk.frames);
        result.in_peaks = std::move(chunk.peaks);
        result.recycler = reader->recycler();
        if (keep_unprocessed) result.unprocessed = result.output;
        run_in_pieces(chain, result.output, result.output.view());
        return result;
    };
}

std::shared_ptr<ContentEdit> run_chunk_loop(const WaveDocument& doc, FrameRange range, const ChunkStep& step,
                                            const ChunkLoopSetup& setup) {
    double in_peak = 0.0;
    double out_peak = 0.0;
    const bool keep_unprocessed = confines_channels(setup.channels, doc.channels());
    // Set from the first step's result, before its chunk goes to the storing thread.
    std::shared_ptr<BlockRecycler> recycler;
    const ChunkMaker make_chunk = [&](int64_t pos, int64_t count) {
        ChunkResult result = step(range.start + pos, count, keep_unprocessed);
        if (!recycler) recycler = result.recycler;
        Block output = keep_unprocessed ? merge_channels(result.unprocessed, std::move(result.output), setup.channels)
                                        : std::move(result.output);
        if (setup.stats) in_peak = std::max(in_peak, confined_peak(result.in_peaks, setup.channels));
        return output;
    };
    // The output's peak is taken on the storing thread, off the kernels' path.
    ChunkObserver measure_output;
    if (setup.stats)
        measure_output = [&out_peak, &channels = setup.channels](ConstBlockView chunk) {
            out_peak = std::max(out_peak, confined_peak(channel_peaks(chunk), channels));
        };
    const RunOptions options{.chunk_frames = std::max<int64_t>(1, setup.chunk),
                             .token = setup.token,
                             .label = setup.label,
                             .progress = setup.progress,
                             .scratch = setup.scratch,
                             .stored = std::move(measure_output),
                             .recycle = [&recycler](Block chunk) {
                                 if (recycler) recycler->give(std::move(chunk));
                             }};
    std::vector<Segment> segments = write_run(doc, doc.channels(), range.length(), make_chunk, options);
    if (setup.stats) {
        (*setup.stats)["in_peak"] = in_peak;
        (*setup.stats)["out_peak"] = out_peak;
    }
    return _edit(doc, doc.content()->splice(range.start, range.end, std::move(segments)), setup.label);
}

PlanProgress progress_from(const PlanProgress& progress, double base) { return progress_between(progress, base, 1.0); }

}  // namespace pellisar
