// The inspectors end to end, from the node menu of a file opened through the dialog: the
// RIFF Reader lists the file's chunks, and NKS Tags writes the tags into the file and
// opens it again where its node stood, or removes the node, Focus mode following, when the
// file no longer opens. And the file's own marker records (region
// lengths, notes) through a marker edit and a save.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "canvas/focus_view.h"
#include "canvas/node_menus.h"
#include "canvas/wave_canvas.h"
#include "common/writer_temporary.h"
#include "editor_e2e_support.h"
#include "riff_bytes.h"
#include "helpers_dsp/wav_codec/wav_reader.h"
#include "main/audio_saving.h"
#include "main/file_actions.h"
#include "main/focus_mode.h"
#include "main/scan_scheduler.h"
#include "nks_tags/nks_tag_card.h"
#include "nks_tags/payload/id3_frames.h"
#include "nks_tags/payload/nks_file.h"
#include "nodes/edit_commands.h"
#include "nodes_ui/wave_node_item.h"
#include "overlay_ui/overlay_prompt.h"
#include "riff_reader/riff_reader_card.h"
#include "toolbar/main_toolbar.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

class InspectorsEndToEnd : public EditorEndToEnd {
protected:
    void open_kick() {
        accept_open_dialog_with(files, {"kick.wav"});
        emit probe(tool).toolbar()->audio_open_requested();
        ASSERT_TRUE(wait_until([&] { return logged("INFO kick.wav: overview ready."); }));
        node = node_labelled(QStringLiteral("kick.wav"));
        ASSERT_NE(node, 0);
    }
    // Triggers the row labelled `label` of the node's right-click menu.
    void choose_from_node_menu(const QString& label) {
        pellisar::WaveNodeItem* item = probe(tool).registry().nodes().at(node).item;
        const std::unique_ptr<QMenu> menu =
            pellisar::build_node_menu(*probe(tool).canvas(), *item, item->mapToScene(item->boundingRect().center()));
        for (QAction* action : menu->actions()) {
            if (action->text() == label) {
                ASSERT_TRUE(action->isEnabled()) << label.toStdString();
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no row " << label.toStdString();
    }
    pellisar::OverlayPrompt* shown_prompt() const {
        for (auto* prompt : tool->window()->findChildren<pellisar::OverlayPrompt*>()) {
            if (prompt->is_shown()) return prompt;
        }
        return nullptr;
    }
    // The NKS Tags card the node menu opens, or null (a failure) when none shows.
    pellisar::NksTagCard* open_nks_tags() {
        choose_from_node_menu(QString::fromUtf8("NKS Tags…"));
        pellisar::OverlayPrompt* prompt = shown_prompt();
        auto* card = prompt ? qobject_cast<pellisar::NksTagCard*>(prompt->content_widget()) : nullptr;
        if (!card) ADD_FAILURE() << "no NKS Tags card";
        return card;
    }
    void click(pellisar::OverlayPrompt* prompt, const char* label) {
        for (QPushButton* b : prompt->card()->findChildren<QPushButton*>()) {
            if (b->text() == QString::fromLatin1(label)) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no button " << label;
    }

    int reopen_failures() const {
        const std::vector<std::string> lines = harness.lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("ERROR Could not re-open kick.wav: ", 0) == 0;
        }));
    }

    int node = 0;
};

TEST_F(InspectorsEndToEnd, TheRiffReaderListsTheChunksOfTheFileOnDisk) {
    open_kick();
    choose_from_node_menu(QString::fromUtf8("RIFF Reader…"));
    pellisar::OverlayPrompt* prompt = shown_prompt();
    ASSERT_NE(prompt, nullptr);
    auto* card = qobject_cast<pellisar::RiffReaderCard*>(prompt->content_widget());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(logged("INFO RIFF Reader: kick.wav"));
    const QTreeWidgetItem* root = card->tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(1), QStringLiteral("96044 bytes on disk"));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("<fmt>"));
    EXPECT_EQ(root->child(0)->text(1), QStringLiteral("(PCM)"));
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("<data>"));
    EXPECT_EQ(root->child(1)->text(1), QString::fromUtf8("(waveform data — 96000 bytes)"));
    click(prompt, "CLOSE");
    EXPECT_EQ(shown_prompt(), nullptr);
    EXPECT_EQ(probe(tool).registry().nodes().size(), 1u);
}

