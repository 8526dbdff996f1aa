// Files as users have them, end to end: a field recording with bext and iXML, a DAW
// export with an alignment chunk before fmt, a drum kit with 150 labelled markers, a
// file of a million cue points, a sampler's export whose writer leaves out the pad
// byte after its odd-sized audio and a tagger's whose LIST/INFO runs one byte past the
// end of the file, each opened through the dialog, edited with Gain from
// its card and saved; exported by region; tagged through the NKS card. Every file
// written must read back in libsndfile with the document's audio and keep every chunk
// its source carried.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTreeWidget>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "canvas/wave_canvas.h"
#include "commands/command_host.h"
#include "editor_e2e_support.h"
#include "riff_bytes.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "knob/knob_field.h"
#include "main/audio_saving.h"
#include "commands/export_regions_command.h"
#include "main/edit_front_doors.h"
#include "nks_tags/nks_tag_card.h"
#include "nks_tags/payload/nks_file.h"
#include "nodes/regions.h"
#include "process_ui/process_form.h"
#include "riff_reader/riff_reader_card.h"
#include "sndfile_reader.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

std::string fmt_body(int channels, int rate, int bits) {
    const int align = channels * bits / 8;
    return RiffBytes().u16(1).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits).str();
}

void put_le(std::string& out, size_t at, uint32_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) out[at + static_cast<size_t>(b)] = static_cast<char>(v >> (8 * b));
}

// Interleaved PCM of a triangle wave, of another period and sign on each channel,
// filling most of the range (integer arithmetic: a million frames cost nothing).
std::string pcm_body(int64_t frames, int channels, int bits) {
    const int bytes = bits / 8;
    std::string out(static_cast<size_t>(frames * channels * bytes), '\0');
    const int64_t full = (int64_t{1} << (bits - 1)) - 1;
    size_t at = 0;
    for (int64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const int64_t period = 400 + 130 * c;
            const int64_t phase = f % period;
            const int64_t tri = phase < period / 2 ? phase : period - phase;  // 0 … period/2
            const int64_t code = (tri * 4 - period) * (full / period) * (c % 2 == 0 ? 1 : -1) * 7 / 8;
            put_le(out, at, static_cast<uint32_t>(code), bytes);
            at += static_cast<size_t>(bytes);
        }
    }
    return out;
}

void write_riff(const fs::path& path, const RiffBytes& body) {
    std::ofstream(path, std::ios::binary) << RiffBytes().text("RIFF").u32(static_cast<uint32_t>(body.str().size())).str()
                                          << body.str();
}

std::string ixml_document() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>2.10</IXML_VERSION>";
    for (int track = 1; track <= 60; ++track)
        xml += "<TRACK><CHANNEL_INDEX>" + std::to_string(track) + "</CHANNEL_INDEX><NAME>Boom " +
               std::to_string(track) + "</NAME><FUNCTION>MS</FUNCTION></TRACK>\n";
    return xml + "</BWFXML>\n";
}

// 24-bit stereo, 2 s at 48 kHz, with a bext of 602 bytes and an iXML of about 6.8 KB.
void write_field_recording(const fs::path& path) {
    std::string bext(602, '\0');
    bext.replace(0, 17, "Field take 12, A1");
    write_riff(path, RiffBytes()
                         .text("WAVE")
                         .chunk("fmt ", fmt_body(2, 48000, 24))
                         .chunk("bext", bext)
                         .chunk("iXML", ixml_document())
                         .chunk("data", pcm_body(96000, 2, 24)));
}

// 16-bit stereo, 2 s at 44.1 kHz, with the 4,072-byte JUNK chunk that aligns the audio
// of a DAW export, before fmt.
void write_daw_export(const fs::path& path) {
    write_riff(path, RiffBytes()
                         .text("WAVE")
                         .chunk("JUNK", std::string(4072, '\0'))
                         .chunk("fmt ", fmt_body(2, 44100, 16))
                         .chunk("data", pcm_body(88200, 2, 16)));
}

std::string cue_body(int64_t points, int64_t spacing) {
    constexpr size_t POINT_BYTES = 24;
    std::string cue(4 + static_cast<size_t>(points) * POINT_BYTES, '\0');
    put_le(cue, 0, static_cast<uint32_t>(points), 4);
    for (int64_t i = 0; i < points; ++i) {
        const size_t at = 4 + static_cast<size_t>(i) * POINT_BYTES;
        const auto frame = static_cast<uint32_t>(i * spacing);
        put_le(cue, at, static_cast<uint32_t>(i + 1), 4);
        put_le(cue, at + 4, frame, 4);
        cue.replace(at + 8, 4, "data");
        put_le(cue, at + 20, frame, 4);
    }
    return cue;
}

