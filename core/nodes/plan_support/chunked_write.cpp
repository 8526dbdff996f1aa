#include "nodes/plan_support/chunked_write.h"

#include <algorithm>
#include <future>
#include <stdexcept>

#include "common/serial_worker.h"
#include "nodes/wave_document.h"
#include "sample_store/materialise.h"

namespace pellisar {

std::vector<Segment> write_run(const WaveDocument& doc, int channels, int64_t frames, const ChunkMaker& make_chunk,
                               const RunOptions& options) {
    if (frames <= 0) return {};
    const int64_t step = std::max<int64_t>(1, options.chunk_frames);
    RunMaterialiser run(options.scratch ? options.scratch : doc.scratch_factory(), channels, frames);
    // Each chunk is stored on a helper thread while the next one is made. Declared
    // after `run`, the worker finishes a pending store before the run is dropped on
    // failure.
    SerialWorker storer;
    std::future<void> pending;
    for (int64_t pos = 0; pos < frames; pos += step) {
        if (options.token) options.token->check(options.label);
        const int64_t count = std::min(step, frames - pos);
        Block chunk = make_chunk(pos, count);
        if (chunk.channels() != channels || chunk.frames() != count)
            throw std::logic_error("a chunk of a run came back with another shape than asked");
        if (pending.valid()) pending.get();
        pending = storer.submit([&run, &options, chunk = std::move(chunk)]() mutable {
            if (options.stored) options.stored(chunk.view());
            if (!options.recycle || !run.spills(chunk.channels(), chunk.frames())) {
                run.add(std::move(chunk));
                return;
            }
            run.add(chunk.view());
            options.recycle(std::move(chunk));
        });
        if (options.progress) options.progress(static_cast<double>(pos + count) / static_cast<double>(frames));
    }
    if (pending.valid()) pending.get();
    // A cancel during the last chunk stops the run before its pyramid is refreshed.
    if (options.token) options.token->check(options.label);
    return run.take();
}

}  // namespace pellisar
