// Files whose writer left out the pad byte after an odd-sized chunk, and files whose
// pad bytes are all there with any value, through every reader of the one chunk walk:
// opened and saved, tagged by NKS Tags, listed by the RIFF Reader. Each keeps its
// LIST/INFO with INAM "Hello"; no chunk appears that was made of a header read one byte
// late ("IST" and a size byte, "ata" and a size byte) or one byte early (the pad byte
// and three id bytes), and a file whose pads are there reads as if every pad were
// skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "common/printable_name.h"
#include "helpers_dsp/wav_codec/byte_source.h"
#include "helpers_dsp/wav_codec/chunk_walk.h"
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
const std::string AUDIO_16(4000, '\x01');  // 16-bit mono: 2000 frames
// A data chunk whose copy stopped: it declares 0x01000002 bytes, 4000 are there.
const std::string CUT_AUDIO_16 = "data" + u32le(0x01000002) + AUDIO_16;

// A chunk as a file holds it, with its header and a pad byte of the given value.
std::string chunk_bytes(const std::string& id, const std::string& body, std::optional<char> pad = '\0') {
    std::string out = id + u32le(static_cast<uint32_t>(body.size())) + body;
    if (body.size() % 2 && pad) out += *pad;
    return out;
}

// "RIFF", the true size, "WAVE" and the chunks' bytes as given.
std::string riff_of(const std::string& chunks) {
    return "RIFF" + u32le(static_cast<uint32_t>(chunks.size() + 4)) + "WAVE" + chunks;
}

struct PadLayout {
    std::string what;
    std::string bytes;
    std::vector<ListedChunk> read;  // the chunks as they should be read: ids, bodies present
    std::string unpadded;           // the chunk whose pad byte is missing before another, or none
    int64_t frames;
    int64_t trailing = 0;           // bytes after the last chunk too few for a header
};

std::vector<ListedChunk> listed(const std::vector<Chunk>& chunks) {
    std::vector<ListedChunk> out;
    for (const Chunk& c : chunks) out.push_back({c.id, c.body});
    return out;
}

PadLayout layout_of(const char* what, const std::vector<Chunk>& chunks, const std::string& unpadded, int64_t frames) {
    return {what, riff_bytes(chunks), listed(chunks), unpadded, frames};
}

std::vector<PadLayout> pad_layouts() {
    const std::string fmt = fmt_body(1, 1, 8000, 8);
    const std::string fmt16 = fmt_body(1, 1, 8000, 16);
    const std::string list = chunk_bytes("LIST", HELLO_INFO);
    std::vector<PadLayout> layouts = {
        layout_of("pad present", {{"fmt ", fmt}, {"data", ODD_AUDIO}, {"LIST", HELLO_INFO}}, "", 1001),
        layout_of("pad missing before LIST", {{"fmt ", fmt}, {"data", ODD_AUDIO, {}, false}, {"LIST", HELLO_INFO}},
                  "data", 1001),
        layout_of("pad missing before data",
                  {{"fmt ", fmt}, {"LIST", HELLO_INFO}, {"iXML", ODD_XML, {}, false}, {"data", EVEN_AUDIO}}, "iXML",
                  1000),
        layout_of("pad missing at the end", {{"fmt ", fmt}, {"LIST", HELLO_INFO}, {"data", ODD_AUDIO, {}, false}}, "",
                  1001),
    };
    // Pad bytes that are there, of values some writers leave: each file reads as if
    // every pad byte were skipped.
    for (const char pad : {'\0', ' '}) {
        const std::string shown = pad ? "0x20" : "zero";
        layouts.push_back({"a " + shown + " pad byte before a data chunk cut short",
                           riff_of(chunk_bytes("fmt ", fmt16) + list + chunk_bytes("note", "abc", pad) + CUT_AUDIO_16),
                           {{"fmt ", fmt16}, {"LIST", HELLO_INFO}, {"note", "abc"}, {"data", AUDIO_16}},
                           "",
                           2000});
    }
    layouts.push_back({"a 0x20 pad byte before a whole chunk whose id ends in 0x01",
                       riff_of(chunk_bytes("fmt ", fmt16) + list + chunk_bytes("note", "abc", ' ') +
                               chunk_bytes("abc\x01", "xy") + chunk_bytes("data", AUDIO_16)),
                       {{"fmt ", fmt16}, {"LIST", HELLO_INFO}, {"note", "abc"}, {"abc\x01", "xy"}, {"data", AUDIO_16}},
                       "",
                       2000});
    layouts.push_back({"an 'A' pad byte before 7 trailing bytes",
                       riff_of(chunk_bytes("fmt ", fmt16) + list + chunk_bytes("data", AUDIO_16) +
                               chunk_bytes("note", "abc", 'A') + std::string("bcd\0\0\0\0", 7)),
                       {{"fmt ", fmt16}, {"LIST", HELLO_INFO}, {"data", AUDIO_16}, {"note", "abc"}},
                       "",
                       2000,
                       7});
    return layouts;
}

