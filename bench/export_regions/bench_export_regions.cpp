// Exporting the regions of a long file: the time of the whole batch and the memory it
// takes beyond the source file. A one-hour stereo 24-bit file at 48 kHz is divided by
// 99 markers into 100 regions and written through the export's own slice writer; the
// anonymous resident memory (heap and stacks, not the source file's cached pages) is sampled at
// every progress report, and so are the live heap allocations (the blocks the batch
// holds; the resident figure also counts what the allocator keeps of freed blocks).
// Prints one JSON object.
//
// Usage: bench_export_regions [work folder] [minutes] [regions]

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_wav_files.h"
#include "export_regions/naming/region_files.h"
#include "nodes/open_document.h"
#include "nodes/regions.h"
#include "nodes/wave_document.h"

namespace fs = std::filesystem;
using namespace pellisar;

namespace {

// RssAnon of /proc/self/status in kB: resident memory that no file backs.
int64_t anonymous_resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "RssAnon:") {
            int64_t kb = 0;
            status >> kb;
            return kb;
        }
        std::getline(status, key);
    }
    return 0;
}

// Bytes of live heap allocations in every arena, mmapped ones included: what the batch
// holds at this moment, whatever the allocator keeps of freed blocks.
int64_t live_heap_bytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "pellisar_bench_export";
    const int64_t minutes = argc > 2 ? std::atoll(argv[2]) : 60;
    const int64_t region_count = argc > 3 ? std::atoll(argv[3]) : 100;
    fs::create_directories(work);
    const bench::PcmShape shape{48000, 2, 24};
    const fs::path source = work / "source.wav";
    const int64_t frames =
        bench::ensure_pattern_wav(source, shape, minutes * 60 * shape.rate * shape.bytes_per_frame());

    const fs::path out = work / "regions";
    fs::remove_all(out);
    fs::create_directories(out);

    const WaveDocumentPtr doc = open_document(source);
    std::vector<Marker> markers;
    for (int64_t i = 1; i < region_count; ++i) markers.push_back({frames * i / region_count, ""});
    doc->set_markers(markers);
    const std::vector<Region> regions = regions_from_markers(*doc);
    std::vector<int64_t> indices;
    for (size_t i = 0; i < regions.size(); ++i) indices.push_back(static_cast<int64_t>(i));
    const std::vector<ExportTarget> targets = export_targets(regions, indices, out, "", "", ".wav");

    const int64_t baseline_kb = anonymous_resident_kb();
    int64_t peak_kb = baseline_kb;
    const int64_t heap_baseline = live_heap_bytes();
    int64_t heap_peak = heap_baseline;
    CancelToken token;
    std::vector<fs::path> written;
    const auto started = std::chrono::steady_clock::now();
    const int64_t files = write_region_files(*doc, targets, token, [&](double) {
        peak_kb = std::max(peak_kb, anonymous_resident_kb());
        heap_peak = std::max(heap_peak, live_heap_bytes());
    }, written);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    int64_t bytes = 0;
    for (const fs::path& path : written) bytes += static_cast<int64_t>(fs::file_size(path));
    const int64_t chunk_block_kb = EXPORT_CHUNK_FRAMES * shape.channels * 4 / 1024;  // one float chunk
    std::printf(
        "{\"frames\": %lld, \"regions\": %lld, \"seconds\": %.3f, \"written_mb\": %.1f, \"mb_per_s\": %.1f, "
        "\"anon_baseline_mb\": %.1f, \"anon_peak_above_baseline_mb\": %.1f, \"live_heap_peak_above_baseline_mb\": %.1f, "
        "\"one_chunk_block_mb\": %.1f}\n",
        static_cast<long long>(frames), static_cast<long long>(files), seconds, bytes / 1e6, bytes / 1e6 / seconds,
        baseline_kb / 1024.0, (peak_kb - baseline_kb) / 1024.0, (heap_peak - heap_baseline) / 1048576.0,
        chunk_block_kb / 1024.0);
    remove_export_files(written);
    return 0;
}
