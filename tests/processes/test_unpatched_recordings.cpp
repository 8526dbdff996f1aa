// Recordings whose data size was never written (0, or 0xFFFFFFFF from a streaming
// recorder): the rest of the file is their audio for the NKS reader and writer and the
// RIFF Reader as it is for the codec. No tag is read from the audio, no chunk is listed
// inside it, and a tag write leaves every sample where it was. Five seconds of 16-bit
// stereo at 48 kHz, some with chunk-like bytes at the start of the audio; and sparse
// files past 4 GiB, whose audio no 32-bit size can state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "helpers_dsp/wav_codec/chunk_layout.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "nks_tags/payload/id3_chunk.h"
#include "nks_tags/payload/nks_file.h"
#include "riff_fixtures.h"
#include "riff_reader/report/parse_riff.h"
#include "sparse_file.h"
#include "temp_dir.h"

namespace {

using namespace pellisar;
using namespace riff_fixtures;
namespace fs = std::filesystem;

constexpr int64_t UNPATCHED_FRAMES = 5 * 48000;
constexpr int64_t UNPATCHED_GIB = int64_t{1} << 30;

std::string unpatched_text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A tag chunk as the NKS writer makes it, vendor "In the audio".
std::string unpatched_tag_chunk() {
    NksTags tags;
    tags.vendor = "In the audio";
    const std::string body = unpatched_text(build_id3_chunk(tags));
    return "id3 " + u32le(static_cast<uint32_t>(body.size())) + body + (body.size() % 2 ? "\x01" : "");
}

// An INFO list naming another take.
std::string unpatched_list_chunk() {
    const std::string info = "INFO" + std::string("INAM") + u32le(6) + std::string("Noise\0", 6);
    return "LIST" + u32le(static_cast<uint32_t>(info.size())) + info;
}

// Chunk-like bytes: an odd-sized chunk, whose pad byte would be a sample byte.
std::string unpatched_odd_run() { return "junk" + u32le(3) + "abc"; }

// A field recorder's header, its data size as the recorder left it: fmt, an INFO list
// naming the take, the data chunk's header; the RIFF size is the header's own.
std::string unpatched_head(uint32_t declared) {
    const std::string info = "INFO" + std::string("INAM") + u32le(7) + std::string("Take 3\0", 7) + '\0';
    return riff_bytes({{"fmt ", fmt_body(1, 2, 48000, 16)}, {"LIST", info}, {"data", "", declared}});
}

constexpr int64_t UNPATCHED_DATA_OFFSET = 72;  // 12 + fmt 24 + LIST 28 + the data chunk's header

// `n` bytes of the file from `offset`.
std::string unpatched_bytes_at(const fs::path& path, int64_t offset, size_t n) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// Five seconds of two tones, `planted` over its first bytes, `stray` bytes of a frame
// cut short after it.
std::string unpatched_audio(const std::string& planted, size_t stray) {
    static const std::string tones = [] {
        const auto sample = [](double amplitude, double hz, int64_t frame) {
            const double phase = 2 * std::numbers::pi * hz * static_cast<double>(frame) / 48000.0;
            return u16le(static_cast<uint16_t>(static_cast<int16_t>(std::lround(amplitude * std::sin(phase)))));
        };
        std::string out;
        for (int64_t f = 0; f < UNPATCHED_FRAMES; ++f) out += sample(12000, 440, f) + sample(9000, 659, f);
        return out;
    }();
    std::string audio = tones;
    audio.replace(0, planted.size(), planted);
    return audio + std::string(stray, '\x5A');
}

struct UnpatchedCase {
    const char* what;
    uint32_t declared;
    std::string planted;
    size_t stray;
};

const std::vector<UnpatchedCase>& unpatched_cases() {
    static const std::vector<UnpatchedCase> cases = {
        {"size 0", 0, "", 0},
        {"size unknown", WAV_DATA_SIZE_UNKNOWN, "", 0},
        {"size 0, an odd-sized chunk-like run in the audio", 0, unpatched_odd_run() + unpatched_list_chunk(), 0},
        {"size unknown, an odd-sized chunk-like run in the audio", WAV_DATA_SIZE_UNKNOWN,
         unpatched_odd_run() + unpatched_list_chunk(), 0},
        {"size 0, a tag chunk in the audio", 0, unpatched_tag_chunk(), 0},
        {"size unknown, a tag chunk in the audio", WAV_DATA_SIZE_UNKNOWN, unpatched_tag_chunk(), 0},
        {"size 0, the last frame cut short", 0, "", 3},
    };
    return cases;
}

std::vector<std::string> unpatched_labels(const riff::Node& root) {
    std::vector<std::string> labels;
    for (const riff::Node& row : root.children) labels.push_back(row.label);
    return labels;
}

class UnpatchedRecording : public ::testing::Test {
protected:
    // The case's recording on disk; its audio bytes.
    std::string write_case(const UnpatchedCase& c) {
        const std::string audio = unpatched_audio(c.planted, c.stray);
        write_bytes(file(), unpatched_head(c.declared) + audio);
        return audio;
    }
    // Its report lists the header's chunks, then the data chunk with the rest of the
    // file as its audio and the row that says so, and nothing after it.
    void expect_report_ends_with_the_audio(const std::vector<std::string>& labels_before_data,
                                           uint32_t declared, int64_t audio_bytes) {
        for (std::string_view mode : riff::MODES) {
            SCOPED_TRACE(mode);
            const riff::Node root = riff::parse_riff(file(), mode);
            std::vector<std::string> want = labels_before_data;
            want.push_back("<data>");
            ASSERT_EQ(unpatched_labels(root), want);
            const riff::Node& data = root.children.back();
            EXPECT_EQ(data.value, "(waveform data — " + std::to_string(audio_bytes) + " bytes)");
            ASSERT_EQ(data.children.size(), 1u);
            EXPECT_EQ(data.children[0].label, "⚠ Size unknown");
            EXPECT_EQ(data.children[0].value, "header says " + std::to_string(declared) + " — the rest of the file, " +
                                                  std::to_string(audio_bytes) +
                                                  " bytes, is taken as audio; nothing after it is read as a chunk");
            EXPECT_EQ(data.children[0].kind, riff::NodeKind::warn);
            if (mode != riff::MODE_READABLE) continue;
            const riff::Node& list = root.children.at(labels_before_data.size() - 1);
            ASSERT_EQ(list.children.size(), 1u);
            EXPECT_EQ(list.children[0].value, "Take 3");
        }
    }
    fs::path file() const { return dir.path() / "take.wav"; }
    TempDir dir;
};

TEST_F(UnpatchedRecording, NoTagIsReadFromTheAudio) {
    for (const UnpatchedCase& c : unpatched_cases()) {
        SCOPED_TRACE(c.what);
        write_case(c);
        const NksTags tags = read_nks(file());
        EXPECT_FALSE(tags.present);
        EXPECT_FALSE(tags.too_large);
        EXPECT_EQ(tags.vendor, "");
    }
}

TEST_F(UnpatchedRecording, TheRiffReaderListsNoChunkInsideTheAudio) {
    for (const UnpatchedCase& c : unpatched_cases()) {
        SCOPED_TRACE(c.what);
        const std::string audio = write_case(c);
        expect_report_ends_with_the_audio({"⚠ Declared size", "<fmt>", "<LIST>"}, c.declared,
                                          static_cast<int64_t>(audio.size()));
    }
}

// The data chunk is written with the real size of its audio and the tag chunk after
// it: the file reads back with the same samples, frame by frame, and the tags.
TEST_F(UnpatchedRecording, AnNksWriteLeavesTheAudioAsItWas) {
    for (const UnpatchedCase& c : unpatched_cases()) {
        SCOPED_TRACE(c.what);
        const std::string audio = write_case(c);
        const WavData before = read_wav(file());
        ASSERT_EQ(before.samples.frames(), UNPATCHED_FRAMES);
        NksTags tags;
        tags.vendor = "Talvenmark";
        tags.types = {{"Drums", "Kick"}};
        write_nks(file(), tags);

        const NksTags back = read_nks(file());
        EXPECT_TRUE(back.present);
        EXPECT_EQ(back.vendor, "Talvenmark");
        EXPECT_EQ(back.types, tags.types);

        const std::string written = slurp(file());
        EXPECT_EQ(written.substr(4, 4), u32le(static_cast<uint32_t>(written.size() - 8)));
        const WavScan scan = scan_wav(file());
        EXPECT_EQ(scan.data_offset, UNPATCHED_DATA_OFFSET);
        EXPECT_EQ(scan.declared_data_size, static_cast<int64_t>(audio.size()));
        EXPECT_FALSE(scan.recovered_data_size);
        std::vector<std::string> ids;
        for (const WavChunk& chunk : scan.extra_chunks) ids.push_back(chunk.id);
        EXPECT_EQ(ids, (std::vector<std::string>{"LIST", "id3 "}));
        EXPECT_TRUE(written.compare(static_cast<size_t>(scan.data_offset), audio.size(), audio) == 0);

        const WavData after = read_wav(file());
        EXPECT_EQ(after.samples.frames(), before.samples.frames());
        int64_t differing = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int64_t f = 0; f < std::min(after.samples.frames(), UNPATCHED_FRAMES); ++f)
                differing += after.samples.at(ch, f) != before.samples.at(ch, f);
        EXPECT_EQ(differing, 0) << "samples of " << 2 * UNPATCHED_FRAMES << " differ";

        const riff::Node report = riff::parse_riff(file());
        EXPECT_EQ(unpatched_labels(report), (std::vector<std::string>{"<fmt>", "<LIST>", "<data>", "<id3>"}));
        EXPECT_EQ(report.children.at(2).value, "(waveform data — " + std::to_string(audio.size()) + " bytes)");
        EXPECT_TRUE(report.children.at(2).children.empty());
    }
}

