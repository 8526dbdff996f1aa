// Files whose writer left out the pad byte after an odd-sized chunk, through every
// reader of the one chunk walk: opened and saved, tagged by NKS Tags, listed by the RIFF
// Reader. Each keeps its LIST/INFO with INAM "Hello", and no chunk appears that was made
// of a header read one byte late ("IST" and a size byte, "ata" and a size byte).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "helpers_dsp/wav_codec/wav_reader.h"
#include "nks_tags/payload/nks_file.h"
#include "nodes/open_document.h"
#include "nodes/save_document.h"
#include "riff_fixtures.h"
#include "riff_reader/report/parse_riff.h"
#include "temp_dir.h"

namespace {

using namespace pellisar;
using namespace riff_fixtures;
namespace fs = std::filesystem;

const std::string HELLO_INFO = "INFO" + std::string("INAM") + u32le(6) + std::string("Hello\0", 6);
const std::string ODD_AUDIO(1001, '\x80');  // 8-bit mono: 1001 frames
const std::string EVEN_AUDIO(1000, '\x80');
const std::string ODD_XML = "<BWFXML/>";

struct PadLayout {
    const char* what;
    std::vector<Chunk> chunks;
    std::string unpadded;  // the chunk whose pad byte is missing before another, or none
    int64_t frames;
};

std::vector<PadLayout> pad_layouts() {
    const std::string fmt = fmt_body(1, 1, 8000, 8);
    return {
        {"pad present", {{"fmt ", fmt}, {"data", ODD_AUDIO}, {"LIST", HELLO_INFO}}, "", 1001},
        {"pad missing before LIST", {{"fmt ", fmt}, {"data", ODD_AUDIO, {}, false}, {"LIST", HELLO_INFO}}, "data", 1001},
        {"pad missing before data",
         {{"fmt ", fmt}, {"LIST", HELLO_INFO}, {"iXML", ODD_XML, {}, false}, {"data", EVEN_AUDIO}},
         "iXML",
         1000},
        {"pad missing at the end", {{"fmt ", fmt}, {"LIST", HELLO_INFO}, {"data", ODD_AUDIO, {}, false}}, "", 1001},
    };
}

std::vector<std::string> ids_in(const std::vector<Chunk>& chunks) {
    std::vector<std::string> ids;
    for (const Chunk& c : chunks) ids.push_back(c.id);
    return ids;
}

std::string body_of(const std::vector<Chunk>& chunks, const std::string& id) {
    for (const Chunk& c : chunks)
        if (c.id == id) return c.body;
    return {};
}

std::string inam_of(const fs::path& path) {
    for (const InfoField& field : scan_wav(path).info)
        if (field.key == "INAM") return field.value;
    return "(none)";
}

class MissingPadBytes : public ::testing::Test {
protected:
    fs::path file() const { return dir.path() / "hello.wav"; }
    TempDir dir;
};

// The save writes the carried chunks before the audio, each with the pad byte it
// should have had, and the audio as it was.
TEST_F(MissingPadBytes, AFileOpensAndSavesWithEveryChunk) {
    for (const PadLayout& layout : pad_layouts()) {
        SCOPED_TRACE(layout.what);
        write_bytes(file(), riff_bytes(layout.chunks));
        const WaveDocumentPtr doc = open_document(file());
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->frames(), layout.frames);
        save_document(*doc, file());

        const std::vector<ListedChunk> saved = strict_chunks(slurp(file()));
        std::vector<std::string> want = {"fmt "};
        for (const std::string& id : ids_in(layout.chunks))
            if (id != "fmt " && id != "data") want.push_back(id);
        want.push_back("data");
        EXPECT_EQ(ids_of(saved), want);
        for (const ListedChunk& chunk : saved) {
            if (chunk.id != "fmt ") {
                EXPECT_EQ(chunk.body, body_of(layout.chunks, chunk.id)) << chunk.id;
            }
        }
        EXPECT_EQ(inam_of(file()), "Hello");
    }
}

