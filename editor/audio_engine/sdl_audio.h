#pragma once
// The small layer over SDL2's audio API that the engine uses: the device lock, SDL's
// error text, and the device names. SDL is linked, so the library is always present.

#include <SDL2/SDL.h>

#include <QStringList>

#include <string>

namespace pellisar {

// Holds SDL's lock of one device (which excludes its callback) for a scope.
class SdlDeviceLock {
public:
    explicit SdlDeviceLock(SDL_AudioDeviceID device) : _device(device) {
        if (_device) SDL_LockAudioDevice(_device);
    }
    ~SdlDeviceLock() {
        if (_device) SDL_UnlockAudioDevice(_device);
    }
    SdlDeviceLock(const SdlDeviceLock&) = delete;
    SdlDeviceLock& operator=(const SdlDeviceLock&) = delete;

private:
    SDL_AudioDeviceID _device;
};

// SDL's last error, or `fallback` when SDL left it empty (a failure always has a reason).
std::string sdl_error_or(const char* fallback);

// The names of SDL's playback (capture false) or capture devices, decoded as UTF-8 with
// invalid bytes replaced, empty names skipped. Needs the audio subsystem started.
QStringList sdl_device_names(bool capture);

}  // namespace pellisar