TEST_F(InspectorsEndToEnd, NksTagsAreWrittenAndTheFileReopensWhereItsNodeStood) {
    open_kick();
    pellisar::WaveDocument& doc = *probe(tool).registry().nodes().at(node).doc;
    // Unsaved edits refuse the card: the tags go to the file on disk.
    doc.edits().push(
        std::make_shared<pellisar::SetMarkers>(doc.markers(), std::vector<pellisar::Marker>{{100, "Hit"}}, "Marker"),
        doc);
    choose_from_node_menu(QString::fromUtf8("NKS Tags…"));
    EXPECT_EQ(shown_prompt(), nullptr);
    EXPECT_TRUE(
        logged("INFO kick.wav: save your edits first — tags are written to the file, and it would no "
               "longer match what you see."));
    doc.edits().undo(doc);
    ASSERT_FALSE(doc.dirty());

    const QPointF stood = probe(tool).registry().nodes().at(node).item->pos();
    pellisar::NksTagCard* card = open_nks_tags();
    ASSERT_NE(card, nullptr);
    card->field(QStringLiteral("Vendor"))->setText(QStringLiteral("Talvenmark"));
    card->types_tree()
        ->findItems(QStringLiteral("Drums"), Qt::MatchExactly)
        .front()
        ->child(10)
        ->setCheckState(0, Qt::Checked);  // Kick
    click(shown_prompt(), "WRITE TO FILE");
    ASSERT_TRUE(wait_until([&] { return logged("INFO NKS tags written to kick.wav: 1 type(s), 0 character(s)."); }));

    const pellisar::NksTags written = pellisar::read_nks(files / "kick.wav");
    EXPECT_TRUE(written.present);
    EXPECT_EQ(written.vendor, "Talvenmark");
    EXPECT_EQ(written.types, (std::vector<std::vector<std::string>>{{"Drums", "Kick"}}));
    for (const std::string& name : folder_entries(files)) EXPECT_FALSE(pellisar::is_writer_temporary(name)) << name;

    ASSERT_TRUE(wait_until([&] {
        const int reopened = node_labelled(QStringLiteral("kick.wav"));
        return reopened != 0 && probe(tool).registry().nodes().at(reopened).doc;
    }));
    ASSERT_EQ(probe(tool).registry().nodes().size(), 1u);
    const pellisar::NodeRecord& record = probe(tool).registry().nodes().begin()->second;
    EXPECT_EQ(record.item->pos(), stood);
    EXPECT_EQ(record.doc->frames(), 48000);
    EXPECT_FALSE(record.doc->dirty());
    // The document now carries the tag chunk it was re-read with.
    ASSERT_FALSE(record.doc->extra_chunks().empty());
    EXPECT_EQ(record.doc->extra_chunks().back().id, "id3 ");
}

// A recording whose data size was never written (a recorder that did not come back to
// patch its header): the tags go after its audio, which gets its real size, and every
// sample on disk stays where it was.
TEST_F(InspectorsEndToEnd, NksTagsOnARecordingWithoutADataSizeKeepEverySample) {
    const fs::path take = files / "take.wav";
    write_stereo_wav(take, 48000);
    {
        std::fstream header(take, std::ios::in | std::ios::out | std::ios::binary);
        header.seekp(40);
        header.write("\0\0\0\0", 4);
    }
    const pellisar::WavData before = pellisar::read_wav(take);
    ASSERT_EQ(before.samples.frames(), 48000);
    node = open_through_dialog(files, QStringLiteral("take.wav"));
    ASSERT_NE(node, 0);
    const std::string recovered =
        "WARN take.wav: the data chunk declared a size of 0 — a recorder that never finished writing the file. The "
        "length was taken from the file itself.";
    EXPECT_TRUE(logged(recovered));

    pellisar::NksTagCard* card = open_nks_tags();
    ASSERT_NE(card, nullptr);
    card->field(QStringLiteral("Vendor"))->setText(QStringLiteral("Talvenmark"));
    click(shown_prompt(), "WRITE TO FILE");
    ASSERT_TRUE(wait_until([&] { return logged("INFO NKS tags written to take.wav: 0 type(s), 0 character(s)."); }));
    ASSERT_TRUE(wait_until([&] {
        const int reopened = node_labelled(QStringLiteral("take.wav"));
        return reopened != 0 && probe(tool).registry().nodes().at(reopened).doc;
    }));

    const pellisar::NodeRecord& record = probe(tool).registry().nodes().at(node_labelled(QStringLiteral("take.wav")));
    EXPECT_EQ(record.doc->frames(), 48000);
    EXPECT_FALSE(record.doc->recovered_data_size());
    const std::vector<std::string> lines = harness.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), recovered), 1);
    EXPECT_EQ(pellisar::read_nks(take).vendor, "Talvenmark");
    const pellisar::WavData after = pellisar::read_wav(take);
    EXPECT_EQ(after.samples.frames(), before.samples.frames());
    int64_t differing = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int64_t f = 0; f < std::min(after.samples.frames(), before.samples.frames()); ++f)
            differing += after.samples.at(ch, f) != before.samples.at(ch, f);
    EXPECT_EQ(differing, 0) << "samples of 96000 differ";
}