// The rewrite keeps the chunks in their order, pads the one that had no pad byte, and
// puts the tag chunk last.
TEST_F(MissingPadBytes, NksTagsAreWrittenAfterEveryChunk) {
    for (const PadLayout& layout : pad_layouts()) {
        SCOPED_TRACE(layout.what);
        write_bytes(file(), riff_bytes(layout.chunks));
        NksTags tags;
        tags.vendor = "Talvenmark";
        write_nks(file(), tags);

        const std::vector<ListedChunk> written = strict_chunks(slurp(file()));
        std::vector<std::string> want = ids_in(layout.chunks);
        want.push_back("id3 ");
        EXPECT_EQ(ids_of(written), want);
        for (size_t i = 0; i < std::min(written.size(), layout.chunks.size()); ++i)
            EXPECT_EQ(written[i].body, layout.chunks[i].body) << written[i].id;
        EXPECT_EQ(inam_of(file()), "Hello");
        EXPECT_EQ(read_nks(file()).vendor, "Talvenmark");
    }
}

// The report lists every chunk where it stands and says which pad byte was missing; a
// last chunk without its pad byte is no irregularity.
TEST_F(MissingPadBytes, TheRiffReaderListsEveryChunkAndSaysWhichPadWasMissing) {
    const std::string missing_pad = "⚠ Pad byte missing";
    for (const PadLayout& layout : pad_layouts()) {
        SCOPED_TRACE(layout.what);
        write_bytes(file(), riff_bytes(layout.chunks));
        const riff::Node root = riff::parse_riff(file());
        std::vector<std::string> labels;
        std::vector<std::string> want;
        for (const std::string& id : ids_in(layout.chunks)) want.push_back("<" + id.substr(0, id.find(' ')) + ">");
        for (const riff::Node& row : root.children) {
            labels.push_back(row.label);
            const auto pad_row = std::find_if(row.children.begin(), row.children.end(),
                                              [&](const riff::Node& r) { return r.label == missing_pad; });
            const bool unpadded = row.label == "<" + layout.unpadded + ">";
            EXPECT_EQ(pad_row != row.children.end(), unpadded) << row.label;
            if (pad_row != row.children.end()) {
                EXPECT_EQ(pad_row->kind, riff::NodeKind::warn);
            }
            if (row.label == "<LIST>") {
                ASSERT_EQ(row.children.size(), 1u);
                EXPECT_EQ(row.children[0].label, "<INAM>");
                EXPECT_EQ(row.children[0].value, "Hello");
            }
        }
        EXPECT_EQ(labels, want);
    }
}

// A chunk cut short after a missing pad byte stands nowhere a header can be read from:
// the walk reads one byte late as ever. The codec leaves the misread chunk out, and NKS
// Tags refuses to write it back rather than write a chunk made of the bytes it misread.
TEST_F(MissingPadBytes, AMisreadChunkIsNeverWrittenBack) {
    const std::string cut_list = "LIST" + u32le(18) + HELLO_INFO.substr(0, 10);
    const std::string bytes = riff_bytes({{"fmt ", fmt_body(1, 1, 8000, 8)}, {"data", ODD_AUDIO, {}, false}}) + cut_list;
    write_bytes(file(), bytes);
    EXPECT_EQ(scan_wav(file()).frames, 1001);
    try {
        write_nks(file(), NksTags{});
        ADD_FAILURE() << "a chunk read one byte late was written back";
    } catch (const NksError& e) {
        EXPECT_EQ(std::string(e.what()), "hello.wav: its \"IST\\x12\" chunk declares 1224736768 bytes, but only 9 are "
                                         "left in the file, and its id is none a writer gives a chunk; NKS Tags does "
                                         "not write back bytes that only read as a chunk, so the file was left as it "
                                         "is.");
    }
    EXPECT_EQ(slurp(file()), bytes);
}

}  // namespace
