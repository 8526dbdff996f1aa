// Saving documents: carried and fresh chunks, loops and root note, the dither rule,
// saving over the document's own file, and cancellation.

#include <gtest/gtest.h>

#include <cmath>

#include "helpers_dsp/wav_codec/wav_reader.h"
#include "nodes/edit_commands.h"
#include "nodes/open_document.h"
#include "nodes/save_document.h"
#include "temp_dir.h"
#include "test_document_support.h"
#include "test_wav_fixtures.h"

namespace {

using namespace pellisar;
using namespace document_test;

// The data chunk's payload of a file, found through the scan.
std::vector<uint8_t> document_save_data_bytes(const std::filesystem::path& path) {
    // The scan supplies the payload's offset and size, so files with different chunks around it
    // compare equal here as long as their sample bytes match.
    const WavScan scan = scan_wav(path);
    const auto file = wav_fixture::read_file(path);
    const auto begin = file.begin() + scan.data_offset;
    return std::vector<uint8_t>(begin, begin + scan.data_size);
}

// Adds one per matching id, so a stale chunk carried beside a fresh one shows up as 2. Ids are
// compared in full, hence the trailing space in "cue ".
int count_chunks(const WavScan& scan, const std::string& id) {
    int n = 0;
    for (const WavChunk& c : scan.extra_chunks) n += c.id == id;
    return n;
}

// A 16-bit stereo source with a loop, two labelled cues and a chunk of its own.
std::filesystem::path document_save_rich_source(const std::filesystem::path& dir) {
    WriteOptions opts;
    // A smpl loop's end is its last frame, so this loop spans 100 frames.
    opts.loops = std::vector<SmplLoop>{{100, 199}};
    opts.root_note = 62;
    opts.extra_chunks = build_cue_chunks({{10, "old one"}, {20, "old two"}});
    // Appended after the cue chunks because the assignment above replaces the whole list.
    opts.extra_chunks.push_back(WavChunk("abcd", {9, 8, 7}));
    return write_test_wav(dir / "source.wav", 3000, 2, opts);
}

TEST(DocumentSave, AnUneditedDocumentSavesBackBitForBit) {
    TempDir dir;
    const auto source = document_save_rich_source(dir.path());
    const auto doc = open_document(source);
    EXPECT_FALSE(save_needs_dither(*doc));
    const auto copy = dir.path() / "copy.wav";
    save_document(*doc, copy);
    // Raw bytes must match, so any dither or rounding in the save would fail here.
    EXPECT_EQ(document_save_data_bytes(copy), document_save_data_bytes(source));
    const WavScan scan = scan_wav(copy);
    EXPECT_EQ(scan.loops, (std::vector<SmplLoop>{{100, 199}}));
    EXPECT_EQ(scan.root_note, 62);
    EXPECT_EQ(scan.cues.size(), 2u);
    EXPECT_EQ(scan.cues[1].label, "old two");
    EXPECT_EQ(count_chunks(scan, "abcd"), 1);
}

TEST(DocumentSave, AnEditedDocumentWritesItsOwnMarkersLoopsAndAudio) {
    TempDir dir;
    const auto doc = open_document(document_save_rich_source(dir.path()));
    // One edit changes audio, loops and markers together, so the save has to take them from the
    // document and not from its source file.
    doc->edits().push(_edit(*doc, doc->content()->with_gain(0, doc->frames(), 0.5), "Gain",
                            {.loops = std::vector<LoopRange>{{500, 1000}, {7, 8}},
                             .markers = std::vector<Marker>{{40, ""}, {2999, "end"}}}),
                      *doc);
    EXPECT_TRUE(save_needs_dither(*doc));
    DitherRng rng(1234);
    const auto out = dir.path() / "gain.wav";
    std::vector<double> fractions;
    // 3000 frames in chunks of 1000 give three progress calls, the last at exactly 1.0. The fixed
    // seed keeps the dither the same on every run.
    save_document(*doc, out, {.progress = [&](double f) { fractions.push_back(f); }, .rng = &rng, .chunk_frames = 1000});
    EXPECT_EQ(fractions, (std::vector<double>{1.0 / 3.0, 2.0 / 3.0, 1.0}));

    const WavScan scan = scan_wav(out);
    EXPECT_EQ(scan.fmt.bit_depth, 16);
    EXPECT_EQ(scan.frames, 3000);
    // The exclusive ends 1000 and 8 become the inclusive 999 and 7, so a one-frame loop starts and
    // ends on frame 7.
    EXPECT_EQ(scan.loops, (std::vector<SmplLoop>{{500, 999}, {7, 7}}));
    ASSERT_EQ(scan.cues.size(), 2u);
    EXPECT_EQ(scan.cues[0].frame, 40);
    EXPECT_EQ(scan.cues[0].label, "");
    EXPECT_EQ(scan.cues[1].label, "end");
    // The source already had cue and smpl chunks: the fresh ones must replace them, not join them,
    // while abcd is carried over.
    EXPECT_EQ(count_chunks(scan, "cue "), 1);
    EXPECT_EQ(count_chunks(scan, "smpl"), 1);
    EXPECT_EQ(count_chunks(scan, "abcd"), 1);

    const WavData back = read_wav(out);
    const Block want = doc->read(0, 3000);
    // 1.5 steps of 1/32768 leave room for half a step of rounding and a full step of dither. The
    // stride 37 shares no factor with the ramp's period of 64, so the 82 checked frames reach
    // every phase of it.
    for (int64_t c = 0; c < 2; ++c)
        for (int64_t f = 0; f < 3000; f += 37)
            EXPECT_NEAR(back.samples.at(c, f), want.at(c, f), 1.5 / 32768.0) << c << "," << f;
}

TEST(DocumentSave, DitherFollowsTheVersionTheFormatAndTheConversionMark) {
    const auto doc = ramp_document(10, 1);
    WavFormat pcm16 = doc->fmt();
    pcm16.is_float = false;
    pcm16.bit_depth = 16;
    // Switching to 16 bits does not count as an edit, so the answer stays false until something is
    // pushed.
    doc->set_format(pcm16);
    EXPECT_FALSE(save_needs_dither(*doc));  // never edited
    // The pushed content is the list the document already holds: the rule follows the version and
    // does not compare samples.
    doc->edits().push(_edit(*doc, doc->content(), "Gain"), *doc);
    EXPECT_TRUE(save_needs_dither(*doc));
    doc->edits().undo(*doc);
    EXPECT_TRUE(save_needs_dither(*doc));  // changed once, even if undone
    // A mark equal to the current version means these samples already carry dither; a mark one
    // version behind no longer covers them.
    doc->set_dither_applied_at_version(doc->version());
    EXPECT_FALSE(save_needs_dither(*doc));
    doc->set_dither_applied_at_version(doc->version() - 1);
    EXPECT_TRUE(save_needs_dither(*doc));
    // The mark is still one version behind, so a false answer here can come from the format alone.
    for (const auto& [bits, is_float] : {std::pair{32, false}, std::pair{32, true}, std::pair{64, true}}) {
        WavFormat f = pcm16;
        f.bit_depth = bits;
        f.is_float = is_float;
        doc->set_format(f);
        EXPECT_FALSE(save_needs_dither(*doc)) << bits << (is_float ? " float" : "");
    }
}

TEST(DocumentSave, SavingOverItsOwnFileReadsTheOldSamplesFromTheMapping) {
    TempDir dir;
    const auto path = write_test_wav(dir.path() / "self.wav", 5000, 1, {}, 24);
    const auto doc = open_document(path);
    // Reversal makes the save read the file's end while writing its start. Past the middle it
    // needs samples from the first half, which writing in place would already have replaced.
    const auto reversed = doc->content()->with_reverse(0, doc->frames());
    doc->edits().push(_edit(*doc, reversed, "Reverse"), *doc);
    // Taken before the save, so the expected samples cannot come from the new file.
    const Block want = doc->read(0, doc->frames());
    save_document(*doc, path);
    const WavData back = read_wav(path);
    ASSERT_EQ(back.samples.frames(), 5000);
    for (int64_t f = 0; f < 5000; f += 123) EXPECT_NEAR(back.samples.at(0, f), want.at(0, f), 1.5 / 8388608.0);
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"self.wav"}));
}

