// A file that another program saves over, by renaming a new file onto its path, while
// the editor opens it: the document is the file that was scanned, its samples included,
// never the scanned file's format, markers and chunks over the new file's audio. The
// save lands at a fixed point of the open (the seam between the scan and the store).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "helpers_dsp/wav_codec/wav_reader.h"
#include "nodes/open_document.h"
#include "nodes/save_document.h"
#include "temp_dir.h"
#include "test_wav_fixtures.h"

using namespace pellisar;
using namespace wav_fixture;
namespace fs = std::filesystem;

namespace {

constexpr int64_t OPEN_SWAP_FRAMES = 3000;

int16_t open_swap_sample(int channel, int64_t frame) {
    return static_cast<int16_t>(channel == 0 ? frame * 11 % 50021 - 25000 : -(frame * 5 % 20011));
}

// The take being opened: 16-bit stereo at 44.1 kHz with its title, three named
// markers and a loop, as a sampler's export has them.
Bytes open_swap_scanned_take() {
    Bytes data;
    for (int64_t f = 0; f < OPEN_SWAP_FRAMES; ++f)
        for (int c = 0; c < 2; ++c) u16(data, static_cast<uint16_t>(open_swap_sample(c, f)));
    return RiffImage()
        .chunk("fmt ", fmt_payload(1, 2, 44100, 16))
        .chunk("LIST", list_payload("INFO", {{"INAM", text_body("Kick 7")}}))
        .chunk("cue ", cue_payload({{1, 10}, {2, 1500}, {3, 2990}}))
        .chunk("LIST", list_payload("adtl", {{"labl", labl_body(1, "attack")},
                                             {"labl", labl_body(2, "body")},
                                             {"labl", labl_body(3, "tail")}}))
        .chunk("smpl", smpl_payload(36, {{100, 199}}))
        .chunk("data", data)
        .bytes();
}

// What the other program saves: `frames` frames of one level in `channels` × `bits`
// PCM at 48 kHz, with its own title and one marker, its data at another offset.
Bytes open_swap_other_take(int64_t frames, int channels, int bits, const std::string& title) {
    Bytes data;
    for (int64_t i = 0; i < frames * channels; ++i) {
        if (bits == 24) {
            data.push_back(0x00);
            data.push_back(0x40);
            data.push_back(0xC0);
        } else {
            u16(data, 0x5A5A);
        }
    }
    return RiffImage()
        .chunk("fmt ", fmt_payload(1, static_cast<uint32_t>(channels), 48000, static_cast<uint32_t>(bits)))
        .chunk("LIST", list_payload("INFO", {{"INAM", text_body(title)}, {"IART", text_body("Someone else")}}))
        .chunk("cue ", cue_payload({{1, 20}}))
        .chunk("data", data)
        .bytes();
}

fs::path open_swap_write(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Renames a new file over `path`, as editors and sync tools save.
void open_swap_rename_over(const fs::path& path, const Bytes& bytes) {
    fs::rename(open_swap_write(path.parent_path() / ".next.wav", bytes), path);
}

// The payload of the file's data chunk.
Bytes open_swap_data(const fs::path& path) {
    const WavScan scan = scan_wav(path);
    const Bytes file = read_file(path);
    return {file.begin() + scan.data_offset, file.begin() + scan.data_offset + scan.data_size};
}

struct OpenSwap {
    const char* name;
    std::function<void(const fs::path&)> befall;
};

void PrintTo(const OpenSwap& swap, std::ostream* os) { *os << swap.name; }

const std::vector<OpenSwap>& open_swaps() {
    static const std::vector<OpenSwap> swaps = {
        {"another_format_saved_over",
         [](const fs::path& p) { open_swap_rename_over(p, open_swap_other_take(9000, 1, 24, "Snare 2")); }},
        {"a_shorter_take_saved_over",
         [](const fs::path& p) { open_swap_rename_over(p, open_swap_other_take(400, 2, 16, "S")); }},
        {"a_longer_take_of_the_same_format_saved_over",
         [](const fs::path& p) { open_swap_rename_over(p, open_swap_other_take(2 * OPEN_SWAP_FRAMES, 2, 16, "Kick 8")); }},
        {"removed", [](const fs::path& p) { fs::remove(p); }},
    };
    return swaps;
}

class OpenWhileReplaced : public ::testing::TestWithParam<OpenSwap> {
protected:
    TempDir dir;
    const Bytes take = open_swap_scanned_take();
    const fs::path path = open_swap_write(dir.path() / "kick.wav", take);
    std::vector<std::string> lines;

    WaveDocumentPtr open_with_the_swap() {
        OpenSeams seams;
        seams.after_scan = [this] { GetParam().befall(path); };
        return open_document(
            path, [this](const std::string& message, const std::string& level) { lines.push_back(level + " " + message); },
            seams);
    }
};

TEST_P(OpenWhileReplaced, TheDocumentIsTheScannedFileSamplesIncluded) {
    const WavScan scanned = scan_wav(path);
    const Bytes scanned_data = open_swap_data(path);
    const WaveDocumentPtr doc = open_with_the_swap();

    EXPECT_EQ(doc->fmt(), scanned.fmt);
    EXPECT_EQ(doc->sample_rate(), 44100);
    EXPECT_EQ(doc->info(), scanned.info);
    EXPECT_EQ(doc->markers(),
              (std::vector<Marker>{{10, "attack"}, {1500, "body"}, {2990, "tail"}}));
    EXPECT_EQ(doc->loops(), (std::vector<LoopRange>{{100, 200}}));
    ASSERT_EQ(doc->frames(), OPEN_SWAP_FRAMES);
    const Block samples = doc->read(0, OPEN_SWAP_FRAMES);
    ASSERT_EQ(samples.frames(), OPEN_SWAP_FRAMES);
    for (int c = 0; c < 2; ++c)
        for (int64_t f = 0; f < OPEN_SWAP_FRAMES; ++f)
            ASSERT_EQ(samples.at(c, f), static_cast<float>(open_swap_sample(c, f)) / 32768.0f)
                << "channel " << c << " frame " << f;
    EXPECT_TRUE(lines.empty()) << lines.front();

    // Saved unedited, it carries the scanned file's audio and chunks.
    const fs::path copy = dir.path() / "copy.wav";
    save_document(*doc, copy);
    EXPECT_EQ(open_swap_data(copy), scanned_data);
    const WavScan saved = scan_wav(copy);
    EXPECT_EQ(saved.fmt, scanned.fmt);
    EXPECT_EQ(saved.cues, scanned.cues);
    EXPECT_EQ(saved.info, scanned.info);
}

INSTANTIATE_TEST_SUITE_P(Swaps, OpenWhileReplaced, ::testing::ValuesIn(open_swaps()),
                         [](const ::testing::TestParamInfo<OpenSwap>& info) { return std::string(info.param.name); });

}  // namespace
