// The codec's top-level chunk walk: where each chunk starts, what its header
// declares, how much of it is present, and the refusals.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/wav_codec/byte_source.h"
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

// 4.5 GiB: a RIFF header and a data chunk of the largest declarable size, then zeros
// (read as empty chunks), without the disk space.
class HugeSource final : public ByteSource {
public:
    HugeSource() : _head(RiffImage().raw(Bytes{'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF}).bytes()) {}
    int64_t size() const override { return int64_t{9} << 29; }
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

}  // namespace

TEST(ChunkWalk, AFileLargerThanFourGigabytesIsRefusedForItsSize) {
    try {
        walk_riff_chunks(HugeSource(), "huge.wav", [](const RiffChunk&) { return ChunkWalkStep::next; });
        ADD_FAILURE() << "walked a file past 4 GiB";
    } catch (const WavError& e) {
        EXPECT_STREQ(e.what(), "huge.wav is larger than 4 GiB, more than a WAV file's 32-bit sizes can describe");
    }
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