std::vector<std::string> ids_in(const std::vector<ListedChunk>& chunks) {
    std::vector<std::string> ids;
    for (const ListedChunk& c : chunks) ids.push_back(c.id);
    return ids;
}

std::string body_of(const std::vector<ListedChunk>& chunks, const std::string& id) {
    for (const ListedChunk& c : chunks)
        if (c.id == id) return c.body;
    return {};
}

std::string inam_of(const fs::path& path) {
    for (const InfoField& field : scan_wav(path).info)
        if (field.key == "INAM") return field.value;
    return "(none)";
}

// The chunk rows of a RIFF Reader report with a "⚠ Pad byte missing" row below them,
// at any depth.
void rows_with_pad_missing(const riff::Node& node, std::vector<std::string>& out) {
    for (const riff::Node& row : node.children) {
        if (row.label == "⚠ Pad byte missing") {
            out.push_back(node.label);
            EXPECT_EQ(row.kind, riff::NodeKind::warn);
        }
        rows_with_pad_missing(row, out);
    }
}

// A chunk as the always-skip walk finds it: where its payload starts, and how many of
// the bytes its header declares are there.
struct SkipChunk {
    std::string id;
    int64_t offset;
    int64_t size;
    bool cut;  // it declares more than the file holds
    bool operator==(const SkipChunk& o) const { return id == o.id && offset == o.offset && size == o.size; }
};

std::ostream& operator<<(std::ostream& out, const SkipChunk& c) {
    return out << escaped_controls(c.id) << " at " << c.offset << " of " << c.size;
}

struct SkipReading {
    std::vector<SkipChunk> chunks;
    int64_t trailing = 0;
};

// The reading of a file whose pad bytes are all there: every odd payload is followed
// by one pad byte, whatever its value; a size is clamped to the bytes left; a data
// chunk of a size never written holds the rest; fewer than 8 bytes end the walk.
SkipReading always_skip_reading(const std::string& file) {
    SkipReading reading;
    const auto length = static_cast<int64_t>(file.size());
    int64_t pos = 12;
    while (length - pos >= 8) {
        const std::string id = file.substr(static_cast<size_t>(pos), 4);
        uint32_t declared = 0;
        std::memcpy(&declared, file.data() + pos + 4, 4);
        pos += 8;
        const int64_t left = length - pos;
        int64_t size = std::min<int64_t>(declared, left);
        const bool to_end = id == "data" && (declared == 0 || declared == 0xFFFFFFFF) && left > 0;
        if (to_end) size = left;
        reading.chunks.push_back({id, pos, size, !to_end && size < int64_t{declared}});
        pos += size + (size & 1);
        if (to_end) break;
    }
    reading.trailing = std::max<int64_t>(0, length - pos);
    return reading;
}

struct GeneratedLayout {
    std::string what;
    std::string bytes;
};

// fmt, a LIST/INFO, an odd chunk, its pad byte, and what follows it; the audio comes
// before the odd chunk when what follows holds none.
std::vector<GeneratedLayout> present_pad_layouts() {
    struct Odd {
        const char* what;
        std::string id;
        std::string body;
    };
    const std::vector<Odd> odds = {
        {"a 3-byte note", "note", "abc"},
        {"a 9-byte iXML", "iXML", ODD_XML},
        {"odd audio", "data", std::string(4001, '\x02')},
    };
    struct After {
        const char* what;
        std::string bytes;  // `pad` in it stands for the pad byte's value
        bool holds_data;
    };
    const std::vector<After> afters = {
        {"a data chunk cut short", CUT_AUDIO_16, true},
        {"a whole chunk whose id ends in 0x01, then data", chunk_bytes("abc\x01", "xy") + chunk_bytes("data", AUDIO_16),
         true},
        {"a whole chunk whose id holds 0xE9, then data",
         chunk_bytes("caf\xE9", "\x01\x02\x03\x04") + chunk_bytes("data", AUDIO_16), true},
        {"a whole odd chunk with the same pad, then data",
         "odd " + u32le(5) + "12345" + "pad" + chunk_bytes("data", AUDIO_16), true},
        {"a whole data chunk", chunk_bytes("data", AUDIO_16), true},
        {"a data chunk of unknown size", "data" + u32le(0xFFFFFFFF) + AUDIO_16, true},
        {"7 trailing bytes", std::string("bcd\0\0\0\0", 7), false},
        {"7 zero bytes", std::string(7, '\0'), false},
        {"a header of 6 bytes", "LIST" + u32le(4).substr(0, 2), false},
        {"one trailing byte", "d", false},
        {"nothing", "", false},
        {"a LIST cut short by the end", "LIST" + u32le(18) + "INFOINAM", false},
        {"an unknown chunk cut short by the end", "abcd" + u32le(100) + "xyz", false},
        {"an empty JUNK chunk at the end", "JUNK" + u32le(0), false},
    };
    const std::string fmt16 = chunk_bytes("fmt ", fmt_body(1, 1, 8000, 16));
    const std::string list = chunk_bytes("LIST", HELLO_INFO);
    std::vector<GeneratedLayout> out;
    for (const char pad : {'\0', ' ', 'A', '\x01', '\xFF', 'L', 'd', 'I'}) {
        for (const Odd& odd : odds) {
            for (const After& after : afters) {
                if (odd.id == "data" && after.holds_data) continue;
                std::string follow = after.bytes;
                for (size_t at = follow.find("pad"); at != std::string::npos; at = follow.find("pad"))
                    follow.replace(at, 3, 1, pad);
                const std::string audio = after.holds_data || odd.id == "data" ? "" : chunk_bytes("data", AUDIO_16);
                char value[8];
                std::snprintf(value, sizeof value, "0x%02X", static_cast<unsigned char>(pad));
                out.push_back({std::string(odd.what) + ", pad byte " + value + ", then " + after.what,
                               riff_of(fmt16 + list + audio + chunk_bytes(odd.id, odd.body, pad) + follow)});
            }
        }
    }
    return out;
}

