#include "helpers_dsp/convolve_ir_stream.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/vector_clones.h"
#include "helpers_dsp/finite_or_zero.h"
#include "helpers_dsp/partitioned_convolution.h"

namespace pellisar {

namespace {

constexpr int64_t DEFAULT_CHUNK_FRAMES = int64_t{1} << 18;

// The sample loops below are written as selects over independent lanes so that they
// widen into vector instructions; none changes a result against the plain form.
constexpr int64_t SCAN_LANES = 8;

// Clears the non-finite samples among n and returns the largest |x| of the rest.
PELLISAR_VECTOR_CLONES
double clear_non_finite(float* x, int64_t n) {
    float lanes[SCAN_LANES] = {};
    int64_t i = 0;
    for (; i + SCAN_LANES <= n; i += SCAN_LANES)
        for (int64_t k = 0; k < SCAN_LANES; ++k) {
            const float v = std::fabs(x[i + k]) <= FLT_MAX ? x[i + k] : 0.0f;
            x[i + k] = v;
            lanes[k] = std::fabs(v) > lanes[k] ? std::fabs(v) : lanes[k];
        }
    float peak = 0.0f;
    for (; i < n; ++i) {
        x[i] = std::fabs(x[i]) <= FLT_MAX ? x[i] : 0.0f;
        peak = std::max(peak, std::fabs(x[i]));
    }
    for (const float lane : lanes) peak = std::max(peak, lane);
    return static_cast<double>(peak);
}

// The largest |x| over n samples, none of them NaN. Inlined into each clone below.
template <class Sample>
[[gnu::always_inline]] inline double lanes_peak(const Sample* x, int64_t n) {
    Sample lanes[SCAN_LANES] = {};
    int64_t i = 0;
    for (; i + SCAN_LANES <= n; i += SCAN_LANES)
        for (int64_t k = 0; k < SCAN_LANES; ++k) {
            const Sample a = std::fabs(x[i + k]);
            lanes[k] = a > lanes[k] ? a : lanes[k];
        }
    Sample peak = 0;
    for (; i < n; ++i) peak = std::max(peak, std::fabs(x[i]));
    for (const Sample lane : lanes) peak = std::max(peak, lane);
    return static_cast<double>(peak);
}

PELLISAR_VECTOR_CLONES
double wet_peak(const double* x, int64_t n) { return lanes_peak(x, n); }

// Non-finite mixes become 0, the rest is clamped into the 32-bit range.
inline float to_output(double y) {
    const double a = std::fabs(y) <= DBL_MAX ? y : 0.0;
    return static_cast<float>(a < -double(FLT_MAX) ? -double(FLT_MAX) : (a > double(FLT_MAX) ? double(FLT_MAX) : a));
}

// out = dry·keep + wet·scale·mix, frame by frame.
PELLISAR_VECTOR_CLONES
void mix_rows(const float* __restrict dry, const double* __restrict wet, int64_t n, double keep, double scale,
              double mix, float* __restrict out) {
    for (int64_t i = 0; i < n; ++i) out[i] = to_output(static_cast<double>(dry[i]) * keep + wet[i] * scale * mix);
}

// The same past the audio's end, where the dry signal is 0.
PELLISAR_VECTOR_CLONES
void mix_tail(const double* __restrict wet, int64_t n, double keep, double scale, double mix, float* __restrict out) {
    for (int64_t i = 0; i < n; ++i) out[i] = to_output(0.0 * keep + wet[i] * scale * mix);
}

// The wet signal alone, unscaled.
PELLISAR_VECTOR_CLONES
void wet_rows(const double* __restrict wet, int64_t n, float* __restrict out) {
    for (int64_t i = 0; i < n; ++i) out[i] = to_output(wet[i]);
}

// The fixed shape of one run: sizes, the chunk grid and each channel's response.
struct RunShape {
    int64_t channels = 0;
    int64_t n = 0;     // audio frames
    int64_t full = 0;  // N + M − 1
    int64_t partition = 0;
    int64_t partitions = 0;  // the most of any channel's response
    int64_t chunk_blocks = 0;
    int64_t workers = 1;
    std::vector<ResponsePartitions> responses;

