// The scratch files' bytes on disk while a long file is processed again and again under
// the scratch cap: a 30-minute stereo 24-bit file at 48 kHz (each whole-file Highpass
// writes 691 MB of float audio) takes ten passes under the 2 GiB cap, each pushed as an
// undo step and followed by the cap, as the editor does. A thread samples st_blocks of
// every scratch file every millisecond while the work runs, and a hook on the scratch
// files weighs them again after every write, every hole and every cut, so the peak
// between two samples is not missed. Four rows: dead audio freed in place (holes) or
// copied away (a file system without holes), each with nothing else holding the audio
// and with a second document made from the first pass.
// Prints one JSON object per row: the peak bytes on disk (sampled and at writes), the
// bytes on disk after each pass and its cap, the time of each pass and of each cap, and
// the cap's lines.
//
// Usage: bench_scratch_on_disk [work folder] [minutes] [passes]
// The work folder (default: a new one in the system temporary folder) holds the source
// file and the scratch files, and is removed at the end when the program made it.

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_wav_files.h"
#include "common/core_constants.h"
#include "common/scratch_file.h"
#include "nodes/derived_documents.h"
#include "nodes/open_document.h"
#include "nodes/plans/plan_filter_pass.h"
#include "nodes/wave_document.h"

namespace fs = std::filesystem;
using namespace pellisar;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The bytes on disk of the scratch files this process holds open under `folder`.
int64_t scratch_on_disk(const std::string& folder) {
    int64_t bytes = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link_ec;
        const std::string target = fs::read_symlink(entry.path(), link_ec).string();
        if (link_ec || target.rfind(folder, 0) != 0) continue;
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) == 0) bytes += static_cast<int64_t>(st.st_blocks) * 512;
    }
    return bytes;
}

