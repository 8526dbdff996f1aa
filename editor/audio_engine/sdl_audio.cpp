/*
 * Wraps SDL's error text and device list as C++ and Qt strings.
 */
#include "audio_engine/sdl_audio.h"

#include <QString>

namespace pellisar {

std::string sdl_error_or(const char* fallback) {
    const char* text = SDL_GetError();
    if (text && *text) return text;
    return fallback;
}

QStringList sdl_device_names(bool capture) {
    QStringList names;
    const int iscapture = capture ? 1 : 0;
    // SDL may return -1 when it cannot tell the count; the loop then does not run and the list is
    // empty.
    const int count = SDL_GetNumAudioDevices(iscapture);
    for (int i = 0; i < count; ++i) {
        const char* raw = SDL_GetAudioDeviceName(i, iscapture);
        if (!raw || !*raw) continue;
        const QString name = QString::fromUtf8(raw);
        if (!name.isEmpty()) names.push_back(name);
    }
    return names;
}

}  // namespace pellisar
