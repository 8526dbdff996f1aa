#pragma once
// Fixtures of the engine and bridge tests: 32-bit float WAV files written byte by byte,
// sample patterns that are never zero (so silence in a device's output file tells
// underruns and padding apart from played audio), and scoped SDL audio environment.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace engine_fixture {

// Frame f of channel c: distinct per channel, never zero, exact in float.
inline float sample_at(int64_t frame, int channel) {
    return static_cast<float>(frame % 4096 + 1) / 8192.0f + static_cast<float>(channel) * 0.5f;
}

inline void put_u16(std::string& b, uint32_t v) {
    b.push_back(static_cast<char>(v & 0xff));
    b.push_back(static_cast<char>((v >> 8) & 0xff));
}
inline void put_u32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A 32-bit float WAV of `frames` frames of `sample_at`.
inline void write_float_wav(const std::filesystem::path& path, int channels, int64_t frames, int rate) {
    std::string data;
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const float v = sample_at(f, c);
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            put_u32(data, bits);
        }
    std::string b = "RIFF";
    put_u32(b, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()));
    b += "WAVEfmt ";
    put_u32(b, 16);
    put_u16(b, 3);
    put_u16(b, static_cast<uint32_t>(channels));
    put_u32(b, static_cast<uint32_t>(rate));
    put_u32(b, static_cast<uint32_t>(rate * channels * 4));
    put_u16(b, static_cast<uint32_t>(channels * 4));
    put_u16(b, 32);
    b += "data";
    put_u32(b, static_cast<uint32_t>(data.size()));
    b += data;
    std::ofstream(path, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
}

inline std::vector<float> read_floats(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out(bytes.size() / 4);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

inline void write_floats(const std::filesystem::path& path, const std::vector<float>& values) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 4));
}

// The stereo frames of an interleaved output file that are not silent on both channels.
struct StereoFrames {
    std::vector<float> left;
    std::vector<float> right;
};
inline StereoFrames audible_frames(const std::vector<float>& interleaved) {
    StereoFrames out;
    for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
        if (interleaved[i] == 0.0f && interleaved[i + 1] == 0.0f) continue;
        out.left.push_back(interleaved[i]);
        out.right.push_back(interleaved[i + 1]);
    }
    return out;
}

// Sets environment variables for the scope and restores the previous values.
class ScopedEnv {
public:
    void set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        _saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        setenv(name, value.c_str(), 1);
    }
    void unset(const char* name) {
        const char* old = std::getenv(name);
        _saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        unsetenv(name);
    }
    ~ScopedEnv() {
        for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

// Polls `done` until it holds or `seconds` passed; true when it held.
inline bool poll_until(const std::function<bool()>& done, double seconds = 60.0,
                       const std::function<void()>& between = {}) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        if (between) between();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace engine_fixture
