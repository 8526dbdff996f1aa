/*
 * Carries audio from a source reader through a ring of interleaved stereo floats into device
 * buffers. A pump step reads a block, converts it to two channels, stores it at the write counter
 * and then publishes the advance. Rendering copies from the read counter with gain, settles where
 * playback stops, and then frees the slots. Both counters grow without wrapping and are reduced
 * modulo the ring size to find a slot, so their difference is the fill.
 */
#include "audio_engine/playback_ring.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>

#include "app_constants/services_constants.h"
#include "audio_engine/playback_constants.h"
#include "helpers_dsp/channel_routing.h"

namespace pellisar {

namespace {

constexpr int64_t RING = PLAYBACK_RING_FRAMES;
constexpr int OUT_CH = AUDIO_OUTPUT_CHANNELS;

int64_t thread_cpu_ns() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Stays in [0, m) for a negative `a` too: -3 with m = 8 gives 5. `m` must be positive.
int64_t floor_mod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

}  // namespace

PlaybackRing::PlaybackRing(PlaybackSource source)
    : _src(std::move(source)),
      _ring(static_cast<size_t>(RING * OUT_CH), 0.0f),
      _chunk(OUT_CH, PLAYBACK_PREFETCH_CHUNK) {
    _src_pos = _src.first_frame();
    _loop.store(_src.loop, std::memory_order_release);
}

int64_t PlaybackRing::buffered() const {
    // The write counter may stand past a published end, and those frames will not play: written
    // 1000, end 900 and read 850 leave 50.
    const int64_t w = std::min(_ring_w.load(std::memory_order_acquire), _end_at.load(std::memory_order_acquire));
    return std::max<int64_t>(0, w - _ring_r.load(std::memory_order_acquire));
}

void PlaybackRing::pump(int64_t wanted) {
    if (!_src.read_fn) return;
    while (wanted > 0 && _pump_step(wanted)) {
    }
}

bool PlaybackRing::_pump_step(int64_t& wanted) {
    std::scoped_lock lock(_pf_lock);
    if (_eof.load(std::memory_order_acquire)) return false;
    const int64_t w = _ring_w.load(std::memory_order_relaxed);
    // The callback publishes an end only behind what was written: the stream is over.
    if (w >= _end_at.load(std::memory_order_acquire)) {
        _eof.store(true, std::memory_order_release);
        return false;
    }
    // The acquire pairs with the callback's release, so a slot counts as free only after its
    // samples were copied out. Written 70000 and read 10000 leave 5536 frames free.
    const int64_t free = RING - (w - _ring_r.load(std::memory_order_acquire));
    if (free <= 0) return false;
    int64_t n = std::min({wanted, free, PLAYBACK_PREFETCH_CHUNK});
    int64_t remain = _src.end - _src_pos;
    if (remain <= 0) {
        // The loop flag matters to the pump only here, at the range's end. An empty range ends
        // even when looping, as a wrap would give nothing to read.
        if (!_loop.load(std::memory_order_acquire) || _src.length() == 0) {
            _eof.store(true, std::memory_order_release);
            return false;
        }
        // Later passes begin at `start`, not at `first_frame`, so the first pass may have another
        // length.
        _src_pos = _src.start;
        remain = _src.length();
    }
    n = std::min(n, remain);
    const Block block = _src.read_fn(_src_pos, _src_pos + n);
    // A reader that gives more than it was asked for is cut; one that gives nothing ends
    // the stream, as the end of the range would.
    const int64_t got = std::min(block.frames(), n);
    if (got <= 0) {
        _eof.store(true, std::memory_order_release);
        return false;
    }
    BlockView stereo = _chunk.view().sub(0, got);
    convert_channels_into(block.view().sub(0, got), stereo);
    _write_interleaved(stereo, w);
    _src_pos += got;
    // Published after the samples are in place: a callback that sees this counter also sees them.
    _ring_w.store(w + got, std::memory_order_release);
    wanted -= got;
    return true;
}

void PlaybackRing::_write_interleaved(ConstBlockView stereo, int64_t at) {
    const float* left = stereo.row(0);
    const float* right = stereo.row(1);
    int64_t idx = floor_mod(at, RING);
    for (int64_t f = 0; f < stereo.frames; ++f) {
        _ring[static_cast<size_t>(idx * OUT_CH)] = left[f];
        _ring[static_cast<size_t>(idx * OUT_CH + 1)] = right[f];
        if (++idx == RING) idx = 0;
    }
}

void PlaybackRing::pump_or_end(int64_t wanted) noexcept {
    try {
        pump(wanted);
    } catch (...) {
        _eof.store(true, std::memory_order_release);
    }
}

void PlaybackRing::run_prefetch(double sleep_s) noexcept {
    const int64_t cpu_start = thread_cpu_ns();
    const auto sleep = std::chrono::duration<double>(sleep_s);
    while (playing()) {
        pump_or_end(RING);
        if (eof() && buffered() == 0) break;
        _prefetch_cpu_ns.store(thread_cpu_ns() - cpu_start, std::memory_order_relaxed);
        std::this_thread::sleep_for(sleep);
    }
    _prefetch_cpu_ns.store(thread_cpu_ns() - cpu_start, std::memory_order_relaxed);
}

PlaybackRing::Render PlaybackRing::render(float* out, int64_t frames, float gain, LevelMeters* meters) noexcept {
    return finish_render(begin_render(out, frames, gain), out, meters);
}

PlaybackRing::RenderStep PlaybackRing::begin_render(float* out, int64_t frames, float gain) noexcept {
    RenderStep step;
    step.frames = frames;
    if (frames <= 0) return step;
    // `idle` stays true on this path, so `finish_render` leaves counters and meters alone.
    if (!playing()) {
        std::fill_n(out, frames * OUT_CH, 0.0f);
        return step;
    }
    step.idle = false;
    // The end flag first: once it is seen set, the write counter read after it is final.
    step.ended = _eof.load(std::memory_order_acquire);
    step.written = _ring_w.load(std::memory_order_acquire);
    step.read_at = _ring_r.load(std::memory_order_relaxed);
    step.take = std::min(frames, std::max<int64_t>(0, step.written - step.read_at));

    const int64_t start = floor_mod(step.read_at, RING);
    // The copy splits where the ring wraps: start 65000 with take 1024 gives 536 frames up to the
    // ring's end, then 488 from slot 0.
    const int64_t first = std::min(step.take, RING - start);
    for (int piece = 0; piece < 2; ++piece) {
        const int64_t from = piece == 0 ? start : 0;
        const int64_t n = piece == 0 ? first : step.take - first;
        const float* src = _ring.data() + from * OUT_CH;
        float* dst = out + (piece == 0 ? 0 : first) * OUT_CH;
        for (int64_t i = 0; i < n * OUT_CH; ++i) dst[i] = src[i] * gain;
    }
    return step;
}

PlaybackRing::Render PlaybackRing::finish_render(const RenderStep& step, float* out, LevelMeters* meters) noexcept {
    if (step.idle) return Render::Idle;
    const int64_t limit = _play_limit(step.read_at, step.written);
    // Frames copied past the limit are not counted as played; the fill below overwrites them with
    // silence.
    const int64_t take = std::min(step.take, std::max<int64_t>(0, limit - step.read_at));
    std::array<double, OUT_CH> peaks{};
    std::array<double, OUT_CH> sumsq{};
    for (int64_t i = 0; i < take * OUT_CH; ++i) {
        const double a = std::fabs(static_cast<double>(out[i]));
        const int c = static_cast<int>(i & 1);
        peaks[c] = std::max(peaks[c], a);
        sumsq[c] += a * a;
    }
    _ring_r.store(step.read_at + take, std::memory_order_release);
    _played.fetch_add(take, std::memory_order_acq_rel);
    if (take > 0 && meters) meters->add(peaks, sumsq, take);
    // A buffer that ends exactly on the limit is still Full; the next call takes nothing and
    // reports Ended.
    if (take == step.frames) return Render::Full;

    std::fill_n(out + take * OUT_CH, (step.frames - take) * OUT_CH, 0.0f);
    if (step.ended || step.read_at + take >= limit) {
        _playing.store(false, std::memory_order_release);
        return Render::Ended;
    }
    _underruns.fetch_add(1, std::memory_order_relaxed);
    return Render::Underrun;
}

// With head 300 and length 1000, played 250 leaves 50 and played 1500 leaves 800. A count exactly
// on a boundary belongs to the next pass, so 1300 leaves 1000. The length must not be zero once
// the head is played.
int64_t PlaybackRing::_remaining_in_pass(int64_t played) const {
    const int64_t head = _src.head();
    if (played < head) return head - played;
    const int64_t length = _src.length();
    return length - floor_mod(played - head, length);
}

int64_t PlaybackRing::_play_limit(int64_t read_at, int64_t written) noexcept {
    const int64_t limit = _end_at.load(std::memory_order_acquire);
    // A published end stands even if looping is turned on again.
    if (limit != NO_END || _loop.load(std::memory_order_acquire) || _src.length() <= 0) return limit;
    // `_played` and `_ring_r` advance together, so the read counter gives the pass.
    const int64_t pass_end = read_at + _remaining_in_pass(read_at);
    // Nothing of the next pass was read: the pump ends the stream at the range's end.
    if (pass_end >= written) return NO_END;
    // With head 300, read 250 and written 900 this publishes 300; a later pump step finds the
    // write counter past it and ends the stream.
    _end_at.store(pass_end, std::memory_order_release);
    return pass_end;
}

void PlaybackRing::set_loop(bool loop) { _loop.store(loop, std::memory_order_release); }

int64_t PlaybackRing::position_frames() const {
    const int64_t length = _src.length();
    if (length <= 0) return 0;
    const int64_t played = _played.load(std::memory_order_acquire);
    const int64_t head = _src.head();
    // With start 1000, end 2000 and begin 1700 the head is 300: played 300 shows 2000, and 301
    // shows 1001.
    if (played <= head) return std::min(_src.first_frame() + played, _src.end);
    return _src.start + floor_mod(played - head, length);
}

void PlaybackRing::note_render_ns(int64_t ns) {
    int64_t held = _worst_render_ns.load(std::memory_order_relaxed);
    // A failed exchange reloads `held`, so the loop stops once another thread has stored an equal
    // or larger value.
    while (ns > held && !_worst_render_ns.compare_exchange_weak(held, ns, std::memory_order_relaxed)) {
    }
}

}  // namespace pellisar
