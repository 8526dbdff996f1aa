// Playback under load: plays a generated file through SDL's "disk" driver (paced like a
// device, written to /dev/null) at a small device buffer while busy threads spin on
// every core but one, and prints as JSON the underruns (device buffers the ring could
// not fill before the end), the callback's worst time against the buffer's duration,
// and the prefetch thread's CPU share.
//
// Usage: playback_underruns [seconds=60] [buffer_frames=256] [rate=48000]

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/audio_engine.h"
#include "nodes/open_document.h"

using namespace pellisar;

namespace {

void put(std::string& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A stereo 24-bit PCM file of noise.
void write_noise_wav(const std::filesystem::path& path, int rate, int64_t frames) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> dist(-4000000, 4000000);
    std::string data;
    data.reserve(static_cast<size_t>(frames * 6));
    for (int64_t i = 0; i < frames * 2; ++i) put(data, static_cast<uint32_t>(dist(rng)), 3);
    std::string b = "RIFF";
    put(b, static_cast<uint32_t>(36 + data.size()), 4);
    b += "WAVEfmt ";
    put(b, 16, 4);
    put(b, 1, 2);
    put(b, 2, 2);
    put(b, static_cast<uint32_t>(rate), 4);
    put(b, static_cast<uint32_t>(rate * 6), 4);
    put(b, 6, 2);
    put(b, 24, 2);
    b += "data";
    put(b, static_cast<uint32_t>(data.size()), 4);
    b += data;
    std::ofstream(path, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const int buffer = argc > 2 ? std::atoi(argv[2]) : 256;
    const int rate = argc > 3 ? std::atoi(argv[3]) : 48000;

    const auto dir = std::filesystem::temp_directory_path() / ("pellisar_playback_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto wav = dir / "noise.wav";
    const auto frames = static_cast<int64_t>(seconds * rate);
    write_noise_wav(wav, rate, frames);
    const auto doc = open_document(wav);

    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    unsetenv("SDL_DISKAUDIODELAY");  // SDL paces the disk device at the buffer's duration

    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i + 1 < cores; ++i)
        busy.emplace_back([&stop] {
            volatile uint64_t spin = 0;
            while (!stop.load(std::memory_order_relaxed)) spin = spin + 1;
        });

    AudioEngine engine;
    int status = 0;
    if (!engine.open(QString(), rate, buffer) || !engine.play(source_from_document(doc, 0, frames))) {
        std::fprintf(stderr, "playback failed: %s\n", engine.last_error().toUtf8().constData());
        status = 1;
    }
    const auto started = std::chrono::steady_clock::now();
    PlaybackStats stats;
    while (status == 0 && engine.is_playing()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stats = engine.playback_stats();
    }
    const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    stats = engine.playback_stats();
    const int granted = engine.buffer_frames();
    engine.shutdown();
    stop = true;
    for (auto& t : busy) t.join();
    std::filesystem::remove_all(dir);
    if (status != 0) return status;

    const double buffer_ms = 1000.0 * granted / rate;
    const double worst_ms = stats.worst_callback_ns / 1e6;
    std::printf(
        "{\n  \"seconds\": %.1f,\n  \"buffer_frames\": %d,\n  \"rate\": %d,\n  \"busy_threads\": %zu,\n"
        "  \"frames_played\": %lld,\n  \"wall_s\": %.2f,\n  \"underruns\": %lld,\n"
        "  \"worst_callback_ms\": %.4f,\n  \"buffer_ms\": %.3f,\n  \"worst_callback_share\": %.4f,\n"
        "  \"prefetch_cpu_s\": %.4f,\n  \"prefetch_cpu_share\": %.5f\n}\n",
        seconds, granted, rate, busy.size(), static_cast<long long>(stats.played), wall_s,
        static_cast<long long>(stats.underruns), worst_ms, buffer_ms, worst_ms / buffer_ms,
        stats.prefetch_cpu_ns / 1e9, stats.prefetch_cpu_ns / 1e9 / wall_s);
    return 0;
}
