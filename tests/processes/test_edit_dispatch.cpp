// The dispatcher through a fake editor: its preamble (look-up, activation, busy guard,
// playback stop), where every key goes, the inline commands' edits and refusals, undo and
// redo, the edit row's enabling, the quick fades and Noise Reduction's checks.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "commands/edit_dispatch.h"
#include "commands/noise_reduction_checks.h"
#include "commands/quick_fade.h"
#include "fake_command_host.h"
#include "nodes/plans/plan_structural.h"
#include "operations/operation_table.h"

namespace {

using namespace pellisar;
using commands_test::document_of;
using commands_test::FakeHost;

// Tests drive the dispatcher against a fake host and then read what it wrote down: `calls` for
// what was asked of the editor, `lines` for the log, and the document itself for the edit. The
// sample values show where each frame came from: channel 0 holds the frame's index and channel 1
// holds 1000 plus it, so a moved or dropped frame is visible in the expected rows.
class EditDispatch : public ::testing::Test {
protected:
    void SetUp() override { add_node(1, document_of(8)); }
    // A profile length of 0 stands for a node with no captured noise profile, which Noise
    // Reduction refuses.
    void add_node(int id, WaveDocumentPtr doc, int64_t noise_profile_frames = 0) {
        host.nodes[id] = CommandNode{id, std::move(doc), QStringLiteral("kick.wav"), noise_profile_frames};
    }
    WaveDocument& doc(int id = 1) { return *host.nodes.at(id).doc; }
    void run(const char* key, int id = 1) { apply_edit(host, id, QString::fromLatin1(key)); }
    // The key through the dispatcher with the operations it hands on written down.
    void run_recorded(const char* key, int id = 1) {
        // Only the operations handed on are replaced by recorders. Commands the dispatcher carries
        // out itself, such as copy, still act on the document and the clipboard.
        apply_edit(host, id, QString::fromLatin1(key), commands_test::recording_operations());
    }
    // Reads the document as it is after the edits, over its present length, so an edit that
    // changes the length shows up in the size of the result too.
    std::vector<float> row(int channel, int id = 1) {
        const Block block = doc(id).read(0, doc(id).frames());
        return std::vector<float>(block.row(channel), block.row(channel) + block.frames());
    }
    bool logged(const std::string& line) const {
        return std::find(host.lines.begin(), host.lines.end(), line) != host.lines.end();
    }
    FakeHost host;
};

// Id 9 is not in the host, so the look-up has to end the command before anything is activated,
// asked or logged. For node 1 the exact call list also shows that a busy refusal comes before
// playback is stopped: activation, the busy question, then nothing.
TEST_F(EditDispatch, AMissingNodeDoesNothingAndAnInactiveOneIsActivatedFirstEvenWhenRefused) {
    run("cut", 9);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(host.lines.empty());

    host.busy = true;
    doc().set_selection(2, 5);
    run("cut");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"activate 1", "busy? Cut"}));
    EXPECT_FALSE(doc().edits().can_undo());
    EXPECT_TRUE(host.clipboard.segments().empty());
}

TEST_F(EditDispatch, GuardedKeysAskWithTheirBusyTitleAndStopPlaybackFirst) {
    // With the node already active no "activate" call is made, so the busy question is the first
    // entry and the stop the second.
    host.active = 1;
    struct Case {
        const char* key;
        const char* title;
    };
    // The row's title, as the user knows the command, not the key spelled out.
    for (const Case& c : {Case{"kill_dc", "Kill DC"}, Case{"loop_create", "Create Loop"},
                          Case{"noise_reduction", "Noise Reduction"}, Case{"pitch_mod", "Pitch & Mod"},
                          Case{"delete", "Delete"}, Case{"quick_fade_in", "Quick Fade In"},
                          Case{"export_regions", "Export Regions"}}) {
        // The document is shared by the whole loop and nothing is selected, so some keys go on to
        // refuse. That doesn't matter here, because the question and the stop come before the
        // command's own checks.
        host.calls.clear();
        run(c.key);
        ASSERT_GE(host.calls.size(), 2u) << c.key;
        EXPECT_EQ(host.calls[0], std::string("busy? ") + c.title);
        EXPECT_EQ(host.calls[1], "stop playback") << c.key;
        EXPECT_EQ(busy_title(QString::fromLatin1(c.key)).toStdString(), c.title);
    }
}

