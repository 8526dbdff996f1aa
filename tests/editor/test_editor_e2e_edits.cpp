// Editing end to end: a file opened through the dialog, a selection, the edit commands
// through the window shortcuts and the toolbar's edit row, undo and redo, the refusals,
// the edit row's enabling after every step, while a modal job runs and after the scratch
// cap dropped old steps.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <any>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "canvas/focus_view.h"
#include "control_texts.h"
#include "commands/command_host.h"
#include "canvas/wave_canvas.h"
#include "editor_e2e_support.h"
#include "file_bar/file_bar.h"
#include "file_bar/file_pill.h"
#include "main/modal_job_runner.h"
#include "main/node_flows.h"
#include "nodes_ui/wave_node_item.h"
#include "overlay_ui/overlay_prompt.h"
#include "toolbar/main_toolbar.h"
#include "waveform/waveform_item.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

// A mono 16-bit file of `frames` frames of silence, written in large blocks.
void write_long_wav(const fs::path& path, int64_t frames) {
    // The zero-frame WAV supplies the header. The patches below rely on its layout: RIFF size at
    // byte 4, data size at byte 40, samples from byte 44.
    write_wav(path, 0);
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    // Copies the value's bytes as they lie in memory, so the file gets the little-endian order
    // RIFF needs on a little-endian machine.
    const auto u32_at = [&](std::streamoff at, uint32_t v) {
        out.seekp(at);
        out.write(reinterpret_cast<const char*>(&v), 4);
    };
    // Two bytes a frame. The result and the 36 added below must fit 32 bits: 20000000 frames give
    // 40000000 data bytes and a RIFF size of 40000036.
    const auto data_bytes = static_cast<uint32_t>(frames * 2);
    u32_at(4, 36 + data_bytes);
    u32_at(40, data_bytes);
    out.seekp(44);
    const std::vector<char> block(1 << 20, 0);
    // `left` may fall below zero on the last pass, which ends the loop. For 40000000 bytes that is
    // 38 full blocks of 1048576 and a last write of 154112.
    for (int64_t left = data_bytes; left > 0; left -= static_cast<int64_t>(block.size())) {
        out.write(block.data(), std::min<int64_t>(left, static_cast<int64_t>(block.size())));
    }
}

// Fixture for one open file at a time: open() sets `node`, which the tests then use to reach the
// record or send node signals. Tests with several files, or with a scan still running, look their
// nodes up themselves.
class EditsEndToEnd : public EditorEndToEnd {
protected:
    // Opens `name` of the fixtures folder and waits for its overview.
    pellisar::WaveDocument& open(const QString& name) {
        // The checks below are EXPECTs because gtest's ASSERT macros return without a value, which
        // a function returning a reference can't do.
        node = open_through_dialog(files, name);
        EXPECT_NE(node, 0);
        EXPECT_EQ(probe(tool).registry().active_node_id(), node);
        // The reference doesn't own the document. It dangles once the node is removed or its file
        // is re-opened.
        return *probe(tool).registry().nodes().at(node).doc;
    }
    // Presses the window shortcut bound to `key`, as the keyboard would.
    void press(const QKeySequence& key) {
        // Emits the signal directly, so keyboard focus plays no part. A disabled shortcut counts
        // as missing and fails the test, so a refusal tested through press() must come from the
        // command itself.
        for (QShortcut* shortcut : probe(tool).shortcuts()) {
            if (shortcut->key() == key && shortcut->isEnabled()) {
                emit shortcut->activated();
                return;
            }
        }
        ADD_FAILURE() << "no shortcut for " << key.toString().toStdString();
    }
    // Uses the platform's first binding for the key; value(0) yields an empty sequence instead of
    // failing when there is none.
    void press(QKeySequence::StandardKey key) { press(QKeySequence::keyBindings(key).value(0)); }
    QPushButton* button(const char* key) const { return probe(tool).toolbar()->edit_btns.at(QString::fromLatin1(key)); }
    // The edit row's buttons that are enabled.
    std::set<std::string> enabled() const {
        // Returned as a whole set, so a comparison catches a button wrongly enabled as well as one
        // wrongly disabled.
        std::set<std::string> on;
        for (const auto& [key, btn] : probe(tool).toolbar()->edit_btns) {
            if (btn->isEnabled()) on.insert(key.toStdString());
        }
        return on;
    }
    // Reads the first pill, so it suits tests with one open file. A trailing * marks unsaved
    // edits; no pills gives an empty string.
    std::string pill_text() const {
        const auto& pills = probe(tool).file_bar()->pills();
        return pills.empty() ? std::string() : pills.front()->name_button()->text().toStdString();
    }
    // Counts whole equal lines, for a message that an earlier step has already logged once.
    int count(const std::string& line) const {
        const std::vector<std::string> all = harness.lines();
        return static_cast<int>(std::count(all.begin(), all.end(), line));
    }