    int64_t chunk_frames() const { return chunk_blocks * partition; }
    int64_t chunks(int64_t frames) const { return (frames + chunk_frames() - 1) / chunk_frames(); }
    // Audio frames a chunk's convolution needs before its first output frame.
    int64_t lead() const { return partitions * partition; }
};

RunShape shape_run(int64_t channels, int64_t n, ConstBlockView response, const ConvolveIrLayout& layout) {
    RunShape s;
    s.channels = channels;
    s.n = n;
    s.full = n + response.frames - 1;
    s.partition = layout.partition > 0 ? layout.partition : std::min(convolution_partition(response.frames), s.full);
    std::vector<double> taps(static_cast<size_t>(response.frames));
    for (int64_t c = 0; c < channels; ++c) {
        std::copy_n(response.row(c), response.frames, taps.begin());
        s.responses.emplace_back(taps, s.partition);
        s.partitions = std::max(s.partitions, s.responses.back().count());
    }
    // A chunk at least as long as the response keeps the warm-up below half its work.
    s.chunk_blocks = layout.chunk_blocks > 0
                         ? layout.chunk_blocks
                         : std::max((DEFAULT_CHUNK_FRAMES + s.partition - 1) / s.partition, s.partitions);
    // Where there are more than two cores, one is left to the calling thread, which
    // hands the output on while the workers make it (and each worker's buffers count
    // against the run's memory); on two or fewer the workers need them all.
    const int64_t cores = std::max<int64_t>(1, std::thread::hardware_concurrency());
    const int64_t workers = layout.workers > 0 ? layout.workers : (cores > 2 ? cores - 1 : cores);
    s.workers = std::clamp<int64_t>(workers, 1, std::max<int64_t>(1, s.chunks(s.full)));
    return s;
}

// One thread's buffers: the convolver and the audio a chunk needs, made once per run.
class ChunkWorker {
public:
    explicit ChunkWorker(const RunShape& shape)
        : _shape(shape),
          _convolver(shape.partition, shape.partitions),
          _capacity(shape.lead() + shape.chunk_frames()),
          _audio(shape.channels, _capacity) {}

    // Reads the audio for output frames [start, end), non-finite samples cleared.
    void read_for(int64_t start, int64_t end, const AudioReader& read) {
        _audio_start = std::max<int64_t>(0, start - _shape.lead());
        _audio_frames = std::max<int64_t>(0, std::min(end, _shape.n) - _audio_start);
        if (_audio_frames == 0) return;
        read(_audio_start, BlockView{_audio.data(), _shape.channels, _audio_frames, _capacity});
        for (int64_t c = 0; c < _shape.channels; ++c)
            _read_peak = std::max(_read_peak, clear_non_finite(_audio.row(c), _audio_frames));
    }
    // The largest |sample| of all the audio this worker has read (cleared as above).
    double read_peak() const { return _read_peak; }

    // Wet blocks of channel c covering output frames [start, end); sink(first frame,
    // values, count) for each, clipped to the range.
    template <class Sink>
    void convolve(int64_t c, int64_t start, int64_t end, const Sink& sink) {
        const int64_t b = _shape.partition;
        const int64_t first_block = start / b;
        const int64_t blocks = (end - start + b - 1) / b;
        const std::span<const float> audio(_audio.row(c), static_cast<size_t>(_audio_frames));
        _convolver.run<float>(_shape.responses[static_cast<size_t>(c)], audio, _audio_start, first_block, blocks,
                              [&](int64_t block, const double* wet) {
                                  const int64_t from = block * b;
                                  sink(from, wet, std::min(b, end - from));
                              });
    }