// 16-bit stereo, 10 s at 48 kHz, a hit every 3,200 frames: 150 labelled cue points.
void write_drum_kit(const fs::path& path) {
    RiffBytes adtl;
    adtl.text("adtl");
    for (uint32_t id = 1; id <= 150; ++id) {
        const std::string label = "Kit hit " + std::to_string(id) + " (velocity " + std::to_string(id % 8) + ")";
        adtl.chunk("labl", RiffBytes().u32(id).text(label).text(std::string(1, '\0')).str());
    }
    write_riff(path, RiffBytes()
                         .text("WAVE")
                         .chunk("fmt ", fmt_body(2, 48000, 16))
                         .chunk("cue ", cue_body(150, 3200))
                         .chunk("LIST", adtl.str())
                         .chunk("data", pcm_body(480000, 2, 16)));
}

// 16-bit mono, 1,000,000 frames, a cue point on every frame.
void write_million_cues(const fs::path& path) {
    write_riff(path, RiffBytes()
                         .text("WAVE")
                         .chunk("fmt ", fmt_body(1, 48000, 16))
                         .chunk("cue ", cue_body(1000000, 1))
                         .chunk("data", pcm_body(1000000, 1, 16)));
}

// 8-bit mono, a second and one frame at 22.05 kHz, from a writer that leaves out the pad
// byte after an odd-sized chunk: the audio runs straight into the LIST/INFO after it.
void write_sampler_export(const fs::path& path) {
    const std::string audio = pcm_body(22051, 1, 8);
    const RiffBytes info =
        RiffBytes().text("INFO").chunk("INAM", std::string("Hello\0", 6)).chunk("ISFT", std::string("Sampler\0", 8));
    write_riff(path, RiffBytes()
                         .text("WAVE")
                         .chunk("fmt ", fmt_body(1, 22050, 8))
                         .text("data")
                         .u32(static_cast<uint32_t>(audio.size()))
                         .text(audio)
                         .chunk("LIST", info.str()));
}

// 16-bit mono at 8 kHz from a writer that leaves a printable pad byte after an odd
// chunk: a 3-byte note padded with a space before audio whose copy stopped (its size
// says 0x01000002 bytes, 4000 are there), or padded with an 'A' at the end of a file
// that ends in 7 stray bytes "bcd" and four NULs.
void write_printable_pads(const fs::path& path, bool audio_cut_short) {
    const std::string audio = pcm_body(2000, 1, 16);
    const RiffBytes info = RiffBytes().text("INFO").chunk("INAM", std::string("Hello\0", 6));
    RiffBytes file = RiffBytes().text("WAVE").chunk("fmt ", fmt_body(1, 8000, 16)).chunk("LIST", info.str());
    if (audio_cut_short) {
        file.text("note").u32(3).text("abc ").text("data").u32(0x01000002).text(audio);
    } else {
        file.chunk("data", audio).text("note").u32(3).text("abcA").text(std::string("bcd\0\0\0\0", 7));
    }
    write_riff(path, file);
}

// 16-bit mono, a second at 44.1 kHz, from a tagger that puts its LIST/INFO after the
// audio and counts, in the list's size, the pad byte of its odd length, which it never
// writes: the list runs one byte past the end of the file.
void write_tagger_export(const fs::path& path) {
    // The last field's body is odd, and its pad byte would be the file's last byte.
    const RiffBytes info = RiffBytes()
                               .text("INFO")
                               .chunk("INAM", std::string("Title\0", 6))
                               .text("ISFT")
                               .u32(7)
                               .text(std::string("Tagger\0", 7));
    write_riff(path, RiffBytes()
                         .text("WAVE")
                         .chunk("fmt ", fmt_body(1, 44100, 16))
                         .chunk("data", pcm_body(44100, 1, 16))
                         .text("LIST")
                         .u32(static_cast<uint32_t>(info.str().size() + 1))
                         .text(info.str()));
}

struct UserFile {
    const char* name;
    std::function<void(const fs::path&)> write;
    int bits;
};

const std::vector<UserFile>& user_files() {
    static const std::vector<UserFile> files = {
        {"field take.wav", write_field_recording, 24},
        {"daw export.wav", write_daw_export, 16},
        {"drum kit.wav", write_drum_kit, 16},
        {"million cues.wav", write_million_cues, 16},
        {"sampler export.wav", write_sampler_export, 8},
        {"tagger export.wav", write_tagger_export, 16},
    };
    return files;
}

