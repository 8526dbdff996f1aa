// The RIFF chunk report and the NKS tag read over a large sparse file: 10,000 small
// chunks before a data chunk of about 4 GB (sparse, so the file costs no disk) and a
// tag chunk after it. Each run reports the bytes read through system calls
// (/proc/self/io rchar), which stay far below the data chunk's size: neither reads it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "nks_tags/payload/id3_chunk.h"
#include "nks_tags/payload/nks_file.h"
#include "riff_reader/report/parse_riff.h"

using namespace pellisar;

namespace {

constexpr int SMALL_CHUNKS = 10000;
// Above the signed 32-bit limit of 2147483647, yet low enough that the RIFF size, which adds the
// other chunks, still fits in 32 unsigned bits.
constexpr uint32_t DATA_BYTES = 4000000000u;

std::string u32le(uint32_t v) {
    std::string s(4, '\0');
    // Shifting puts the low byte first whatever the machine's own byte order.
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

std::string chunk(const std::string& id, const std::string& body) {
    // The size field holds the body's length without the pad byte that keeps chunks on even
    // offsets: "marker 10" records 9 but takes 8 + 9 + 1 = 18 bytes.
    return id + u32le(static_cast<uint32_t>(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

// The kernel's rchar counts bytes returned by read calls, cached or not, for the whole process, so
// only differences mean anything. Pages touched through a memory map would not show. Gives 0 if
// the file cannot be opened.
int64_t bytes_read_so_far() {
    long long rchar = 0;
    if (FILE* f = std::fopen("/proc/self/io", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "rchar: %lld", &rchar) == 1) break;
        std::fclose(f);
    }
    return rchar;
}

struct SparseFile {
    std::filesystem::path path;

    SparseFile() {
        path = std::filesystem::temp_directory_path() / ("pellisar_bench_riff_" + std::to_string(::getpid()) + ".wav");
        // The explicit length of 16 is needed because the bytes contain zeros, at which a plain C
        // string would end.
        std::string head = chunk("fmt ", std::string("\x01\x00\x02\x00\x44\xAC\x00\x00\x10\xB1\x02\x00\x04\x00\x10\x00", 16));
        for (int i = 0; i < SMALL_CHUNKS; ++i) {
            if (i % 3 == 0) head += chunk("LIST", "INFO" + chunk("INAM", "Take " + std::to_string(i)));
            else if (i % 3 == 1) head += chunk("junk", "marker " + std::to_string(i));
            else head += chunk("cue ", u32le(1) + u32le(1) + u32le(0) + "data" + u32le(0) + u32le(0) + u32le(i));
        }
        // Only the header of the data chunk is built in memory; its body is left as a hole. The
        // size is even, so no pad byte follows.
        head += "data" + u32le(DATA_BYTES);
        NksTags tags;
        tags.vendor = "Bench";
        const std::vector<uint8_t> tag = build_id3_chunk(tags);
        const std::string tail = chunk("id3 ", std::string(tag.begin(), tag.end()));
        // The 12 bytes are "RIFF", the size field and "WAVE". The size written next leaves out the
        // first 8, the id and the field itself.
        const uint64_t length = 12 + head.size() + DATA_BYTES + tail.size();
        const std::string riff = "RIFF" + u32le(static_cast<uint32_t>(length - 8)) + "WAVE";

        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) throw std::runtime_error("cannot create " + path.string());
        const std::string start = riff + head;
        const off_t tail_at = static_cast<off_t>(start.size()) + DATA_BYTES;
        // Writing the tail far past the end of the first write leaves a gap that reads as zeros
        // and takes no blocks on file systems with sparse files. A short write counts as a failure
        // too.
        const bool ok = ::pwrite(fd, start.data(), start.size(), 0) == static_cast<ssize_t>(start.size()) &&
                        ::pwrite(fd, tail.data(), tail.size(), tail_at) == static_cast<ssize_t>(tail.size());
        ::close(fd);
        if (!ok) throw std::runtime_error("cannot write " + path.string());
    }
    ~SparseFile() {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove(path, ec);
    }
};

const SparseFile& sparse_file() {
    // Built on first use, outside the timed loops, then shared by both benchmarks and removed at
    // program exit.
    static const SparseFile file;
    return file;
}

void BM_ReportSparseFile(benchmark::State& state) {
    // The benchmark's argument, 0 to 2, is an index into the modes; at() throws if there is no
    // such entry.
    const std::string_view mode = riff::MODES.at(static_cast<size_t>(state.range(0)));
    const auto& file = sparse_file();
    size_t rows = 0;
    const int64_t before = bytes_read_so_far();
    for (auto _ : state) {
        const riff::Node root = riff::parse_riff(file.path, mode);
        rows = root.children.size();
        benchmark::DoNotOptimize(root);
    }
    state.counters["top_rows"] = static_cast<double>(rows);
    state.counters["bytes_read_per_run"] =
        static_cast<double>(bytes_read_so_far() - before) / static_cast<double>(state.iterations());
    state.SetLabel(std::string(mode));
}
BENCHMARK(BM_ReportSparseFile)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_ReadNksSparseFile(benchmark::State& state) {
    const auto& file = sparse_file();
    const int64_t before = bytes_read_so_far();
    for (auto _ : state) {
        const NksTags tags = read_nks(file.path);
        // Without this check, a reader that gave up before reaching the tag behind the data chunk
        // would pass as a cheap read.
        if (tags.vendor != "Bench") state.SkipWithError("the tag was not found");
        benchmark::DoNotOptimize(tags);
    }
    state.counters["bytes_read_per_run"] =
        static_cast<double>(bytes_read_so_far() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReadNksSparseFile)->Unit(benchmark::kMillisecond);

}  // namespace