    // These act on the whole file when nothing is selected, so they are on for an idle loaded
    // document with or without a selection, even one cut down to no frames. A running scan or
    // modal job turns them off.
    const std::set<std::string> processes = {"normalize", "gain",    "quick_fade_in", "quick_fade_out",
                                             "kill_dc",   "reverse", "silence"};
    std::set<std::string> processes_and(std::initializer_list<const char*> more) const {
        std::set<std::string> out = processes;
        for (const char* key : more) out.insert(key);
        return out;
    }
    int node = 0;
};

TEST_F(EditsEndToEnd, DeleteThenUndoAndRedoWithTheEditRowAfterEachStep) {
    // With no file open the whole row is off, select_all included.
    EXPECT_TRUE(enabled().empty());
    pellisar::WaveDocument& doc = open("kick.wav");
    EXPECT_EQ(enabled(), processes_and({"select_all"}));
    EXPECT_EQ(pill_text(), "kick.wav");

    doc.set_selection(12000, 36000);
    EXPECT_EQ(enabled(), processes_and({"select_all", "copy", "cut", "delete", "trim"}));

    press(QKeySequence::Delete);
    EXPECT_EQ(doc.frames(), 24000);
    // The selection collapses to an empty range where the removed frames began, which is why copy,
    // cut, delete and trim go off below.
    EXPECT_EQ(doc.selection(), (pellisar::FrameRange{12000, 12000}));
    EXPECT_EQ(pill_text(), "kick.wav*");
    // No paste here: Delete doesn't fill the clipboard.
    EXPECT_EQ(enabled(), processes_and({"select_all", "__undo__"}));

    button("__undo__")->click();
    EXPECT_TRUE(logged("INFO Undo: Delete"));
    EXPECT_EQ(doc.frames(), 48000);
    // Undoing back to the state on disk clears the unsaved mark.
    EXPECT_EQ(pill_text(), "kick.wav");
    // The selection commands are on again because undo also restores the selection from before the
    // delete.
    EXPECT_EQ(enabled(), processes_and({"select_all", "__redo__", "copy", "cut", "delete", "trim"}));

    press(QKeySequence::Redo);
    EXPECT_TRUE(logged("INFO Redo: Delete"));
    EXPECT_EQ(doc.frames(), 24000);
    EXPECT_EQ(pill_text(), "kick.wav*");
    EXPECT_EQ(enabled(), processes_and({"select_all", "__undo__"}));

    press(QKeySequence::Undo);
    // The toolbar's undo logged the same line earlier, so the count must reach 2 to prove that the
    // shortcut acted too.
    EXPECT_EQ(count("INFO Undo: Delete"), 2);
    EXPECT_EQ(doc.frames(), 48000);
}

TEST_F(EditsEndToEnd, ClipboardCommandsThroughTheShortcutsAndTheToolbar) {
    pellisar::WaveDocument& doc = open("kick.wav");
    // Nothing is selected and the clipboard is empty, so both commands answer with a line and
    // leave no undo step.
    press(QKeySequence::Cut);
    EXPECT_TRUE(logged("INFO Cut: select a region first."));
    press(QKeySequence::Paste);
    EXPECT_TRUE(logged("INFO Paste: the clipboard is empty."));
    EXPECT_FALSE(doc.edits().can_undo());

    press(QKeySequence::SelectAll);
    EXPECT_EQ(doc.selection(), (pellisar::FrameRange{0, 48000}));
    EXPECT_TRUE(button("copy")->isEnabled());

    doc.set_selection(1000, 3000);
    press(QKeySequence::Copy);
    EXPECT_TRUE(logged("INFO Copied 2000 frames."));
    EXPECT_TRUE(button("paste")->isEnabled());

    // Copy left the selection in place, so Cut removes the same 2000 frames: 48000 - 2000 = 46000.
    button("cut")->click();
    EXPECT_EQ(doc.frames(), 46000);
    EXPECT_EQ(doc.edits().commands().back()->label(), "Cut");

    doc.set_selection(10000, 20000);
    button("trim")->click();
    EXPECT_EQ(doc.frames(), 10000);
    // The kept frames 10000 to 20000 are counted from 0 again, and both the selection and the view
    // are reset to cover them.
    EXPECT_EQ(doc.selection(), (pellisar::FrameRange{0, 10000}));
    EXPECT_EQ(doc.view(), (pellisar::FrameRange{0, 10000}));

    press(QKeySequence(QStringLiteral("Backspace")));  // deletes the whole selection
    EXPECT_EQ(doc.frames(), 0);
    // With no frames left select_all is off, while paste stays on because the clipboard outlives
    // the edits.
    EXPECT_EQ(enabled(), processes_and({"__undo__", "paste"}));
    button("__undo__")->click();
    EXPECT_TRUE(logged("INFO Undo: Delete"));
    // One undo takes back the delete alone; the trim before it still holds, hence 10000 and not
    // 46000.
    EXPECT_EQ(doc.frames(), 10000);
}