// A data chunk of size 0 at the very end is an empty chunk: no audio, and a tag chunk
// after it would read as audio, so the write refuses.
TEST_F(UnpatchedRecording, AnEmptyDataChunkAtTheEndStaysEmptyAndTakesNoTags) {
    const std::string empty = unpatched_head(0);
    write_bytes(file(), empty);
    EXPECT_EQ(scan_wav(file()).frames, 0);
    EXPECT_FALSE(read_nks(file()).present);
    const riff::Node root = riff::parse_riff(file());
    ASSERT_EQ(unpatched_labels(root), (std::vector<std::string>{"<fmt>", "<LIST>", "<data>"}));
    EXPECT_EQ(root.children.back().value, "(empty chunk)");
    try {
        write_nks(file(), NksTags{});
        ADD_FAILURE() << "tags were written after an empty data chunk";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "take.wav holds no audio: NKS tags after its empty data chunk would be read as audio, "
                               "so the file was left as it is.");
    }
    EXPECT_EQ(slurp(file()), empty);
    EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"take.wav"});
}

// From 4 GiB of audio on, with a tag chunk and an INFO list at the start of the audio
// and at the 4 GiB mark (where a walk that took 0xFFFFFFFF bytes of data would look
// next): none of them is read, and the write, which no 32-bit size could describe,
// refuses and leaves the file as it was. Audio of 0xFFFFFFFF bytes is the first that
// is refused for its own size, since that size reads as unknown again; a byte less
// could be stated, but not the file around it.
TEST_F(UnpatchedRecording, FromFourGigabytesTheRestOfTheFileIsAudioAndTheWriteRefuses) {
    const int64_t mark = UNPATCHED_DATA_OFFSET + 4 * UNPATCHED_GIB;
    const std::string planted = unpatched_tag_chunk() + unpatched_list_chunk();
    const std::string audio_too_long =
        "take.wav cannot take the NKS tags: its audio, of a size the file never states, is 4 GiB or more, more than a "
        "WAV file's data size can count; the file was left as it is.";
    const std::string file_too_long =
        "take.wav cannot take the NKS tags: the file would exceed the 4 GiB a WAV file can hold.";
    struct Case {
        const char* what;
        int64_t audio_bytes;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"4.5 GiB of audio", 4 * UNPATCHED_GIB + UNPATCHED_GIB / 2, audio_too_long},
        {"audio of the size that reads as unknown", int64_t{WAV_DATA_SIZE_UNKNOWN}, audio_too_long},
        {"a byte less", int64_t{WAV_DATA_SIZE_UNKNOWN} - 1, file_too_long},
    };
    for (const Case& c : cases) {
        for (const uint32_t declared : {uint32_t{0}, WAV_DATA_SIZE_UNKNOWN}) {
            SCOPED_TRACE(std::string(c.what) + ", declared " + std::to_string(declared));
            const int64_t length = UNPATCHED_DATA_OFFSET + c.audio_bytes;
            const bool past_the_mark = mark + static_cast<int64_t>(planted.size()) <= length;
            const std::string head = unpatched_head(declared) + planted;
            std::vector<SparsePiece> pieces = {{0, head}};
            if (past_the_mark) pieces.push_back({mark, planted});
            write_sparse_file(file(), pieces, length);
            ASSERT_LT(disk_bytes(file()), 16 * 1024 * 1024) << "the fixture is not sparse";

            EXPECT_FALSE(read_nks(file()).present);
            expect_report_ends_with_the_audio({"⚠ Declared size", "<fmt>", "<LIST>"}, declared, c.audio_bytes);
            try {
                write_nks(file(), NksTags{});
                ADD_FAILURE() << "tags were written after audio of 4 GiB or more";
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), c.refusal);
            }
            EXPECT_EQ(static_cast<int64_t>(fs::file_size(file())), length);
            EXPECT_EQ(unpatched_bytes_at(file(), 0, head.size()), head);
            if (past_the_mark) {
                EXPECT_EQ(unpatched_bytes_at(file(), mark, planted.size()), planted);
            }
            EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"take.wav"});
        }
    }
}

}  // namespace