TEST_F(EditDispatch, CopyAndSelectAllActWhileBusyWithoutStoppingPlayback) {
    host.active = 1;
    host.busy = true;
    doc().set_selection(2, 5);
    run("copy");
    EXPECT_EQ(host.clipboard.frames(), 3);
    EXPECT_EQ(host.lines, (std::vector<std::string>{"INFO Copied 3 frames."}));
    run("select_all");
    EXPECT_EQ(doc().selection(), (FrameRange{0, 8}));
    // Neither a busy question nor a stop is in the list: these two keys go past the guard because
    // they leave the audio unchanged. Ranges are half-open, so the selection 2..5 copied 3 frames.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"select all 1"}));
}

TEST_F(EditDispatch, AnUnknownKeyStopsPlaybackThenWarns) {
    host.active = 1;
    run("frobnicate");
    // A key without a row still gets a title, its own name with a capital, and passes through the
    // guard like the others before it is found to be unknown.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"busy? Frobnicate", "stop playback"}));
    EXPECT_EQ(host.lines, (std::vector<std::string>{"WARN Unknown edit command: frobnicate"}));
}

TEST_F(EditDispatch, EveryKnownKeyIsTakenByABranch) {
    const std::vector<std::string_view>& keys = edit_command_keys();
    std::vector<std::string_view> rows;
    for (const OperationRow& row : operation_table()) rows.push_back(row.key);
    // The key list must follow the operation table row by row, in the same order. The set below
    // then rules out duplicates, since a repeated key would make it smaller than the list.
    EXPECT_EQ(keys, rows);
    EXPECT_EQ(std::set<std::string_view>(keys.begin(), keys.end()).size(), keys.size());
    for (std::string_view key : keys) {
        // Each key gets its own host, since the real commands run here and one key's edit would
        // otherwise change the document the next one sees. The 100-frame profile lets Noise
        // Reduction get beyond its profile check.
        FakeHost fresh;
        fresh.nodes[1] = CommandNode{1, document_of(8), QStringLiteral("kick.wav"), 100};
        fresh.active = 1;
        // A string_view need not end in a null character, so its length is passed along with the
        // pointer.
        apply_edit(fresh, 1, QString::fromLatin1(key.data(), static_cast<int>(key.size())));
        for (const std::string& line : fresh.lines) EXPECT_EQ(line.find("Unknown edit command"), std::string::npos);
    }
}