TEST_F(EditsEndToEnd, TheNodeMenuKeysAndTheProcessButtons) {
    pellisar::WaveDocument& doc = open("kick.wav");
    // Ranges are half-open, so this selects the single frame 100, too short for a loop. The 500
    // frames chosen next are enough.
    doc.set_selection(100, 101);
    emit probe(tool).canvas()->node_edit_requested(node, QStringLiteral("loop_create"));
    EXPECT_TRUE(logged("INFO Create Loop: the selection is too short."));
    doc.set_selection(100, 600);
    emit probe(tool).canvas()->node_edit_requested(node, QStringLiteral("loop_create"));
    EXPECT_EQ(doc.loops(), (std::vector<pellisar::LoopRange>{{100, 600}}));

    // Frame 0 lies outside the selection 100 to 600, so its value is the reference for what each
    // later process did or didn't touch.
    const float before = doc.read(0, 1).at(0, 0);
    button("silence")->click();  // the selection only
    EXPECT_EQ(doc.read(100, 101).at(0, 0), 0.0f);
    EXPECT_EQ(doc.read(0, 1).at(0, 0), before);
    // An empty selection makes the next processes cover the whole file, so frame 0 now changes
    // too.
    doc.set_selection(0, 0);
    emit probe(tool).canvas()->node_edit_requested(node, QStringLiteral("invert_phase"));
    EXPECT_TRUE(logged("INFO Phase inverted."));
    EXPECT_EQ(doc.read(0, 1).at(0, 0), -before);
    button("reverse")->click();  // the whole file
    // Reversing 48000 frames moves frame 0 to 47999, and it carries the sign flip from the step
    // before.
    EXPECT_EQ(doc.read(47999, 48000).at(0, 0), -before);
    emit probe(tool).canvas()->node_edit_requested(node, QStringLiteral("no_such_command"));
    EXPECT_TRUE(logged("WARN Unknown edit command: no_such_command"));

    std::vector<std::string> labels;
    for (const auto& step : doc.edits().commands()) labels.push_back(step->label());
    // The refused loop and the unknown command are absent: a command that does nothing leaves no
    // step.
    EXPECT_EQ(labels, (std::vector<std::string>{"Create Loop", "Silence", "Invert Phase", "Reverse"}));
    press(QKeySequence::Undo);
    EXPECT_TRUE(logged("INFO Undo: Reverse"));
}

TEST_F(EditsEndToEnd, AKeyOnAnInactiveNodeActivatesItFirstEvenWhenRefused) {
    open_both();
    const int kick = node_labelled("kick.wav");
    const int snare = node_labelled("snare.wav");
    // Whichever load ended first became active; start from kick either way.
    probe(tool).registry()._activate_node(kick);
    ASSERT_EQ(probe(tool).registry().active_node_id(), kick);
    // The signal names snare while kick is active. Snare has no selection, so the delete is
    // refused, yet the switch of active node must stand.
    emit probe(tool).canvas()->node_edit_requested(snare, QStringLiteral("delete"));
    EXPECT_EQ(probe(tool).registry().active_node_id(), snare);
    EXPECT_TRUE(logged("INFO Delete: select a region first."));
    EXPECT_EQ(probe(tool).file_bar()->pills().size(), 2u);
    // The focus view sends the same request as the canvas and must activate the node in the same
    // way.
    emit probe(tool).focus_view()->node_edit_requested(kick, QStringLiteral("select_all"));
    EXPECT_EQ(probe(tool).registry().active_node_id(), kick);
    EXPECT_EQ(probe(tool).registry().nodes().at(kick).doc->selection(), (pellisar::FrameRange{0, 48000}));
    // The edit row follows the node that has just become active, here one with everything
    // selected.
    EXPECT_TRUE(button("trim")->isEnabled());
}

