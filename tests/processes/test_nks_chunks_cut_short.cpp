// NKS Tags over a file whose last chunk is cut short by the end of the file (a copy that
// stopped, a writer that counted the pad byte of an odd last chunk): the rewrite keeps
// the chunk with the bytes present under their true size, a pad byte after it where odd,
// so what the editor shows of it (INFO text, marker names, loops, an unknown chunk's
// bytes) reads back from the tagged file. Beside each, the same chunks whole; and bytes
// that only read as a header under an id no writer gives, which it refuses to write back.
#include <gtest/gtest.h>

#include <exception>
#include <span>
#include <string>
#include <vector>

#include "helpers_dsp/wav_codec/chunk_walk.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "nks_tags/payload/nks_file.h"
#include "riff_fixtures.h"
#include "temp_dir.h"

namespace {

using namespace pellisar;
using namespace riff_fixtures;
namespace fs = std::filesystem;

const std::string CUT_AUDIO(4000, '\x11');  // 16-bit stereo: 1000 frames

std::string cut_info() {
    return "INFO" + std::string("INAM") + u32le(6) + std::string("Title\0", 6) + "ICMT" + u32le(3) +
           std::string("hi\0", 3);  // 29 bytes: the last body's pad byte is the list's own end
}

std::string cut_labels() {
    return "adtl" + std::string("labl") + u32le(10) + u32le(1) + std::string("Intro\0", 6) + "labl" + u32le(10) +
           u32le(2) + std::string("Verse\0", 6) + "note" + u32le(21) + u32le(2) +
           std::string("the second verse\0", 17) + '\0';
}

std::string cut_smpl() {
    std::string b;
    for (uint32_t v : {0u, 0u, 22676u, 64u, 0u, 0u, 0u, 2u, 0u}) b += u32le(v);
    for (uint32_t v : {0u, 0u, 100u, 399u, 0u, 0u, 1u, 0u, 500u, 799u, 0u, 0u}) b += u32le(v);
    return b;  // 84 bytes, two loops
}

std::string cut_unknown() {
    std::string b;
    for (int i = 0; i < 100; ++i) b += static_cast<char>(i * 7 + 1);
    return b;
}

struct NksCutRow {
    const char* what;
    std::vector<Chunk> tail;  // after fmt and data; the last may be cut short
    size_t cut;               // bytes taken off the end of the file
    bool pad_counted;         // the last chunk's size counts a pad byte its odd body lacks
    std::vector<std::string> seen;  // what the editor shows of the file, as scan_lines gives it
};

std::vector<NksCutRow> nks_cut_rows() {
    const std::string cue = u32le(2) + u32le(1) + u32le(100) + "data" + u32le(0) + u32le(0) + u32le(100) + u32le(2) +
                            u32le(600) + "data" + u32le(0) + u32le(0) + u32le(600);
    const std::vector<std::string> title = {"info INAM Title", "info ICMT hi"};
    const std::vector<std::string> marked = {"cue 100 Intro", "cue 600 Verse"};
    return {
        {"LIST/INFO whole", {{"LIST", cut_info()}}, 0, false, title},
        {"LIST/INFO whose size counts a pad byte it lacks", {{"LIST", cut_info()}}, 0, true, title},
        {"LIST/INFO of a copy that stopped in its comment", {{"LIST", cut_info()}}, 3, false,
         {"info INAM Title", "info ICMT h"}},
        {"adtl after cue, whole", {{"cue ", cue}, {"LIST", cut_labels()}}, 0, false, marked},
        {"adtl after cue, stopped in its note", {{"cue ", cue}, {"LIST", cut_labels()}}, 9, false, marked},
        {"smpl whole", {{"smpl", cut_smpl()}}, 0, false, {"loop 100-399", "loop 500-799", "root 64"}},
        {"smpl stopped in its second loop", {{"smpl", cut_smpl()}}, 11, false, {"loop 100-399", "root 64"}},
        {"unknown chunk whole", {{"zapf", cut_unknown()}}, 0, false, {}},
        {"unknown chunk of a copy that stopped", {{"zapf", cut_unknown()}}, 37, false, {}},
    };
}

std::string nks_cut_file(const NksCutRow& row) {
    std::vector<Chunk> chunks = {{"fmt ", fmt_body()}, {"data", CUT_AUDIO}};
    for (size_t i = 0; i < row.tail.size(); ++i) {
        Chunk chunk = row.tail[i];
        if (i + 1 == row.tail.size() && row.pad_counted) {
            chunk.declared = static_cast<uint32_t>(chunk.body.size() + 1);
            chunk.pad = false;
        }
        chunks.push_back(chunk);
    }
    const std::string bytes = riff_bytes(chunks);
    return bytes.substr(0, bytes.size() - row.cut);
}

// The chunks of a file as the chunk walk finds them, each body the bytes present.
std::vector<ListedChunk> walked_chunks(const std::string& file) {
    std::vector<ListedChunk> out;
    const MemorySource source(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    walk_riff_chunks(source, "x.wav", [&](const RiffChunk& chunk) {
        out.push_back({chunk.id, file.substr(static_cast<size_t>(chunk.offset), static_cast<size_t>(chunk.size))});
        return ChunkWalkStep::next;
    });
    return out;
}

// The INFO fields, cue points with their labels, loops and root note the scan reads.
std::vector<std::string> scan_lines(const fs::path& path) {
    const WavScan scan = scan_wav(path);
    std::vector<std::string> lines;
    for (const InfoField& field : scan.info) lines.push_back("info " + field.key + " " + field.value);
    for (const CuePoint& cue : scan.cues) lines.push_back("cue " + std::to_string(cue.frame) + " " + cue.label);
    for (const SmplLoop& loop : scan.loops)
        lines.push_back("loop " + std::to_string(loop.start) + "-" + std::to_string(loop.end));
    if (scan.root_note) lines.push_back("root " + std::to_string(*scan.root_note));
    return lines;
}

class NksChunksCutShort : public ::testing::Test {
protected:
    fs::path file() const { return dir.path() / "cut.wav"; }
    TempDir dir;
};

}  // namespace

TEST_F(NksChunksCutShort, TheTagWriteKeepsAChunkCutShortWithTheBytesPresent) {
    for (const NksCutRow& row : nks_cut_rows()) {
        SCOPED_TRACE(row.what);
        const std::string source = nks_cut_file(row);
        write_bytes(file(), source);
        EXPECT_EQ(scan_lines(file()), row.seen);
        NksTags tags;
        tags.vendor = "Talvenmark";
        try {
            write_nks(file(), tags);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "refused: " << e.what();
            continue;
        }

        const std::vector<ListedChunk> written = strict_chunks(slurp(file()));
        std::vector<ListedChunk> want = walked_chunks(source);
        ASSERT_EQ(written.size(), want.size() + 1);
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(written[i].id, want[i].id);
            EXPECT_EQ(written[i].body, want[i].body) << want[i].id << ": " << want[i].body.size() << " bytes present";
        }
        EXPECT_EQ(written.back().id, "id3 ");
        EXPECT_EQ(scan_lines(file()), row.seen);
        EXPECT_EQ(scan_wav(file()).frames, 1000);
        EXPECT_EQ(read_nks(file()).vendor, "Talvenmark");
    }
}

// Data whose size is too small leaves audio to be read as a header: an id no writer
// gives, a size past the end. That is no chunk to write back, and the file stays as it is.
TEST_F(NksChunksCutShort, BytesReadAsAHeaderUnderNoChunksIdAreRefused) {
    const std::string bytes =
        riff_bytes({{"fmt ", fmt_body()}, {"data", CUT_AUDIO}}) + "\x11\x22\x33\x44" + u32le(0x7FFFFFF0) + CUT_AUDIO;
    write_bytes(file(), bytes);
    try {
        write_nks(file(), NksTags{});
        ADD_FAILURE() << "bytes read as a header were written back as a chunk";
    } catch (const NksError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cut.wav: its \"\\x11\"3D\" chunk declares 2147483632 bytes, but only 4000 are left in the file, "
                  "and its id is none a writer gives a chunk; NKS Tags does not write back bytes that only read as a "
                  "chunk, so the file was left as it is.");
    }
    EXPECT_EQ(slurp(file()), bytes);
}