TEST_F(EditDispatch, ProcessKeysGoToTheirOperationWithTheEditRange) {
    struct Case {
        const char* key;
        const char* with_selection;
        const char* whole_file;
    };
    // Most rows take the selection and fall back to the whole file. Convert, Trim Exact,
    // Convolution and Export Regions take 0..8 even with 2..5 selected. The word "card" marks keys
    // that open a process card rather than call an operation of their own.
    const std::vector<Case> cases = {
        {"gain", "gain 1 2..5", "gain 1 0..8"},
        {"normalize", "normalize 1 2..5", "normalize 1 0..8"},
        {"kill_dc", "kill_dc 1 2..5", "kill_dc 1 0..8"},
        {"kill_hiss", "kill_hiss 1 2..5", "kill_hiss 1 0..8"},
        {"symmetrize", "symmetrize 1 2..5", "symmetrize 1 0..8"},
        {"find_loop", "find_loop 1 2..5", "find_loop 1 0..8"},
        {"convert", "convert 1 0..8", "convert 1 0..8"},
        {"trim_exact", "trim_exact 1 0..8", "trim_exact 1 0..8"},
        {"convolution", "convolution 1 0..8", "convolution 1 0..8"},
        {"export_regions", "export_regions 1 0..8", "export_regions 1 0..8"},
        {"eq", "card eq 1 2..5", "card eq 1 0..8"},
        {"fade_out", "card fade_out 1 2..5", "card fade_out 1 0..8"},
        {"noise_gate", "card noise_gate 1 2..5", "card noise_gate 1 0..8"},
        {"detect_transients", "card detect_transients 1 2..5", "card detect_transients 1 0..8"},
        {"trim_silence", "card trim_silence 1 2..5", "card trim_silence 1 0..8"},
    };
    host.active = 1;
    for (const Case& c : cases) {
        for (const bool selected : {true, false}) {
            // An empty selection, 0..0, is how "nothing selected" is written; the dispatcher turns
            // it into the whole file.
            doc().set_selection(selected ? 2 : 0, selected ? 5 : 0);
            host.calls.clear();
            run_recorded(c.key);
            EXPECT_EQ(host.actions(), (std::vector<std::string>{"stop playback", selected ? c.with_selection
                                                                                          : c.whole_file}))
                << c.key;
        }
    }
    // The recorders change nothing, so the document keeps its 8 frames and each case is tested
    // against the same ranges.
    EXPECT_TRUE(host.lines.empty());
    EXPECT_FALSE(doc().edits().can_undo());
}

TEST_F(EditDispatch, CutDeleteAndTrimWithoutASelectionRefuse) {
    host.active = 1;
    for (const char* key : {"cut", "delete", "trim"}) run(key);
    run("loop_create");
    EXPECT_EQ(host.lines, (std::vector<std::string>{"INFO Cut: select a region first.",
                                                    "INFO Delete: select a region first.",
                                                    "INFO Trim: select a region first.",
                                                    "INFO Create Loop: select a region first."}));
    EXPECT_FALSE(doc().edits().can_undo());
    EXPECT_FALSE(host.clipboard.has_data());
}

TEST_F(EditDispatch, CutOnAStereoFileWithAOneChannelMaskTakesBothChannels) {
    add_node(2, document_of(10, 2));
    host.active = 2;
    // The mask names only the second channel, but a cut shortens the file and the channels must
    // stay equally long, so it is ignored. Removing 2..6 from 10 frames leaves 6, puts 4 stereo
    // frames on the clipboard, and collapses the selection and the cursor to the cut point, 2.
    doc(2).set_selection(2, 6, std::vector<int>{1});
    run("cut", 2);
    EXPECT_EQ(doc(2).frames(), 6);
    EXPECT_EQ(host.clipboard.channels(), 2);
    EXPECT_EQ(host.clipboard.frames(), 4);
    EXPECT_EQ(row(0, 2), (std::vector<float>{0, 1, 6, 7, 8, 9}));
    EXPECT_EQ(row(1, 2), (std::vector<float>{1000, 1001, 1006, 1007, 1008, 1009}));
    EXPECT_EQ(doc(2).selection(), (FrameRange{2, 2}));
    EXPECT_EQ(doc(2).cursor(), 2);
    EXPECT_EQ(doc(2).edits().commands().back()->label(), "Cut");
    EXPECT_TRUE(host.lines.empty());
}

TEST_F(EditDispatch, ACutWhoseEditFailsKeepsTheClipboardAsItWas) {
    host.active = 1;
    doc().set_selection(1, 3);
    run("copy");
    doc().set_selection(4, 8);
    // The clipboard holds 2 frames from the copy and the cut would put 4 there. As the push
    // throws, finding 2 afterwards shows that a cut may hand over its audio only once the edit has
    // gone through; the other order would lose the user's earlier copy.
    host.fail_push = true;
    EXPECT_THROW(run("cut"), std::runtime_error);
    EXPECT_EQ(host.clipboard.frames(), 2);
    EXPECT_EQ(doc().frames(), 8);
    EXPECT_FALSE(doc().edits().can_undo());
}

