// The scratch cap as a user of a long file meets it: once the current audio holds more
// processed material than the cap, further edits keep every undo step back to the file
// as opened when dropping one would free nothing; processing it again and again keeps
// the step back to the version before and lets the older ones go; and audio copied to
// the clipboard keeps only its own frames of the scratch alive.
#include <gtest/gtest.h>

#include <QPushButton>

#include <algorithm>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/wave_canvas.h"
#include "editor_e2e_support.h"
#include "main/edit_front_doors.h"
#include "nodes/clipboard.h"
#include "overlay_ui/overlay_prompt.h"
#include "scratch_on_disk.h"
#include "toolbar/main_toolbar.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

class ScratchCapEndToEnd : public EditorEndToEnd {
protected:
    // 8.8 MB of float output a pass: more than stays in memory, so each goes to scratch.
    static constexpr int64_t TAKE_FRAMES = 2200000;
    static constexpr int64_t MIB = 1024 * 1024;

    // Applies Highpass at its defaults to the node's whole file through its card, and
    // waits for the line that ends the job: "INFO Highpass: ..." or a failure.
    void highpass(int node) {
        const size_t lines_before = harness.lines().size();
        emit probe(tool).canvas()->node_edit_requested(node, QStringLiteral("highpass"));
        pellisar::OverlayPrompt* card = shown_prompt(tool->window());
        ASSERT_TRUE(card && card->primary_button());
        card->primary_button()->click();
        ASSERT_TRUE(wait_until([&] {
            const std::vector<std::string> lines = harness.lines();
            return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(lines_before), lines.end(),
                               [](const std::string& l) {
                                   return l.rfind("INFO Highpass: ", 0) == 0 || l.find("Highpass failed") != std::string::npos;
                               });
        }));
    }
    std::vector<std::string> lines_since(size_t first) const {
        const std::vector<std::string> lines = harness.lines();
        return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(first, lines.size())), lines.end()};
    }
};

TEST_F(ScratchCapEndToEnd, EditsOnAudioThatAloneFillsTheCapKeepTheWayBackToTheFile) {
    const int node = open_through_dialog(files, "kick.wav");
    ASSERT_NE(node, 0);
    pellisar::WaveDocument& doc = *probe(tool).registry().nodes().at(node).doc;
    const pellisar::SegmentListPtr file_audio = doc.content();

    // 2.5 GiB of processed audio, then two small edits on it: the content keeps it all.
    apply_as_process(*tool, doc, computed_scratch(5 * GIB / 2), "Big");
    apply_as_process(*tool, doc, doc.content()->with_gain(0, 1000, 0.5), "Gain");
    apply_as_process(*tool, doc, doc.content()->with_gain(2000, 3000, 2.0), "Gain 2");
    EXPECT_EQ(doc.edits().undo_count(), 3);
    for (const std::string& line : harness.lines()) EXPECT_EQ(line.find("Undo:"), std::string::npos) << line;

    QPushButton* undo = probe(tool).toolbar()->edit_btns.at(QStringLiteral("__undo__"));
    for (const char* label : {"Gain 2", "Gain", "Big"}) {
        ASSERT_TRUE(undo->isEnabled()) << label;
        undo->click();
        EXPECT_TRUE(logged(std::string("INFO Undo: ") + label));
    }
    EXPECT_EQ(doc.content(), file_audio);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(doc.dirty());
}

// Each process of a recording whose output alone is over the cap: what the content and
// the newest undo step need stays, every older step goes with a WARN line.
TEST_F(ScratchCapEndToEnd, ProcessingAudioOverTheCapAgainAndAgainKeepsTwoVersions) {
    const int node = open_through_dialog(files, "kick.wav");
    ASSERT_NE(node, 0);
    pellisar::WaveDocument& doc = *probe(tool).registry().nodes().at(node).doc;
    for (int i = 1; i <= 10; ++i)
        apply_as_process(*tool, doc, computed_scratch(5 * GIB / 2), "Process " + std::to_string(i));

    EXPECT_EQ(doc.edits().undo_count(), 1);
    EXPECT_EQ(doc.scratch_usage().live, 5 * GIB);
    std::vector<std::string> drops;
    for (const std::string& line : harness.lines())
        if (line.find("Undo:") != std::string::npos) drops.push_back(line);
    std::vector<std::string> expected{"WARN Undo: the 2 oldest steps were dropped to keep scratch under 2 GiB."};
    expected.resize(8, "WARN Undo: the oldest step was dropped to keep scratch under 2 GiB.");
    EXPECT_EQ(drops, expected);
    QPushButton* undo = probe(tool).toolbar()->edit_btns.at(QStringLiteral("__undo__"));
    ASSERT_TRUE(undo->isEnabled());
    undo->click();
    EXPECT_TRUE(logged("INFO Undo: Process 10"));
    EXPECT_FALSE(undo->isEnabled());
}