// An ID3v2.3 frame: its id, its size as a plain big-endian number, its flags, its body.
std::string e2e_id3v23_frame(const std::string& id, const std::string& body, uint8_t status = 0) {
    const auto size = static_cast<uint32_t>(body.size());
    std::string frame = id;
    for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>(size >> shift & 0xFF);
    return frame + static_cast<char>(status) + '\0' + body;
}

// An ID3v2.3 tag of `frames`, its size synchsafe.
std::string e2e_id3v23_tag(const std::string& frames) {
    const auto size = static_cast<uint32_t>(frames.size());
    std::string tag = std::string("ID3\x03\0\0", 6);
    for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>(size >> shift & 0x7F);
    return tag + frames;
}

// A file whose ID3v2.3 tag another program wrote: the write carries its title, writes its
// year as the recording time of the ID3v2.4 tag, drops the frames that tag has no place
// for, and says which.
TEST_F(InspectorsEndToEnd, NksTagsCarryAVersion23TagTheVersion24Way) {
    const std::string latin1 = std::string(1, '\0');
    const std::string tag = e2e_id3v23_tag(
        e2e_id3v23_frame("TIT2", latin1 + "Take 3") + e2e_id3v23_frame("TYER", latin1 + "1987") +
        e2e_id3v23_frame("TSIZ", latin1 + "96000") + e2e_id3v23_frame("PRIV", std::string("owner.example\0\x01", 15), 0x80));
    RiffBytes body;
    body.text("WAVE")
        .chunk("fmt ", RiffBytes().u16(1).u16(1).u32(48000).u32(96000).u16(2).u16(16).str())
        .chunk("data", std::string(96000, '\x01'))
        .chunk("id3 ", tag);
    const fs::path tagged = files / "tagged.wav";
    std::ofstream(tagged, std::ios::binary) << RiffBytes().text("RIFF").u32(static_cast<uint32_t>(body.str().size())).str()
                                            << body.str();
    node = open_through_dialog(files, QStringLiteral("tagged.wav"));
    ASSERT_NE(node, 0);

    pellisar::NksTagCard* card = open_nks_tags();
    ASSERT_NE(card, nullptr);
    card->field(QStringLiteral("Vendor"))->setText(QStringLiteral("Talvenmark"));
    click(shown_prompt(), "WRITE TO FILE");
    const std::string written = "INFO NKS tags written to tagged.wav: 0 type(s), 0 character(s).";
    ASSERT_TRUE(wait_until([&] { return logged(written); }));
    const std::vector<std::string> lines = harness.lines();
    const auto at = std::find(lines.begin(), lines.end(), written);
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ(*(at + 1), "INFO NKS Tags dropped ID3 frames of tagged.wav: TSIZ (not defined in ID3v2.4); PRIV (marked "
                         "to be discarded when the tag changes).");

    EXPECT_EQ(pellisar::read_nks(tagged).vendor, "Talvenmark");
    const pellisar::WavScan scan = pellisar::scan_wav(tagged);
    ASSERT_FALSE(scan.extra_chunks.empty());
    ASSERT_EQ(scan.extra_chunks.back().id, "id3 ");
    const std::vector<uint8_t> id3 = scan.extra_chunks.back().load();
    const pellisar::CarriedId3Frames frames = pellisar::foreign_id3_frames(id3, false, "tagged.wav");
    EXPECT_EQ(frames.ids, (std::vector<std::string>{"TIT2", "TDRC"}));
    const std::string carried(frames.bytes.begin(), frames.bytes.end());
    EXPECT_EQ(carried, std::string("TIT2\0\0\0\x07\0\0", 10) + latin1 + "Take 3" + std::string("TDRC\0\0\0\x05\0\0", 10) +
                           latin1 + "1987");
    ASSERT_TRUE(wait_until([&] {
        const int reopened = node_labelled(QStringLiteral("tagged.wav"));
        return reopened != 0 && probe(tool).registry().nodes().at(reopened).doc;
    }));
}