TEST_F(EditDispatch, DeleteMovesLoopsAfterTheRangeLeft) {
    host.active = 1;
    // The loop lies wholly after the deleted 1..3, so both its ends move back by the 2 removed
    // frames, from 5..7 to 3..5, and it still covers the same samples, 5 and 6.
    doc().set_loops({{5, 7}});
    doc().set_selection(1, 3);
    run("delete");
    EXPECT_EQ(row(0), (std::vector<float>{0, 3, 4, 5, 6, 7}));
    EXPECT_EQ(doc().loops(), (std::vector<LoopRange>{{3, 5}}));
    EXPECT_EQ(doc().edits().commands().back()->label(), "Delete");
    EXPECT_FALSE(host.clipboard.has_data());
}

TEST_F(EditDispatch, TrimKeepsTheSelectionWhichThenCoversTheWholeShownFile) {
    host.active = 1;
    doc().set_view(0, 4);
    // The selection reaches beyond the view of 0..4. After the trim the kept frames 3..7 are
    // renumbered from 0, so selection and view both have to be 0..4, and the cursor 0, to stay
    // inside the shorter file.
    doc().set_selection(3, 7);
    run("trim");
    EXPECT_EQ(row(0), (std::vector<float>{3, 4, 5, 6}));
    EXPECT_EQ(doc().selection(), (FrameRange{0, 4}));
    EXPECT_EQ(doc().cursor(), 0);
    EXPECT_EQ(doc().view(), (FrameRange{0, 4}));
    undo_active(host);
    // The undo label is longer than the "Trim" used in the refusal, so the two texts are separate
    // and a change to one does not change the other.
    EXPECT_EQ(host.lines, (std::vector<std::string>{"INFO Undo: Trim to Selection"}));
}

TEST_F(EditDispatch, SilenceAndInvertPhaseFollowTheMaskReverseTakesEveryChannel) {
    add_node(2, document_of(4, 2));
    host.active = 2;
    doc(2).set_selection(1, 3, std::vector<int>{1});
    run("silence", 2);
    EXPECT_EQ(row(0, 2), (std::vector<float>{0, 1, 2, 3}));
    EXPECT_EQ(row(1, 2), (std::vector<float>{1000, 0, 0, 1003}));
    // The masked channel is already silent between 1 and 3, so this inversion leaves no audible
    // trace; what it shows is that channel 0 stays untouched. The reverse that follows ignores the
    // mask and swaps 1 and 2 in channel 0.
    run("invert_phase", 2);
    run("reverse", 2);
    EXPECT_EQ(row(0, 2), (std::vector<float>{0, 2, 1, 3}));
    EXPECT_EQ(row(1, 2), (std::vector<float>{1000, 0, 0, 1003}));
    EXPECT_EQ(host.lines, (std::vector<std::string>{"INFO Phase inverted."}));

    // Clearing the selection drops the mask too, so the next inversion covers the whole file in
    // both channels. Negated zeros still compare equal to 0.
    doc(2).set_selection(0, 0);
    run("invert_phase", 2);
    EXPECT_EQ(row(0, 2), (std::vector<float>{0, -2, -1, -3}));
    EXPECT_EQ(row(1, 2), (std::vector<float>{-1000, 0, 0, -1003}));
    std::vector<std::string> labels;
    for (const EditCommandPtr& step : doc(2).edits().commands()) labels.push_back(step->label());
    EXPECT_EQ(labels, (std::vector<std::string>{"Silence", "Invert Phase", "Reverse", "Invert Phase"}));
}

TEST_F(EditDispatch, CreateLoopNeedsTwoFramesAndAddsAfterTheExistingLoops) {
    host.active = 1;
    doc().set_loops({{0, 2}});
    // 3..4 is a single frame, one short of the least a loop may have. The refusal leaves the loops
    // alone, so the later result holds just the old loop and 3..6.
    doc().set_selection(3, 4);
    run("loop_create");
    EXPECT_EQ(host.lines, (std::vector<std::string>{"INFO Create Loop: the selection is too short."}));
    doc().set_selection(3, 6);
    run("loop_create");
    EXPECT_EQ(doc().loops(), (std::vector<LoopRange>{{0, 2}, {3, 6}}));
    undo_active(host);
    EXPECT_EQ(doc().loops(), (std::vector<LoopRange>{{0, 2}}));
    EXPECT_EQ(host.lines.back(), "INFO Undo: Create Loop");
}