TEST_F(EditsEndToEnd, QuickFadesRunBehindTheModalCard) {
    pellisar::WaveDocument& doc = open("kick.wav");
    doc.set_selection(0, 4800);
    // The click returns after the fade job is over, so the new step can be read on the next line
    // without waiting.
    button("quick_fade_in")->click();
    EXPECT_EQ(doc.edits().commands().back()->label(), "Quick Fade In");
    EXPECT_EQ(doc.read(0, 1).at(0, 0), 0.0f);
    // The last selected frame must still sound; otherwise a process that silenced the whole
    // selection would pass as a fade.
    EXPECT_NE(doc.read(4799, 4800).at(0, 0), 0.0f);
    // With no selection the fade out runs to the end of the file, so frame 47999 is the one that
    // reaches zero.
    doc.set_selection(0, 0);
    button("quick_fade_out")->click();
    EXPECT_EQ(doc.edits().commands().back()->label(), "Quick Fade Out");
    EXPECT_EQ(doc.read(47999, 48000).at(0, 0), 0.0f);
    EXPECT_EQ(probe(tool).job_runner()->job_running(), false);
    EXPECT_EQ(enabled(), processes_and({"select_all", "__undo__"}));
}

TEST_F(EditsEndToEnd, WhileAModalJobRunsOnlyCopyAndSelectAllStayEnabled) {
    pellisar::WaveDocument& doc = open("kick.wav");
    doc.set_selection(12000, 36000);
    // Atomic because the timer callback sets it on the test's thread while the job polls it from
    // another.
    std::atomic<bool> release{false};
    std::set<std::string> during;
    // Must be set up before run_modal_job, which returns after the job has ended. The callback
    // runs from the event loop that call keeps turning.
    QTimer::singleShot(50, tool, [&] {
        // Read before the keys are pressed, since Copy fills the clipboard and could change the
        // row.
        during = enabled();
        press(QKeySequence::Delete);  // refused silently
        press(QKeySequence::Undo);
        press(QKeySequence::Copy);    // still works
        // Comes last, so that all the presses fall within the job. Without it the job would loop
        // forever and the test would hang.
        release = true;
    });
    probe(tool).job_runner()->run_modal_job("Wait", "Waiting", [&](const pellisar::CancelToken&, const auto&) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::any(1);
    });
    // Even undo and the processes are off while the job runs, although a document is loaded and a
    // range selected.
    EXPECT_EQ(during, (std::set<std::string>{"copy", "select_all"}));
    EXPECT_EQ(doc.frames(), 48000);
    EXPECT_FALSE(doc.edits().can_undo());
    EXPECT_TRUE(logged("INFO Copied 24000 frames."));
    // Paste has joined the row, which shows that the Copy pressed during the job really filled the
    // clipboard.
    EXPECT_EQ(enabled(), processes_and({"select_all", "copy", "cut", "delete", "trim", "paste"}));
}

TEST_F(EditsEndToEnd, WhileTheOverviewIsScannedEditsWaitButCopyAndSelectAllAct) {
    // Twenty million frames, so that the overview scan is likely to be still running when the
    // commands arrive.
    write_long_wav(files / "long.wav", 20000000);
    accept_open_dialog_with(files, {"long.wav"});
    emit probe(tool).toolbar()->audio_open_requested();
    // Waits for the document and not for its overview. open() would wait for the overview, and the
    // scan would be over.
    ASSERT_TRUE(wait_until(
        [&] { return node_labelled("long.wav") != 0 && probe(tool).registry().nodes().begin()->second.doc; }));
    pellisar::WaveDocument& doc = *probe(tool).registry().nodes().begin()->second.doc;
    // On a machine quick enough to finish the scan first there is nothing to test, so the case is
    // skipped and not failed.
    if (!doc.is_scanning()) GTEST_SKIP() << "the overview was ready before the first command";
    doc.set_selection(1000, 5000);
    press(QKeySequence::Delete);
    press(QKeySequence::Copy);
    emit probe(tool).canvas()->node_edit_requested(probe(tool).registry().nodes().begin()->first,
                                                   QStringLiteral("export_regions"));
    // The row is read before the scan state. If the scan is still running afterwards, it was
    // running when the row was read, and the strict comparison below is fair.
    const std::set<std::string> during = enabled();
    const bool still_scanning = doc.is_scanning();
    ASSERT_TRUE(wait_until([&] { return logged("INFO long.wav: overview ready."); }, 60000));
    EXPECT_TRUE(logged("INFO Delete: still scanning this file \u2014 try again when the overview is ready."));
    // The command's title as the user knows it, not its key spelled out.
    EXPECT_TRUE(logged("INFO Export Regions: still scanning this file \u2014 try again when the overview is ready."));
    EXPECT_TRUE(logged("INFO Copied 4000 frames."));
    // The delete was refused, not queued: the length is unchanged even after the scan has ended.
    EXPECT_EQ(doc.frames(), 20000000);
    if (still_scanning) {
        EXPECT_EQ(during, (std::set<std::string>{"copy", "select_all"}));
    }
    EXPECT_EQ(enabled(), processes_and({"select_all", "copy", "cut", "delete", "trim", "paste"}));
}