// Every chunk but fmt, fact and data, as identifier and payload, in file order.
std::vector<std::pair<std::string, std::vector<uint8_t>>> carried_chunks(const fs::path& path) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (const pellisar::WavChunk& c : pellisar::scan_wav(path).extra_chunks)
        if (c.id != "fact") out.emplace_back(c.id, c.load());
    return out;
}

// How many samples of `file` differ from the document's frames [start, end) by more
// than `tolerance`, as our reader and libsndfile read it (−1 when a length differs,
// or libsndfile reads other samples than ours).
int64_t samples_off(const fs::path& file, const pellisar::WaveDocument& doc, int64_t start, int64_t end,
                    double tolerance) {
    const pellisar::Block ours = pellisar::read_wav(file).samples;
    const pellisar::Block theirs = sndfile_reader::sndfile_read(file);
    const pellisar::Block want = doc.read(start, end);
    if (ours.frames() != want.frames() || theirs.frames() != want.frames() || ours.channels() != want.channels())
        return -1;
    if (!std::equal(ours.data(), ours.data() + ours.size(), theirs.data())) return -1;
    int64_t off = 0;
    for (int64_t c = 0; c < want.channels(); ++c)
        for (int64_t f = 0; f < want.frames(); ++f) off += std::abs(ours.at(c, f) - want.at(c, f)) > tolerance;
    return off;
}

// The INFO fields as "key value" lines.
std::vector<std::string> user_file_info_lines(const std::vector<pellisar::InfoField>& fields) {
    std::vector<std::string> lines;
    for (const pellisar::InfoField& field : fields) lines.push_back(field.key + " " + field.value);
    return lines;
}

// How long a file's load, save or tag write may take: a million cue points take tens
// of seconds under the sanitizers on a busy machine.
constexpr int USER_FILE_MS = 180000;

class UserFilesEndToEnd : public EditorEndToEnd {
protected:
    int open_user_file(const UserFile& file) {
        file.write(files / file.name);
        const int node = open_through_dialog(files, QString::fromUtf8(file.name), USER_FILE_MS);
        EXPECT_NE(node, 0) << file.name;
        return node;
    }
    pellisar::WaveDocument& doc_of(int node) { return *probe(tool).registry().nodes().at(node).doc; }
    void gain_through_its_card(int node, double db) {
        probe(tool).edits()._apply_edit(node, QStringLiteral("gain"));
        pellisar::ProcessForm* form = shown_card_form(tool->window());
        ASSERT_NE(form, nullptr);
        auto* knob = qobject_cast<pellisar::KnobField*>(form->widget_for("gain_db"));
        ASSERT_NE(knob, nullptr);
        knob->setValue(db);
        ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("APPLY")));
        const std::string line = "INFO Gain " + QString::asprintf("%+.1f", db).toStdString() + " dB applied.";
        ASSERT_TRUE(wait_until([&] { return logged(line); }, USER_FILE_MS)) << line << "\nlast: " << harness.lines().back();
    }
};