TEST_F(EditDispatch, PasteNeedsTheClipboardAndCombinesAtTheSelectionStartElseTheCursor) {
    host.active = 1;
    run_recorded("paste");
    EXPECT_EQ(host.lines, (std::vector<std::string>{"INFO Paste: the clipboard is empty."}));
    doc().set_selection(1, 4);
    run("copy");
    doc().set_selection(5, 7);
    host.calls.clear();
    // The selection start, 5, is where the paste goes. Once the selection is empty the cursor
    // takes over, at 6. As the combine is only recorded, the document keeps its 8 frames and the
    // first paste cannot shift the second.
    run_recorded("paste");
    doc().set_selection(0, 0);
    doc().set_cursor(6);
    run_recorded("paste");
    const std::vector<std::string> actions = host.actions();
    EXPECT_EQ(actions, (std::vector<std::string>{"stop playback", "combine 1 at 5 3 frames 1000 Hz 1 ch Paste",
                                                 "stop playback", "combine 1 at 6 3 frames 1000 Hz 1 ch Paste"}));
}

TEST_F(EditDispatch, UndoAndRedoLogTheStepAndRefuseQuietly) {
    host.active = 1;
    // With nothing to undo or redo, the check comes before the busy question, so the user is not
    // asked, playback goes on and nothing is logged.
    undo_active(host);
    redo_active(host);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(host.lines.empty());

    doc().set_selection(2, 5);
    run("delete");
    host.calls.clear();
    undo_active(host);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"busy? Undo", "stop playback", "refresh"}));
    EXPECT_EQ(doc().frames(), 8);
    redo_active(host);
    EXPECT_EQ(doc().frames(), 5);
    EXPECT_EQ(host.lines, (std::vector<std::string>{"INFO Undo: Delete", "INFO Redo: Delete"}));

    // There is a step to undo now, so it is the busy state that stops it: the file stays at 5
    // frames and no third line is logged.
    host.busy = true;
    undo_active(host);
    EXPECT_EQ(doc().frames(), 5);
    EXPECT_EQ(host.lines.size(), 2u);
}

TEST_F(EditDispatch, TheFrontDoorsRefreshTheEditRowAndTheToolbarPseudoKeysUndoAndRedo) {
    // Even with no node to work on, the edit row is refreshed, so its buttons cannot be left
    // showing an old state.
    on_edit_command(host, QStringLiteral("cut"));  // no active node
    EXPECT_EQ(host.calls, (std::vector<std::string>{"refresh"}));
    host.active = 1;
    doc().set_selection(2, 5);
    on_edit_action(host, QStringLiteral("delete"));
    EXPECT_EQ(doc().frames(), 5);
    on_edit_action(host, QStringLiteral("__undo__"));
    EXPECT_EQ(doc().frames(), 8);
    on_edit_action(host, QStringLiteral("__redo__"));
    EXPECT_EQ(doc().frames(), 5);
    EXPECT_EQ(host.lines, (std::vector<std::string>{"INFO Undo: Delete", "INFO Redo: Delete"}));
    EXPECT_EQ(host.calls.back(), "refresh");
}

