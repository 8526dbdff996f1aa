// What a save does with the metadata chunks the editor does not fully model: written
// back byte for byte while markers, loops and root note are as opened; rewritten with
// the source's other smpl fields kept when loops change; when markers change, the
// cue chunk written afresh and the adtl records of the markers still present moved to
// their new ids; and no bytes that only read as a chunk running past the end of the file.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cctype>
#include <string>
#include <tuple>
#include <vector>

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

constexpr int64_t METADATA_FRAMES = 3000;
constexpr uint32_t MANUFACTURER = 0x01000047;
constexpr uint32_t PRODUCT = 0x5A;
constexpr uint32_t PITCH_FRACTION = 0x80000000;
constexpr uint32_t SMPTE_FORMAT = 25;
constexpr uint32_t SMPTE_OFFSET = 0x01020304;
const Bytes SAMPLER_DATA = {1, 2, 3, 4, 5, 6};

// A smpl payload with every field set, a loop whose inclusive start and end are equal
// (shorter than any loop the editor keeps), and sampler-specific data after the loops.
Bytes full_smpl() {
    Bytes b;
    for (uint32_t v : {MANUFACTURER, PRODUCT, 20000u, 60u, PITCH_FRACTION, SMPTE_FORMAT, SMPTE_OFFSET, 2u,
                       static_cast<uint32_t>(SAMPLER_DATA.size())})
        u32(b, v);
    for (const auto& [id, start, end] : {std::tuple{7u, 100u, 1099u}, std::tuple{8u, 500u, 500u}})
        for (uint32_t v : {id, 1u, start, end, 3u, 2u}) u32(b, v);
    b.insert(b.end(), SAMPLER_DATA.begin(), SAMPLER_DATA.end());
    return b;
}

Bytes ltxt_body(uint32_t cue_id, uint32_t length) {
    Bytes b;
    u32(b, cue_id);
    u32(b, length);
    text(b, "rgn ");
    for (int i = 0; i < 4; ++i) u16(b, 0);
    text(b, "region");
    b.push_back(0);
    return b;
}

Bytes note_body(uint32_t cue_id, std::string_view note) { return labl_body(cue_id, note); }

Bytes stereo16_audio(int64_t frames) {
    Bytes b;
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c) u16(b, static_cast<uint16_t>(static_cast<int16_t>((f * 37 + c * 11) % 4000 - 2000)));
    return b;
}

// Source file: smpl, cue with two points, a LIST/adtl with a label, a region length
// and a note, a lower-case "list" holding another adtl list, then the audio.
std::filesystem::path save_metadata_rich_source(const std::filesystem::path& path) {
    RiffImage wav;
    wav.chunk("fmt ", fmt_payload(1, 2, 44100, 16));
    wav.chunk("smpl", full_smpl());
    wav.chunk("cue ", cue_payload({{1, 10}, {2, 20}}));
    wav.chunk("LIST", list_payload("adtl", {{"labl", labl_body(1, "one")},
                                            {"ltxt", ltxt_body(2, 300)},
                                            {"note", note_body(1, "a comment")}}));
    wav.chunk("list", list_payload("adtl", {{"labl", labl_body(2, "two")}}));
    wav.chunk("data", stereo16_audio(METADATA_FRAMES));
    return wav.save(path);
}

// The payload of the one chunk of `id` in a file, failing the test when there is not
// exactly one.
Bytes only_chunk(const std::filesystem::path& path, const std::string& id) {
    const WavScan scan = scan_wav(path);
    std::vector<Bytes> found;
    for (const WavChunk& chunk : scan.extra_chunks)
        if (chunk.id == id) found.push_back(chunk.load());
    EXPECT_EQ(found.size(), 1u) << id;
    return found.empty() ? Bytes() : found.front();
}

int count_adtl_lists(const std::filesystem::path& path) {
    int n = 0;
    for (const WavChunk& chunk : scan_wav(path).extra_chunks) {
        std::string id = chunk.id, type = chunk.head(4);
        for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        n += id == "LIST" && type == "adtl";
    }
    return n;
}

class SaveMetadata : public ::testing::Test {
protected:
    std::filesystem::path file(const std::string& name) const { return _dir.path() / name; }
    TempDir _dir;
};

}  // namespace