TEST_F(EditsEndToEnd, TheCostQuestionGoesOnOnlyWithContinue) {
    // Asks twice in the same window, first answering CANCEL and then CONTINUE.
    for (const bool go_on : {false, true}) {
        int continued = 0;
        // Returns before the question is answered; the callback is what carries the command on.
        probe(tool).command_host()._ask_to_continue(QStringLiteral("Noise Reduction"),
                                              QStringLiteral("This selection is 0:20:00.000."),
                                              [&continued] { ++continued; });
        pellisar::OverlayPrompt* prompt = nullptr;
        for (auto* candidate : tool->window()->findChildren<pellisar::OverlayPrompt*>()) {
            // Filters on is_shown() because a prompt that was already answered may still be among
            // the window's children.
            if (candidate->is_shown()) prompt = candidate;
        }
        ASSERT_NE(prompt, nullptr);
        ASSERT_NE(prompt->primary_button(), nullptr);
        EXPECT_EQ(prompt->primary_button()->text(), "CONTINUE");
        QPushButton* cancel = nullptr;
        for (auto* btn : prompt->card()->findChildren<QPushButton*>()) {
            if (btn->text() == "CANCEL") cancel = btn;
        }
        ASSERT_NE(cancel, nullptr);
        // Answering may delete the prompt. A QPointer turns null then, so the check after the
        // click never reads a freed object.
        const QPointer<pellisar::OverlayPrompt> answered(prompt);
        (go_on ? prompt->primary_button() : cancel)->click();
        deliver();
        EXPECT_EQ(continued, go_on ? 1 : 0);
        EXPECT_TRUE(!answered || !answered->is_shown());  // the prompt takes itself down
    }
}

TEST_F(EditsEndToEnd, AStereoSelectionMaskConfinesSilenceButNotCut) {
    write_stereo_wav(files / "pad.wav", 9600);
    pellisar::WaveDocument& doc = open("pad.wav");
    const pellisar::Block original = doc.read(0, 9600);
    // The mask lists channel indexes, so this selects the second channel alone.
    doc.set_selection(1000, 2000, std::vector<int>{1});
    button("silence")->click();
    const pellisar::Block silenced = doc.read(1000, 2000);
    // Index 10 of a block read from frame 1000 is frame 1010 of the file.
    EXPECT_EQ(silenced.at(0, 10), original.at(0, 1010));
    EXPECT_EQ(silenced.at(1, 10), 0.0f);

    doc.set_selection(1000, 2000, std::vector<int>{0});
    press(QKeySequence::Cut);
    EXPECT_EQ(doc.frames(), 8600);
    // The mask named channel 0, yet channel 1 moved up as well: frame 1000 now holds what was at
    // 2000. Cutting one channel alone would leave the two with different lengths.
    EXPECT_EQ(doc.read(1000, 1001).at(1, 0), original.at(1, 2000));
    press(QKeySequence::Paste);  // hands over to Combine, which comes with its card
    EXPECT_FALSE(logged("INFO Paste: the clipboard is empty."));
    // Paste found a filled clipboard but inserted nothing by itself, so the length stays 9600 -
    // 1000 = 8600.
    EXPECT_EQ(doc.frames(), 8600);
}