// The file replaced between the card's opening and the write by something that is no WAV
// file: neither the write nor the re-open works, and the node goes as a node whose load
// failed does. In Focus mode the focus view then shows the node left, or the mode ends
// with the last node.
TEST_F(InspectorsEndToEnd, AFailedReopenInFocusModeShowsTheNodeLeftOrEndsTheMode) {
    struct Case {
        const char* what;
        bool with_snare;
    };
    for (const Case& c : {Case{"the last node", false}, Case{"a node remains", true}}) {
        SCOPED_TRACE(c.what);
        write_wav(files / "kick.wav", 48000);
        const QStringList names = c.with_snare ? QStringList{"kick.wav", "snare.wav"} : QStringList{"kick.wav"};
        accept_open_dialog_with(files, names);
        emit probe(tool).toolbar()->audio_open_requested();
        ASSERT_TRUE(wait_until([&] {
            for (const QString& name : names) {
                const int id = node_labelled(name);
                if (id == 0 || !probe(tool).registry().nodes().at(id).doc || probe(tool).scans()._is_scanning(id))
                    return false;
            }
            return true;
        }));
        node = node_labelled(QStringLiteral("kick.wav"));
        ASSERT_NE(node, 0);
        const int snare = node_labelled(QStringLiteral("snare.wav"));
        probe(tool).registry()._activate_node(node);
        emit probe(tool).toolbar()->focus_mode_toggled(true);
        ASSERT_EQ(probe(tool).focus().focused_node_id(), node);

        choose_from_node_menu(QString::fromUtf8("NKS Tags…"));
        pellisar::OverlayPrompt* prompt = shown_prompt();
        ASSERT_NE(prompt, nullptr);
        // Replaced as another program replaces a file: the node's open store keeps the old one.
        write_text(files / "kick.new", "not a wave file");
        fs::rename(files / "kick.new", files / "kick.wav");
        const int failed_before = reopen_failures();
        click(prompt, "WRITE TO FILE");
        ASSERT_TRUE(wait_until([&] { return reopen_failures() > failed_before; }));
        EXPECT_TRUE(logged("ERROR Could not write NKS tags: kick.wav is not a RIFF/WAVE file"));
        EXPECT_EQ(probe(tool).registry().nodes().count(node), 0u);
        if (c.with_snare) {
            EXPECT_TRUE(probe(tool).focus().focus_mode());
            EXPECT_EQ(probe(tool).focus().focused_node_id(), snare);
            EXPECT_EQ(probe(tool).registry().active_node_id(), snare);
            const pellisar::WaveNodeItem* shown = probe(tool).registry().nodes().at(snare).item;
            EXPECT_EQ(shown->scene(), probe(tool).focus_view()->scene());
            EXPECT_TRUE(shown->full_bleed());
            EXPECT_EQ(shown->pos(), QPointF(0, 0));
        } else {
            EXPECT_FALSE(probe(tool).focus().focus_mode());
            EXPECT_EQ(probe(tool).view_stack()->currentWidget(), probe(tool).canvas());
            EXPECT_FALSE(probe(tool).toolbar()->focus_btn->isChecked());
        }
        probe(tool).file_actions()._on_file_action(QStringLiteral("close_all"), QString());
        ASSERT_TRUE(probe(tool).registry().nodes().empty());
    }
}

}  // namespace