// Unchanged markers, loops and root note: the chunks come back exactly, with or
// without an edit of the audio in between.
TEST_F(SaveMetadata, UnchangedMarkersAndLoopsWriteTheirChunksBackByteForByte) {
    const auto source = save_metadata_rich_source(file("source.wav"));
    for (const bool edit_audio : {false, true}) {
        SCOPED_TRACE(edit_audio ? "gain edit" : "no edit");
        const auto doc = open_document(source);
        if (edit_audio) doc->edits().push(_edit(*doc, doc->content()->with_gain(0, doc->frames(), 0.5), "Gain"), *doc);
        const auto out = file(edit_audio ? "gain.wav" : "copy.wav");
        save_document(*doc, out);
        for (const char* id : {"smpl", "cue ", "LIST", "list"})
            EXPECT_EQ(only_chunk(out, id), only_chunk(source, id)) << id;
    }
}

// Changed loops: the smpl gets the new loop list; the source's manufacturer, product,
// pitch fraction, SMPTE fields and sampler data stay, and the period is that of the
// written rate. The unchanged markers keep their chunks.
TEST_F(SaveMetadata, ChangedLoopsKeepTheSourceSmplFields) {
    const auto source = save_metadata_rich_source(file("source.wav"));
    const auto doc = open_document(source);
    doc->edits().push(_edit(*doc, doc->content(), "Loop", {.loops = std::vector<LoopRange>{{200, 400}}}), *doc);
    const auto out = file("loops.wav");
    save_document(*doc, out);

    const Bytes smpl = only_chunk(out, "smpl");
    ASSERT_EQ(smpl.size(), SMPL_LOOPS_OFF + SMPL_LOOP_SIZE + SAMPLER_DATA.size());
    EXPECT_EQ(read_u32(smpl, SMPL_MANUFACTURER_OFF), MANUFACTURER);
    EXPECT_EQ(read_u32(smpl, SMPL_PRODUCT_OFF), PRODUCT);
    EXPECT_EQ(read_u32(smpl, SMPL_PERIOD_OFF), 22676u) << "1e9 / 44100 ns, not the source's stale period";
    EXPECT_EQ(read_u32(smpl, SMPL_UNITY_NOTE_OFF), 60u);
    EXPECT_EQ(read_u32(smpl, SMPL_PITCH_FRACTION_OFF), PITCH_FRACTION);
    EXPECT_EQ(read_u32(smpl, SMPL_SMPTE_FORMAT_OFF), SMPTE_FORMAT);
    EXPECT_EQ(read_u32(smpl, SMPL_SMPTE_OFFSET_OFF), SMPTE_OFFSET);
    EXPECT_EQ(read_u32(smpl, SMPL_NUM_LOOPS_OFF), 1u);
    EXPECT_EQ(read_u32(smpl, SMPL_SAMPLER_DATA_OFF), SAMPLER_DATA.size());
    EXPECT_EQ(read_u32(smpl, SMPL_LOOPS_OFF + 8), 200u);
    EXPECT_EQ(read_u32(smpl, SMPL_LOOPS_OFF + 12), 399u);
    EXPECT_EQ(Bytes(smpl.end() - static_cast<std::ptrdiff_t>(SAMPLER_DATA.size()), smpl.end()), SAMPLER_DATA);
    for (const char* id : {"cue ", "LIST", "list"}) EXPECT_EQ(only_chunk(out, id), only_chunk(source, id)) << id;

    // With every loop removed the smpl stays for the root note, with the source's fields.
    doc->edits().push(_edit(*doc, doc->content(), "No loops", {.loops = std::vector<LoopRange>{}}), *doc);
    save_document(*doc, out);
    const Bytes bare = only_chunk(out, "smpl");
    EXPECT_EQ(read_u32(bare, SMPL_NUM_LOOPS_OFF), 0u);
    EXPECT_EQ(read_u32(bare, SMPL_MANUFACTURER_OFF), MANUFACTURER);
    EXPECT_EQ(Bytes(bare.begin() + SMPL_LOOPS_OFF, bare.end()), SAMPLER_DATA);
}

