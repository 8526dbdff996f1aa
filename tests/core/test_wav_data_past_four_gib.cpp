// Recordings whose data size was never written (0, or 0xFFFFFFFF from a streaming
// recorder) and whose audio runs past the 4 GiB a 32-bit size counts, or only with
// the chunks around it: the audio is the rest of the file, nothing behind the 4 GiB
// mark is taken as a chunk, and the document says at once that it cannot be saved
// whole, exactly when a save would refuse it. The fixtures are sparse
// files: only their first bytes and a few bytes at the mark take disk space, and
// nothing here reads the audio in between.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "helpers_dsp/wav_codec/wav_reader.h"
#include "helpers_dsp/wav_codec/wav_writer.h"
#include "nodes/open_document.h"
#include "nodes/plans/plan_structural.h"
#include "nodes/save_document.h"
#include "sparse_file.h"
#include "temp_dir.h"
#include "test_wav_fixtures.h"

namespace {

using namespace pellisar;
using namespace wav_fixture;

constexpr int64_t FRAME_BYTES = 4;  // 16-bit stereo
constexpr int64_t HEAD_FRAMES = 1000;
constexpr int64_t GIB = int64_t{1} << 30;
constexpr int64_t TIB = int64_t{1} << 40;

// What lies at the 4 GiB mark, where a walk that took 0xFFFFFFFF bytes of data and
// their pad byte would look for the next chunk header.
enum class Tail { hole, noise, list_shaped_noise };

Bytes past_four_gib_noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

Bytes tail_bytes(Tail tail) {
    switch (tail) {
        case Tail::hole:
            return {};
        case Tail::noise:
            return past_four_gib_noise(4096, 7);
        case Tail::list_shaped_noise: {
            Bytes b;
            text(b, "LIST");
            u32(b, 20);
            text(b, "INFO");
            const Bytes rest = past_four_gib_noise(4096 + 16, 11);
            b.insert(b.end(), rest.begin(), rest.end());
            return b;
        }
    }
    return {};
}

Bytes head_audio() {
    Bytes b;
    for (int64_t i = 0; i < HEAD_FRAMES * 2; ++i) u16(b, static_cast<uint32_t>(i * 37));
    return b;
}

// A field recorder's header: fmt, a LIST/INFO chunk, then the data chunk's header.
Bytes header(uint32_t declared_data_size) {
    const Bytes info = list_payload("INFO", {{"INAM", text_body("Take 3")}});
    return RiffImage()
        .chunk("fmt ", fmt_payload(1, 2, 48000, 16))
        .chunk("LIST", info)
        .chunk("data", {}, declared_data_size)
        .bytes();
}

constexpr int64_t DATA_OFFSET = 72;  // 12 + fmt 24 + LIST 28 + the data chunk's header
constexpr int64_t LIST_END = DATA_OFFSET - 8;

std::string past_four_gib_text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// A "JUNK" chunk of `junk` bytes after the LIST chunk, its payload left a hole; the
// data chunk, its audio and the 4 GiB mark come `junk` + 8 bytes later. 0: none.
int64_t data_offset_after(int64_t junk) { return junk > 0 ? DATA_OFFSET + 8 + junk : DATA_OFFSET; }

std::filesystem::path sparse_recording(const std::filesystem::path& path, uint32_t declared_data_size,
                                       int64_t file_bytes, Tail tail, int64_t junk = 0) {
    const Bytes whole = header(declared_data_size);
    Bytes head(whole.begin(), whole.begin() + LIST_END);
    Bytes data(whole.begin() + LIST_END, whole.end());
    const Bytes audio = head_audio();
    data.insert(data.end(), audio.begin(), audio.end());
    if (junk > 0) {
        text(head, "JUNK");
        u32(head, static_cast<uint32_t>(junk));
    }
    std::vector<SparsePiece> pieces = {{0, past_four_gib_text(head)},
                                       {data_offset_after(junk) - 8, past_four_gib_text(data)}};
    if (tail != Tail::hole) pieces.push_back({data_offset_after(junk) + 4 * GIB, past_four_gib_text(tail_bytes(tail))});
    write_sparse_file(path, pieces, file_bytes);
    return path;
}

std::vector<std::string> chunk_ids(const std::vector<WavChunk>& chunks) {
    std::vector<std::string> ids;
    for (const WavChunk& c : chunks) ids.push_back(c.id);
    return ids;
}

std::string cannot_save_whole(const std::string& name, int64_t frames, WavSizeOverflow over) {
    const std::string what = over == WavSizeOverflow::audio ? " frames are 4 GiB of audio or more"
                                                            : " frames with its other chunks make a file of 4 GiB or more";
    return "WARN " + name + ": its " + std::to_string(frames) + what +
           ", more than a WAV file's 32-bit sizes can describe — it opens and edits, but cannot be saved whole.";
}

std::string save_refusal(WavSizeOverflow over) {
    return over == WavSizeOverflow::audio ? "whole.wav cannot be saved: WAV files hold at most 4 GiB of audio"
                                          : "whole.wav cannot be saved: the WAV file would exceed 4 GiB";
}

struct Case {
    const char* name;
    uint32_t declared;
    int64_t file_bytes;
    Tail tail;
    int64_t frames;
    WavSizeOverflow over;
    int64_t junk = 0;  // bytes of a JUNK chunk before the data
};

constexpr int64_t FOUR_AND_A_HALF_GIB = 4 * GIB + GIB / 2;
// RIFF size 4 + fmt 24 + LIST 28 + 8 + data: the largest data that fits is 2^32 - 65
// bytes, 1,073,741,807 whole frames.
constexpr int64_t MOST_FRAMES_SAVED = 1'073'741'807;
constexpr int64_t JUNK_BYTES = 64 * 1024 * 1024;  // carried by reference, never read

const Case CASES[] = {
    {"unpatched zeros.wav", WAV_DATA_SIZE_UNKNOWN, FOUR_AND_A_HALF_GIB, Tail::hole, 1'207'959'534,
     WavSizeOverflow::audio},
    {"unpatched noise.wav", WAV_DATA_SIZE_UNKNOWN, FOUR_AND_A_HALF_GIB, Tail::noise, 1'207'959'534,
     WavSizeOverflow::audio},
    {"unpatched list noise.wav", WAV_DATA_SIZE_UNKNOWN, FOUR_AND_A_HALF_GIB, Tail::list_shaped_noise, 1'207'959'534,
     WavSizeOverflow::audio},
    {"unpatched 1 TiB.wav", WAV_DATA_SIZE_UNKNOWN, TIB, Tail::list_shaped_noise, 274'877'906'926,
     WavSizeOverflow::audio},
    {"zero zeros.wav", 0, FOUR_AND_A_HALF_GIB, Tail::hole, 1'207'959'534, WavSizeOverflow::audio},
    {"zero noise.wav", 0, FOUR_AND_A_HALF_GIB, Tail::noise, 1'207'959'534, WavSizeOverflow::audio},
    {"zero list noise.wav", 0, FOUR_AND_A_HALF_GIB, Tail::list_shaped_noise, 1'207'959'534, WavSizeOverflow::audio},
    {"zero 1 TiB.wav", 0, TIB, Tail::hole, 274'877'906'926, WavSizeOverflow::audio},
    // The most frames a 32-bit data size counts, and one more.
    {"zero one frame short of 4 GiB.wav", 0, DATA_OFFSET + 4 * GIB - FRAME_BYTES, Tail::hole, 1'073'741'823,
     WavSizeOverflow::file},
    {"zero exactly 4 GiB.wav", 0, DATA_OFFSET + 4 * GIB, Tail::hole, 1'073'741'824, WavSizeOverflow::audio},
    // The most frames a file of these chunks holds, and one more.
    {"zero the most a file holds.wav", 0, DATA_OFFSET + MOST_FRAMES_SAVED * FRAME_BYTES, Tail::hole,
     MOST_FRAMES_SAVED, WavSizeOverflow::none},
    {"zero one frame past the most a file holds.wav", 0, DATA_OFFSET + (MOST_FRAMES_SAVED + 1) * FRAME_BYTES,
     Tail::hole, MOST_FRAMES_SAVED + 1, WavSizeOverflow::file},
    // Audio that fits by itself, short of 4 GiB by 32 MiB, but not beside 64 MiB of other chunks.
    {"zero beside a large chunk.wav", 0, data_offset_after(JUNK_BYTES) + 4 * GIB - 32 * 1024 * 1024, Tail::hole,
     (4 * GIB - 32 * 1024 * 1024) / FRAME_BYTES, WavSizeOverflow::file, JUNK_BYTES},
};

void check_opens_whole(const Case& c) {
    TempDir dir;
    const auto path = sparse_recording(dir.path() / c.name, c.declared, c.file_bytes, c.tail, c.junk);
    ASSERT_LT(disk_bytes(path), 16 * 1024 * 1024) << "the fixture is not sparse";
    const std::vector<std::string> ids =
        c.junk > 0 ? std::vector<std::string>{"LIST", "JUNK"} : std::vector<std::string>{"LIST"};

    const WavScan scan = scan_wav(path);
    EXPECT_EQ(scan.data_offset, data_offset_after(c.junk));
    EXPECT_EQ(scan.frames, c.frames);
    EXPECT_EQ(scan.recovered_data_size, c.declared == 0);
    EXPECT_EQ(chunk_ids(scan.extra_chunks), ids);
    ASSERT_EQ(scan.info.size(), 1u);
    EXPECT_EQ(scan.info[0].value, "Take 3");

    std::vector<std::string> lines;
    const WaveDocumentPtr doc = open_document(
        path, [&](const std::string& message, const std::string& level) { lines.push_back(level + " " + message); });
    EXPECT_EQ(doc->frames(), c.frames);
    EXPECT_EQ(chunk_ids(doc->extra_chunks()), ids);
    const std::vector<std::string> want = c.over != WavSizeOverflow::none
                                              ? std::vector<std::string>{cannot_save_whole(c.name, c.frames, c.over)}
                                              : std::vector<std::string>{};
    EXPECT_EQ(lines, want);

    if (c.tail != Tail::hole) {
        // The first bytes at the mark are samples of the frame they fall in.
        const Bytes tail = tail_bytes(c.tail);
        const int64_t frame = 4 * GIB / FRAME_BYTES;
        const Block at_mark = doc->read(frame, frame + 1);
        ASSERT_EQ(at_mark.frames(), 1);
        EXPECT_EQ(at_mark.at(0, 0), static_cast<float>(static_cast<int16_t>(read_u16(tail, 0))) / 32768.0f);
        EXPECT_EQ(at_mark.at(1, 0), static_cast<float>(static_cast<int16_t>(read_u16(tail, 2))) / 32768.0f);
    }
    if (c.over != WavSizeOverflow::none) {
        const auto whole = dir.path() / "whole.wav";
        try {
            save_document(*doc, whole);
            ADD_FAILURE() << "saved a file of 4 GiB or more";
        } catch (const WavError& e) {
            EXPECT_EQ(std::string(e.what()), save_refusal(c.over));
        }
        EXPECT_FALSE(std::filesystem::exists(whole));
    }
}

TEST(WavDataPastFourGigabytes, TheRestOfTheFileIsAudioAndTheDocumentSaysItCannotBeSavedWhole) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        try {
            check_opens_whole(c);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// The part a user keeps from such a recording saves as a plain WAV file: its chunks
// are the ones before the audio, and nothing found past the mark is written ahead of
// the data chunk.
TEST(WavDataPastFourGigabytes, ATrimmedPartSavesWithOnlyTheChunksBeforeTheAudio) {
    for (const Tail tail : {Tail::noise, Tail::list_shaped_noise}) {
        SCOPED_TRACE(static_cast<int>(tail));
        TempDir dir;
        const auto path = sparse_recording(dir.path() / "take.wav", WAV_DATA_SIZE_UNKNOWN, FOUR_AND_A_HALF_GIB, tail);
        const WaveDocumentPtr doc = open_document(path);
        doc->edits().push(plan_trim(*doc, 0, HEAD_FRAMES), *doc);
        const auto kept = dir.path() / "take start.wav";
        SaveOptions plain;
        plain.dither = false;
        save_document(*doc, kept, plain);

        const WavScan saved = scan_wav(kept);
        EXPECT_EQ(saved.frames, HEAD_FRAMES);
        EXPECT_EQ(chunk_ids(saved.extra_chunks), std::vector<std::string>{"LIST"});
        const Bytes file = read_file(kept);
        EXPECT_EQ(Bytes(file.begin() + saved.data_offset, file.end()), head_audio());
    }
}

}  // namespace