// Ten Highpass passes over a take under a small cap, one frame of the first copied
// between them: the steps go as they would without the copy, the clipboard keeps only
// its frame of the scratch alive (which pastes back exactly), and the scratch files on
// disk stay near the cap instead of growing with every pass.
TEST_F(ScratchCapEndToEnd, AFrameOnTheClipboardKeepsOnlyItselfOfTheScratch) {
    ScratchFolder scratch;
    write_wav(files / "take.wav", TAKE_FRAMES);
    probe(tool).scratch_cap().set_bytes(20 * MIB);
    const int node = open_through_dialog(files, "take.wav");
    ASSERT_NE(node, 0);
    pellisar::WaveDocument& doc = *probe(tool).registry().nodes().at(node).doc;
    // Weighed at every write to a scratch file and every hole, on the job's thread too.
    std::optional<ScratchDiskPeak> peak;
    if (ScratchFolder::punches_holes()) peak.emplace(scratch.path());
    highpass(node);
    doc.set_selection(5000, 5001);
    probe(tool).toolbar()->edit_btns.at(QStringLiteral("copy"))->click();
    ASSERT_TRUE(logged("INFO Copied 1 frames."));
    const float copied = doc.read(5000, 5001).at(0, 0);
    doc.set_selection(0, 0);  // the passes take the whole file again
    for (int i = 2; i <= 10; ++i) highpass(node);

    // The newest step and the pass before it fit under the cap; nothing else is kept.
    EXPECT_EQ(doc.edits().undo_count(), 1);
    int drops = 0;
    for (const std::string& line : harness.lines())
        if (line.rfind("WARN Undo: ", 0) == 0) {
            ++drops;
            EXPECT_NE(line.find(" to keep scratch under 20 MiB."), std::string::npos) << line;
        }
    EXPECT_GT(drops, 0);
    // On disk: the two passes the history keeps and a block for the clipboard's frame;
    // the scratch file the frame came from is gone.
    EXPECT_GT(scratch.bytes_on_disk(), 2 * TAKE_FRAMES * 4);
    EXPECT_LE(scratch.bytes_on_disk(), 2 * TAKE_FRAMES * 4 + 3 * 4096);  // each file ends in a part-filled block
    // Where dead audio becomes holes, never more than the cap, a block for the frame and
    // the pass being written: no reclaim copies the live passes.
    if (peak) {
        EXPECT_GT(peak->samples(), 0);
        EXPECT_LE(peak->peak(), 20 * MIB + TAKE_FRAMES * 4 + 3 * 4096);
    }

    doc.set_cursor(0);
    probe(tool).edits()._apply_edit(node, QStringLiteral("paste"));
    ASSERT_TRUE(press_prompt_button(tool->window(), QStringLiteral("COMBINE")));
    ASSERT_TRUE(wait_until([&] { return doc.frames() == TAKE_FRAMES + 1; }));
    EXPECT_EQ(doc.read(0, 1).at(0, 0), copied);
}

// The temporary folder on a small disk: the first Highpass pass fits, a frame of it goes
// to the clipboard, and the second finds no room. It fails with one WARN line that names
// the folder and the way out, and nothing else is said of it; the document keeps the
// first pass and its undo step, the clipboard its frame, and the failed output leaves
// nothing on disk. Beside it, the same second pass on a disk with room.
TEST_F(ScratchCapEndToEnd, AProcessThatFindsTheDiskFullFailsWithOneLineAndChangesNothing) {
    struct Case {
        const char* name;
        int64_t disk_mib;
        bool second_fits;
    };
    pellisar::AudioClipboard& clipboard = probe(tool).command_host()._audio_clipboard();
    int row = 0;
    for (const Case& c : {Case{"a disk with room for one pass", 12, false}, Case{"a disk with room for two", 24, true}}) {
        SCOPED_TRACE(c.name);
        SmallTmpfs disk(c.disk_mib * MIB);
        if (!disk.mounted()) GTEST_SKIP() << "no small disk to fill: " << disk.why_not();
        const TmpdirAt scratch_there(disk.path());
        // A file of its own for each row, so each document's scratch file is on its disk.
        const QString name = QStringLiteral("take_%1.wav").arg(++row);
        write_wav(files / name.toStdString(), TAKE_FRAMES);
        const int node = open_through_dialog(files, name);
        ASSERT_NE(node, 0);
        pellisar::WaveDocument& doc = *probe(tool).registry().nodes().at(node).doc;
        const pellisar::SegmentListPtr file_audio = doc.content();
        const float first_sample = doc.read(0, 1).at(0, 0);
        doc.set_selection(0, 0);
        highpass(node);
        ASSERT_EQ(doc.edits().undo_count(), 1);
        doc.set_selection(5000, 5001);
        probe(tool).toolbar()->edit_btns.at(QStringLiteral("copy"))->click();
        const float copied = doc.read(5000, 5001).at(0, 0);
        doc.set_selection(0, 0);
        const pellisar::SegmentListPtr first_pass = doc.content();
        const int64_t on_disk = scratch_bytes_on_disk_under(disk.path());

        const size_t before = harness.lines().size();
        highpass(node);
        const std::vector<std::string> said = lines_since(before);
        if (c.second_fits) {
            EXPECT_EQ(doc.edits().undo_count(), 2);
            for (const std::string& line : said) EXPECT_EQ(line.find("failed"), std::string::npos) << line;
        } else {
            EXPECT_EQ(said, std::vector<std::string>{"WARN Highpass failed: the temporary folder " + disk.path().string() +
                                                     " has no space left for scratch audio; free some space there and "
                                                     "try again"});
            EXPECT_EQ(doc.content(), first_pass);
            EXPECT_EQ(doc.edits().undo_count(), 1);
            // Of the failed pass, at most the part-filled block the file ends in.
            EXPECT_LE(scratch_bytes_on_disk_under(disk.path()), on_disk + ScratchFolder::block_bytes())
                << "the failed pass left audio on disk";
        }
        EXPECT_EQ(clipboard.list()->read(0, 1).at(0, 0), copied);
        while (doc.edits().can_undo()) doc.edits().undo(doc);
        EXPECT_EQ(doc.content(), file_audio);
        EXPECT_EQ(doc.read(0, 1).at(0, 0), first_sample);
        doc.edits().redo(doc);  // the first pass again, for the clipboard's frame to come from
        EXPECT_EQ(doc.read(5000, 5001).at(0, 0), copied);
        ASSERT_TRUE(logged("INFO Copied 1 frames."));
        clipboard.put_segments({}, 48000, 1);
    }
}

}  // namespace