// Changed markers are written fresh with ids 1, 2, ...: markers made anew in place of
// the file's take none of the old records, whatever the lists' letter case, so no stale
// label names a renumbered cue.
TEST_F(SaveMetadata, ChangedMarkersDropEveryAdtlListOfTheSource) {
    const auto source = save_metadata_rich_source(file("source.wav"));
    const auto doc = open_document(source);
    ASSERT_EQ(doc->markers().size(), 2u);
    doc->edits().push(_edit(*doc, doc->content(), "Trim", {.markers = std::vector<Marker>{{5, ""}, {15, "kept"}}}),
                      *doc);
    const auto out = file("markers.wav");
    save_document(*doc, out);

    EXPECT_EQ(count_adtl_lists(out), 1) << "only the fresh label list";
    const WavScan scan = scan_wav(out);
    ASSERT_EQ(scan.cues.size(), 2u);
    EXPECT_EQ(scan.cues[0].id, 1u);
    EXPECT_EQ(scan.cues[0].label, "");
    EXPECT_EQ(scan.cues[1].id, 2u);
    EXPECT_EQ(scan.cues[1].label, "kept");
    EXPECT_EQ(only_chunk(out, "smpl"), only_chunk(source, "smpl")) << "the loops did not change";

    // Without any named marker there is no label list at all.
    doc->edits().push(_edit(*doc, doc->content(), "Unname", {.markers = std::vector<Marker>{{5, ""}}}), *doc);
    save_document(*doc, out);
    EXPECT_EQ(count_adtl_lists(out), 0);
}

// A data chunk whose size is too small leaves the rest of the audio to be read as a
// chunk with a junk id and a size past the end of the file. Under that id it is not
// carried, so the saved file ends in its data chunk and other readers take it.
TEST_F(SaveMetadata, AChunkThatRanPastTheEndOfItsFileIsNotCarried) {
    const Bytes audio = stereo16_audio(1000);
    Bytes tail;
    text(tail, "\x11\x22\x33\x44");
    u32(tail, 0x7FFFFFF0);
    tail.insert(tail.end(), audio.begin(), audio.end());
    RiffImage wav;
    wav.chunk("fmt ", fmt_payload(1, 2, 44100, 16)).chunk("data", Bytes(audio.begin(), audio.begin() + 400));
    wav.chunk("abcd", Bytes{1, 2, 3, 4}).raw(tail);
    const auto source = wav.save(file("short_data.wav"));

    const auto doc = open_document(source);
    EXPECT_EQ(doc->frames(), 100);
    const auto out = file("saved.wav");
    save_document(*doc, out);
    const WavScan scan = scan_wav(out);
    ASSERT_EQ(scan.extra_chunks.size(), 1u);
    EXPECT_EQ(scan.extra_chunks[0].id, "abcd") << "a whole chunk is still carried";
    EXPECT_EQ(scan.frames, 100);

    SF_INFO info{};
    SNDFILE* sf = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, 100);
    sf_close(sf);
}

