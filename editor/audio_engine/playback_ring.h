#pragma once
// One playback's state: its source, an interleaved stereo ring of PLAYBACK_RING_FRAMES
// frames, and the counters that the prefetch (writer), the audio callback (reader) and
// the GUI thread share. No SDL here: the engine drives it from the device callback, and
// tests drive it directly.
//
// Threads. The callback takes no lock: the ring counters, `_played`, `_playing`, `_eof`,
// the live loop flag and the end of a loop-off stream are single atomic words. `_eof` is
// stored with release after the last write counter and the callback loads it with
// acquire before the write counter, so the last chunk is never cut. `_pf_lock` guards
// the write side (a pump step from its check through its advance). Every playback owns a
// new ring held by shared pointers, so a prefetch thread that outlives its join only
// ever writes into its own, abandoned ring.
//
// Looping off is carried out by the callback, the one thread that advances the read
// counter: the GUI thread only clears the flag. The callback checks the flag after its
// copy and before it advances, and when the ring holds audio past the end of the pass
// it is playing, it publishes that end (`_end_at`), plays up to it and never past it;
// the pump writes nothing more. Were the GUI thread to cut the write counter instead, a
// callback that had read the old counter would still copy the next pass's first frames.

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "audio_engine/level_meters.h"
#include "audio_engine/playback_source.h"
#include "common/block.h"

namespace pellisar {

class PlaybackRing {
public:
    enum class Render { Idle, Full, Underrun, Ended };

    // A zero-filled ring; source position at `first_frame`, counters 0, not playing.
    explicit PlaybackRing(PlaybackSource source);
    PlaybackRing(const PlaybackRing&) = delete;
    PlaybackRing& operator=(const PlaybackRing&) = delete;

    const PlaybackSource& source() const { return _src; }

    // Reads up to `wanted` frames from the source into the ring, in steps of at most
    // PLAYBACK_PREFETCH_CHUNK frames, until the ring is full or the source ended (sets
    // `_eof`). A looping source wraps to its start. Prefetch thread (or `play`, before
    // the thread starts). Raises what the source's read raises.
    void pump(int64_t wanted);
    // `pump`, with any failure of the read ending the stream as if the range ended.
    void pump_or_end(int64_t wanted) noexcept;
    // The prefetch thread's loop: tops the ring up every `sleep_s` while playing; leaves
    // once the stream ended and the ring drained, or when playing is cleared.
    void run_prefetch(double sleep_s) noexcept;

    // The audio callback's work for an interleaved stereo buffer of `frames` frames: a
    // gained copy out of the ring, the rest zeroed, the levels folded into `meters`.
    // Clears playing once the stream ended and the ring is empty. No lock, no allocation.
    Render render(float* out, int64_t frames, float gain, LevelMeters* meters) noexcept;

    // `render` in its two steps, apart so that a test can run another thread's work
    // between them: the first reads the counters and copies what the ring holds into
    // `out`; the second decides what of it plays, advances the read counter and meters.
    struct RenderStep {
        int64_t frames = 0;
        int64_t read_at = 0;     // the read counter the copy started at
        int64_t written = 0;     // the write counter it saw
        int64_t take = 0;        // frames copied into `out`
        bool ended = false;      // the stream had ended when the counters were read
        bool idle = true;
    };
    RenderStep begin_render(float* out, int64_t frames, float gain) noexcept;
    Render finish_render(const RenderStep& step, float* out, LevelMeters* meters) noexcept;

    // The live loop flag. Turning it off while playing ends the playback at the end of
    // the pass being played: the callback stops there itself, and what was already read
    // of the next pass is never played. GUI thread.
    void set_loop(bool loop);
    bool loop() const { return _loop.load(std::memory_order_acquire); }

    // The source frame the device has been given up to (see the pass arithmetic).
    int64_t position_frames() const;

    void set_playing(bool playing) { _playing.store(playing, std::memory_order_release); }
    bool playing() const { return _playing.load(std::memory_order_acquire); }
    bool eof() const { return _eof.load(std::memory_order_acquire); }
    int64_t played() const { return _played.load(std::memory_order_acquire); }
    // Frames in the ring (never negative).
    int64_t buffered() const;

    // Diagnostics for the benchmark: buffers that found the ring short before the end,
    // the worst callback time, and the prefetch thread's CPU time.
    int64_t underruns() const { return _underruns.load(std::memory_order_relaxed); }
    void note_render_ns(int64_t ns);
    int64_t worst_render_ns() const { return _worst_render_ns.load(std::memory_order_relaxed); }
    int64_t prefetch_cpu_ns() const { return _prefetch_cpu_ns.load(std::memory_order_relaxed); }

private:
    // One pump step under `_pf_lock`; false when nothing more can be written now.
    bool _pump_step(int64_t& wanted);
    void _write_interleaved(ConstBlockView stereo, int64_t at);
    int64_t _remaining_in_pass(int64_t played) const;
    // The read counter the stream ends at (NO_END while it may go on); publishes the end
    // of the current pass the first time the callback finds looping off.
    int64_t _play_limit(int64_t read_at, int64_t written) noexcept;

    static constexpr int64_t NO_END = std::numeric_limits<int64_t>::max();

    const PlaybackSource _src;
    std::vector<float> _ring;   // PLAYBACK_RING_FRAMES × 2, interleaved
    Block _chunk;               // one chunk on the output's two channels
    std::mutex _pf_lock;
    std::atomic<int64_t> _ring_w{0};
    std::atomic<int64_t> _ring_r{0};
    std::atomic<int64_t> _played{0};
    std::atomic<int64_t> _end_at{NO_END};  // written by the callback only
    int64_t _src_pos = 0;       // under _pf_lock
    std::atomic<bool> _eof{false};
    std::atomic<bool> _playing{false};
    std::atomic<bool> _loop{false};
    std::atomic<int64_t> _underruns{0};
    std::atomic<int64_t> _worst_render_ns{0};
    std::atomic<int64_t> _prefetch_cpu_ns{0};
};

}  // namespace pellisar