TEST(DocumentSave, ACancelledSaveLeavesNoFileBehind) {
    TempDir dir;
    const auto doc = ramp_document(5000, 2);
    CancelToken token;
    token.cancel();
    const auto out = dir.path() / "never.wav";
    EXPECT_THROW(save_document(*doc, out, {.token = &token, .chunk_frames = 1000}), Cancelled);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_TRUE(folder_entries(dir.path()).empty());
}

// The last chunk is written and the file is syncing when Cancel comes: the cancel still
// wins, the old file stays as it was and no temporary file is left.
TEST(DocumentSave, ACancelAfterTheLastChunkLandsNothing) {
    TempDir dir;
    const auto doc = ramp_document(5000, 2);
    const auto out = dir.path() / "kept.wav";
    // A shorter file of 100 frames sits at the target first, so the new 5000-frame one could not
    // pass for it.
    save_document(*ramp_document(100, 2), out);
    const auto before = wav_fixture::read_file(out);
    CancelToken token;
    const auto cancel_at_end = [&token](double fraction) {
        // With 5000 frames in chunks of 1000, the fraction reaches 1.0 on the fifth call, when no
        // further chunk is left to notice the token.
        if (fraction >= 1.0) token.cancel();
    };
    EXPECT_THROW(save_document(*doc, out, {.token = &token, .progress = cancel_at_end, .chunk_frames = 1000}),
                 Cancelled);
    EXPECT_EQ(wav_fixture::read_file(out), before);
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"kept.wav"}));
}