// The chunk rows a RIFF Reader report lists, in order, without the rows of its header
// and its end.
std::vector<std::string> chunk_rows(const riff::Node& root) {
    std::vector<std::string> rows;
    for (const riff::Node& row : root.children)
        if (row.kind == riff::NodeKind::chunk) rows.push_back(row.label);
    return rows;
}

// The label the report gives a chunk of `id` when its bytes are all ASCII; ids with
// other bytes are shown escaped, and counted only.
std::string ascii_label(const std::string& id) {
    for (char c : id)
        if (static_cast<unsigned char>(c) > 0x7F) return "";
    return "<" + id.substr(0, id.find_last_not_of(' ') + 1) + ">";
}

// A layout through the walk, the open and the save, NKS Tags and the report, at `file`.
void read_as_if_every_pad_were_skipped(const GeneratedLayout& layout, const fs::path& file) {
    const SkipReading want = always_skip_reading(layout.bytes);
    std::vector<SkipChunk> walked;
    walk_riff_chunks(MemorySource(std::span(reinterpret_cast<const uint8_t*>(layout.bytes.data()),
                                            layout.bytes.size())),
                     "t.wav", [&](const RiffChunk& chunk) {
                         EXPECT_FALSE(chunk.pad_missing) << escaped_controls(chunk.id);
                         walked.push_back({chunk.id, chunk.offset, chunk.size, false});
                         return ChunkWalkStep::next;
                     });
    EXPECT_EQ(walked, want.chunks);

    std::vector<ListedChunk> whole;  // the chunks present in full, and the audio as far as it goes
    const SkipChunk* audio = nullptr;
    bool cut_metadata = false;
    for (const SkipChunk& c : want.chunks) {
        if (c.id == "data") audio = &c;
        cut_metadata = cut_metadata || (c.cut && c.id != "data");
        whole.push_back({c.id, layout.bytes.substr(static_cast<size_t>(c.offset), static_cast<size_t>(c.size))});
    }
    ASSERT_NE(audio, nullptr);
    const int64_t frames = audio->size / 2;

    write_bytes(file, layout.bytes);
    const WaveDocumentPtr doc = open_document(file);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->frames(), frames);
    EXPECT_EQ(inam_of(file), "Hello");
    if (!cut_metadata) {
        save_document(*doc, file);
        const std::vector<ListedChunk> saved = strict_chunks(slurp(file));
        std::vector<ListedChunk> expected = {{"fmt ", ""}};
        for (const ListedChunk& c : whole)
            if (c.id != "fmt " && c.id != "data") expected.push_back(c);
        expected.push_back({"data", whole[static_cast<size_t>(audio - want.chunks.data())].body.substr(
                                        0, static_cast<size_t>(frames * 2))});
        EXPECT_EQ(ids_of(saved), ids_of(expected));
        for (size_t i = 1; i < std::min(saved.size(), expected.size()); ++i)
            EXPECT_EQ(saved[i].body, expected[i].body) << escaped_controls(saved[i].id);
        EXPECT_EQ(scan_wav(file).frames, frames);
        EXPECT_EQ(inam_of(file), "Hello");

        write_bytes(file, layout.bytes);
        write_nks(file, NksTags{});
        const std::vector<ListedChunk> written = strict_chunks(slurp(file));
        std::vector<ListedChunk> tagged = whole;
        tagged.push_back({"id3 ", ""});
        EXPECT_EQ(ids_of(written), ids_of(tagged));
        for (size_t i = 0; i + 1 < std::min(written.size(), tagged.size()); ++i)
            EXPECT_EQ(written[i].body, tagged[i].body) << escaped_controls(written[i].id);
        EXPECT_EQ(scan_wav(file).frames, frames);
    }

    write_bytes(file, layout.bytes);
    const riff::Node root = riff::parse_riff(file);
    const std::vector<std::string> rows = chunk_rows(root);
    ASSERT_EQ(rows.size(), want.chunks.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string label = ascii_label(want.chunks[i].id);
        if (!label.empty()) {
            EXPECT_EQ(rows[i], label);
        }
    }
    std::vector<std::string> unpadded;
    rows_with_pad_missing(root, unpadded);
    EXPECT_EQ(unpadded, std::vector<std::string>{});
    const bool truncated_row = root.children.back().label == "⚠ Truncated";
    EXPECT_EQ(truncated_row, want.trailing > 0);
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
        write_bytes(file(), layout.bytes);
        const WaveDocumentPtr doc = open_document(file());
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->frames(), layout.frames);
        save_document(*doc, file());

        const std::vector<ListedChunk> saved = strict_chunks(slurp(file()));
        std::vector<std::string> want = {"fmt "};
        for (const std::string& id : ids_in(layout.read))
            if (id != "fmt " && id != "data") want.push_back(id);
        want.push_back("data");
        EXPECT_EQ(ids_of(saved), want);
        for (const ListedChunk& chunk : saved) {
            if (chunk.id != "fmt ") {
                EXPECT_EQ(chunk.body, body_of(layout.read, chunk.id)) << chunk.id;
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
        write_bytes(file(), layout.bytes);
        NksTags tags;
        tags.vendor = "Talvenmark";
        write_nks(file(), tags);

        const std::vector<ListedChunk> written = strict_chunks(slurp(file()));
        std::vector<std::string> want = ids_in(layout.read);
        want.push_back("id3 ");
        EXPECT_EQ(ids_of(written), want);
        for (size_t i = 0; i < std::min(written.size(), layout.read.size()); ++i)
            EXPECT_EQ(written[i].body, layout.read[i].body) << written[i].id;
        EXPECT_EQ(inam_of(file()), "Hello");
        EXPECT_EQ(read_nks(file()).vendor, "Talvenmark");
    }
}

