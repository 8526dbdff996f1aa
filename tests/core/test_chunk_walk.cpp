// The codec's top-level chunk walk: where each chunk starts, what its header
// declares, how much of it is present, and the refusals.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/wav_codec/byte_source.h"
#include "helpers_dsp/wav_codec/chunk_layout.h"
#include "helpers_dsp/wav_codec/chunk_walk.h"
#include "helpers_dsp/wav_codec/wav_format.h"
#include "test_wav_fixtures.h"

using namespace pellisar;
using namespace wav_fixture;

namespace {

std::vector<RiffChunk> walk_all(const Bytes& image, uint32_t* riff_size = nullptr) {
    std::vector<RiffChunk> seen;
    const MemorySource source(image);
    const uint32_t declared = walk_riff_chunks(source, "t.wav", [&](const RiffChunk& chunk) {
        seen.push_back(chunk);
        return ChunkWalkStep::next;
    });
    if (riff_size) *riff_size = declared;
    return seen;
}

std::string walk_error(const Bytes& image) {
    try {
        walk_all(image);
    } catch (const WavError& e) {
        return e.what();
    }
    return "";
}

constexpr int64_t HUGE_SOURCE_BYTES = int64_t{9} << 29;  // 4.5 GiB

// 4.5 GiB: a RIFF header and a data chunk declaring `data_size`, then zeros (read as
// empty chunks behind a data chunk whose size was written), without the disk space.
class HugeSource final : public ByteSource {
public:
    explicit HugeSource(uint32_t data_size) : _head(RiffImage().chunk("data", {}, data_size).bytes()) {}
    int64_t size() const override { return HUGE_SOURCE_BYTES; }
    void read_at(int64_t offset, void* dst, size_t n) const override {
        auto* out = static_cast<uint8_t*>(dst);
        for (size_t i = 0; i < n; ++i) {
            const int64_t at = offset + static_cast<int64_t>(i);
            out[i] = at < static_cast<int64_t>(_head.size()) ? _head[static_cast<size_t>(at)] : 0;
        }
    }

private:
    Bytes _head;
};

// A chunk as a walk visits it: its id, size and whether it runs to the end.
struct ChunkWalkVisit {
    std::string id;
    int64_t size;
    bool runs_to_end;
    bool operator==(const ChunkWalkVisit&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ChunkWalkVisit& v) {
    return out << v.id << " of " << v.size << (v.runs_to_end ? " to the end" : "");
}

// A chunk as a walk visits it: where its payload starts, its size and whether its pad
// byte was missing.
struct PaddedChunkVisit {
    std::string id;
    int64_t offset;
    int64_t size;
    bool pad_missing;
    bool operator==(const PaddedChunkVisit&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PaddedChunkVisit& v) {
    return out << v.id << " at " << v.offset << " of " << v.size << (v.pad_missing ? " without its pad" : "");
}

}  // namespace

// The largest size a data chunk can state and still mean it: behind it the walk
// reads the rest as chunks and is refused for the file's size.
TEST(ChunkWalk, AFileLargerThanFourGigabytesIsRefusedForItsSize) {
    try {
        walk_riff_chunks(HugeSource(0xFFFFFFFE), "huge.wav", [](const RiffChunk&) { return ChunkWalkStep::next; });
        ADD_FAILURE() << "walked a file past 4 GiB";
    } catch (const WavError& e) {
        EXPECT_STREQ(e.what(), "huge.wav is larger than 4 GiB, more than a WAV file's 32-bit sizes can describe");
    }
}

// A streaming recorder's unknown size on a file past 4 GiB: one data chunk holding
// everything after its header, and nothing behind the 4 GiB mark walked as chunks.
TEST(ChunkWalk, AnUnknownDataSizePastFourGigabytesHoldsTheRestOfTheFile) {
    std::vector<RiffChunk> seen;
    walk_riff_chunks(HugeSource(WAV_DATA_SIZE_UNKNOWN), "huge.wav", [&](const RiffChunk& chunk) {
        seen.push_back(chunk);
        return ChunkWalkStep::next;
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, "data");
    EXPECT_EQ(seen[0].offset, 20);
    EXPECT_EQ(seen[0].declared_size, WAV_DATA_SIZE_UNKNOWN);
    EXPECT_EQ(seen[0].size, HUGE_SOURCE_BYTES - 20);
    EXPECT_TRUE(seen[0].runs_to_end);
}

// A data chunk whose size was never written holds the rest of the file whatever its
// bytes look like; what follows a written size, or an empty chunk of another id, is
// walked as chunks.
TEST(ChunkWalk, ADataSizeNeverWrittenEndsTheWalkWithTheRestOfTheFile) {
    // Audio that reads as chunk headers: an odd-sized chunk (whose pad byte is audio
    // too), samples, a tag chunk and an INFO list.
    Bytes audio;
    text(audio, "junk");
    u32(audio, 3);
    audio.insert(audio.end(), 3, 0x55);
    for (int i = 0; i < 40; ++i) u16(audio, static_cast<uint32_t>(i * 1297));
    text(audio, "id3 ");
    u32(audio, 6);
    text(audio, "ID3tag");
    text(audio, "LIST");
    u32(audio, 4);
    text(audio, "INFO");
    const auto audio_bytes = static_cast<int64_t>(audio.size());
    Bytes written = {'a', 'b', 'c', 'd'};
    const Bytes next = RiffImage("WAVE").chunk("next", Bytes(2, 9)).bytes();
    written.insert(written.end(), next.begin() + RIFF_HEADER_SIZE, next.end());

    struct Case {
        const char* what;
        int64_t declared;
        Bytes after_header;
        std::vector<ChunkWalkVisit> visits;  // after fmt
    };
    const Case cases[] = {
        {"size 0", 0, audio, {{"data", audio_bytes, true}}},
        {"size unknown", WAV_DATA_SIZE_UNKNOWN, audio, {{"data", audio_bytes, true}}},
        {"size 0 and one byte", 0, Bytes{7}, {{"data", 1, true}}},
        {"size 0 at the very end", 0, {}, {{"data", 0, false}}},
        {"size unknown at the very end", WAV_DATA_SIZE_UNKNOWN, {}, {{"data", 0, false}}},
        {"a written size", 4, written, {{"data", 4, false}, {"next", 2, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes image = RiffImage()
                                .chunk("fmt ", fmt_payload(1, 2, 48000, 16))
                                .chunk("data", c.after_header, c.declared, false)
                                .bytes();
        const std::vector<RiffChunk> chunks = walk_all(image);
        ASSERT_GE(chunks.size(), 2u);
        EXPECT_EQ(chunks[0].id, "fmt ");
        EXPECT_FALSE(chunks[0].runs_to_end);
        std::vector<ChunkWalkVisit> visits;
        for (size_t i = 1; i < chunks.size(); ++i)
            visits.push_back({chunks[i].id, chunks[i].size, chunks[i].runs_to_end});
        EXPECT_EQ(visits, c.visits);
        EXPECT_EQ(chunks[1].offset, 44);
        EXPECT_EQ(chunks[1].declared_size, static_cast<uint32_t>(c.declared));
    }

    // The walk ends after such a chunk even when the visitor asks for more; the id is
    // matched exactly, and a zero-size chunk of another id is an empty chunk.
    const Bytes image = RiffImage().chunk("DATA", {}, 0).chunk("none", {}).chunk("data", {}, 0).raw(audio).bytes();
    std::vector<std::string> ids;
    for (const RiffChunk& chunk : walk_all(image)) ids.push_back(chunk.id + (chunk.runs_to_end ? " to end" : ""));
    EXPECT_EQ(ids, (std::vector<std::string>{"DATA", "none", "data to end"}));
}

TEST(ChunkWalk, VisitsEachChunkWithOffsetDeclaredAndClampedSize) {
    Bytes image = RiffImage()
                      .chunk("fmt ", fmt_payload(1, 2, 48000, 16))
                      .chunk("odd ", Bytes(3, 7))        // padded to 4
                      .chunk("data", Bytes(8, 1))
                      .chunk("tail", Bytes(4, 2), 1000)  // declares more than is there
                      .bytes();
    image[4] = 0x34;  // the RIFF size is reported, never trusted
    image[5] = 0x12;
    uint32_t riff_size = 0;
    const std::vector<RiffChunk> chunks = walk_all(image, &riff_size);
    EXPECT_EQ(riff_size, 0x1234u);
    ASSERT_EQ(chunks.size(), 4u);
    struct Expect {
        const char* id;
        int64_t offset;
        uint32_t declared;
        int64_t size;
    };
    const Expect want[] = {{"fmt ", 20, 16, 16}, {"odd ", 44, 3, 3}, {"data", 56, 8, 8}, {"tail", 72, 1000, 4}};
    for (size_t i = 0; i < chunks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chunks[i].id, want[i].id);
        EXPECT_EQ(chunks[i].offset, want[i].offset);
        EXPECT_EQ(chunks[i].declared_size, want[i].declared);
        EXPECT_EQ(chunks[i].size, want[i].size);
    }
}

TEST(ChunkWalk, EndsAtAPartialHeaderAndOnStop) {
    const Bytes image = RiffImage().chunk("aaaa", Bytes(2)).chunk("bbbb", Bytes(2)).raw(Bytes(7, 0)).bytes();
    EXPECT_EQ(walk_all(image).size(), 2u);

    std::vector<std::string> ids;
    walk_riff_chunks(MemorySource(image), "t.wav", [&](const RiffChunk& chunk) {
        ids.push_back(chunk.id);
        return ChunkWalkStep::stop;
    });
    EXPECT_EQ(ids, std::vector<std::string>{"aaaa"});

    EXPECT_TRUE(walk_all(RiffImage().bytes()).empty());
}

TEST(ChunkWalk, AChunkDeclaringFourGigabytesIsClampedNotWrapped) {
    const Bytes image = RiffImage().chunk("big ", Bytes(6), 0xFFFFFFFFu).bytes();
    const std::vector<RiffChunk> chunks = walk_all(image);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].declared_size, 0xFFFFFFFFu);
    EXPECT_EQ(chunks[0].size, 6);
}

TEST(ChunkWalk, RefusesWhatIsNotRiffWaveAndEndlessChunkLists) {
    EXPECT_EQ(walk_error(Bytes{'R', 'I', 'F', 'F'}), "t.wav is not a RIFF/WAVE file");
    EXPECT_EQ(walk_error(RiffImage("AVI ").bytes()), "t.wav is not a RIFF/WAVE file");
    Bytes rifx = RiffImage().bytes();
    rifx[3] = 'X';
    EXPECT_EQ(walk_error(rifx), "t.wav is not a RIFF/WAVE file");

    RiffImage many;
    for (int64_t i = 0; i <= WAV_MAX_CHUNKS; ++i) many.chunk("junk", {});
    EXPECT_EQ(walk_error(many.bytes()), "t.wav has more than " + std::to_string(WAV_MAX_CHUNKS) + " chunks");
}

// Some writers leave out the pad byte after an odd payload: where the header after the
// pad byte can be no chunk's but the one in its place names a chunk such files hold,
// the next chunk is read from there, and the odd chunk says its pad was missing.
// Everywhere else the walk keeps the pad byte, whatever its value.
TEST(ChunkWalk, APadByteLeftOutIsNoticedWhereTheNextHeaderStands) {
    const Bytes info = list_payload("INFO", {{"INAM", text_body("Hello")}});
    const Bytes audio(1001, 0x80);
    const Bytes xml(7, 'x');
    // A data chunk of unknown size, a recorder's: it fits no size, and holds the rest.
    const Bytes recording(40, 0x11);
    const Bytes note = {'a', 'b', 'c'};
    const Bytes audio16(4000, 1);
    struct Case {
        const char* what;
        Bytes image;
        std::vector<PaddedChunkVisit> visits;  // after fmt, at 20
    };
    const RiffImage with_fmt = RiffImage().chunk("fmt ", fmt_payload(1, 1, 8000, 8));
    const std::vector<Case> cases = {
        {"pad present", RiffImage(with_fmt).chunk("data", audio).chunk("LIST", info).bytes(),
         {{"data", 44, 1001, false}, {"LIST", 1054, 18, false}}},
        {"pad missing before LIST", RiffImage(with_fmt).chunk("data", audio, -1, false).chunk("LIST", info).bytes(),
         {{"data", 44, 1001, true}, {"LIST", 1053, 18, false}}},
        {"pad missing before data",
         RiffImage(with_fmt).chunk("LIST", info).chunk("iXML", xml, -1, false).chunk("data", Bytes(1000, 1)).bytes(),
         {{"LIST", 44, 18, false}, {"iXML", 70, 7, true}, {"data", 85, 1000, false}}},
        {"pad missing at the end", RiffImage(with_fmt).chunk("LIST", info).chunk("data", audio, -1, false).bytes(),
         {{"LIST", 44, 18, false}, {"data", 70, 1001, false}}},
        {"pad missing before a recording's data of unknown size",
         RiffImage(with_fmt).chunk("iXML", xml, -1, false).chunk("data", recording, WAV_DATA_SIZE_UNKNOWN).bytes(),
         {{"iXML", 44, 7, true}, {"data", 59, 40, false}}},
        // A pad byte of another value than 0 before a good header: the header counts.
        {"a pad byte that is printable",
         RiffImage(with_fmt).chunk("iXML", xml, -1, false).raw({'L'}).chunk("LIST", info).bytes(),
         {{"iXML", 44, 7, false}, {"LIST", 60, 18, false}}},
        // Neither place reads as a header: the pad byte is taken as there, as always.
        {"no header in either place",
         RiffImage(with_fmt).chunk("iXML", xml, -1, false).raw(Bytes(12, 0xEE)).bytes(),
         {{"iXML", 44, 7, false}, {std::string(4, '\xEE'), 60, 3, false}}},
        // Pad bytes that are there, of any value, before what no rule of the walk reads
        // as a header: the header after the pad counts, and none made of the pad byte.
        {"a 0x20 pad byte before a data chunk cut short",
         RiffImage(with_fmt).chunk("note", note, -1, false).raw({0x20}).chunk("data", audio16, 0x01000002).bytes(),
         {{"note", 44, 3, false}, {"data", 56, 4000, false}}},
        {"a 0x20 pad byte before a chunk whose id ends in 0x01",
         RiffImage(with_fmt)
             .chunk("note", note, -1, false)
             .raw({0x20})
             .chunk("abc\x01", Bytes(2, 'x'))
             .chunk("data", audio16)
             .bytes(),
         {{"note", 44, 3, false}, {"abc\x01", 56, 2, false}, {"data", 66, 4000, false}}},
        {"an 'A' pad byte before 7 trailing bytes",
         RiffImage(with_fmt)
             .chunk("data", audio16)
             .chunk("note", note, -1, false)
             .raw({'A', 'b', 'c', 'd', 0, 0, 0, 0})
             .bytes(),
         {{"data", 44, 4000, false}, {"note", 4052, 3, false}}},
        // A missing pad byte before the audio of a copy that stopped: the data chunk
        // is read where it stands, its audio as far as it goes.
        {"pad missing before a data chunk cut short",
         RiffImage(with_fmt).chunk("iXML", xml, -1, false).chunk("data", audio16, 100000).bytes(),
         {{"iXML", 44, 7, true}, {"data", 59, 4000, false}}},
        {"pad missing before an empty JUNK chunk at the end",
         RiffImage(with_fmt).chunk("iXML", xml, -1, false).chunk("JUNK", {}).bytes(),
         {{"iXML", 44, 7, true}, {"JUNK", 59, 0, false}}},
        // Before a chunk no writer's files are known to hold, a missing pad cannot be
        // told from a pad byte that begins the next header: the pad byte is skipped.
        {"pad missing before a chunk of an unknown id",
         RiffImage(with_fmt)
             .chunk("iXML", xml, -1, false)
             .chunk("abcd", {'w', 'x', 'y', 'z'})
             .chunk("data", Bytes(1000, 1))
             .bytes(),
         {{"iXML", 44, 7, false}, {"bcd\x04", 60, 1011, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<RiffChunk> chunks = walk_all(c.image);
        ASSERT_FALSE(chunks.empty());
        EXPECT_EQ(chunks[0].id, "fmt ");
        std::vector<PaddedChunkVisit> visits;
        for (size_t i = 1; i < chunks.size(); ++i)
            visits.push_back({chunks[i].id, chunks[i].offset, chunks[i].size, chunks[i].pad_missing});
        EXPECT_EQ(visits, c.visits);
        for (size_t i = 1; i < chunks.size(); ++i)
            EXPECT_EQ(chunks[i].offset, chunks[i - 1].next_header() + 8) << chunks[i].id;
    }
}
