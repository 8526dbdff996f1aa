/*
 * Drives one SDL output device by callback and one capture device by polling. The GUI thread opens
 * devices, builds a ring per playback and starts the thread that fills it; SDL's audio thread
 * renders from that ring through the raw pointer in _cb_ring and feeds the meters. _ring owns what
 * _cb_ring points at, so the two change together under the device lock. Captured audio waits in
 * SDL's queue until read_input takes it, and the capture side shares only the subsystem start and
 * the error text with playback.
 */
#include "audio_engine/audio_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "app_constants/services_constants.h"
#include "audio_engine/capture_frames.h"
#include "audio_engine/playback_constants.h"
#include "audio_engine/playback_ring.h"
#include "audio_engine/prefetch_thread.h"
#include "audio_engine/sdl_audio.h"
#include "settings/settings_constants.h"

namespace pellisar {

namespace {

// SDL takes a null name as the default device. The pointer belongs to `utf8`, so callers keep the
// array in a local until the open call returns.
const char* device_arg(const QByteArray& utf8) { return utf8.isEmpty() ? nullptr : utf8.constData(); }

constexpr std::chrono::milliseconds PREFETCH_JOIN{static_cast<int>(PLAYBACK_PREFETCH_JOIN_S * 1000)};

}  // namespace

AudioEngine::AudioEngine() : _master_gain(static_cast<float>(VOL_DEFAULT) / 100.0f) {}

AudioEngine::~AudioEngine() { shutdown(); }

bool AudioEngine::_start_audio() {
    if (!_available) {
        _fail(QStringLiteral("Audio library unavailable: %1").arg(_import_error));
        return false;
    }
    // Lets every device operation call this first; SDL is initialised once until shutdown clears
    // the flag.
    if (_audio_inited) return true;
    // SDL would otherwise turn SIGINT and SIGTERM into quit events nobody reads; the
    // application handles them itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        _fail(QString::fromStdString(sdl_error_or("The audio subsystem could not start.")));
        return false;
    }
    _audio_inited = true;
    return true;
}

QStringList AudioEngine::list_output_devices() {
    _begin_operation();
    if (!_start_audio()) return {};
    return sdl_device_names(false);
}

QStringList AudioEngine::input_devices() {
    _begin_operation();
    if (!_start_audio()) return {};
    return sdl_device_names(true);
}

bool AudioEngine::open(const QString& device_name, int sample_rate, int buffer_frames) {
    _begin_operation();
    if (!_start_audio()) return false;
    // Closing first also clears _cb_ring, so the new device's callback finds no ring and plays
    // silence until play installs one.
    close();
    SDL_AudioSpec want{};
    want.freq = sample_rate;
    want.format = AUDIO_F32SYS;
    want.channels = AUDIO_OUTPUT_CHANNELS;
    // SDL's field is 16 bits wide; without the clamp 65536 would wrap to 0.
    want.samples = static_cast<Uint16>(std::clamp(buffer_frames, 1, 65535));
    want.callback = &AudioEngine::_callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    const QByteArray name = device_name.toUtf8();
    _requested_buffer = buffer_frames;
    // The final 0 allows no changes: SDL converts to the hardware's format itself, so the callback
    // can count on float samples, AUDIO_OUTPUT_CHANNELS channels and the requested rate.
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(device_arg(name), 0, &want, &have, 0);
    if (dev == 0) {
        _fail(QString::fromStdString(sdl_error_or("The audio output could not be opened.")));
        return false;
    }
    _dev = dev;
    _spec_rate = have.freq;
    _buffer_frames = have.samples;
    _device_name = device_name;
    if (_ring) _ring->set_playing(false);
    SDL_PauseAudioDevice(_dev, 1);
    return true;
}

void AudioEngine::close() {
    if (_dev == 0) return;
    // Must run while _dev is still set, since stop takes the device lock and pauses through it.
    stop();
    SDL_PauseAudioDevice(_dev, 1);
    SDL_CloseAudioDevice(_dev);
    _dev = 0;
    _spec_rate = 0;
    _buffer_frames = 0;
    // The callback no longer runs once the device is closed. _ring itself stays, so position and
    // statistics can still be read.
    _cb_ring.store(nullptr, std::memory_order_release);
}

void AudioEngine::shutdown() {
    close();
    // close returns at once without a device, so the prefetch thread is ended here for that case
    // too.
    _end_playback();
    close_input();
    if (_audio_inited) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        _audio_inited = false;
    }
}

void AudioEngine::_end_playback() {
    if (_ring) _ring->set_playing(false);
    if (_prefetch) {
        _prefetch->finish(PREFETCH_JOIN);
        _prefetch.reset();
    }
}

bool AudioEngine::play(PlaybackSource source) {
    _begin_operation();
    if (_dev == 0 || _spec_rate != source.sample_rate) {
        // Taken before open, whose close zeroes _buffer_frames. After a close the last requested
        // size serves, and the default only when none was ever asked for.
        const int buffer = _buffer_frames > 0       ? _buffer_frames
                           : _requested_buffer > 0 ? _requested_buffer
                                                   : AUDIO_BUFFER_DEFAULT;
        if (!open(_device_name, static_cast<int>(source.sample_rate), buffer)) return false;
    }
    if (source.length() == 0) return false;
    _end_playback();

    auto ring = std::make_shared<PlaybackRing>(std::move(source));
    {
        // Assigning _ring may free the previous ring, which _cb_ring still names until the next
        // line; the lock keeps the callback out between the two.
        SdlDeviceLock lock(_dev);
        _ring = ring;
        _cb_ring.store(ring.get(), std::memory_order_release);
    }
    // The ring is filled before playing is set and the device unpaused, so the first callback
    // finds frames. The prefetch thread starts last, which leaves this thread the only one filling
    // until then.
    ring->pump_or_end(PLAYBACK_PREFILL_FRAMES);
    ring->set_playing(true);
    SDL_PauseAudioDevice(_dev, 0);
    _prefetch = std::make_unique<PrefetchThread>(ring);
    return true;
}

