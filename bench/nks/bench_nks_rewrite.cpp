// The NKS tag rewrite of a large file against `cp` of the same file, both synced, run in
// turns: `bench_nks_rewrite [work-dir [megabytes [runs [cold]]]]` (default a temporary
// folder, 2048 MB, 3 runs). The file is written with real bytes (not sparse), so both
// sides copy every byte; prints the medians and their ratio as JSON.
//
// Each side starts synced, with its source in the page cache, or out of it with `cold`
// (a file the editor has not read lately). The rewrite's time includes giving back the
// cached pages of the file it replaced; cp writes a new file and has none to give back.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "nks_tags/payload/nks_file.h"

namespace fs = std::filesystem;
using pellisar::NksTags;

namespace {

void put_u32(std::ofstream& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i)));
}
void put_u16(std::ofstream& out, uint16_t v) {
    out.put(static_cast<char>(v));
    out.put(static_cast<char>(v >> 8));
}

// A 48 kHz stereo 24-bit WAV of about `megabytes` MB of non-zero audio.
void write_wav(const fs::path& path, int64_t megabytes) {
    const uint32_t data_bytes = static_cast<uint32_t>(std::min<int64_t>(megabytes * 1000000 / 6 * 6, 4000000000LL));
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    put_u32(out, 36 + data_bytes);
    out.write("WAVEfmt ", 8);
    put_u32(out, 16);
    put_u16(out, 1);
    put_u16(out, 2);
    put_u32(out, 48000);
    put_u32(out, 48000 * 6);
    put_u16(out, 6);
    put_u16(out, 24);
    out.write("data", 4);
    put_u32(out, data_bytes);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (uint32_t left = data_bytes; left > 0;) {
        const uint32_t n = std::min<uint32_t>(left, static_cast<uint32_t>(block.size()));
        out.write(block.data(), n);
        left -= n;
    }
}

double seconds_of(const std::function<void()>& run) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Drops the (synced, so clean) file's pages from the page cache.
void evict_from_cache(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "pellisar_bench_nks";
    const int64_t megabytes = argc > 2 ? std::atoll(argv[2]) : 2048;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const bool cold = argc > 4 && std::string(argv[4]) == "cold";
    fs::create_directories(work);
    const fs::path source = work / "source.wav";
    const fs::path tagged = work / "tagged.wav";
    const fs::path copied = work / "copied.wav";
    write_wav(source, megabytes);
    std::system("sync");

    NksTags tags;
    tags.present = true;
    tags.name = "Bench";
    tags.author = "Bench";
    std::vector<double> rewrite, copy;
    for (int i = 0; i < runs; ++i) {
        fs::copy_file(source, tagged, fs::copy_options::overwrite_existing);
        std::system("sync");
        if (cold) evict_from_cache(tagged);
        rewrite.push_back(seconds_of([&] { pellisar::write_nks(tagged, tags); }));
        fs::remove(copied);
        std::system("sync");
        if (cold) evict_from_cache(source);
        const std::string cp = "cp '" + source.string() + "' '" + copied.string() + "' && sync";
        copy.push_back(seconds_of([&] { std::system(cp.c_str()); }));
    }
    std::printf(
        "{\"megabytes\": %lld, \"runs\": %d, \"source\": \"%s\", \"rewrite_s\": %.3f, \"cp_sync_s\": %.3f, "
        "\"ratio\": %.3f}\n",
        static_cast<long long>(megabytes), runs, cold ? "cold" : "cached", median(rewrite), median(copy),
        median(rewrite) / median(copy));
    fs::remove_all(work);
    return 0;
}