TEST(EditRowState, FollowsTheDocumentTheBusyStateAndTheClipboard) {
    const WaveDocumentPtr doc = document_of(8);
    const WaveDocumentPtr empty = document_of(0);
    const auto enabled = [](const std::map<QString, bool>& state) {
        std::set<std::string> on;
        for (const auto& [key, flag] : state) {
            if (flag) on.insert(key.toStdString());
        }
        return on;
    };
    const std::set<std::string> processes = {"normalize", "gain",    "quick_fade_in", "quick_fade_out",
                                             "kill_dc",   "reverse", "silence"};
    const auto with = [](std::set<std::string> base, std::initializer_list<const char*> more) {
        for (const char* key : more) base.insert(key);
        return base;
    };

    // The arguments are the document, the busy flag and whether the clipboard holds audio. Without
    // a document even a full clipboard enables nothing, yet the map still has an entry for each of
    // the 15 buttons, switched off rather than left out.
    EXPECT_TRUE(enabled(edit_row_state(nullptr, false, true)).empty());
    EXPECT_EQ(edit_row_state(nullptr, false, false).size(), 15u);
    // An empty document still enables the process buttons; only Select All needs frames to act on.
    EXPECT_EQ(enabled(edit_row_state(empty.get(), false, false)), processes);
    EXPECT_EQ(enabled(edit_row_state(doc.get(), false, false)), with(processes, {"select_all"}));
    EXPECT_EQ(enabled(edit_row_state(doc.get(), false, true)), with(processes, {"select_all", "paste"}));

    doc->set_selection(2, 5);
    // A real step is pushed so that undo has something to offer. It removes 3 of the 8 frames, and
    // the selection is set again to 1..3, which lies inside the remaining 5.
    doc->edits().push(plan_replace(*doc, 2, 5, {}, "Delete"), *doc);
    doc->set_selection(1, 3);
    EXPECT_EQ(enabled(edit_row_state(doc.get(), false, false)),
              with(processes, {"select_all", "copy", "cut", "delete", "trim", "__undo__"}));
    // Busy leaves exactly the two keys that the dispatcher lets past its guard. Paste stays off
    // although the clipboard is reported as full, and so does undo.
    EXPECT_EQ(enabled(edit_row_state(doc.get(), true, true)), (std::set<std::string>{"select_all", "copy"}));
    doc->edits().undo(*doc);
    doc->set_selection(0, 0);
    EXPECT_EQ(enabled(edit_row_state(doc.get(), false, false)), with(processes, {"select_all", "__redo__"}));
}

TEST_F(EditDispatch, QuickFadesRunAsAModalJobOverTheEditRange) {
    add_node(2, document_of(5, 2));
    host.active = 2;
    run("quick_fade_in", 2);
    // The gain runs in a straight line from 0 on the first frame to 1 on the last, so over 5
    // frames it is 0, 0.25, 0.5, 0.75, 1: frame 2 becomes 2 · 0.5 = 1, and in the other channel
    // 1002 · 0.5 = 501.
    EXPECT_EQ(row(0, 2), (std::vector<float>{0, 0.25f, 1, 2.25f, 4}));
    EXPECT_EQ(row(1, 2), (std::vector<float>{0, 250.25f, 501, 752.25f, 1004}));
    doc(2).set_selection(1, 4);
    run("quick_fade_out", 2);
    // The fade out works on the result of the fade in. Over 1..4 the gains are 1, 0.5 and 0, which
    // gives 0.25, 1 · 0.5 = 0.5 and 2.25 · 0 = 0; the frames outside stay as they were.
    EXPECT_EQ(row(0, 2), (std::vector<float>{0, 0.25f, 0.5f, 0, 4}));
    EXPECT_EQ(host.actions(), (std::vector<std::string>{"stop playback", "job Quick Fade In", "push Quick Fade In",
                                                        "scratch cap", "stop playback", "job Quick Fade Out",
                                                        "push Quick Fade Out", "scratch cap"}));
    EXPECT_EQ(host.job_messages, (std::vector<std::string>{"Applying…", "Applying…"}));
    EXPECT_TRUE(host.lines.empty());
}