// The report lists every chunk where it stands and says which pad byte was missing; a
// last chunk without its pad byte is no irregularity.
TEST_F(MissingPadBytes, TheRiffReaderListsEveryChunkAndSaysWhichPadWasMissing) {
    for (const PadLayout& layout : pad_layouts()) {
        SCOPED_TRACE(layout.what);
        write_bytes(file(), layout.bytes);
        const riff::Node root = riff::parse_riff(file());
        std::vector<std::string> labels;
        std::vector<std::string> want;
        for (const std::string& id : ids_in(layout.read)) want.push_back("<" + id.substr(0, id.find(' ')) + ">");
        if (layout.trailing) want.push_back("⚠ Truncated");
        for (const riff::Node& row : root.children) {
            labels.push_back(row.label);
            if (row.label == "<LIST>") {
                ASSERT_EQ(row.children.size(), 1u);
                EXPECT_EQ(row.children[0].label, "<INAM>");
                EXPECT_EQ(row.children[0].value, "Hello");
            }
        }
        EXPECT_EQ(labels, want);
        std::vector<std::string> unpadded;
        rows_with_pad_missing(root, unpadded);
        std::vector<std::string> want_unpadded;
        if (!layout.unpadded.empty()) want_unpadded.push_back("<" + layout.unpadded + ">");
        EXPECT_EQ(unpadded, want_unpadded);
        if (layout.trailing) {
            EXPECT_EQ(root.children.back().value,
                      std::to_string(layout.trailing) + " trailing byte(s) — incomplete chunk header");
        }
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

// Every pad byte there, of values writers leave, before what a file may hold next: a
// chunk cut short by the end, an id with a byte outside printable ASCII, a partial
// header, a whole odd chunk, audio cut short or of unknown size. Each file is read as
// the always-skip walk reads it, by the walk itself, the open and the save, NKS Tags
// and the RIFF Reader, and no pad byte is reported missing. (A chunk other than data
// cut short by the end is neither carried by the save nor written back by NKS Tags:
// those layouts are checked by the walk, the open and the report alone.)
TEST_F(MissingPadBytes, AFileWhosePadBytesAreThereReadsAsIfEveryPadWereSkipped) {
    const std::vector<GeneratedLayout> layouts = present_pad_layouts();
    ASSERT_GT(layouts.size(), 250u);
    for (const GeneratedLayout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        try {
            read_as_if_every_pad_were_skipped(layout, file());
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

}  // namespace
