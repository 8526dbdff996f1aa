#include "helpers_dsp/wav_codec/step_pipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/large_allocator.h"
#include "common/serial_worker.h"
#include "common/worker_pool.h"
#include "helpers_dsp/wav_codec/parallel_encode.h"
#include "helpers_dsp/wav_codec/wav_format.h"

namespace pellisar {
namespace {

// Steps whose bytes exist at once: two on their way to the device (the file's writer
// keeps the one before the last in flight while it sends the last), the next waiting
// for the writer, two being encoded. The second step ahead keeps the writer fed when
// workers are slowed by other work on the machine (measured: the writer then waits for
// the encoders about half as long as with one step ahead).
constexpr int64_t STEPS_IN_FLIGHT = 5;

// The tasks of one step still to end (their failures go to the pipeline's Stop).
class StepTasks {
public:
    void start(int64_t n) {
        std::lock_guard lock(_mutex);
        _pending = n;
    }
    void add(int64_t n) {
        std::lock_guard lock(_mutex);
        _pending += n;
    }
    void finish() {
        std::lock_guard lock(_mutex);
        if (--_pending == 0) _done.notify_all();
    }
    void wait() {
        std::unique_lock lock(_mutex);
        _done.wait(lock, [this] { return _pending == 0; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _done;
    int64_t _pending = 0;
};

// The encoded bytes are never zero-filled: the encoders write every one before the
// writer reads them.
struct Slot {
    explicit Slot(size_t bytes) : encoded(bytes) {}
    int64_t start = 0;
    int64_t frames = 0;
    int64_t offset = 0;  // where the step's bytes land in the file
    StepParts parts;
    Block block;  // the reader's block of the step, until it is encoded
    InPlaceBuffer encoded;
    StepTasks tasks;
    std::future<void> write;
};

[[noreturn]] void throw_short_source(const StepPipelineLayout& l, int64_t channels, int64_t got, int64_t want) {
    throw WavError(l.name + " cannot be saved: the audio source gave " + std::to_string(channels) + " channels × " +
                   std::to_string(got) + " frames where " + std::to_string(l.channels) + " × " +
                   std::to_string(want) + " were expected");
}

// Whether the pipeline is stopping, and the first failure of any of its tasks: once
// one has failed, the tasks still queued return at once and the calling thread passes
// the failure on at its next wait, whichever step it is waiting for.
class Stop {
public:
    bool requested() const { return _requested.load(std::memory_order_acquire); }
    void request() { _requested.store(true, std::memory_order_release); }
    void fail(std::exception_ptr error) {
        {
            std::lock_guard lock(_mutex);
            if (!_error) _error = std::move(error);
        }
        request();
    }
    void rethrow_failure() {
        std::lock_guard lock(_mutex);
        if (_error) std::rethrow_exception(_error);
    }

private:
    std::atomic<bool> _requested{false};
    std::mutex _mutex;
    std::exception_ptr _error;
};


}  // namespace

void run_step_pipeline(const StepPipelineLayout& l, const StepPipelineSource& source, bool dither, DitherRng* rng,
                       AtomicFileWriter& out, const std::function<void(int64_t)>& written) {
    if (l.frames <= 0) return;
    const int64_t step = std::max<int64_t>(1, l.step);
    const int64_t steps = (l.frames + step - 1) / step;
    const int64_t slot_count = std::min(STEPS_IN_FLIGHT, steps);
    const int64_t step_frames = std::min(step, l.frames);
    const int64_t parts_in_flight = slot_count * plan_step_parts(step_frames, false, nullptr).count;
    const int workers = static_cast<int>(std::min<int64_t>(WorkerPool::workers_for_this_machine(), parts_in_flight));

    std::vector<std::unique_ptr<Slot>> slots;
    for (int64_t s = 0; s < slot_count; ++s)
        slots.push_back(std::make_unique<Slot>(static_cast<size_t>(step_frames * l.block_align)));
    // One part of floats per worker, taken on the worker's first part.
    std::vector<LargeVector<float>> part_floats(static_cast<size_t>(workers));
    Stop stop;

    // Declared after what their tasks use and joined in reverse order: the writer, then
    // the reader (whose tasks hand parts to the pool), then the pool. Their queues are
    // empty by then: the pipeline is left only once every task it queued has ended.
    WorkerPool pool(workers);
    std::optional<SerialWorker> reader;
    if (source.read) reader.emplace();
    SerialWorker writer;

    const auto encode_part = [&](Slot& s, int64_t part, int worker) {
        if (stop.requested()) {
            s.tasks.finish();
            return;
        }
        try {
            const int64_t offset = part * ENCODE_PART_FRAMES;
            const int64_t n = std::min(ENCODE_PART_FRAMES, s.frames - offset);
            ConstBlockView samples;
            if (source.fill) {
                LargeVector<float>& floats = part_floats[static_cast<size_t>(worker)];
                if (floats.empty()) floats.resize(static_cast<size_t>(l.channels * ENCODE_PART_FRAMES));
                const BlockView out{floats.data(), l.channels, n, ENCODE_PART_FRAMES};
                const int64_t got = (*source.fill)(s.start + offset, out);
                if (got != n) throw_short_source(l, l.channels, got, n);
                samples = out;
            } else {
                samples = s.block.view().sub(offset, n);
            }
            encode_step_part(samples, l.bits, l.is_float, s.parts, part,
                             s.encoded.bytes_for(s.offset) + offset * l.block_align);
            s.tasks.finish();
        } catch (...) {
            stop.fail(std::current_exception());
            s.tasks.finish();
        }
    };
    const auto post_parts = [&](Slot& s) {
        s.tasks.add(s.parts.count);
        for (int64_t part = 0; part < s.parts.count; ++part)
            pool.post([&encode_part, &s, part](int worker) { encode_part(s, part, worker); });
    };
    const auto read_step = [&](Slot& s) {
        if (stop.requested()) {
            s.tasks.finish();
            return;
        }
        try {
            s.block = (*source.read)(s.start, s.frames);
            if (s.block.channels() != l.channels || s.block.frames() != s.frames)
                throw_short_source(l, s.block.channels(), s.block.frames(), s.frames);
            post_parts(s);
            s.tasks.finish();
        } catch (...) {
            stop.fail(std::current_exception());
            s.tasks.finish();
        }
    };
    // The generators are forked here, on the calling thread in step order.
    const int64_t first_offset = out.size();
    const auto schedule = [&](int64_t k) {
        Slot& s = *slots[static_cast<size_t>(k % slot_count)];
        s.start = k * step;
        s.offset = first_offset + s.start * l.block_align;
        s.frames = std::min(step, l.frames - s.start);
        s.parts = plan_step_parts(s.frames, dither, rng);
        if (source.fill) {
            s.tasks.start(0);
            post_parts(s);
        } else {
            s.tasks.start(1);
            reader->submit([&read_step, &s] { read_step(s); });
        }
    };

    const auto slot = [&](int64_t k) -> Slot& { return *slots[static_cast<size_t>(k % slot_count)]; };
    // Runs on the writer thread, after the writes handed to it: its end is the end of
    // every write in flight.
    const auto settle_writes = [&] { writer.submit([&out] { out.wait_in_place(); }).get(); };
    // Leaving on a failure, every task still queued returns at once and is waited for,
    // and so is every write in flight, before the buffers they use go.
    const auto stop_and_drain = [&] {
        stop.request();
        for (const auto& s : slots) {
            s->tasks.wait();
            if (s->write.valid()) s->write.wait();
        }
        try {
            settle_writes();
        } catch (...) {
        }
    };
    try {
        int64_t scheduled = 0;
        while (scheduled < slot_count) schedule(scheduled++);
        for (int64_t k = 0; k < steps; ++k) {
            Slot& s = slot(k);
            s.tasks.wait();
            s.block = Block();
            stop.rethrow_failure();
            s.write = writer.submit([&out, &stop, &s, bytes = static_cast<size_t>(s.frames * l.block_align)] {
                if (stop.requested()) return;
                try {
                    out.write_in_place(s.encoded, s.offset, bytes);
                } catch (...) {
                    stop.fail(std::current_exception());
                }
            });
            if (k == 0) continue;
            // Once the step before this one is handed over, the one before that is on
            // the device and its slot is free.
            slot(k - 1).write.get();
            stop.rethrow_failure();
            if (k == 1) continue;
            const Slot& done = slot(k - 2);
            written(done.start + done.frames);
            if (scheduled < steps) schedule(scheduled++);
        }
        slot(steps - 1).write.get();
        stop.rethrow_failure();
        settle_writes();
        if (steps >= 2) written(slot(steps - 2).start + slot(steps - 2).frames);
        written(l.frames);
    } catch (...) {
        stop_and_drain();
        throw;
    }
}

}  // namespace pellisar