    // Audio sample of channel c at frame f, which lies in the last range read.
    const float* audio_at(int64_t c, int64_t f) const { return _audio.row(c) + (f - _audio_start); }

private:
    const RunShape& _shape;
    PartitionedConvolver _convolver;
    int64_t _capacity;
    Block _audio;
    int64_t _audio_start = 0;
    int64_t _audio_frames = 0;
    double _read_peak = 0.0;
};

// Runs body(thread index) on `workers` threads, the calling thread taking index 0.
// When a body fails or a thread cannot be started, `stop` tells the others to end
// early; the first failure is rethrown once all have ended.
template <class Body, class Stop>
void on_threads(int64_t workers, const Body& body, const Stop& stop) {
    std::vector<std::exception_ptr> failures(static_cast<size_t>(workers));
    const auto guarded = [&](int64_t t) {
        try {
            body(t);
        } catch (...) {
            failures[static_cast<size_t>(t)] = std::current_exception();
            stop();
        }
    };
    std::vector<std::thread> threads;
    std::exception_ptr start_failure;
    try {
        for (int64_t t = 1; t < workers; ++t) threads.emplace_back(guarded, t);
    } catch (...) {
        start_failure = std::current_exception();
        stop();
    }
    guarded(0);
    for (auto& thread : threads) thread.join();
    if (start_failure) std::rethrow_exception(start_failure);
    for (const auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

struct Peaks {
    double audio = 0.0;
    double wet = 0.0;
};

// One worker's buffers per thread index, made on first use and kept for both passes.
class WorkerPool {
public:
    explicit WorkerPool(const RunShape& shape) : _shape(shape), _workers(static_cast<size_t>(shape.workers)) {}
    ChunkWorker& at(int64_t index) {
        auto& worker = _workers[static_cast<size_t>(index)];
        if (!worker) worker = std::make_unique<ChunkWorker>(_shape);
        return *worker;
    }

private:
    const RunShape& _shape;
    std::vector<std::unique_ptr<ChunkWorker>> _workers;
};

Peaks largest_of(const std::vector<Peaks>& found) {
    Peaks all;
    for (const Peaks& p : found) {
        all.audio = std::max(all.audio, p.audio);
        all.wet = std::max(all.wet, p.wet);
    }
    return all;
}

// The audio's peak and the whole wet signal's, tail included.
Peaks measure_peaks(const RunShape& shape, WorkerPool& pool, const AudioReader& read) {
    const int64_t chunks = shape.chunks(shape.full);
    std::atomic<int64_t> next{0};
    std::vector<Peaks> found(static_cast<size_t>(shape.workers));
    on_threads(shape.workers, [&](int64_t t) {
        ChunkWorker& worker = pool.at(t);
        Peaks& peaks = found[static_cast<size_t>(t)];
        for (int64_t chunk = next++; chunk < chunks; chunk = next++) {
            const int64_t start = chunk * shape.chunk_frames();
            const int64_t end = std::min(shape.full, start + shape.chunk_frames());
            worker.read_for(start, end, read);
            for (int64_t c = 0; c < shape.channels; ++c)
                worker.convolve(c, start, end, [&](int64_t, const double* wet, int64_t count) {
                    peaks.wet = std::max(peaks.wet, wet_peak(wet, count));
                });
        }
        // Every chunk's audio is read, and whatever else is read lies in the audio too.
        peaks.audio = worker.read_peak();
    }, [&] { next = chunks; });
    return largest_of(found);
}

// dry·(1 − mix) + wet·scale·mix, clamped into the 32-bit range.
struct WetDryMix {
    double scale;
    double mix;

    void operator()(const float* dry, int64_t dry_count, const double* wet, int64_t count, float* out) const {
        const double keep = 1.0 - mix;
        if (dry_count > 0) mix_rows(dry, wet, dry_count, keep, scale, mix, out);
        if (count > dry_count) mix_tail(wet + dry_count, count - dry_count, keep, scale, mix, out + dry_count);
    }
};

// The wet signal as it comes, clamped into the 32-bit range.
struct WetOnly {
    void operator()(const float*, int64_t, const double* wet, int64_t count, float* out) const {
        wet_rows(wet, count, out);
    }
};

// Output chunks made on the workers, handed to the sink in order on the calling
// thread; a worker starts a chunk only while fewer than `window` wait ahead of the
// sink, which bounds the memory in flight. Blocks the sink is done with are handed
// out again, so no chunk pays for fresh pages.
class OrderedChunks {
public:
    OrderedChunks(int64_t count, int64_t window)
        : _ready(static_cast<size_t>(count)), _frames(static_cast<size_t>(count), -1), _window(window) {}

    // Waits until `chunk` may start; false once the run has failed.
    bool wait_turn(int64_t chunk) {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [&] { return _failed || chunk < _taken + _window; });
        return !_failed;
    }
    // A block of channels × capacity frames, reused when one is free.
    Block block(int64_t channels, int64_t capacity) {
        {
            std::scoped_lock lock(_mutex);
            if (!_spare.empty()) {
                Block reused = std::move(_spare.back());
                _spare.pop_back();
                return reused;
            }
        }
        return Block(channels, capacity);
    }
    // `block`'s first `frames` columns of every row are chunk `chunk`.
    void put(int64_t chunk, Block block, int64_t frames) {
        {
            std::scoped_lock lock(_mutex);
            _ready[static_cast<size_t>(chunk)] = std::move(block);
            _frames[static_cast<size_t>(chunk)] = frames;
        }
        _changed.notify_all();
    }
    // Moves the next chunk in order into `block` and its length into `frames`; false
    // once the run has failed.
    bool take(Block& block, int64_t& frames) {
        std::unique_lock lock(_mutex);
        const auto next = static_cast<size_t>(_taken);
        _changed.wait(lock, [&] { return _failed || _frames[next] >= 0; });
        if (_failed) return false;
        block = std::move(_ready[next]);
        frames = _frames[next];
        ++_taken;
        lock.unlock();
        _changed.notify_all();
        return true;
    }
    void give_back(Block block) {
        std::scoped_lock lock(_mutex);
        _spare.push_back(std::move(block));
    }
    void fail() {
        {
            std::scoped_lock lock(_mutex);
            _failed = true;
        }
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Block> _ready;
    std::vector<int64_t> _frames;  // -1 until the chunk is made
    std::vector<Block> _spare;
    int64_t _window;
    int64_t _taken = 0;
    bool _failed = false;
};

// Output frames [0, made) computed on the workers, written by `write`, and the first
// `emitted` of them handed to the sink in order on the calling thread. With `found`,
// each worker also adds the audio's and the wet signal's peaks over what it made.
template <class Write>
void emit_in_order(const RunShape& shape, WorkerPool& pool, int64_t made, int64_t emitted, const AudioReader& read,
                   const Write& write, std::vector<Peaks>* found, const OutputSink& sink) {
    const int64_t chunks = shape.chunks(made);
    const int64_t workers = std::min(shape.workers, chunks);
    // Up to one chunk per worker waits for the sink: what bounds the memory in flight.
    OrderedChunks ordered(chunks, workers);
    std::atomic<int64_t> next{0};
    // Thread 0, the caller, is the sink's; the others make the chunks.
    const int64_t capacity = shape.chunk_frames();
    on_threads(workers + 1, [&](int64_t t) {
        if (t == 0) {
            Block block;
            int64_t frames = 0;
            for (int64_t chunk = 0; chunk < chunks && ordered.take(block, frames); ++chunk) {
                if (frames > 0) sink(ConstBlockView{block.data(), shape.channels, frames, capacity});
                ordered.give_back(std::move(block));
            }
            return;
        }
        ChunkWorker& worker = pool.at(t - 1);
        Peaks* peaks = found ? &(*found)[static_cast<size_t>(t - 1)] : nullptr;
        for (int64_t chunk = next++; chunk < chunks && ordered.wait_turn(chunk); chunk = next++) {
            const int64_t start = chunk * capacity;
            const int64_t end = std::min(made, start + capacity);
            const int64_t kept_end = std::clamp(emitted, start, end);
            worker.read_for(start, end, read);
            Block out = ordered.block(shape.channels, capacity);
            for (int64_t c = 0; c < shape.channels; ++c) {
                float* o = out.row(c);
                worker.convolve(c, start, end, [&](int64_t from, const double* wet, int64_t count) {
                    if (peaks) peaks->wet = std::max(peaks->wet, wet_peak(wet, count));
                    const int64_t kept = std::clamp<int64_t>(kept_end - from, 0, count);
                    if (kept == 0) return;
                    const int64_t dry = std::clamp<int64_t>(shape.n - from, 0, kept);
                    write(dry > 0 ? worker.audio_at(c, from) : nullptr, dry, wet, kept, o + (from - start));
                });
            }
            ordered.put(chunk, std::move(out), kept_end - start);
        }
        if (peaks) peaks->audio = worker.read_peak();
    }, [&] { ordered.fail(); });
}

double wet_scale(const ConvolveIrOptions& options, const Peaks& peaks) {
    double scale = finite_or_zero(options.wet_gain);
    if (options.normalise && peaks.audio > 0.0 && peaks.wet > 0.0) scale *= peaks.audio / peaks.wet;
    return scale;
}

void check_channels(int64_t channels, ConstBlockView response, int64_t frames) {
    if (channels != response.channels)
        throw std::invalid_argument("convolve_ir needs matching channels, got " + std::to_string(channels) + " and " +
                                    std::to_string(response.channels));
    if (frames < 1 || response.frames < 1) throw std::invalid_argument("convolve_ir_streamed needs audio and a response");
}

}  // namespace

int64_t convolve_ir_frames(int64_t n, int64_t m, bool keep_tail) { return keep_tail ? n + m - 1 : n; }

void convolve_ir_streamed(int64_t channels, int64_t frames, const AudioReader& read, ConstBlockView response,
                          const ConvolveIrOptions& options, const OutputSink& sink,
                          const std::function<void()>& between_passes, const ConvolveIrLayout& layout) {
    check_channels(channels, response, frames);
    const RunShape shape = shape_run(channels, frames, response, layout);

    WorkerPool pool(shape);
    const Peaks peaks = measure_peaks(shape, pool, read);
    if (between_passes) between_passes();

    const WetDryMix mix{wet_scale(options, peaks), std::clamp(finite_or_zero(options.mix), 0.0, 1.0)};
    const int64_t out_frames = convolve_ir_frames(frames, response.frames, options.keep_tail);
    emit_in_order(shape, pool, out_frames, out_frames, read, mix, nullptr, sink);
}

WetPass convolve_ir_wet_streamed(int64_t channels, int64_t frames, const AudioReader& read, ConstBlockView response,
                                 const ConvolveIrOptions& options, const OutputSink& sink,
                                 const ConvolveIrLayout& layout) {
    check_channels(channels, response, frames);
    const RunShape shape = shape_run(channels, frames, response, layout);

    WorkerPool pool(shape);
    std::vector<Peaks> found(static_cast<size_t>(shape.workers));
    // The wet peak is taken over the whole result, the tail included even when it is cut.
    emit_in_order(shape, pool, shape.full, convolve_ir_frames(frames, response.frames, options.keep_tail), read,
                  WetOnly{}, &found, sink);
    const Peaks peaks = largest_of(found);
    return {wet_scale(options, peaks), peaks.wet};
}

}  // namespace pellisar