namespace {

std::string cue_record(uint32_t id, uint32_t frame) {
    return RiffBytes().u32(id).u32(frame).text("data").u32(0).u32(0).u32(frame).str();
}

// A labl or note body: the cue id, the text, its NUL.
std::string text_record(uint32_t id, const std::string& text) {
    return RiffBytes().u32(id).text(text).text(std::string(1, '\0')).str();
}

std::string ltxt_record(uint32_t id, uint32_t length) {
    return RiffBytes().u32(id).u32(length).text("rgn ").u16(0).u16(0).u16(0).u16(0).str();
}

// Mono 16-bit at 48 kHz, with two cue points (ids 5 and 9) that have labels, region
// lengths and notes, one of them in Cyrillic.
void write_annotated(const fs::path& path, int64_t frames) {
    RiffBytes adtl;
    adtl.text("adtl")
        .chunk("labl", text_record(5, "Intro"))
        .chunk("labl", text_record(9, "Verse"))
        .chunk("ltxt", ltxt_record(5, 19000))
        .chunk("note", text_record(5, "вступление"))
        .chunk("ltxt", ltxt_record(9, 28000))
        .chunk("note", text_record(9, "the verse"));
    RiffBytes body;
    body.text("WAVE")
        .chunk("fmt ", RiffBytes().u16(1).u16(1).u32(48000).u32(96000).u16(2).u16(16).str())
        .chunk("cue ", RiffBytes().u32(2).str() + cue_record(5, 1000) + cue_record(9, 20000))
        .chunk("LIST", adtl.str())
        .chunk("data", std::string(static_cast<size_t>(frames * 2), '\0'));
    std::ofstream(path, std::ios::binary) << RiffBytes().text("RIFF").u32(static_cast<uint32_t>(body.str().size())).str()
                                          << body.str();
}

// The saved file's adtl records other than labels, as "kind id what".
std::vector<std::string> other_records(const fs::path& path) {
    std::vector<std::string> out;
    for (const pellisar::WavChunk& chunk : pellisar::scan_wav(path).extra_chunks) {
        if (chunk.id != "LIST" || chunk.head(4) != "adtl") continue;
        for (const pellisar::AdtlRecord& record : pellisar::_parse_adtl_records(chunk.load())) {
            if (record.id == "labl") continue;
            const auto word = [&](size_t at) {
                uint32_t v = 0;
                for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(record.body[at + i]) << (8 * i);
                return std::to_string(v);
            };
            const std::string what =
                record.id == "ltxt" ? word(4) : std::string(record.body.begin() + 4, record.body.end() - 1);
            out.push_back(record.id + " " + word(0) + " " + what);
        }
    }
    return out;
}

}  // namespace

// A marker added before the file's two: the cue points are numbered afresh on save, and
// each region length and note moves with its marker to the new id.
TEST_F(InspectorsEndToEnd, AMarkerAddedAndSavedKeepsTheFilesNotesAndRegionLengths) {
    write_annotated(files / "annotated.wav", 48000);
    node = open_through_dialog(files, QStringLiteral("annotated.wav"));
    ASSERT_NE(node, 0);
    pellisar::WaveDocument& doc = *probe(tool).registry().nodes().at(node).doc;
    ASSERT_EQ(doc.markers(), (std::vector<pellisar::Marker>{{1000, "Intro"}, {20000, "Verse"}}));
    doc.set_cursor(480);
    emit probe(tool).canvas()->node_marker_requested(node, QStringLiteral("add"), -1);
    ASSERT_TRUE(logged("INFO Marker added at 0:00:00.010."));
    ASSERT_TRUE(probe(tool).saving()._save_node(node));
    EXPECT_TRUE(logged("INFO Saved annotated.wav"));

    const fs::path saved = files / "annotated.wav";
    EXPECT_EQ(pellisar::scan_wav(saved).cues,
              (std::vector<pellisar::CuePoint>{{1, 480, "Marker 1"}, {2, 1000, "Intro"}, {3, 20000, "Verse"}}));
    EXPECT_EQ(other_records(saved), (std::vector<std::string>{"ltxt 2 19000", "note 2 вступление", "ltxt 3 28000",
                                                              "note 3 the verse"}));
}