TEST_F(UserFilesEndToEnd, AnEditedSaveOfEachKeepsItsAudioAndEveryChunk) {
    for (const UserFile& file : user_files()) {
        SCOPED_TRACE(file.name);
        const fs::path source = files / "sources" / file.name;
        fs::create_directories(source.parent_path());
        file.write(source);
        const int node = open_user_file(file);
        ASSERT_NE(node, 0);
        gain_through_its_card(node, -3.0);
        ASSERT_TRUE(probe(tool).saving()._save_node(node)) << harness.lines().back();
        EXPECT_TRUE(logged("INFO Saved " + std::string(file.name) + " (dithered)"));

        const fs::path saved = files / file.name;
        const pellisar::WaveDocument& doc = doc_of(node);
        EXPECT_FALSE(doc.dirty());
        EXPECT_EQ(pellisar::scan_wav(saved).fmt.bit_depth, file.bits);
        EXPECT_EQ(samples_off(saved, doc, 0, doc.frames(), 1.5 / std::ldexp(1.0, file.bits - 1)), 0);
        EXPECT_TRUE(carried_chunks(saved) == carried_chunks(source)) << "a chunk was lost or changed";
        for (const std::string& name : folder_entries(files)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

// The sampler's export opened and saved as it is: its LIST/INFO is in the saved file,
// after the audio's pad byte, and no chunk was made of a header read one byte late.
TEST_F(UserFilesEndToEnd, AFileWithoutItsPadByteSavesWithItsInfoList) {
    const UserFile& sampler = user_files()[4];
    ASSERT_EQ(std::string(sampler.name), "sampler export.wav");
    const int node = open_user_file(sampler);
    ASSERT_NE(node, 0);
    const std::vector<std::string> info = {"INAM Hello", "ISFT Sampler"};
    EXPECT_EQ(doc_of(node).frames(), 22051);
    EXPECT_EQ(user_file_info_lines(doc_of(node).info()), info);
    ASSERT_TRUE(probe(tool).saving()._save_node(node)) << harness.lines().back();
    EXPECT_TRUE(logged("INFO Saved sampler export.wav"));

    const fs::path saved = files / sampler.name;
    const pellisar::WavScan scan = pellisar::scan_wav(saved);
    EXPECT_EQ(user_file_info_lines(scan.info), info);
    std::vector<std::string> ids;
    for (const pellisar::WavChunk& chunk : scan.extra_chunks) ids.push_back(chunk.id);
    EXPECT_EQ(ids, std::vector<std::string>{"LIST"});
    // The header, fmt, the list of 34 bytes before the audio, the audio and its pad byte.
    EXPECT_EQ(fs::file_size(saved), 12u + 24u + 42u + 8u + 22051u + 1u);
    EXPECT_EQ(samples_off(saved, doc_of(node), 0, doc_of(node).frames(), 0.0), 0);
}

// Pad bytes that are there, of printable values, before audio cut short and before a
// few stray bytes at the end: each file opens with its 2000 frames, the RIFF Reader
// lists its chunks with no pad byte missing, and the save and the tag write keep its
// list and its note and add no chunk made of the pad byte.
TEST_F(UserFilesEndToEnd, AFileWithPrintablePadBytesOpensSavesAndTagsAsWritten) {
    const std::pair<std::string, std::vector<uint8_t>> note = {"note", {'a', 'b', 'c'}};
    for (const bool cut : {true, false}) {
        const UserFile saved_file = {cut ? "stopped copy.wav" : "stray bytes.wav",
                                     [cut](const fs::path& path) { write_printable_pads(path, cut); }, 16};
        const UserFile tagged_file = {cut ? "stopped copy tagged.wav" : "stray bytes tagged.wav", saved_file.write, 16};
        SCOPED_TRACE(saved_file.name);
        const int node = open_user_file(saved_file);
        ASSERT_NE(node, 0);
        EXPECT_EQ(doc_of(node).frames(), 2000);
        EXPECT_EQ(user_file_info_lines(doc_of(node).info()), std::vector<std::string>{"INAM Hello"});

        emit probe(tool).canvas()->node_riff_requested(node);
        pellisar::OverlayPrompt* prompt = shown_prompt(tool->window());
        ASSERT_NE(prompt, nullptr);
        auto* card = qobject_cast<pellisar::RiffReaderCard*>(prompt->content_widget());
        ASSERT_NE(card, nullptr);
        const QTreeWidgetItem* root = card->tree()->topLevelItem(0);
        ASSERT_NE(root, nullptr);
        QStringList rows;
        for (int i = 0; i < root->childCount(); ++i) {
            rows << root->child(i)->text(0);
            for (int j = 0; j < root->child(i)->childCount(); ++j)
                EXPECT_NE(root->child(i)->child(j)->text(0), QString::fromUtf8("⚠ Pad byte missing"));
        }
        const QString truncated = QString::fromUtf8("⚠ Truncated");
        const QStringList want = cut ? QStringList{"<fmt>", "<LIST>", "<note>", "<data>"}
                                     : QStringList{"<fmt>", "<LIST>", "<data>", "<note>", truncated};
        EXPECT_EQ(rows, want);
        ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("CLOSE")));

        ASSERT_TRUE(probe(tool).saving()._save_node(node)) << harness.lines().back();
        const fs::path saved = files / saved_file.name;
        const auto kept = carried_chunks(saved);
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(kept[0].first, "LIST");
        EXPECT_EQ(kept[1], note);
        EXPECT_EQ(pellisar::scan_wav(saved).frames, 2000);
        EXPECT_EQ(user_file_info_lines(pellisar::scan_wav(saved).info), std::vector<std::string>{"INAM Hello"});
        EXPECT_EQ(samples_off(saved, doc_of(node), 0, 2000, 0.0), 0);

        const int to_tag = open_user_file(tagged_file);
        ASSERT_NE(to_tag, 0);
        emit probe(tool).canvas()->node_nks_requested(to_tag);
        ASSERT_NE(shown_prompt(tool->window()), nullptr);
        ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("WRITE TO FILE")));
        ASSERT_TRUE(wait_until([&] {
            return logged("INFO NKS tags written to " + std::string(tagged_file.name) + ": 0 type(s), 0 character(s).");
        }, USER_FILE_MS)) << harness.lines().back();
        const fs::path tagged = files / tagged_file.name;
        const auto written = carried_chunks(tagged);
        ASSERT_EQ(written.size(), 3u);
        EXPECT_EQ(written[0], kept[0]);
        EXPECT_EQ(written[1], note);
        EXPECT_EQ(written[2].first, "id3 ");
        EXPECT_EQ(pellisar::scan_wav(tagged).frames, 2000);
        EXPECT_EQ(samples_off(tagged, doc_of(node), 0, 2000, 0.0), 0);
    }
}

