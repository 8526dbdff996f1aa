// Saves of files whose chunks before the audio come to any size: the bare header, a
// few kilobytes (bext, iXML, an alignment chunk), or megabytes, on either side of the
// writer's block and staging-buffer ends. Every kind of save must write every byte:
// an edit (encoded and sent to the device from the encoders' buffers), a depth change
// and an unedited copy.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "nodes/edit_commands.h"
#include "nodes/open_document.h"
#include "nodes/plans/plan_convert.h"
#include "nodes/save_document.h"
#include "sndfile_reader.h"
#include "temp_dir.h"
#include "test_document_support.h"
#include "test_wav_fixtures.h"

namespace {

using namespace pellisar;
namespace fs = std::filesystem;

constexpr int64_t HEADER_FRAMES = 20000;
constexpr int64_t BLOCK = 4096;
constexpr int64_t STAGING = int64_t{4} << 20;
constexpr int64_t COPY_STEP = WAV_COPY_BUFFER_BYTES;

// A field recorder's 16-bit stereo take: bext, an alignment chunk of `junk` bytes, and
// LIST/INFO, then the audio.
fs::path field_recording(const fs::path& path, int64_t junk) {
    WriteOptions opts;
    opts.extra_chunks.push_back(WavChunk("bext", std::vector<uint8_t>(602, 'b')));
    std::vector<uint8_t> alignment(static_cast<size_t>(junk));
    for (size_t i = 0; i < alignment.size(); ++i) alignment[i] = static_cast<uint8_t>(i * 31 + 7);
    opts.extra_chunks.push_back(WavChunk("JUNK", std::move(alignment)));
    opts.extra_chunks.push_back(
        WavChunk("LIST", wav_fixture::list_payload("INFO", {{"ICMT", wav_fixture::text_body("take 4, wind")}})));
    return document_test::write_test_wav(path, HEADER_FRAMES, 2, opts);
}

// Every chunk but fmt, fact and data, as identifier and payload, in file order.
std::vector<std::pair<std::string, std::vector<uint8_t>>> carried_chunks(const fs::path& path) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (const WavChunk& c : scan_wav(path).extra_chunks)
        if (c.id != "fact") out.emplace_back(c.id, c.load());
    return out;
}

struct SaveKind {
    const char* name;
    std::function<void(WaveDocument&)> change;  // what the user did before saving
    double tolerance;                           // of the saved samples against the document's
};

const std::vector<SaveKind>& save_kinds() {
    static const std::vector<SaveKind> kinds = {
        {"unedited", [](WaveDocument&) {}, 0.0},
        {"gain", [](WaveDocument& doc) {
             doc.edits().push(_edit(doc, doc.content()->with_gain(0, doc.frames(), 0.5), "Gain"), doc);
         },
         1.5 / 32768.0},
        {"to 24-bit", [](WaveDocument& doc) { doc.edits().push(plan_convert(doc, std::nullopt, 24), doc); }, 0.0},
        {"to 32-bit float", [](WaveDocument& doc) { doc.edits().push(plan_convert(doc, std::nullopt, 32), doc); },
         0.0},
    };
    return kinds;
}

// Where the audio starts in the save of a source with an alignment chunk of `junk` bytes.
int64_t saved_audio_offset(const fs::path& dir, const SaveKind& kind, int64_t junk) {
    const auto doc = open_document(field_recording(dir / "probe source.wav", junk));
    kind.change(*doc);
    save_document(*doc, dir / "probe.wav");
    return scan_wav(dir / "probe.wav").data_offset;
}

TEST(SaveHeaderSizes, EveryKindOfSaveKeepsTheAudioAndChunksWhereverTheAudioStarts) {
    TempDir dir;
    // Offsets of the audio in the saved file (always even: chunks are word aligned):
    // about a block, the staging buffer and a copy step, and past the size above which a
    // carried chunk stays in its source and is copied from there.
    const std::vector<int64_t> audio_offsets = {BLOCK - 2,          BLOCK,          BLOCK + 2,   2 * BLOCK + 2,
                                                5066,               STAGING - 2,    STAGING,     STAGING + 2,
                                                STAGING + BLOCK + 2, COPY_STEP - 2, COPY_STEP + 2,
                                                WAV_CHUNK_MEMORY_CAP + 1024};
    for (const SaveKind& kind : save_kinds()) {
        const int64_t bare = saved_audio_offset(dir.path(), kind, 0);
        for (const int64_t wanted : audio_offsets) {
            SCOPED_TRACE(std::string(kind.name) + ", audio at byte " + std::to_string(wanted));
            const fs::path source = field_recording(dir.path() / "source.wav", wanted - bare);
            const auto doc = open_document(source);
            kind.change(*doc);
            const fs::path saved = dir.path() / "saved.wav";
            // Several steps, so the audio goes out in several writes after the header.
            ASSERT_NO_THROW(save_document(*doc, saved, {.chunk_frames = 7001}));

            const WavScan scan = scan_wav(saved);
            EXPECT_EQ(scan.data_offset, wanted);
            EXPECT_EQ(scan.frames, HEADER_FRAMES);
            EXPECT_EQ(scan.fmt.bit_depth, doc->fmt().bit_depth);
            EXPECT_TRUE(carried_chunks(saved) == carried_chunks(source));

            const Block want = doc->read(0, HEADER_FRAMES);
            const Block ours = read_wav(saved).samples;
            ASSERT_EQ(ours.frames(), HEADER_FRAMES);
            int64_t off = 0;
            for (int64_t c = 0; c < 2; ++c)
                for (int64_t f = 0; f < HEADER_FRAMES; ++f) off += std::abs(ours.at(c, f) - want.at(c, f)) > kind.tolerance;
            EXPECT_EQ(off, 0) << "samples away from the document's";
            const Block theirs = sndfile_reader::sndfile_read(saved);
            ASSERT_EQ(theirs.frames(), HEADER_FRAMES);
            EXPECT_TRUE(std::equal(theirs.data(), theirs.data() + theirs.size(), ours.data()))
                << "libsndfile reads other samples";
        }
    }
}

}  // namespace
