#pragma once
// The system's only contact with audio hardware, over SDL2: one output device that
// plays one half-open range of a PlaybackSource at a time (optionally looping) through
// a fixed ring filled by one prefetch thread per playback, a master gain and output
// meters, and one capture device that the caller polls. No GUI, no documents.
//
// Every operation is called on the GUI thread. The audio subsystem starts lazily with
// the first device list or open and ends with `shutdown`. Every operation that can fail
// returns false and leaves the reason in `last_error`; each of them clears it as it
// starts, so the text always belongs to the latest operation and a success leaves none.
// Memory per playback is the ring and one chunk, whatever the range's length.

#include <QString>
#include <QStringList>

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "audio_engine/level_meters.h"
#include "audio_engine/playback_source.h"
#include "common/block.h"

namespace pellisar {

class PlaybackRing;
class PrefetchThread;

// What the benchmark reads of the current playback.
struct PlaybackStats {
    int64_t underruns = 0;          // device buffers the ring could not fill before the end
    int64_t worst_callback_ns = 0;  // longest callback run
    int64_t prefetch_cpu_ns = 0;    // CPU time of the prefetch thread so far
    int64_t played = 0;             // frames handed to the device
};

class AudioEngine {
public:
    AudioEngine();
    // Shuts down.
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // SDL2 is linked into the program, so the library is always present.
    bool is_available() const { return _available; }
    const QString& import_error() const { return _import_error; }
    const QString& last_error() const { return _last_error; }

    // Device names; empty lists when the audio subsystem cannot start.
    QStringList list_output_devices();
    QStringList input_devices();

    // ---- output ----
    bool is_open() const { return _dev != 0; }
    int spec_rate() const { return _spec_rate; }
    int buffer_frames() const { return _buffer_frames; }
    // The device name of the last successful open (empty: the system default).
    const QString& device_name() const { return _device_name; }
    // Opens (or re-opens) the output at 32-bit float stereo, no changes allowed, paused.
    // An empty name selects SDL's default device.
    bool open(const QString& device_name, int sample_rate, int buffer_frames);
    // Stops playback and closes the output; nothing when closed.
    void close();
    // `close`, closes the capture, then quits SDL's audio subsystem if this engine
    // started it. Again: nothing.
    void shutdown();

    // ---- playback ----
    // Re-opens the output at the source's rate when needed, ends any previous playback,
    // prefills half the ring on this thread, unpauses and starts the prefetch thread.
    // False for a failed open or an empty range (`last_error` empty then).
    bool play(PlaybackSource source);
    // Stops playback; the output stays open and the source stays installed.
    void stop();
    bool is_playing() const;
    void set_loop(bool loop);
    int64_t position_frames() const;
    PlaybackStats playback_stats() const;

    // ---- gain and meters ----
    void set_master_gain(double gain);
    double master_gain() const { return _master_gain.load(std::memory_order_relaxed); }
    Levels take_levels() { return _meters.take(); }
    void reset_levels() { _meters.reset(); }

    // ---- capture ----
    bool input_open() const { return _in_dev.has_value(); }
    int input_channels() const { return _in_channels; }
    // The loudest absolute sample read since the last call; asking clears it.
    double input_peak();
    bool open_input(const QString& device_name, int sample_rate, int channels, int buffer_frames);
    // Everything captured since the last call, planar; absent when nothing whole is queued.
    std::optional<Block> read_input();
    // Whole frames captured and not read yet; 0 without an input. Reads nothing.
    int64_t input_queued_frames() const;
    void close_input();

private:
    static void _callback(void* userdata, Uint8* stream, int len);
    bool _start_audio();
    void _end_playback();
    void _fail(const QString& text) { _last_error = text; }
    void _begin_operation() { _last_error.clear(); }

    bool _available = true;
    QString _import_error;
    bool _audio_inited = false;
    QString _last_error;

    SDL_AudioDeviceID _dev = 0;
    int _spec_rate = 0;
    int _buffer_frames = 0;
    int _requested_buffer = 0;  // the last asked-for buffer, for re-opens after a close
    QString _device_name;

    std::shared_ptr<PlaybackRing> _ring;
    std::atomic<PlaybackRing*> _cb_ring{nullptr};  // what the callback reads; swapped under the device lock
    std::unique_ptr<PrefetchThread> _prefetch;
    std::atomic<float> _master_gain;
    LevelMeters _meters;

    std::optional<SDL_AudioDeviceID> _in_dev;
    int _in_channels = 0;
    double _in_peak = 0.0;
};

}  // namespace pellisar