// The most bytes on disk seen, from a thread's samples and from the scratch files' own
// writes, holes and cuts.
class DiskPeak : public ScratchDiskWatch {
public:
    explicit DiskPeak(std::string folder) : _folder(std::move(folder)) {
        _watch_scratch_disk(this);
        _sampler = std::thread([this] {
            while (!_stop.load()) {
                raise(_sampled, scratch_on_disk(_folder));
                ++_samples;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~DiskPeak() override {
        _watch_scratch_disk(nullptr);
        _stop = true;
        _sampler.join();
    }
    void changed() override { raise(_at_writes, scratch_on_disk(_folder)); }

    int64_t sampled() const { return _sampled.load(); }
    int64_t at_writes() const { return _at_writes.load(); }
    int64_t samples() const { return _samples.load(); }

private:
    static void raise(std::atomic<int64_t>& peak, int64_t now) {
        int64_t seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }
    std::string _folder;
    std::atomic<int64_t> _sampled{0}, _at_writes{0}, _samples{0};
    std::atomic<bool> _stop{false};
    std::thread _sampler;
};

const char* file_system_of(const fs::path& folder) {
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0) return "unknown";
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53UL: return "ext4";
        case 0x01021994UL: return "tmpfs";
        case 0x58465342UL: return "xfs";
        case 0x9123683EUL: return "btrfs";
        case 0x794C7630UL: return "overlayfs";
        default: return "other";
    }
}

std::string mb(int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
    return text;
}

std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + "\"";
}

struct Row {
    const char* name;
    bool holes;
    bool second_document;
};

void run_row(const Row& row, const fs::path& source, const fs::path& scratch_folder, int passes) {
    _refuse_hole_punching(!row.holes);
    const std::string folder = scratch_folder.string() + "/";
    std::vector<std::string> lines;
    const LogFn log = [&lines](const std::string& message, const std::string& level) {
        lines.push_back(level + " " + message);
    };
    std::vector<int64_t> after_pass, after_cap;
    std::vector<double> pass_seconds, cap_seconds;
    int64_t peak_sampled = 0, peak_at_writes = 0, samples = 0;
    {
        const WaveDocumentPtr doc = open_document(source);
        WaveDocumentPtr second;
        DiskPeak peak(folder);
        for (int pass = 1; pass <= passes; ++pass) {
            const Clock::time_point start = Clock::now();
            const auto edit = plan_filter_pass(*doc, 0, doc->frames(), FILTER_PASS_HIGHPASS, ProcessValues::object(),
                                               "Highpass");
            doc->edits().push(edit, *doc);
            pass_seconds.push_back(seconds_since(start));
            after_pass.push_back(scratch_on_disk(folder));
            if (row.second_document && pass == 1) second = document_from_selection(*doc, 0, doc->frames(), "Untitled 2");
            std::vector<SegmentListPtr> holders;
            if (second) holders = second->segment_lists();
            const Clock::time_point cap_start = Clock::now();
            doc->enforce_scratch_cap(log, SCRATCH_CAP_BYTES, holders);
            cap_seconds.push_back(seconds_since(cap_start));
            after_cap.push_back(scratch_on_disk(folder));
        }
        peak_sampled = peak.sampled();
        peak_at_writes = peak.at_writes();
        samples = peak.samples();
    }
    _refuse_hole_punching(false);

    std::string out = "{\"row\": " + json_text(row.name) + ", \"scratch_fs\": " +
                      json_text(file_system_of(scratch_folder)) + ", \"cap_MB\": " + mb(SCRATCH_CAP_BYTES) +
                      ", \"peak_on_disk_MB\": {\"sampled_every_ms\": " + mb(peak_sampled) +
                      ", \"at_every_write\": " + mb(peak_at_writes) + ", \"samples\": " + std::to_string(samples) + "}";
    const auto list_of = [](const std::vector<int64_t>& bytes) {
        std::string s = "[";
        for (size_t i = 0; i < bytes.size(); ++i) s += (i ? ", " : "") + mb(bytes[i]);
        return s + "]";
    };
    const auto seconds_of = [](const std::vector<double>& v) {
        std::string s = "[";
        for (size_t i = 0; i < v.size(); ++i) {
            char t[32];
            std::snprintf(t, sizeof t, "%.2f", v[i]);
            s += (i ? ", " : "") + std::string(t);
        }
        return s + "]";
    };
    out += ", \"on_disk_after_pass_MB\": " + list_of(after_pass) + ", \"on_disk_after_cap_MB\": " + list_of(after_cap);
    out += ", \"pass_s\": " + seconds_of(pass_seconds) + ", \"cap_s\": " + seconds_of(cap_seconds) + ", \"lines\": [";
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? ", " : "") + json_text(lines[i]);
    std::printf("%s]}\n", out.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path work;
    bool made_work = false;
    if (argc > 1) {
        work = argv[1];
        fs::create_directories(work);
    } else {
        std::string tmpl = (fs::temp_directory_path() / "pellisar_scratch_bench_XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        work = tmpl;
        made_work = true;
    }
    const double minutes = argc > 2 ? std::atof(argv[2]) : 30.0;
    const int passes = argc > 3 ? std::atoi(argv[3]) : 10;
    const fs::path scratch = work / "scratch";
    fs::create_directories(scratch);
    int status = 0;
    try {
        const bench::PcmShape shape{48000, 2, 24};
        const auto frames = static_cast<int64_t>(minutes * 60.0 * shape.rate);
        const fs::path source = work / "long.wav";
        bench::ensure_pattern_wav(source, shape, frames * shape.bytes_per_frame());
        ::setenv("TMPDIR", scratch.c_str(), 1);
        std::printf("{\"source\": %s, \"minutes\": %.1f, \"frames\": %lld, \"pass_output_MB\": %s, \"passes\": %d}\n",
                    json_text(source.string()).c_str(), minutes, static_cast<long long>(frames),
                    mb(frames * shape.channels * 4).c_str(), passes);
        for (const Row& row : {Row{"holes, nothing else held", true, false},
                               Row{"holes, a second document holding the first pass", true, true},
                               Row{"no holes (copy), nothing else held", false, false},
                               Row{"no holes (copy), a second document holding the first pass", false, true}})
            run_row(row, source, scratch, passes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_scratch_on_disk: %s\n", e.what());
        status = 1;
    }
    if (made_work) {
        std::error_code ec;
        fs::remove_all(work, ec);
    }
    return status;
}