// The tagger's export opened and saved as it is: the LIST/INFO that ran one byte past
// the end of the file is in the saved file with the 33 bytes present, under that size
// and with its pad byte, and the title the node showed reads back from the disk.
TEST_F(UserFilesEndToEnd, AnInfoListCutShortByTheEndOfTheFileIsInTheSavedFile) {
    const UserFile& tagger = user_files()[5];
    ASSERT_EQ(std::string(tagger.name), "tagger export.wav");
    const int node = open_user_file(tagger);
    ASSERT_NE(node, 0);
    const std::vector<std::string> info = {"INAM Title", "ISFT Tagger"};
    EXPECT_EQ(doc_of(node).frames(), 44100);
    EXPECT_EQ(user_file_info_lines(doc_of(node).info()), info);
    ASSERT_TRUE(probe(tool).saving()._save_node(node)) << harness.lines().back();
    EXPECT_TRUE(logged("INFO Saved tagger export.wav"));
    for (const std::string& line : harness.lines()) EXPECT_NE(line.rfind("WARN", 0), 0u) << line;

    const fs::path saved = files / tagger.name;
    const pellisar::WavScan scan = pellisar::scan_wav(saved);
    EXPECT_EQ(user_file_info_lines(scan.info), info);
    std::vector<std::string> ids;
    for (const pellisar::WavChunk& chunk : scan.extra_chunks) ids.push_back(chunk.id);
    EXPECT_EQ(ids, std::vector<std::string>{"LIST"});
    // The header, fmt, the list of 33 bytes and its pad byte, then the audio.
    std::string bytes(static_cast<size_t>(fs::file_size(saved)), '\0');
    std::ifstream(saved, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(bytes.size(), 12u + 24u + 8u + 33u + 1u + 8u + 88200u);
    EXPECT_EQ(bytes.substr(36, 8), RiffBytes().text("LIST").u32(33).str());
    EXPECT_EQ(bytes.substr(36 + 8 + 33, 1 + 4), std::string("\0data", 5));
    EXPECT_EQ(samples_off(saved, doc_of(node), 0, doc_of(node).frames(), 0.0), 0);
}

// An edit of the markers as well rebuilds the cue and adtl chunks, which then come to
// over 4 KiB before the audio by themselves: the drum kit with a marker added at the
// cursor and Gain applied saves every labelled point with the new one among them.
TEST_F(UserFilesEndToEnd, AnEditedSaveWithAMarkerAddedRebuildsEveryLabelledPoint) {
    const UserFile& kit = user_files()[2];
    ASSERT_EQ(std::string(kit.name), "drum kit.wav");
    const int node = open_user_file(kit);
    ASSERT_NE(node, 0);
    pellisar::WaveDocument& doc = doc_of(node);
    ASSERT_EQ(doc.markers().size(), 150u);
    doc.set_cursor(1600);  // between the first two hits
    emit probe(tool).canvas()->node_marker_requested(node, QStringLiteral("add"), -1);
    gain_through_its_card(node, -3.0);
    const std::vector<pellisar::Marker> markers = doc.markers();
    ASSERT_EQ(markers.size(), 151u);
    ASSERT_TRUE(probe(tool).saving()._save_node(node)) << harness.lines().back();

    const fs::path saved = files / kit.name;
    const pellisar::WavScan scan = pellisar::scan_wav(saved);
    EXPECT_GT(scan.data_offset, 4096);
    ASSERT_EQ(scan.cues.size(), markers.size());
    for (size_t i = 0; i < markers.size(); ++i) {
        EXPECT_EQ(scan.cues[i].frame, markers[i].frame) << i;
        EXPECT_EQ(scan.cues[i].label, markers[i].name) << i;
    }
    EXPECT_EQ(scan.cues[1].label, "Marker 1");
    EXPECT_EQ(scan.cues[2].label, "Kit hit 2 (velocity 2)");
    EXPECT_EQ(samples_off(saved, doc, 0, doc.frames(), 1.5 / 32768.0), 0);
}

// One file per region, in the document's format, and nothing else in the folder. The
// file of a million cue points is left out: its regions would be a million files.
TEST_F(UserFilesEndToEnd, EachFileExportsItsRegionsAfterAnEdit) {
    for (const UserFile& file : user_files()) {
        if (std::string(file.name) == "million cues.wav") continue;
        SCOPED_TRACE(file.name);
        const int node = open_user_file(file);
        ASSERT_NE(node, 0);
        gain_through_its_card(node, -3.0);
        const pellisar::WaveDocument& doc = doc_of(node);
        const std::vector<pellisar::Region> regions = pellisar::regions_from_markers(doc);
        const fs::path out = harness.dir.path() / ("regions of " + std::string(file.name));
        fs::create_directories(out);
        std::vector<int64_t> all(regions.size());
        for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int64_t>(i);
        pellisar::_export_regions(probe(tool).command_host(), node,
                                  {.indices = all, .folder = out.string(), .prefix = "", .timestamp = false});
        const std::string done = "INFO Exported " + std::to_string(regions.size()) + " region" +
                                 (regions.size() == 1 ? "" : "s") + " to " + out.string() + ".";
        ASSERT_TRUE(wait_until([&] { return logged(done); }, USER_FILE_MS)) << harness.lines().back();
        ASSERT_EQ(folder_entries(out).size(), regions.size());
        const std::vector<pellisar::ExportTarget> targets =
            pellisar::export_targets(regions, all, out, "", "", pellisar::export_extension(doc));
        for (size_t i = 0; i < targets.size(); ++i) {
            const fs::path& written = targets[i].path;
            SCOPED_TRACE(written.filename().string());
            EXPECT_EQ(pellisar::scan_wav(written).fmt.bit_depth, file.bits);
            // Rounded to the file's lattice, without dither.
            EXPECT_EQ(samples_off(written, doc, targets[i].start, targets[i].end, 0.51 / std::ldexp(1.0, file.bits - 1)),
                      0);
        }
    }
}

// The tag write rewrites the file on disk: it keeps every chunk and the audio, and adds
// the tag chunk at the end.
TEST_F(UserFilesEndToEnd, TheNksTagWriteKeepsEveryChunkOfEachFile) {
    for (const UserFile& file : user_files()) {
        SCOPED_TRACE(file.name);
        const int node = open_user_file(file);
        ASSERT_NE(node, 0);
        const fs::path path = files / file.name;
        const auto before = carried_chunks(path);
        const pellisar::Block audio = doc_of(node).read(0, doc_of(node).frames());
        emit probe(tool).canvas()->node_nks_requested(node);
        pellisar::OverlayPrompt* prompt = shown_prompt(tool->window());
        ASSERT_NE(prompt, nullptr);
        auto* card = qobject_cast<pellisar::NksTagCard*>(prompt->content_widget());
        ASSERT_NE(card, nullptr);
        card->field(QStringLiteral("Vendor"))->setText(QStringLiteral("Talvenmark"));
        ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("WRITE TO FILE")));
        ASSERT_TRUE(wait_until([&] {
            return logged("INFO NKS tags written to " + std::string(file.name) + ": 0 type(s), 0 character(s).");
        }, USER_FILE_MS)) << harness.lines().back();

        auto after = carried_chunks(path);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.back().first, "id3 ");
        after.pop_back();
        EXPECT_TRUE(after == before) << "a chunk was lost or changed";
        EXPECT_EQ(pellisar::read_nks(path).vendor, "Talvenmark");
        const pellisar::Block theirs = sndfile_reader::sndfile_read(path);
        ASSERT_EQ(theirs.frames(), audio.frames());
        for (int64_t f = 0; f < audio.frames(); f += 97) EXPECT_EQ(theirs.at(0, f), audio.at(0, f)) << f;
        ASSERT_TRUE(wait_until([&] {
            const int reopened = node_labelled(QString::fromUtf8(file.name));
            return reopened != 0 && probe(tool).registry().nodes().at(reopened).doc;
        }, USER_FILE_MS));
    }
}

}  // namespace
