// A chunk cut short by the end of its file (a copy that stopped, a writer that counted
// the pad byte of an odd last chunk) through every kind of save: what the document shows
// of it (INFO text, marker names, loops and root note, an unknown chunk's bytes) is in
// the saved file, the chunk under its true size and with a pad byte where odd. Beside
// each, the same chunks whole, which save as they always did; and bytes that only read
// as a header under an id no writer gives, which no save carries and the open names.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/wav_codec/chunk_walk.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "nodes/edit_commands.h"
#include "nodes/marker_loop_rules.h"
#include "nodes/open_document.h"
#include "nodes/save_document.h"
#include "temp_dir.h"
#include "test_wav_fixtures.h"

namespace {

using namespace pellisar;
using namespace wav_fixture;

constexpr int64_t CUT_FRAMES = 3000;

Bytes cut_short_audio() {
    Bytes b;
    for (int64_t f = 0; f < CUT_FRAMES; ++f)
        for (int c = 0; c < 2; ++c) u16(b, static_cast<uint16_t>(static_cast<int16_t>((f * 53 + c * 7) % 6000 - 3000)));
    return b;
}

Bytes info_list() { return list_payload("INFO", {{"INAM", text_body("Title")}, {"ICMT", text_body("hi")}}); }

Bytes long_info_list() {
    return list_payload("INFO", {{"INAM", text_body("Title")}, {"ICMT", text_body(std::string(200, 'c'))}});
}

Bytes labels_list() {
    return list_payload("adtl", {{"labl", labl_body(1, "Intro")},
                                 {"labl", labl_body(2, "Verse")},
                                 {"note", labl_body(2, "the second verse")}});
}

Bytes two_loops_smpl() { return smpl_payload(64, {{100, 1099}, {500, 1599}}); }

Bytes unknown_payload() {
    Bytes b;
    for (int i = 0; i < 100; ++i) b.push_back(static_cast<uint8_t>(i * 7 + 1));
    return b;
}

Bytes first(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

// One file: fmt, data, then `tail` (the last of which may be cut short).
struct CutShortRow {
    const char* what = "";
    Bytes file = {};
    // What the document shows once opened.
    std::vector<InfoField> info = {};
    std::vector<Marker> markers = {};
    std::vector<LoopRange> loops = {};
    std::optional<int64_t> root_note = std::nullopt;
    // The chunk whose bytes every save carries as they are (INFO, an unknown chunk), or
    // that a save carries as they are while the markers and loops are as opened (adtl, smpl).
    std::string kept_id = {};
    Bytes kept_bytes = {};
    bool metadata_chunk = false;  // adtl or smpl: written afresh after a marker or loop edit
    std::string warning = {};     // the one WARN of the open, or none
};

// fmt and data, then the chunks of `tail` whole; then `cut` bytes taken off the end, or
// (`pad_counted`) the last chunk's size field counting a pad byte its odd payload lacks.
Bytes cut_short_file(const std::vector<std::pair<std::string, Bytes>>& tail, size_t cut, bool pad_counted = false) {
    RiffImage wav;
    wav.chunk("fmt ", fmt_payload(1, 2, 44100, 16)).chunk("data", cut_short_audio());
    for (size_t i = 0; i < tail.size(); ++i) {
        const bool last = i + 1 == tail.size();
        const auto& [id, payload] = tail[i];
        if (last && pad_counted) wav.chunk(id, payload, static_cast<int64_t>(payload.size()) + 1, false);
        else wav.chunk(id, payload);
    }
    Bytes bytes = wav.bytes();
    bytes.resize(bytes.size() - cut);
    return bytes;
}

std::vector<CutShortRow> cut_short_rows() {
    const std::vector<InfoField> title = {{"INAM", "Title"}, {"ICMT", "hi"}};
    const std::vector<Marker> marked = {{100, "Intro"}, {2000, "Verse"}};
    const Bytes cue = cue_payload({{1, 100}, {2, 2000}});
    const Bytes info = info_list();
    const Bytes long_info = long_info_list();
    const Bytes labels = labels_list();
    const Bytes smpl = two_loops_smpl();
    const Bytes unknown = unknown_payload();
    Bytes big_unknown(static_cast<size_t>(WAV_CHUNK_MEMORY_CAP + 2000), 'x');
    big_unknown[big_unknown.size() - 1002] = 'K';  // the last byte present
    // The list's last sub-chunk without the pad byte of its odd body: 29 bytes, declared 30.
    const Bytes odd_info = first(info, info.size() - 1);
    Bytes junk;
    text(junk, "\x11\x22\x33\x44");
    u32(junk, 0x7FFFFFF0);
    junk.insert(junk.end(), unknown.begin(), unknown.begin() + 40);
    RiffImage with_junk;
    with_junk.chunk("fmt ", fmt_payload(1, 2, 44100, 16)).chunk("data", cut_short_audio()).raw(junk);
    return {
        {.what = "LIST/INFO whole", .file = cut_short_file({{"LIST", info}}, 0), .info = title, .kept_id = "LIST",
         .kept_bytes = info},
        {.what = "LIST/INFO whose size counts a pad byte it lacks",
         .file = cut_short_file({{"LIST", odd_info}}, 0, true),
         .info = title,
         .kept_id = "LIST",
         .kept_bytes = odd_info},
        {.what = "LIST/INFO of a copy that stopped in its comment",
         .file = cut_short_file({{"LIST", long_info}}, 101),
         .info = {{"INAM", "Title"}, {"ICMT", std::string(101, 'c')}},
         .kept_id = "LIST",
         .kept_bytes = first(long_info, 127)},
        {.what = "adtl after cue, whole",
         .file = cut_short_file({{"cue ", cue}, {"LIST", labels}}, 0),
         .markers = marked,
         .kept_id = "LIST",
         .kept_bytes = labels,
         .metadata_chunk = true},
        {.what = "adtl after cue, stopped in its note",
         .file = cut_short_file({{"cue ", cue}, {"LIST", labels}}, 7),
         .markers = marked,
         .kept_id = "LIST",
         .kept_bytes = first(labels, labels.size() - 7),
         .metadata_chunk = true},
        {.what = "adtl after cue, stopped in its second label",
         .file = cut_short_file({{"cue ", cue}, {"LIST", labels}}, 33),
         .markers = {{100, "Intro"}, {2000, "Ver"}},
         .kept_id = "LIST",
         .kept_bytes = first(labels, labels.size() - 33),
         .metadata_chunk = true},
        {.what = "smpl whole",
         .file = cut_short_file({{"smpl", smpl}}, 0),
         .loops = {{100, 1100}, {500, 1600}},
         .root_note = 64,
         .kept_id = "smpl",
         .kept_bytes = smpl,
         .metadata_chunk = true},
        {.what = "smpl stopped in its second loop",
         .file = cut_short_file({{"smpl", smpl}}, 11),
         .loops = {{100, 1100}},
         .root_note = 64,
         .kept_id = "smpl",
         .kept_bytes = first(smpl, smpl.size() - 11),
         .metadata_chunk = true},
        {.what = "unknown chunk whole", .file = cut_short_file({{"zapf", unknown}}, 0), .kept_id = "zapf",
         .kept_bytes = unknown},
        {.what = "unknown chunk of a copy that stopped",
         .file = cut_short_file({{"zapf", unknown}}, 37),
         .kept_id = "zapf",
         .kept_bytes = first(unknown, 63)},
        {.what = "unknown chunk beyond the memory cap, carried from the file, of a copy that stopped",
         .file = cut_short_file({{"iXML", big_unknown}}, 1001),
         .kept_id = "iXML",
         .kept_bytes = first(big_unknown, big_unknown.size() - 1001)},
        {.what = "bytes read as a header under no chunk's id",
         .file = with_junk.bytes(),
         .warning = "cut.wav: its last 48 bytes read as no chunk (a header whose size runs past the end of the "
                    "file); a save leaves them out."},
    };
}

enum class SaveKind { plain, audio_edited, markers_and_loops_edited };

const char* save_name(SaveKind kind) {
    switch (kind) {
        case SaveKind::plain: return "plain save";
        case SaveKind::audio_edited: return "save after a gain edit";
        case SaveKind::markers_and_loops_edited: return "save after a marker and a loop were added";
    }
    return "";
}

void edit_for(SaveKind kind, WaveDocument& doc) {
    if (kind == SaveKind::audio_edited) {
        doc.edits().push(_edit(doc, doc.content()->with_gain(0, doc.frames(), 0.5), "Gain"), doc);
    } else if (kind == SaveKind::markers_and_loops_edited) {
        std::vector<Marker> markers = doc.markers();
        markers.push_back({50, next_marker_name(markers)});
        std::vector<LoopRange> loops = doc.loops();
        loops.push_back({2000, 2500});
        doc.edits().push(_edit(doc, doc.content(), "Mark and loop",
                               {.loops = loops, .markers = renumber_markers(std::move(markers))}),
                         doc);
    }
}

// Markers and INFO fields as text lines, "frame name" and "key value", for readable failures.
std::vector<std::string> marker_lines(const std::vector<Marker>& markers) {
    std::vector<std::string> out;
    for (const Marker& m : markers) out.push_back(std::to_string(m.frame) + " " + m.name);
    return out;
}

std::vector<std::string> cue_lines(const WavScan& scan) {
    std::vector<std::string> out;
    for (const CuePoint& cue : scan.cues) out.push_back(std::to_string(cue.frame) + " " + cue.label);
    return out;
}

std::vector<std::string> info_lines(const std::vector<InfoField>& fields) {
    std::vector<std::string> out;
    for (const InfoField& field : fields) out.push_back(field.key + " " + field.value);
    return out;
}

std::vector<std::string> loop_lines(const std::vector<LoopRange>& loops) {
    std::vector<std::string> out;
    for (const LoopRange& loop : loops) out.push_back(std::to_string(loop.start) + "-" + std::to_string(loop.end));
    return out;
}

bool holds_chunk(const WavScan& scan, const std::string& id, const Bytes& payload) {
    for (const WavChunk& chunk : scan.extra_chunks)
        if (chunk.id == id && chunk.load() == payload) return true;
    return false;
}

// Every chunk of the file lies whole under the size its header states, each odd one
// followed by its pad byte, and nothing follows the last.
void expect_every_size_true(const Bytes& file) {
    const MemorySource source(file);
    int64_t end = RIFF_HEADER_SIZE;
    walk_riff_chunks(source, "saved.wav", [&](const RiffChunk& chunk) {
        EXPECT_EQ(chunk.size, int64_t{chunk.declared_size}) << chunk.id;
        EXPECT_FALSE(chunk.pad_missing) << chunk.id;
        end = chunk.offset + chunk.size + (chunk.size & 1);
        return ChunkWalkStep::next;
    });
    EXPECT_EQ(end, static_cast<int64_t>(file.size()));
    EXPECT_EQ(read_u32(file, 4), file.size() - 8);
}

class SaveChunksCutShort : public ::testing::Test {
protected:
    std::filesystem::path file(const std::string& name) const { return _dir.path() / name; }
    TempDir _dir;
};

}  // namespace

TEST_F(SaveChunksCutShort, WhatTheDocumentShowsOfAChunkCutShortIsInEverySavedFile) {
    for (const CutShortRow& row : cut_short_rows()) {
        for (const SaveKind kind : {SaveKind::plain, SaveKind::audio_edited, SaveKind::markers_and_loops_edited}) {
            SCOPED_TRACE(std::string(row.what) + ", " + save_name(kind));
            const auto source = file("cut.wav");
            std::ofstream(source, std::ios::binary)
                .write(reinterpret_cast<const char*>(row.file.data()), static_cast<std::streamsize>(row.file.size()));
            std::vector<std::string> warnings;
            const auto doc = open_document(source, [&](const std::string& message, const std::string& level) {
                if (level == "WARN") warnings.push_back(message);
            });
            EXPECT_EQ(doc->frames(), CUT_FRAMES);
            EXPECT_EQ(info_lines(doc->info()), info_lines(row.info));
            EXPECT_EQ(marker_lines(doc->markers()), marker_lines(row.markers));
            EXPECT_EQ(loop_lines(doc->loops()), loop_lines(row.loops));
            EXPECT_EQ(doc->root_note(), row.root_note);
            const std::vector<std::string> warned = row.warning.empty() ? std::vector<std::string>{}
                                                                        : std::vector<std::string>{row.warning};
            EXPECT_EQ(warnings, warned);

            if (row.kept_bytes.size() > static_cast<size_t>(WAV_CHUNK_MEMORY_CAP)) {
                const std::vector<WavChunk>& carried = doc->extra_chunks();
                EXPECT_TRUE(!carried.empty() && carried.back().ref) << "carried from the file, not held in memory";
            }

            edit_for(kind, *doc);
            const auto out = file("saved.wav");
            save_document(*doc, out);
            const Bytes saved = read_file(out);
            expect_every_size_true(saved);
            const WavScan scan = scan_wav(out);
            EXPECT_EQ(scan.frames, CUT_FRAMES);
            EXPECT_EQ(info_lines(scan.info), info_lines(row.info));
            EXPECT_EQ(cue_lines(scan), marker_lines(doc->markers()));
            EXPECT_EQ(loop_lines(loops_to_half_open(scan.loops, scan.frames)), loop_lines(doc->loops()));
            const bool loops_written = kind == SaveKind::markers_and_loops_edited;
            EXPECT_EQ(scan.root_note, loops_written && !row.root_note ? std::optional<int64_t>(SMPL_UNITY_NOTE_DEFAULT)
                                                                      : row.root_note);
            if (!row.kept_id.empty() && !(row.metadata_chunk && kind == SaveKind::markers_and_loops_edited)) {
                EXPECT_TRUE(holds_chunk(scan, row.kept_id, row.kept_bytes)) << row.kept_id << " of "
                                                                            << row.kept_bytes.size() << " bytes";
            }
            if (row.kept_id.empty()) {
                for (const WavChunk& chunk : scan.extra_chunks) EXPECT_TRUE(plain_chunk_id(chunk.id)) << chunk.id;
            }
        }
    }
}