TEST_F(EditsEndToEnd, TheHostReopensAFileRewrittenBehindItsNodeInPlace) {
    // Valid until the re-open below replaces the document, so whatever is compared later is copied
    // out first.
    pellisar::WaveDocument& before = open(QStringLiteral("kick.wav"));
    pellisar::CommandHost& host = probe(tool).command_host();
    pellisar::WaveNodeItem* item = probe(tool).registry().nodes().at(node).item;
    probe(tool).nodes()._set_node_time_mode(node, QStringLiteral("samples"));
    EXPECT_EQ(host._time_mode(node), QStringLiteral("samples"));
    // Lies inside the 12000 frames of the replacement file, so the view can carry over unchanged.
    before.set_view(1000, 5000);
    const QPointF stood = item->pos();
    const QSizeF size = item->boundingRect().size();
    // The old document is freed by the re-open, and its address may well be reused: the
    // new one is told apart by its own identity.
    const std::string before_uid = before.uid();
    // Replaced as the tag writer replaces a file: a new file renamed over the old one.
    write_wav(files / "kick.new.wav", 12000);
    fs::rename(files / "kick.new.wav", files / "kick.wav");

    const std::optional<int> reopened = host._reopen_from_disk(node);
    // The result holds the node's id on success and is empty on failure.
    ASSERT_EQ(reopened, std::optional<int>(node));  // the same node, its window kept
    const pellisar::NodeRecord& record = probe(tool).registry().nodes().at(node);
    ASSERT_TRUE(record.doc);
    EXPECT_NE(record.doc->uid(), before_uid);
    EXPECT_EQ(record.doc->frames(), 12000);
    // The very same item object: the re-open swaps the document under it and doesn't build a new
    // item, so pointers to it stay valid.
    EXPECT_EQ(record.item, item);
    EXPECT_EQ(item->pos(), stood);
    EXPECT_EQ(item->boundingRect().size(), size);
    EXPECT_EQ(host._time_mode(node), QStringLiteral("samples"));
    EXPECT_EQ(record.doc->view().start, 1000);
    EXPECT_EQ(record.doc->view().end, 5000);
    EXPECT_EQ(probe(tool).registry().nodes().size(), 1u);

    // A file that no longer opens: the line, and the node is gone.
    {
        // The inner scope closes the stream, so the text is on disk before the re-open reads it.
        std::ofstream broken(files / "kick.wav", std::ios::binary | std::ios::trunc);
        broken << "not a wave";
    }
    EXPECT_FALSE(host._reopen_from_disk(node));
    EXPECT_EQ(probe(tool).registry().nodes().count(node), 0u);
    // rfind with position 0 tests for a prefix, which leaves the reason after the colon open. The
    // line must also be the last one logged.
    EXPECT_EQ(harness.lines().back().rfind("ERROR Could not re-open kick.wav: ", 0), 0u) << harness.lines().back();

    // An id that belongs to no node is answered with an empty result, not an error; the time mode
    // is then an empty string.
    EXPECT_FALSE(host._reopen_from_disk(node + 100));
    EXPECT_EQ(host._time_mode(node + 100), QString());
}

// A name holding a control character keeps the re-open refusal one line of the log: the
// name is escaped as every other line shows a file name (a NUL can't be in a file name).
TEST_F(EditsEndToEnd, AFileThatNoLongerOpensIsNamedEscapedInItsLine) {
    pellisar::CommandHost& host = probe(tool).command_host();
    for (const ControlText& row : control_texts()) {
        if (row.text.find('\0') != std::string::npos) continue;
        SCOPED_TRACE(row.kind);
        write_wav(files / row.text, 4000);
        const QString name = QString::fromStdString(row.text);
        accept_open_dialog_with(files, {name});
        emit probe(tool).toolbar()->audio_open_requested();
        ASSERT_TRUE(wait_until([&] { return logged("INFO " + row.shown + ": overview ready."); }));
        // Takes the node from the registry's active id, with 0 standing for none, so the lookup
        // doesn't depend on how a label shows the control character.
        node = probe(tool).registry().active_node_id().value_or(0);
        ASSERT_NE(node, 0);
        {
            std::ofstream broken(files / row.text, std::ios::binary | std::ios::trunc);
            broken << "not a wave";
        }
        EXPECT_FALSE(host._reopen_from_disk(node));
        const std::string line = harness.lines().back();
        EXPECT_EQ(line.rfind("ERROR Could not re-open " + row.shown + ": ", 0), 0u) << line;
        // Checks the whole line, so a raw control byte in the reason after the name fails the test
        // too.
        EXPECT_FALSE(holds_control_byte(line)) << line;
    }
}