TEST_F(EditDispatch, AFadeOverNothingOrAFailedJobPushesNothing) {
    EXPECT_FALSE(run_fade(host, 1, 6, 6, FadeDirection::In, QStringLiteral("Quick Fade In")));
    // 12..20 is not empty in itself but lies beyond the 8 frames of the file, so nothing of it is
    // left to fade and it gets the same refusal as 6..6.
    EXPECT_FALSE(run_fade(host, 1, 12, 20, FadeDirection::Out, QStringLiteral("Quick Fade Out")));
    EXPECT_EQ(host.lines, (std::vector<std::string>{"INFO Quick Fade In: nothing to fade.",
                                                    "INFO Quick Fade Out: nothing to fade."}));
    for (const char* reason : {"cancelled", "disk full", "busy"}) {
        // However the job fails, the fade must report false and push nothing, so a half-finished
        // result never becomes an undo step.
        host.job_reason = reason;
        EXPECT_FALSE(run_fade(host, 1, 0, 8, FadeDirection::In, QStringLiteral("Quick Fade In"))) << reason;
    }
    EXPECT_FALSE(doc().edits().can_undo());
    EXPECT_FALSE(run_fade(host, 9, 0, 8, FadeDirection::In, QStringLiteral("Quick Fade In")));
}

TEST_F(EditDispatch, NoiseReductionChecksTheFacilityThenTheProfile) {
    const auto unavailable = [] { return std::pair<bool, std::string>{false, "no FFT plan could be made"}; };
    // Node 1 has no profile either, so the single line shows that the facility is checked first
    // and that its failure ends the command.
    check_then_open_noise_reduction(host, host.nodes.at(1), 0, 8, unavailable);
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0].rfind("WARN Noise Reduction needs the ", 0), 0u);
    EXPECT_NE(host.lines[0].find(": no FFT plan could be made"), std::string::npos);
    // The distance from the reason to the end of the line equals the reason's own length, so
    // nothing may follow it. The words between the prefix and the reason are left open.
    EXPECT_EQ(host.lines[0].size() - host.lines[0].rfind(": no FFT plan could be made"),
              std::string(": no FFT plan could be made").size());

    host.lines.clear();
    host.active = 1;
    run("noise_reduction");
    EXPECT_EQ(host.lines, (std::vector<std::string>{
                              "INFO Noise Reduction: capture a noise profile first — select a stretch of pure noise, "
                              "then right-click the node. 250 ms is enough."}));
    EXPECT_EQ(host.actions(), (std::vector<std::string>{"stop playback"}));
}

TEST_F(EditDispatch, NoiseReductionAsksAboutTheCostOnlyBeyondTenMinutes) {
    const auto available = [] { return std::pair<bool, std::string>{true, ""}; };
    // At 1000 Hz, 600000 frames are exactly ten minutes. That length opens the card at once and
    // one frame more asks first, so the limit itself still counts as short.
    add_node(2, document_of(600001), 250);
    check_then_open_noise_reduction(host, host.nodes.at(2), 0, 600000, available, commands_test::recording_card);
    EXPECT_EQ(host.actions(), (std::vector<std::string>{"card noise_reduction 2 0..600000"}));

    host.calls.clear();
    check_then_open_noise_reduction(host, host.nodes.at(2), 0, 600001, available, commands_test::recording_card);
    ASSERT_EQ(host.actions().size(), 1u);
    EXPECT_EQ(host.actions()[0], "ask Noise Reduction: " + noise_reduction_cost_message(600001, 1, 1000).toStdString());
    ASSERT_TRUE(host.pending_continue);
    // Until the user agrees only the question has been recorded; running the stored continuation
    // is what opens the card, with the range it was first asked for.
    host.pending_continue();
    EXPECT_EQ(host.actions().back(), "card noise_reduction 2 0..600001");
    EXPECT_TRUE(host.lines.empty());
}

TEST(NoiseReductionCost, TheQuestionNamesTheDurationTheMemoryAndTheTime) {
    // 20 minutes of stereo at 48 kHz: 284164096 + 4.42 · 57,600,000 · 2 · 4 bytes, 40 s.
    EXPECT_EQ(noise_reduction_cost_message(57600000, 2, 48000).toStdString(),
              "This selection is 0:20:00.000.\n\nNoise Reduction processes it in one pass, so it needs about 2.2 GB "
              "of memory and around 40 seconds. A shorter selection costs proportionally less.");
}

}  // namespace