namespace {

// Region lengths and notes of three cue points with ids that are not their positions
// (5, 9, 12), their labels, and a note about a cue point the file does not have (2).
constexpr uint32_t ORPHAN_ID = 2;

std::filesystem::path annotated_source(const std::filesystem::path& path) {
    RiffImage wav;
    wav.chunk("fmt ", fmt_payload(1, 2, 44100, 16));
    wav.chunk("cue ", cue_payload({{5, 100}, {9, 1000}, {12, 2000}}));
    wav.chunk("LIST", list_payload("adtl", {{"labl", labl_body(5, "Intro")},
                                            {"labl", labl_body(9, "Verse")},
                                            {"labl", labl_body(12, "Outro")},
                                            {"ltxt", ltxt_body(5, 900)},
                                            {"note", note_body(9, "Куплет")},
                                            {"ltxt", ltxt_body(12, 500)},
                                            {"note", note_body(12, "fade out")},
                                            {"note", note_body(ORPHAN_ID, "stray")}}));
    wav.chunk("data", stereo16_audio(METADATA_FRAMES));
    return wav.save(path);
}

// The adtl records of the saved file other than labels, as "kind id what": the region
// length of an ltxt, the text of a note.
std::vector<std::string> other_records(const std::filesystem::path& path) {
    std::vector<std::string> out;
    for (const AdtlRecord& record : _parse_adtl_records(only_chunk(path, "LIST"))) {
        if (record.id == "labl") continue;
        const std::string id = std::to_string(read_u32(record.body, 0));
        if (record.id == "ltxt") out.push_back("ltxt " + id + " " + std::to_string(read_u32(record.body, 4)));
        else out.push_back(record.id + " " + id + " " + std::string(record.body.begin() + 4, record.body.end() - 1));
    }
    return out;
}

using MarkerEdit = void (*)(WaveDocument&);

void push_markers(WaveDocument& doc, std::vector<Marker> after, const char* label) {
    doc.edits().push(std::make_shared<SetMarkers>(doc.markers(), renumber_markers(std::move(after)), label), doc);
}

void add_at_50(WaveDocument& doc) {
    std::vector<Marker> after = doc.markers();
    after.push_back({50, next_marker_name(after)});
    push_markers(doc, after, "Add Marker");
}

void drag_verse_past_outro(WaveDocument& doc) {
    const std::vector<Marker> before = doc.markers();
    doc.move_marker(1, 2500);  // live, as a drag does, then committed on release
    const std::vector<Marker> after = renumber_markers(doc.markers());
    doc.edits().push(std::make_shared<SetMarkers>(before, after, "Move Marker"), doc);
}

void delete_intro(WaveDocument& doc) {
    std::vector<Marker> after = doc.markers();
    after.erase(after.begin());
    push_markers(doc, after, "Delete Marker");
}

void delete_intro_undo_then_add(WaveDocument& doc) {
    delete_intro(doc);
    doc.edits().undo(doc);
    add_at_50(doc);
}

void add_then_delete_the_added(WaveDocument& doc) {
    add_at_50(doc);
    std::vector<Marker> after = doc.markers();
    after.erase(after.begin());
    push_markers(doc, after, "Delete Marker");
}

void cut_the_intro_audio(WaveDocument& doc) {
    // A content edit moves the markers by the shift rule; the link goes with them.
    doc.edits().push(_edit(doc, doc.content()->splice(0, 500, {}), "Delete",
                           {.markers = shift_markers(doc.markers(), 0, 500, 0)}),
                     doc);
}

}  // namespace

