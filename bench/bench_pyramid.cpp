// Peak scans: the reduction alone over a block in RAM, and a file store over a
// generated 24-bit stereo file with the page cache warm (open, then full scan, which
// also keeps the file's checksums; and the compare of every block after a touch).
// PELLISAR_BENCH_MB sets the file's size (default 512 MB of sample data).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "helpers_dsp/wav_codec/wav_format.h"
#include "sample_store/file_store.h"
#include "sample_store/memory_store.h"
#include "sample_store/peak_pyramid.h"

using namespace pellisar;

namespace {

constexpr int64_t HEADER_BYTES = 44;

int64_t bench_bytes() {
    const char* mb = std::getenv("PELLISAR_BENCH_MB");
    return (mb ? std::atoll(mb) : 512) * 1024 * 1024;
}

int64_t resident_bytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<int64_t>(resident) * ::sysconf(_SC_PAGESIZE);
}

// A 24-bit stereo data file of pseudo-random samples, written once per run and read
// through once so the page cache is warm.
struct TestFile {
    std::filesystem::path path;
    WavFormat fmt;
    int64_t frames = 0;

    TestFile() {
        path = std::filesystem::temp_directory_path() / ("pellisar_bench_" + std::to_string(::getpid()) + ".raw");
        fmt.sample_rate = 48000;
        fmt.channels = 2;
        fmt.bit_depth = 24;
        frames = bench_bytes() / 6;
        std::ofstream out(path, std::ios::binary);
        std::vector<char> buf(6 * 65536);
        out.write(buf.data(), HEADER_BYTES);
        uint32_t x = 12345;
        for (int64_t f = 0; f < frames;) {
            const int64_t n = std::min<int64_t>(65536, frames - f);
            for (int64_t i = 0; i < n * 6; ++i) {
                x = x * 1664525u + 1013904223u;
                buf[static_cast<size_t>(i)] = static_cast<char>(x >> 24);
            }
            out.write(buf.data(), n * 6);
            f += n;
        }
        out.close();
        std::ifstream warm(path, std::ios::binary);
        while (warm.read(buf.data(), static_cast<std::streamsize>(buf.size()))) {
        }
    }
    ~TestFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

TestFile& test_file() {
    static TestFile file;
    return file;
}

void BM_FileStoreOpen(benchmark::State& state) {
    const TestFile& file = test_file();
    for (auto _ : state) {
        FileStore store(file.path, file.fmt, HEADER_BYTES, file.frames);
        benchmark::DoNotOptimize(store.allocate_pyramid());
    }
}
BENCHMARK(BM_FileStoreOpen)->Unit(benchmark::kMicrosecond);

void BM_FileStoreScan(benchmark::State& state) {
    const TestFile& file = test_file();
    int64_t growth = 0;
    for (auto _ : state) {
        const int64_t before = resident_bytes();
        FileStore store(file.path, file.fmt, HEADER_BYTES, file.frames);
        benchmark::DoNotOptimize(store.scan_pyramid());
        growth = std::max(growth, resident_bytes() - before);
    }
    state.SetBytesProcessed(state.iterations() * file.frames * 6);
    state.counters["resident_growth_MB"] = static_cast<double>(growth) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FileStoreScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// A save or a process after the file's times moved (touched, here with a new time each
// pass): every block of the audio read again and compared with the checksums the scan
// kept, once per move.
void BM_FileStoreCompareAfterATouch(benchmark::State& state) {
    const TestFile& file = test_file();
    FileStore store(file.path, file.fmt, HEADER_BYTES, file.frames);
    store.scan_pyramid();
    int64_t seconds = 1700000000;
    for (auto _ : state) {
        state.PauseTiming();
        const struct timespec times[2] = {{0, UTIME_OMIT}, {++seconds, 0}};
        ::utimensat(AT_FDCWD, file.path.c_str(), times, 0);
        state.ResumeTiming();
        store.require_unchanged_on_disk(0, file.frames);
    }
    state.SetBytesProcessed(state.iterations() * file.frames * 6);
}
BENCHMARK(BM_FileStoreCompareAfterATouch)->Unit(benchmark::kMillisecond)->UseRealTime();

// Windows of a whole file at scattered places, each through positional reads: 64 and
// 2048 frames (384 B and 12 KiB) as the zoomed waveform and playback read them, 65536
// (384 KiB) as a save or an export reads a chunk.
void BM_FileStoreSmallReads(benchmark::State& state) {
    const TestFile& file = test_file();
    const FileStore store(file.path, file.fmt, HEADER_BYTES, file.frames);
    const int64_t n = state.range(0);
    Block out(2, n);
    int64_t pos = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.read_into(pos, out.view()));
        pos = (pos + 1000003) % (file.frames - n);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FileStoreSmallReads)->Arg(64)->Arg(2048)->Arg(65536);

void BM_ReduceBlock(benchmark::State& state) {
    const int64_t bucket = state.range(0);
    Block block(2, 4000000);
    uint32_t x = 1;
    for (size_t i = 0; i < block.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        block.data()[i] = static_cast<float>(static_cast<int32_t>(x)) / 2147483648.0f;
    }
    const int64_t columns = (block.frames() + bucket - 1) / bucket;
    Block mins(2, columns), maxs(2, columns);
    for (auto _ : state) {
        reduce_minmax_into(block.view(), bucket, mins.view(), maxs.view());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size() * sizeof(float)));
}
BENCHMARK(BM_ReduceBlock)->Arg(16)->Arg(64)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