void AudioEngine::stop() {
    if (_dev == 0) {
        _end_playback();
        return;
    }
    {
        SdlDeviceLock lock(_dev);
        if (_ring) _ring->set_playing(false);
    }
    SDL_PauseAudioDevice(_dev, 1);
    _end_playback();
    // Cleared only after the pause, so a last buffer cannot leave its levels behind.
    _meters.reset();
}

bool AudioEngine::is_playing() const { return _ring && _ring->playing(); }

void AudioEngine::set_loop(bool loop) {
    // Reaches only the installed ring; the next play builds a new one from its source.
    if (_ring) _ring->set_loop(loop);
}

int64_t AudioEngine::position_frames() const { return _ring ? _ring->position_frames() : 0; }

PlaybackStats AudioEngine::playback_stats() const {
    if (!_ring) return {};
    return {_ring->underruns(), _ring->worst_render_ns(), _ring->prefetch_cpu_ns(), _ring->played()};
}

void AudioEngine::set_master_gain(double gain) {
    // NaN and infinities become 0, which is silence, and so do negative gains; there is no upper
    // limit, so 1.5 amplifies.
    const double g = std::isfinite(gain) ? std::max(0.0, gain) : 0.0;
    _master_gain.store(static_cast<float>(g), std::memory_order_relaxed);
}

// Runs on SDL's audio thread, with the device lock held by SDL, so the ring cannot be replaced
// during the render. `len` is in bytes: 4096 bytes of stereo floats are 512 frames.
void AudioEngine::_callback(void* userdata, Uint8* stream, int len) {
    auto* engine = static_cast<AudioEngine*>(userdata);
    auto* out = reinterpret_cast<float*>(stream);
    const int64_t frames = len / static_cast<int>(sizeof(float)) / AUDIO_OUTPUT_CHANNELS;
    PlaybackRing* ring = engine->_cb_ring.load(std::memory_order_acquire);
    if (!ring || frames == 0) {
        std::fill_n(stream, len, Uint8{0});
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    ring->render(out, frames, engine->_master_gain.load(std::memory_order_relaxed), &engine->_meters);
    const auto spent = std::chrono::steady_clock::now() - started;
    ring->note_render_ns(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count());
    // A buffer of a partial frame leaves its tail bytes; they must not play garbage.
    const int used = static_cast<int>(frames * AUDIO_OUTPUT_CHANNELS * sizeof(float));
    if (used < len) std::fill(stream + used, stream + len, Uint8{0});
}

double AudioEngine::input_peak() {
    const double peak = _in_peak;
    _in_peak = 0.0;
    return peak;
}

bool AudioEngine::open_input(const QString& device_name, int sample_rate, int channels, int buffer_frames) {
    _begin_operation();
    if (!_start_audio()) return false;
    close_input();
    SDL_AudioSpec want{};
    want.freq = sample_rate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(std::clamp(channels, 1, 255));
    want.samples = static_cast<Uint16>(std::clamp(buffer_frames, 1, 65535));
    SDL_AudioSpec have{};
    const QByteArray name = device_name.toUtf8();
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(device_arg(name), 1, &want, &have, 0);
    if (dev == 0) {
        _fail(QString::fromStdString(sdl_error_or("The audio input could not be opened.")));
        return false;
    }
    _in_dev = dev;
    _in_channels = have.channels;
    _in_peak = 0.0;
    // Devices open paused; this starts the capture. With no callback given, SDL queues the samples
    // itself.
    SDL_PauseAudioDevice(dev, 0);
    return true;
}

std::optional<Block> AudioEngine::read_input() {
    if (!_in_dev) return std::nullopt;
    const Uint32 queued = SDL_GetQueuedAudioSize(*_in_dev);
    if (queued == 0) return std::nullopt;
    std::vector<unsigned char> bytes(queued);
    // Audio arriving after the size was asked stays queued for the next call; `got`, not `queued`,
    // says how many bytes are valid.
    const Uint32 got = SDL_DequeueAudio(*_in_dev, bytes.data(), queued);
    if (got == 0) return std::nullopt;
    std::optional<Block> block = deinterleave_whole_frames(bytes.data(), got, _in_channels);
    if (!block) return std::nullopt;
    const float* data = block->data();
    // A NaN sample compares false inside std::max, so it leaves the held peak as it was.
    for (size_t i = 0; i < block->size(); ++i) _in_peak = std::max(_in_peak, std::fabs(static_cast<double>(data[i])));
    return block;
}

int64_t AudioEngine::input_queued_frames() const {
    if (!_in_dev || _in_channels <= 0) return 0;
    const int64_t frame_bytes = static_cast<int64_t>(sizeof(float)) * _in_channels;
    // Rounds down: 4100 bytes of stereo floats count as 512 frames.
    return static_cast<int64_t>(SDL_GetQueuedAudioSize(*_in_dev)) / frame_bytes;
}

void AudioEngine::close_input() {
    if (_in_dev) SDL_CloseAudioDevice(*_in_dev);
    _in_dev.reset();
    _in_channels = 0;
    _in_peak = 0.0;
}

}  // namespace pellisar