// A finished marker or loop drag on the waveform is one undoable step that marks the
// file unsaved, and one undo gives back the list from before the drag; a drag that ends
// where it began records nothing.
TEST_F(EditsEndToEnd, AFinishedMarkerOrLoopDragIsOneUndoableStep) {
    // One drag: begun on a marker or a loop edge, moved through `via`, released at `to`.
    // `recorded` says whether the release must leave an undo step.
    struct Case {
        const char* what;
        bool marker;       // else a loop edge
        int index;         // of the marker or loop
        const char* edge;  // "start" or "end" of a loop
        int64_t via;       // where the drag passes
        int64_t to;        // where it ends
        bool recorded;
    };
    const std::vector<pellisar::Marker> markers = {{1000, "Marker 1"}, {5000, "Marker 2"}, {9000, "Downbeat"}};
    const std::vector<pellisar::LoopRange> loops = {{2000, 8000}, {20000, 30000}};
    // Marker 0 goes from 1000 to 7000 and so crosses its neighbour at 5000. The last two rows pass
    // through another place but end at their starting value, 5000 and 20000.
    const Case cases[] = {
        {"marker move", true, 2, "", 12000, 15000, true},
        {"marker past its neighbour", true, 0, "", 3000, 7000, true},
        {"loop start", false, 0, "start", 2500, 3000, true},
        {"loop end", false, 1, "end", 36000, 40000, true},
        {"marker dragged back to its start", true, 1, "", 30000, 5000, false},
        {"loop edge dragged back to its start", false, 1, "start", 10000, 20000, false},
    };
    pellisar::WaveDocument& doc = open("kick.wav");
    pellisar::WaveformItem* waveform = probe(tool).registry().nodes().at(node).item->waveform();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (doc.edits().can_undo()) doc.edits().undo(doc);
        // Set directly and not through an edit command, so each case starts from the same lists
        // with no undo step and a file that counts as saved.
        doc.set_markers(markers);
        doc.set_loops(loops);
        ASSERT_FALSE(doc.dirty());
        // Cases compare against this depth and not against zero; an undo brings the depth back
        // down to it.
        const int64_t depth = doc.edits().depth();
        if (c.marker) {
            ASSERT_TRUE(waveform->begin_marker_drag(c.index));
            // The move in between changes the document live; the undo step is made at the release.
            waveform->drag_marker_to(c.via);
            waveform->end_marker_drag(c.to);
        } else {
            ASSERT_TRUE(waveform->begin_loop_drag(c.index, c.edge));
            waveform->drag_loop_to(c.via);
            waveform->end_loop_drag(c.to);
        }
        if (!c.recorded) {
            EXPECT_EQ(doc.edits().depth(), depth);
            EXPECT_FALSE(doc.dirty());
            // The whole lists are compared, so a return to the start must not leave a renamed or
            // reordered marker behind either.
            EXPECT_EQ(doc.markers(), markers);
            EXPECT_EQ(doc.loops(), loops);
            continue;
        }
        EXPECT_EQ(doc.edits().depth(), depth + 1) << "one step";
        EXPECT_TRUE(doc.dirty());
        EXPECT_EQ(pill_text(), "kick.wav*");
        const std::vector<pellisar::Marker> moved_markers = doc.markers();
        const std::vector<pellisar::LoopRange> moved_loops = doc.loops();
        // Just the list being dragged has to differ; the undo and redo checks below cover both
        // lists.
        EXPECT_TRUE(c.marker ? moved_markers != markers : moved_loops != loops);
        button("__undo__")->click();
        EXPECT_TRUE(logged(c.marker ? "INFO Undo: Move Marker" : "INFO Undo: Move Loop"));
        EXPECT_EQ(doc.markers(), markers);
        EXPECT_EQ(doc.loops(), loops);
        EXPECT_FALSE(doc.dirty());
        EXPECT_EQ(doc.edits().depth(), depth);
        button("__redo__")->click();
        // Redo must give the list as it stood after the release, renumbering included.
        EXPECT_EQ(doc.markers(), moved_markers);
        EXPECT_EQ(doc.loops(), moved_loops);
    }
    // Past its neighbour, the dragged marker kept its name while it moved and is
    // renumbered by position at release.
    while (doc.edits().can_undo()) doc.edits().undo(doc);
    ASSERT_EQ(doc.markers(), markers);
    ASSERT_TRUE(waveform->begin_marker_drag(0));
    waveform->drag_marker_to(7000);
    // Still at index 0 although it now lies past 5000: the list keeps its order during the drag,
    // so the dragged index stays right.
    EXPECT_EQ(doc.markers()[0], (pellisar::Marker{7000, "Marker 1"}));
    waveform->end_marker_drag(7000);
    // At the release the list is sorted and the numbered names follow position: 5000 becomes
    // Marker 1 and 7000 Marker 2. Downbeat, a name of another kind, is left alone.
    EXPECT_EQ(doc.markers(), (std::vector<pellisar::Marker>{{5000, "Marker 1"}, {7000, "Marker 2"}, {9000, "Downbeat"}}));
}