// A document of no frames has no chunk boundary to check the token at.
TEST(DocumentSave, ACancelledSaveOfAnEmptyDocumentLeavesNoFile) {
    TempDir dir;
    const auto doc = ramp_document(0, 1);
    CancelToken token;
    token.cancel();
    const auto out = dir.path() / "empty.wav";
    EXPECT_THROW(save_document(*doc, out, {.token = &token}), Cancelled);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_TRUE(folder_entries(dir.path()).empty());
}

TEST(DocumentSave, AnEmptyDocumentSavesItsDeclaredFormat) {
    TempDir dir;
    WavFormat fmt;
    fmt.sample_rate = 96000;
    fmt.channels = 2;
    fmt.bit_depth = 24;
    // The segment list has two channels and no segments, so the bit depth can come from the
    // options alone.
    const auto doc = std::make_shared<WaveDocument>(std::make_shared<const SegmentList>(2), 96000,
                                                    DocumentOptions{.fmt = fmt, .untitled_name = "New"});
    const auto out = dir.path() / "empty.wav";
    save_document(*doc, out);
    const WavScan scan = scan_wav(out);
    EXPECT_EQ(scan.frames, 0);
    EXPECT_EQ(scan.fmt.sample_rate, 96000);
    EXPECT_EQ(scan.fmt.bit_depth, 24);
    EXPECT_EQ(scan.fmt.channels, 2);
    // With neither loops nor a root note there is nothing for a smpl chunk to hold, so none is
    // written.
    EXPECT_EQ(count_chunks(scan, "smpl"), 0);
}

}  // namespace

// Steps long enough to be read in two halves at once come back whole and in order,
// the odd step at the end included.
TEST(DocumentSave, LongStepsReadInHalvesKeepEveryFrameInPlace) {
    TempDir dir;
    // In steps of 100000 this gives 100000, 100000 and 50001 frames, and the last cannot be split
    // into equal halves.
    const auto doc = ramp_document(250001, 2);
    WavFormat fmt = doc->fmt();
    // Float output needs no dither or rounding to a 16-bit grid, so the comparison below can ask
    // for exact equality.
    fmt.is_float = true;
    fmt.bit_depth = 32;
    doc->set_format(fmt);
    const auto out = dir.path() / "long.wav";
    save_document(*doc, out, {.chunk_frames = 100000});
    const WavData back = read_wav(out);
    const Block want = doc->read(0, doc->frames());
    // Asserted first because the loops below index the file's samples by the document's length.
    ASSERT_EQ(back.samples.frames(), want.frames());
    for (int64_t c = 0; c < 2; ++c)
        for (int64_t f = 0; f < want.frames(); ++f) ASSERT_EQ(back.samples.at(c, f), want.at(c, f)) << c << "," << f;
}
