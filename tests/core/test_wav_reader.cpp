/*
 * Checks what the WAV scan and the sample decoder make of well-formed, damaged and unusual files.
 * A test typically assembles an image with RiffImage, scans it from memory through scan_bytes or
 * from a temporary file, and compares the resulting fields or the exact error text. Full reads go
 * on to decode the samples, which are compared with values worked out from the codes written.
 * Memory is enough for most header rules, while files are used where opening, chunk references or
 * sparse payloads matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/core_constants.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "temp_dir.h"
#include "test_wav_fixtures.h"

using namespace pellisar;
using namespace wav_fixture;

namespace {

Bytes pcm16(std::initializer_list<int16_t> samples) {
    Bytes b;
    for (int16_t s : samples) u16(b, static_cast<uint16_t>(s));
    return b;
}

// The name given here is the one that the expected error texts begin with.
WavScan scan_bytes(const Bytes& bytes) { return scan_wav_source(std::make_shared<MemorySource>(bytes), "x.wav"); }

// An empty result means that the scan succeeded. Only WavError is caught, so an exception of
// another type escapes and fails the test.
std::string scan_error(const Bytes& bytes) {
    try {
        scan_bytes(bytes);
    } catch (const WavError& e) {
        return e.what();
    }
    return "";
}

// One frame of this format takes 4 bytes, which is the divisor behind the frame counts expected in
// the tests that use it.
const Bytes STEREO16 = fmt_payload(1, 2, 44100, 16);

}  // namespace

// GoogleTest constructs a new fixture object for each test, so every test has its own TempDir
// member to put files in.
class WavReader : public ::testing::Test {
protected:
    std::filesystem::path file(const std::string& name) const { return _dir.path() / name; }
    TempDir _dir;
};

TEST_F(WavReader, ScanFindsDataAfterALargeListAndReadDecodesIt) {
    // The list is 4 + (8 + 5000) + (8 + 6) = 5026 bytes long, which puts the audio at 12 + 24 + 8
    // + 5026 + 8 = 5078.
    const Bytes info = list_payload("INFO", {{"ICMT", Bytes(5000, 'c')}, {"INAM", text_body("Piano")}});
    RiffImage wav;
    wav.chunk("fmt ", STEREO16).chunk("LIST", info).chunk("data", pcm16({-32768, 16384, 0, 32767}));
    const auto path = wav.save(file("list.wav"));

    const WavScan scan = scan_wav(path);
    EXPECT_EQ(scan.data_offset, static_cast<int64_t>(12 + 8 + 16 + 8 + info.size() + 8));
    EXPECT_EQ(scan.frames, 2);
    EXPECT_EQ(scan.data_size, 8);
    EXPECT_EQ(scan.fmt, (WavFormat{44100, 2, 16, false, 0, false}));
    ASSERT_EQ(scan.info.size(), 2u);
    EXPECT_EQ(scan.info[1], (InfoField{"INAM", "Piano"}));
    ASSERT_EQ(scan.extra_chunks.size(), 1u);
    EXPECT_EQ(scan.extra_chunks[0].bytes, info);
    EXPECT_FALSE(scan.recovered_data_size);

    const WavData data = read_wav(path);
    ASSERT_EQ(data.samples.channels(), 2);
    ASSERT_EQ(data.samples.frames(), 2);
    // Samples are interleaved in the file and addressed here as (channel, frame), so the second
    // code, 16384, is channel 1 of frame 0 and reads as 16384 / 32768 = 0.5.
    EXPECT_EQ(data.samples.at(0, 0), -1.0f);
    EXPECT_EQ(data.samples.at(1, 0), 0.5f);
    EXPECT_EQ(data.samples.at(0, 1), 0.0f);
    EXPECT_EQ(data.samples.at(1, 1), 32767.0f / 32768.0f);
    EXPECT_EQ(data.fmt, scan.fmt);
}

TEST_F(WavReader, DataSizesAreClampedAndRecovered) {
    struct Case {
        const char* what;
        int64_t declared;
        size_t bytes_after;
        int64_t data_size, frames;
        bool recovered;
    };
    // Only a size of 0 with bytes behind it counts as recovered; a size that is too large is cut
    // to the file without setting the flag. In the last case 1003 / 4 gives 250 frames, and the 3
    // bytes left over still count in data_size.
    const Case cases[] = {
        {"zero size, 1000 bytes follow", 0, 1000, 1000, 250, true},
        {"zero size at the end of the file", 0, 0, 0, 0, false},
        {"size beyond the file", 0xFFFFFFFF, 600, 600, 150, false},
        {"partial frame dropped", 1003, 1003, 1003, 250, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RiffImage wav;
        // Padding is off because the byte added after 1003 bytes would make the file longer than
        // the case says.
        wav.chunk("fmt ", STEREO16).chunk("data", Bytes(c.bytes_after, 1), c.declared, false);
        const WavScan scan = scan_bytes(wav.bytes());
        // 12 bytes of RIFF header, 24 of fmt chunk and 8 of data chunk header.
        EXPECT_EQ(scan.data_offset, 44);
        EXPECT_EQ(scan.data_size, c.data_size);
        EXPECT_EQ(scan.frames, c.frames);
        EXPECT_EQ(scan.recovered_data_size, c.recovered);
    }
}

TEST_F(WavReader, RecoveredDataAbsorbsTheChunksAfterIt) {
    RiffImage wav;
    // The data chunk declares 0 bytes, so the 8-byte header of the junk chunk and its 8-byte
    // payload become the 16 bytes of audio.
    wav.chunk("fmt ", STEREO16).chunk("data", {}, 0).chunk("junk", Bytes(8, 0));
    const WavScan scan = scan_bytes(wav.bytes());
    EXPECT_TRUE(scan.recovered_data_size);
    EXPECT_EQ(scan.data_size, 16);
    EXPECT_TRUE(scan.extra_chunks.empty());
}

TEST_F(WavReader, KeepsEveryOtherChunkInFileOrder) {
    RiffImage wav;
    wav.chunk("fmt ", STEREO16)
        .chunk("odd ", Bytes{1, 2, 3})
        .chunk("fact", Bytes{2, 0, 0, 0})
        .chunk("smpl", smpl_payload(64, {{10, 19}}))
        .chunk("data", pcm16({1, 2, 3, 4}))
        .chunk("cue ", cue_payload({{1, 1}}))
        .chunk("tail", Bytes{9});  // odd and last: no pad byte present
    // RiffImage pads the one-byte last chunk, so the pad byte is taken off again to end the file
    // right after the payload.
    Bytes bytes = wav.bytes();
    bytes.pop_back();
    const WavScan scan = scan_bytes(bytes);
    ASSERT_EQ(scan.extra_chunks.size(), 5u);
    const char* ids[] = {"odd ", "fact", "smpl", "cue ", "tail"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(scan.extra_chunks[i].id, ids[i]);
    // The pad byte is not part of the carried bytes, yet the walk has to step over it to find the
    // "fact" header.
    EXPECT_EQ(scan.extra_chunks[0].bytes, (Bytes{1, 2, 3}));
    EXPECT_EQ(scan.extra_chunks[4].bytes, (Bytes{9}));
    EXPECT_EQ(scan.frames, 2);
    // The smpl and cue chunks are parsed and also kept among the extra chunks; one does not
    // replace the other.
    EXPECT_EQ(scan.loops, (std::vector<SmplLoop>{{10, 19}}));
    EXPECT_EQ(scan.root_note, 64);
    EXPECT_EQ(scan.cues.size(), 1u);
}

TEST_F(WavReader, LaterChunksReplaceEarlierOnes) {
    RiffImage wav;
    // The first format has 1 byte per frame and the second has 4. The 8 bytes of the last data
    // chunk must be divided by the second to give 2 frames.
    wav.chunk("fmt ", fmt_payload(1, 1, 8000, 8))
        .chunk("smpl", smpl_payload(60, {{1, 5}}))
        .chunk("data", Bytes(10, 128))
        .chunk("fmt ", STEREO16)
        .chunk("smpl", Bytes(20, 0))  // too short: no loops and no root note
        .chunk("data", Bytes(8, 0));
    const WavScan scan = scan_bytes(wav.bytes());
    EXPECT_EQ(scan.fmt.channels, 2);
    EXPECT_EQ(scan.frames, 2);
    EXPECT_EQ(scan.data_offset, static_cast<int64_t>(wav.bytes().size() - 8));
    // The 20-byte smpl chunk ends before its loop count, yet it still clears the loop and the note
    // 60 taken from the earlier chunk.
    EXPECT_TRUE(scan.loops.empty());
    EXPECT_FALSE(scan.root_note);
}

TEST_F(WavReader, CueLabelsComeFromAnyListChunk) {
    const Bytes adtl = list_payload("adtl", {{"labl", labl_body(2, "Chorus")}});
    const Bytes info = list_payload("INFO", {{"INAM", text_body("Song")}});
    // A label may come before the cue point it names, so the result must not depend on which chunk
    // is met first.
    for (bool list_first : {true, false}) {
        SCOPED_TRACE(list_first ? "LIST before cue" : "LIST after cue");
        RiffImage wav;
        wav.chunk("fmt ", STEREO16);
        if (list_first) wav.chunk("LIST", adtl).chunk("cue ", cue_payload({{1, 10}, {2, 20}}));
        else wav.chunk("cue ", cue_payload({{1, 10}, {2, 20}})).chunk("LIST", adtl);
        wav.chunk("LIST", info).chunk("data", Bytes(4, 0));
        const WavScan scan = scan_bytes(wav.bytes());
        // Only cue 2 has a label, so cue 1 keeps an empty one. The INFO list that follows must not
        // wipe out the labels from the adtl list.
        EXPECT_EQ(scan.cues, (std::vector<CuePoint>{{1, 10, ""}, {2, 20, "Chorus"}}));
        EXPECT_EQ(scan.info, (std::vector<InfoField>{{"INAM", "Song"}}));
    }
}

TEST_F(WavReader, FileEndingInsideAnInfoListKeepsWhatFits) {
    RiffImage wav;
    wav.chunk("fmt ", STEREO16).chunk("data", Bytes(4, 0));
    wav.chunk("LIST", list_payload("INFO", {{"INAM", text_body("Title")}, {"ICMT", text_body("Comment")}}));
    Bytes bytes = wav.bytes();
    // The comment is stored as 8 bytes with its closing zero. Losing 5 leaves "Com", while the
    // title before it stays whole.
    bytes.resize(bytes.size() - 5);
    const WavScan scan = scan_bytes(bytes);
    EXPECT_EQ(scan.info, (std::vector<InfoField>{{"INAM", "Title"}, {"ICMT", "Com"}}));
    // Carried with the bytes present, for a save to write under their true size.
    ASSERT_EQ(scan.extra_chunks.size(), 1u);
    EXPECT_EQ(scan.extra_chunks[0].id, "LIST");
    // The offsets skip the RIFF header, the fmt chunk, the data chunk with its 4 bytes of audio,
    // and the header of the LIST chunk itself.
    EXPECT_EQ(scan.extra_chunks[0].bytes, Bytes(bytes.begin() + 12 + 24 + 12 + 8, bytes.end()));
    EXPECT_EQ(scan.uncarried_tail_bytes, 0);
}

// A chunk cut short by the end of the file is carried under an id a writer gives a
// chunk; under any other id it is bytes read as a header: neither carried nor parsed,
// and counted from its header to the end of the file.
TEST_F(WavReader, AChunkCutShortIsCarriedUnderAPlainIdOnly) {
    struct Case {
        std::string id;
        bool carried;
    };
    // The accepted ids are made of letters, digits, an underscore or trailing spaces. The refused
    // ones have a control byte, a leading space, a hyphen, bytes outside ASCII or an embedded
    // zero; the zero is why that string is built with an explicit length.
    const Case cases[] = {
        {"LIST", true}, {"cue ", true}, {"id3 ", true}, {"_PMX", true}, {"MD5 ", true}, {"iXML", true},
        {"elm1", true}, {std::string("\x11\x22\x33\x44"), false}, {"IST\x12", false}, {" abc", false},
        {"ab-c", false}, {"\xC3\xA9t\xC3", false}, {std::string("ab\0c", 4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(plain_chunk_id(c.id), c.carried);
        RiffImage wav;
        wav.chunk("fmt ", STEREO16).chunk("data", Bytes(8, 0));
        // The chunk declares 40 bytes but only 5 follow. Padding is off so that the file ends with
        // those 5.
        wav.chunk(c.id, Bytes{'a', 'b', 'c', 'd', 'e'}, 40, false);
        const WavScan scan = scan_bytes(wav.bytes());
        // The whole chunk is carried whatever its id.
        RiffImage whole;
        whole.chunk("fmt ", STEREO16).chunk("data", Bytes(8, 0)).chunk(c.id, Bytes{'a', 'b', 'c', 'd', 'e'});
        EXPECT_EQ(scan_bytes(whole.bytes()).extra_chunks.size(), 1u);
        if (c.carried) {
            ASSERT_EQ(scan.extra_chunks.size(), 1u);
            EXPECT_EQ(scan.extra_chunks[0].id, c.id);
            EXPECT_EQ(scan.extra_chunks[0].bytes, (Bytes{'a', 'b', 'c', 'd', 'e'}));
            EXPECT_EQ(scan.uncarried_tail_bytes, 0);
        } else {
            EXPECT_TRUE(scan.extra_chunks.empty());
            // The 8 bytes of the header are counted along with the 5 bytes that follow it.
            EXPECT_EQ(scan.uncarried_tail_bytes, 8 + 5);
        }
        // The audio lies before the damaged chunk, so its 8 bytes give 2 frames in either case.
        EXPECT_EQ(scan.frames, 2);
    }
}

TEST_F(WavReader, FmtErrorsEndTheScanAtOnce) {
    // Cut to 12 bytes, the payload lacks its block align and bit depth. The valid fmt chunk after
    // it shows that a later one cannot make up for a malformed first one.
    Bytes twelve = STEREO16;
    twelve.resize(12);
    RiffImage bad_first;
    bad_first.chunk("fmt ", twelve).chunk("fmt ", STEREO16).chunk("data", Bytes(4, 0));
    EXPECT_EQ(scan_error(bad_first.bytes()), "Malformed fmt chunk");

    RiffImage ext;
    ext.chunk("fmt ", extensible_payload(3, 2, 48000, 32, 0x3)).chunk("data", Bytes(16, 0));
    const WavScan scan = scan_bytes(ext.bytes());
    // The chunk's own tag is 0xFFFE, so the float flag has to come from sub-format tag 3. Two
    // 4-byte channels make 8 bytes per frame, hence 2 frames from 16 bytes.
    EXPECT_EQ(scan.fmt, (WavFormat{48000, 2, 32, true, 0x3, true}));
    EXPECT_EQ(scan.frames, 2);
}

TEST_F(WavReader, BogusHeadersAndMissingChunksGiveTheExactTexts) {
    RiffImage other_form("AVI ");
    other_form.chunk("fmt ", STEREO16).chunk("data", Bytes(4, 0));
    RiffImage no_fmt, no_data;
    no_fmt.chunk("data", Bytes(4, 0));
    no_data.chunk("fmt ", STEREO16).chunk("junk", Bytes(4, 0));
    // Eight bytes end before the form type, so the image is too short to be recognised at all.
    Bytes eight = other_form.bytes();
    eight.resize(8);
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{}, "x.wav is not a RIFF/WAVE file"},
        {eight, "x.wav is not a RIFF/WAVE file"},
        {other_form.bytes(), "x.wav is not a RIFF/WAVE file"},
        {Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "x.wav is not a RIFF/WAVE file"},
        {no_fmt.bytes(), "x.wav: no fmt chunk"},
        {no_data.bytes(), "x.wav: no data chunk"},
        {RiffImage().bytes(), "x.wav: no fmt chunk"},
    };
    // An image with neither chunk reports the missing fmt, which shows that fmt is checked before
    // data.
    for (const auto& [bytes, message] : cases) EXPECT_EQ(scan_error(bytes), message);

    try {
        scan_wav(file("missing.wav"));
        FAIL() << "no error";
    } catch (const WavError& e) {
        // The message gives the file name without its directory, followed by the system's text for
        // a missing file.
        EXPECT_EQ(std::string(e.what()), "Cannot open missing.wav: No such file or directory");
    }
}

TEST_F(WavReader, TruncatedAndNonsenseImagesNeverFailOtherwise) {
    RiffImage wav;
    wav.chunk("fmt ", extensible_payload(1, 2, 44100, 24, 3))
        .chunk("smpl", smpl_payload(60, {{1, 9}, {2, 8}}))
        .chunk("cue ", cue_payload({{1, 3}, {2, 4}}))
        .chunk("LIST", list_payload("adtl", {{"labl", labl_body(1, "one")}}))
        .chunk("LIST", list_payload("INFO", {{"INAM", text_body("n")}}))
        .chunk("data", Bytes(60, 0x7F));
    const Bytes full = wav.bytes();
    // The prefixes run from an empty file up to and including the full image, so each field and
    // header is cut at every possible place.
    for (size_t n = 0; n <= full.size(); ++n) {
        const Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        try {
            const WavData data = read_wav_source(std::make_shared<MemorySource>(prefix), "x.wav");
            // A prefix that can be read must have kept the whole fmt chunk, so it has both
            // channels however little audio is left.
            EXPECT_EQ(data.samples.channels(), 2);
        } catch (const WavError&) {
        }
    }
    // Every byte flipped in turn: a result or a WavError, nothing else.
    for (size_t i = 0; i < full.size(); ++i) {
        Bytes bent = full;
        // XOR with a nonzero value always changes the byte. Here it inverts four bits, which bends
        // ids, sizes and counts alike.
        bent[i] ^= 0xA5;
        try {
            read_wav_source(std::make_shared<MemorySource>(bent), "x.wav");
        } catch (const WavError&) {
        }
    }
}

TEST_F(WavReader, TooManyChunksIsRefused) {
    RiffImage wav;
    wav.chunk("fmt ", STEREO16);
    // The filler alone reaches the limit, so the fmt and data chunks take the total past it. The
    // filler chunks are empty and cost 8 bytes each.
    for (int64_t i = 0; i < WAV_MAX_CHUNKS; ++i) wav.chunk("junk", {});
    wav.chunk("data", Bytes(4, 0));
    EXPECT_EQ(scan_error(wav.bytes()), "x.wav has more than 100000 chunks");
}

TEST_F(WavReader, DecodesEveryWidth) {
    auto one = [](const Bytes& raw, int bits, bool is_float) { return _decode_pcm(raw, bits, is_float); };
    // 8-bit samples are unsigned with silence at 128, so 255 becomes (255 - 128) / 128 =
    // 0.9921875.
    EXPECT_EQ(one({0x00, 0x80, 0xFF}, 8, false), (std::vector<float>{-1.0f, 0.0f, 0.9921875f}));
    EXPECT_EQ(one({0x00, 0x80}, 16, false), (std::vector<float>{-1.0f}));
    // The bytes 00 00 80 form the code 0x800000, which must be sign-extended to -8388608 and so
    // reads as exactly -1.
    EXPECT_EQ(one({0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x01}, 24, false),
              (std::vector<float>{-1.0f, 8388607.0f / 8388608.0f}));  // the trailing byte is ignored
    EXPECT_EQ(one({0x00, 0x00, 0x00, 0x80}, 32, false), (std::vector<float>{-1.0f}));
    Bytes f64(8);
    const double d = 1.5;
    std::memcpy(f64.data(), &d, 8);
    EXPECT_EQ(one(f64, 64, true), (std::vector<float>{1.5f}));
    Bytes f32(4);
    const float big = 3.0f;  // nothing is clipped
    std::memcpy(f32.data(), &big, 4);
    EXPECT_EQ(one(f32, 32, true), (std::vector<float>{3.0f}));
}

TEST_F(WavReader, ReadRefusesWidthsTheScanAccepts) {
    struct Case {
        Bytes fmt;
        std::string message;
    };
    // The 20-bit case passes a block align of 6, two 3-byte containers, since the computed 5 would
    // not describe whole containers. The last case needs an explicit 0 for the same parameter.
    const Case cases[] = {
        {fmt_payload(1, 2, 44100, 20, 6), "Unsupported PCM bit depth: 20"},
        {fmt_payload(3, 1, 44100, 16), "Unsupported float bit depth: 16"},
        {fmt_payload(1, 1, 44100, 0, 0), "Unsupported PCM bit depth: 0"},
    };
    for (const Case& c : cases) {
        RiffImage wav;
        wav.chunk("fmt ", c.fmt).chunk("data", Bytes(12, 0));
        const auto path = wav.save(file("odd.wav"));
        // The scan must pass first, so that the error below can only come from the reading step.
        EXPECT_NO_THROW(scan_wav(path));
        try {
            read_wav(path);
            ADD_FAILURE() << c.message;
        } catch (const WavError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST_F(WavReader, ZeroFramesReadAsAnEmptyBlockWithItsChannels) {
    RiffImage wav;
    wav.chunk("fmt ", fmt_payload(1, 3, 44100, 24)).chunk("data", {});
    // With no samples to count channels from, the 3 has to come from the fmt chunk.
    const WavData data = read_wav(wav.save(file("empty.wav")));
    EXPECT_EQ(data.samples.channels(), 3);
    EXPECT_EQ(data.samples.frames(), 0);
}

TEST_F(WavReader, ReadDecodesLongFilesAcrossSteps) {
    // More frames than one decode step, 24-bit mono, a ramp of codes.
    const int64_t frames = 1500000;
    Bytes data;
    data.reserve(static_cast<size_t>(frames * 3));
    for (int64_t i = 0; i < frames; ++i) {
        // The ramp stays below 24 bits, as 7 * 1499999 is 10499993, but it passes 0x800000 on the
        // way, so the later frames hold negative samples.
        const auto code = static_cast<uint32_t>((i * 7) & 0xFFFFFF);
        data.push_back(static_cast<uint8_t>(code));
        data.push_back(static_cast<uint8_t>(code >> 8));
        data.push_back(static_cast<uint8_t>(code >> 16));
    }
    RiffImage wav;
    wav.chunk("fmt ", fmt_payload(1, 1, 44100, 24)).chunk("data", data);
    const WavData out = read_wav(wav.save(file("ramp.wav")));
    ASSERT_EQ(out.samples.frames(), frames);
    for (int64_t i : {int64_t{0}, int64_t{1398101}, frames - 1}) {
        int32_t code = static_cast<int32_t>((i * 7) & 0xFFFFFF);
        // Repeats the sign extension by hand. Frame 1398101 has code 9786707, which becomes
        // 9786707 - 16777216 = -6990509.
        if (code & 0x800000) code -= 16777216;
        EXPECT_EQ(out.samples.at(0, i), static_cast<float>(code) / 8388608.0f) << i;
    }
}

TEST_F(WavReader, HugeChunksStayInTheFileByReference) {
    const int64_t big = WAV_CHUNK_MEMORY_CAP + 1001;
    Bytes comment(static_cast<size_t>(big), 'x');
    // A different last byte shows whether the parser reached the end of the comment or stopped
    // early.
    comment.back() = 'K';
    const Bytes info = list_payload("INFO", {{"INAM", text_body("Kept")}, {"ICMT", comment}});
    RiffImage wav;
    wav.chunk("fmt ", STEREO16).chunk("LIST", info).chunk("tiny", Bytes{5}).chunk("data", Bytes(4, 0));
    const auto path = wav.save(file("big.wav"));
    const WavScan scan = scan_wav(path);
    ASSERT_EQ(scan.extra_chunks.size(), 2u);
    const WavChunk& list = scan.extra_chunks[0];
    ASSERT_TRUE(list.ref);
    EXPECT_TRUE(list.bytes.empty());
    EXPECT_EQ(list.size(), static_cast<int64_t>(info.size()));
    // The reference points at the payload, behind the RIFF header, the fmt chunk and the 8-byte
    // LIST header.
    EXPECT_EQ(list.ref->offset, 12 + 24 + 8);
    EXPECT_EQ(list.head(4), "INFO");
    // The parsers read the list whole, up to the comment's last byte.
    ASSERT_EQ(scan.info.size(), 2u);
    EXPECT_EQ(scan.info[0], (InfoField{"INAM", "Kept"}));
    EXPECT_EQ(scan.info[1].value.size(), comment.size());
    EXPECT_EQ(scan.info[1].value.back(), 'K');
    // Size decides for each chunk by itself: the one-byte chunk in the same file is still held in
    // memory.
    EXPECT_FALSE(scan.extra_chunks[1].ref);
    EXPECT_EQ(scan.frames, 1);
    // The reference reads the scanned file even after its path was replaced.
    std::filesystem::remove(path);
    // The new file at this path is only 12 bytes long, so opening the path again could not supply
    // the list that starts at offset 44.
    RiffImage().save(path);
    EXPECT_EQ(list.load(), info);
}

// A cue or adtl chunk too large to read whole refuses the file rather than opening it
// with part of its markers, which a save after an edit would lose. Other chunks of
// that size, a LIST of another type among them, are carried without being read.
TEST_F(WavReader, AMarkerChunkBeyondTheParseCapIsRefused) {
    // Writes a file whose single large chunk is 2 bytes over the parse cap, followed by a small
    // data chunk. For a LIST the type names the file, so that the list cases do not share a path.
    const auto huge_file = [&](std::string_view id, std::string_view list_type) {
        const auto path = file(std::string(id == "LIST" ? list_type : id) + ".wav");
        RiffImage head;
        head.chunk("fmt ", fmt_payload(1, 1, 44100, 8));
        Bytes header;
        text(header, id);
        // The size includes the list type, which is why its length is subtracted when the file is
        // stretched below.
        u32(header, static_cast<uint32_t>(WAV_METADATA_PARSE_CAP + 2));
        text(header, list_type);
        head.raw(header).save(path);
        // The payload is a hole in the file: the test writes no 64 MB.
        std::filesystem::resize_file(path, head.bytes().size() + WAV_METADATA_PARSE_CAP + 2 - list_type.size());
        // Append mode keeps the stretched file and writes at its end. The length is given because
        // the text contains zero bytes: 8 bytes of header and two 8-bit samples.
        std::ofstream(path, std::ios::binary | std::ios::app).write("data\x02\0\0\0\x80\x80", 10);
        return path;
    };
    // An INFO list is refused at this size as well, not only the two kinds that hold markers.
    for (const auto& [id, type] : {std::pair{"cue ", ""}, std::pair{"LIST", "adtl"}, std::pair{"LIST", "INFO"}}) {
        SCOPED_TRACE(std::string(id) + type);
        try {
            scan_wav(huge_file(id, type));
            ADD_FAILURE() << "opened";
        } catch (const WavError& e) {
            EXPECT_NE(std::string(e.what()).find("chunk of 67108866 bytes is too large to read"), std::string::npos)
                << e.what();
        }
    }
    const WavScan other = scan_wav(huge_file("LIST", "wavl"));
    // Finding both samples proves that the walk stepped over the whole payload to the data chunk
    // behind it.
    EXPECT_EQ(other.frames, 2);
    ASSERT_EQ(other.extra_chunks.size(), 1u);
    EXPECT_TRUE(other.extra_chunks[0].ref);
}

TEST_F(WavReader, FileAndMemoryScansAgree) {
    RiffImage wav;
    wav.chunk("fmt ", fmt_payload(3, 1, 96000, 32)).chunk("cue ", cue_payload({{4, 2}})).chunk("data", Bytes(8, 0));
    // Both scans get the same bytes, so a difference can only come from the way the source is
    // read.
    const WavScan a = scan_wav(wav.save(file("f.wav")));
    const WavScan b = scan_bytes(wav.bytes());
    EXPECT_EQ(a.fmt, b.fmt);
    EXPECT_EQ(a.data_offset, b.data_offset);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.cues, b.cues);
    ASSERT_EQ(a.extra_chunks.size(), b.extra_chunks.size());
    EXPECT_EQ(a.extra_chunks[0].bytes, b.extra_chunks[0].bytes);
}

// A block align too small to hold one frame (4 for three 24-bit channels) is passed
// over and the packed frames are read; one larger than a packed frame that is no
// layout of containers stays refused.
TEST_F(WavReader, BlockAlignTooSmallForAFrameIsIgnoredAndFramesReadPacked) {
    // A packed frame is 3 * 3 = 9 bytes, so these 18 bytes hold 2 frames. Dividing by the declared
    // block align of 4 would give 4 frames instead.
    Bytes data;
    const int32_t codes[2][3] = {{-8388608, 1, 8388607}, {4194304, -2, 0}};
    for (const auto& frame : codes)
        for (const int32_t code : frame)
            for (int i = 0; i < 3; ++i) data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(code) >> (8 * i)));
    RiffImage wav;
    wav.chunk("fmt ", fmt_payload(1, 3, 48000, 24, 4)).chunk("data", data);
    const WavData read = read_wav(wav.save(file("align4.wav")));
    ASSERT_EQ(read.samples.channels(), 3);
    ASSERT_EQ(read.samples.frames(), 2);
    for (int f = 0; f < 2; ++f)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(read.samples.at(c, f), static_cast<float>(codes[f][c] / 8388608.0)) << c << "," << f;

    RiffImage wide;
    // 11 bytes are more than the 9 of a packed frame but cannot be split evenly among 3 channels.
    wide.chunk("fmt ", fmt_payload(1, 3, 48000, 24, 11)).chunk("data", Bytes(24, 0));
    EXPECT_EQ(scan_error(wide.bytes()), "Unsupported fmt chunk: block align 11 does not match 3 channels of 24-bit samples");
}