// After a marker edit the file's other records about the markers still present follow
// them to their new ids (positions in the list); those of deleted markers go; a record
// about no cue point of the file stays, moved off any id the new cue chunk uses.
TEST_F(SaveMetadata, MarkerEditsKeepTheRecordsOfTheMarkersStillPresent) {
    struct Case {
        const char* name;
        MarkerEdit edit;
        std::vector<CuePoint> cues;
        std::vector<std::string> records;
    };
    const std::vector<Case> cases = {
        {"add before every marker", add_at_50,
         {{1, 50, "Marker 1"}, {2, 100, "Intro"}, {3, 1000, "Verse"}, {4, 2000, "Outro"}},
         {"ltxt 2 900", "note 3 Куплет", "ltxt 4 500", "note 4 fade out", "note 5 stray"}},
        {"drag a marker past the next", drag_verse_past_outro,
         {{1, 100, "Intro"}, {2, 2000, "Outro"}, {3, 2500, "Verse"}},
         {"ltxt 1 900", "ltxt 2 500", "note 2 fade out", "note 3 Куплет", "note 4 stray"}},
        {"delete the first marker", delete_intro,
         {{1, 1000, "Verse"}, {2, 2000, "Outro"}},
         {"note 1 Куплет", "ltxt 2 500", "note 2 fade out", "note 3 stray"}},
        {"delete, undo, then add", delete_intro_undo_then_add,
         {{1, 50, "Marker 1"}, {2, 100, "Intro"}, {3, 1000, "Verse"}, {4, 2000, "Outro"}},
         {"ltxt 2 900", "note 3 Куплет", "ltxt 4 500", "note 4 fade out", "note 5 stray"}},
        // Back as opened: the file's chunks are written as they were.
        {"add, then delete the added one", add_then_delete_the_added,
         {{5, 100, "Intro"}, {9, 1000, "Verse"}, {12, 2000, "Outro"}},
         {"ltxt 5 900", "note 9 Куплет", "ltxt 12 500", "note 12 fade out", "note 2 stray"}},
        {"cut the audio under the first marker", cut_the_intro_audio,
         {{1, 0, "Intro"}, {2, 500, "Verse"}, {3, 1500, "Outro"}},
         {"ltxt 1 900", "note 2 Куплет", "ltxt 3 500", "note 3 fade out", "note 4 stray"}},
    };
    const auto source = annotated_source(file("annotated.wav"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = open_document(source);
        c.edit(*doc);
        const auto out = file("edited.wav");
        save_document(*doc, out);
        EXPECT_EQ(scan_wav(out).cues, c.cues);
        EXPECT_EQ(other_records(out), c.records);
        EXPECT_EQ(count_adtl_lists(out), 1);

        // Opened again, the saved file's own records follow a further edit as well.
        const auto again = open_document(out);
        delete_intro(*again);
        const auto twice = file("twice.wav");
        save_document(*again, twice);
        EXPECT_EQ(scan_wav(twice).cues.size(), c.cues.size() - 1);
    }
}

// Every marker deleted: the records about the file's cue points go with them; the one
// about no cue point stays in a list of its own, as an unedited save keeps it.
TEST_F(SaveMetadata, DeletingEveryMarkerKeepsOnlyTheRecordsAboutNoCuePoint) {
    const auto doc = open_document(annotated_source(file("annotated.wav")));
    push_markers(*doc, {}, "Delete Marker");
    const auto out = file("none.wav");
    save_document(*doc, out);
    EXPECT_TRUE(scan_wav(out).cues.empty());
    EXPECT_EQ(other_records(out), (std::vector<std::string>{"note 2 stray"}));
}

// A cue chunk cut short by the end of the file: the markers read from it take their
// records along through a marker edit.
TEST_F(SaveMetadata, MarkersFromACueChunkCutShortKeepTheirRecords) {
    RiffImage wav;
    wav.chunk("fmt ", fmt_payload(1, 2, 44100, 16));
    wav.chunk("LIST", list_payload("adtl", {{"labl", labl_body(7, "Hit")}, {"note", note_body(7, "loud")}}));
    wav.chunk("data", stereo16_audio(METADATA_FRAMES));
    wav.chunk("cue ", cue_payload({{7, 300}}), 4 + 2 * CUE_SIZE);  // declares a second point
    const auto doc = open_document(wav.save(file("short_cue.wav")));
    ASSERT_EQ(doc->markers(), (std::vector<Marker>{{300, "Hit"}}));
    add_at_50(*doc);
    const auto out = file("saved.wav");
    save_document(*doc, out);
    EXPECT_EQ(scan_wav(out).cues, (std::vector<CuePoint>{{1, 50, "Marker 1"}, {2, 300, "Hit"}}));
    EXPECT_EQ(other_records(out), (std::vector<std::string>{"note 2 loud"}));
}

// A cue chunk beyond the size a scan keeps in memory is read whole, so a marker edit
// writes every point back and one more.
TEST_F(SaveMetadata, ACueChunkLargerThanTheMemoryCapKeepsEveryPointThroughAnEdit) {
    const auto points = static_cast<uint32_t>(WAV_CHUNK_MEMORY_CAP / static_cast<int64_t>(CUE_SIZE) + 1000);
    std::vector<std::pair<uint32_t, uint32_t>> cue;
    cue.reserve(points);
    for (uint32_t i = 0; i < points; ++i) cue.push_back({i + 1, i});  // one marker per frame
    RiffImage wav;
    wav.chunk("fmt ", fmt_payload(1, 1, 44100, 8));
    wav.chunk("cue ", cue_payload(cue));
    wav.chunk("LIST", list_payload("adtl", {{"labl", labl_body(points, "last")}, {"note", note_body(points, "end")}}));
    wav.chunk("data", Bytes(points + 10, 0x80));
    const auto source = wav.save(file("many.wav"));

    const auto doc = open_document(source);
    ASSERT_EQ(doc->markers().size(), points);
    EXPECT_EQ(doc->markers().back().name, "last");
    std::vector<Marker> after = doc->markers();
    after.push_back({points + 5, "added"});
    doc->edits().push(std::make_shared<SetMarkers>(doc->markers(), after, "Add Marker"), *doc);
    const auto out = file("many_saved.wav");
    save_document(*doc, out);
    const WavScan scan = scan_wav(out);
    ASSERT_EQ(scan.cues.size(), points + 1u);
    EXPECT_EQ(scan.cues[points - 1], (CuePoint{points, points - 1, "last"}));
    EXPECT_EQ(scan.cues[points], (CuePoint{points + 1, points + 5, "added"}));
    EXPECT_EQ(other_records(out), (std::vector<std::string>{"note " + std::to_string(points) + " end"}));
}