// Steps that would change nothing push nothing and say nothing: Trim with the whole file
// selected, and Silence, Reverse and Invert Phase on a file without frames.
TEST_F(EditsEndToEnd, StepsThatWouldChangeNothingPushNothing) {
    write_wav(files / "empty.wav", 0);
    struct Case {
        const char* file;
        const char* key;
    };
    const Case cases[] = {{"kick.wav", "trim"},
                          {"empty.wav", "silence"},
                          {"empty.wav", "reverse"},
                          {"empty.wav", "invert_phase"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        emit probe(tool).canvas()->file_dropped(QString::fromStdString((files / c.file).string()), QPointF(0, 0));
        // A file without frames has nothing to scan and says nothing about its overview.
        ASSERT_TRUE(wait_until([&] {
            const int id = node_labelled(QString::fromLatin1(c.file));
            // The node exists before its document does, so a null document means that the load is
            // still running.
            const pellisar::WaveDocumentPtr loaded = id != 0 ? probe(tool).registry().nodes().at(id).doc : nullptr;
            return loaded && (loaded->frames() == 0 || logged("INFO " + std::string(c.file) + ": overview ready."));
        }));
        const int id = node_labelled(QString::fromLatin1(c.file));
        pellisar::WaveDocument& doc = *probe(tool).registry().nodes().at(id).doc;
        probe(tool).registry()._activate_node(id);
        // Selecting everything makes Trim's result equal to what is already there.
        if (doc.frames() > 0) doc.set_selection(0, doc.frames());
        const int64_t frames = doc.frames();
        // Taken after the load and the activation, so that their log lines aren't charged to the
        // command.
        const size_t lines = harness.lines().size();
        // Sends the toolbar's signal without clicking the button, so the command itself has to see
        // that there is nothing to do.
        emit probe(tool).toolbar()->edit_action_requested(QString::fromLatin1(c.key));
        EXPECT_FALSE(doc.edits().can_undo());
        EXPECT_FALSE(doc.dirty());
        EXPECT_EQ(doc.frames(), frames);
        EXPECT_EQ(harness.lines().size(), lines) << harness.lines().back();
    }
}

// Gigabytes of undo history, never written: big steps to computed scratch, each applied
// as a materialising process is, and steps back to the file's own audio, after which
// only the undo history holds the big ones.
TEST_F(EditsEndToEnd, StepsDroppedForTheScratchCapAreAWarningAndTheUndoButtonFollowsAtOnce) {
    pellisar::WaveDocument& doc = open("kick.wav");
    // Kept to return to later. The document can go back to this content without using any scratch.
    const pellisar::SegmentListPtr file_audio = doc.content();
    const auto apply = [&](pellisar::SegmentListPtr after, const char* label) {
        apply_as_process(*tool, doc, std::move(after), label);
    };

    // The content alone is over the cap: the step just applied stays undoable.
    apply(computed_scratch(5 * GIB / 2), "Big");
    // The 2.5 GiB are the document's current content, which dropping history can't free, so the
    // step is kept although the cap is exceeded.
    EXPECT_TRUE(doc.edits().can_undo());
    EXPECT_TRUE(button("__undo__")->isEnabled());
    // Back to the file: only dropping every step brings the scratch within the cap.
    apply(file_audio, "Back");
    // Undoing "Back" would need the 2.5 GiB content again, so even the newest step has to go.
    EXPECT_TRUE(logged("WARN Undo: every step was dropped to keep scratch under 2 GiB; this one cannot be undone."));
    EXPECT_FALSE(doc.edits().can_undo());
    EXPECT_FALSE(button("__undo__")->isEnabled());
    // The audio is the file's own again, but the edits can't be undone, so the file still counts
    // as unsaved.
    EXPECT_EQ(pill_text(), "kick.wav*");
    // Qt ignores click() on a disabled button, so no undo line may follow.
    button("__undo__")->click();
    EXPECT_FALSE(logged("INFO Undo: Back"));

    // Dropping the older steps is enough: the newest stays, and Undo undoes it.
    apply(computed_scratch(5 * GIB / 4), "Big 2");
    // The history now holds 1.25 GiB, within the cap, so both steps survive for the moment.
    apply(file_audio, "Back 2");
    apply(computed_scratch(GIB), "Big 3");
    // 1.25 GiB in the history and 1 GiB of new content make 2.25. "Big 2" and "Back 2" both refer
    // to the older scratch, so both must go to free it.
    EXPECT_TRUE(logged("WARN Undo: the 2 oldest steps were dropped to keep scratch under 2 GiB."));
    EXPECT_EQ(doc.edits().undo_count(), 1);
    EXPECT_TRUE(button("__undo__")->isEnabled());
    button("__undo__")->click();
    EXPECT_TRUE(logged("INFO Undo: Big 3"));
    // Undo puts back the same segment list that was kept at the start, compared by pointer.
    EXPECT_EQ(doc.content(), file_audio);
    // "Big 3" was the one step left, so the button goes off as soon as it is undone.
    EXPECT_FALSE(button("__undo__")->isEnabled());
}

}  // namespace
